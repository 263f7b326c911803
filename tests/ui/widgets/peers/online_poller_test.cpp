// The online polling of a peers view in virtual time: when the visible cards are asked for, and
// how the public server, the window focus and a reload change it.

#include "ui/common/widgets/peers/online_poller.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "tests/ui/support/manual_timers.h"

namespace {

using quillmar::peers_view::OnlinePoller;

struct Query {
    std::int64_t at;  // ms after the start
    std::string ids;

    bool operator==(const Query&) const = default;
};

void PrintTo(const Query& query, std::ostream* os) { *os << query.at << ":" << query.ids; }

class OnlinePolling : public ::testing::Test {
  public:
    void make(bool publicServer) {
        poller = std::make_unique<OnlinePoller>(
            timers,
            [this](const QStringList& ids) {
                queries.push_back({timers.nowMs() - start, ids.join(",").toStdString()});
            },
            [publicServer]() -> QCoro::Task<bool> { co_return publicServer; });
        poller->start();
    }
    // The queries made in (from, to], relative to the start.
    std::vector<Query> between(std::int64_t from, std::int64_t to) const {
        std::vector<Query> out;
        for (const Query& query : queries)
            if (query.at > from && query.at <= to) out.push_back(query);
        return out;
    }

    quillmar::testing::ManualTimers timers;
    const std::int64_t start = timers.nowMs();
    std::vector<Query> queries;
    std::unique_ptr<OnlinePoller> poller;
};

// Turns run every 300 ms from the start; the cards settle at 0, so the first turn more than 1 s
// later is at 1200 ms.
TEST_F(OnlinePolling, OnThePublicServerASettledSetIsAskedForThenRepeatedThreeTimesAndNoMore) {
    make(true);
    poller->setVisibility("b", 1);
    poller->setVisibility("a", 0.5);
    timers.advance(120'000);
    EXPECT_EQ(queries, (std::vector<Query>{{1200, "a,b"}, {1500, "a,b"}, {21600, "a,b"}, {41700, "a,b"}}));
}

TEST_F(OnlinePolling, OnAnotherServerTheRepeatsComeEverySixSecondsWithoutEnd) {
    make(false);
    poller->setVisibility("a", 1);
    timers.advance(60'000);
    std::vector<Query> expected{{1200, "a"}};
    for (std::int64_t at = 1500; at <= 60'000; at += 6000) expected.push_back({at, "a"});
    EXPECT_EQ(queries, expected);
    EXPECT_EQ(poller->queryInterval(), 6000);
}

TEST_F(OnlinePolling, AChangeInsideTheSettlingSecondPutsTheQueryOff) {
    make(true);
    poller->setVisibility("a", 1);
    timers.advance(900);
    poller->setVisibility("b", 1);
    timers.advance(1200);
    EXPECT_EQ(queries, (std::vector<Query>{{2100, "a,b"}}));
    // A card that is hardly shown counts as gone.
    poller->setVisibility("b", 0.000001);
    timers.advance(1500);
    EXPECT_EQ(between(2100, 3600), (std::vector<Query>{{3300, "a"}, {3600, "a"}}));
}

TEST_F(OnlinePolling, ABlurStopsTheRepeatsAndAFocusStartsThemAgainFromZero) {
    make(true);
    poller->setVisibility("a", 1);
    timers.advance(1500);
    ASSERT_EQ(queries.size(), 2u);
    poller->windowBlurred();
    timers.advance(60'000);
    EXPECT_EQ(queries.size(), 2u);
    // Without the focus a change of the visible cards is still asked for, once.
    poller->setVisibility("b", 1);
    timers.advance(30'000);
    EXPECT_EQ(between(61'500, 91'500), (std::vector<Query>{{62'700, "a,b"}}));
    poller->windowFocused();
    timers.advance(60'000);
    EXPECT_EQ(between(91'500, 151'500), (std::vector<Query>{{91'800, "a,b"}, {111'900, "a,b"}, {132'000, "a,b"}}));
}

TEST_F(OnlinePolling, AReloadAsksAtOnceAndRepeatsOnlyAfterAnInterval) {
    make(true);
    timers.advance(300);
    poller->reloaded({"x", "y"});
    timers.advance(21'000);
    EXPECT_EQ(queries, (std::vector<Query>{{300, "x,y"}, {20'100, "x,y"}}));
}

TEST_F(OnlinePolling, TheLoopEndsWhenStopped) {
    make(true);
    poller->setVisibility("a", 1);
    poller->stop();
    timers.advance(10'000);
    EXPECT_TRUE(queries.empty());
    EXPECT_EQ(timers.pending(), 0u);
}

}  // namespace

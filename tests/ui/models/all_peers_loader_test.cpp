// The merge of every known peer, and the loader over the main window's lists, the real group
// model fed from its cache and an address-book double.

#include "ui/models/all_peers_loader.h"

#include <QJsonObject>

#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "tests/support/labelled_rows.h"
#include "tests/ui/models/support/session_fixture.h"
#include "tests/ui/support/bridge_harness.h"
#include "tests/ui/support/fake_ab_model.h"
#include "tests/ui/support/run_task.h"
#include "ui/models/ffi.h"
#include "ui/models/group_model.h"
#include "ui/models/native_model/platform_ffi.h"

namespace {

using namespace quillmar;
using model::AllPeersLoader;
using model::Peer;
namespace harness = quillmar::testing;

using ::quillmar::testing::PrintTo;

// The defaults give an offline peer that has only an id, so each row spells out just the fields
// its case depends on. described() shows such a peer "A" as "A|||-".
Peer peer(const char* id, const char* alias = "", bool online = false, const char* username = "") {
    return Peer{.id = id, .username = username, .alias = alias, .tags = {}, .online = online};
}

// "id|alias|username|+" (online) or "...|-" for each peer, in order.
std::vector<std::string> described(const QList<Peer>& peers) {
    std::vector<std::string> out;
    for (const Peer& p : peers) {
        out.push_back((p.id + u'|' + p.alias + u'|' + p.username + u'|' + (p.online ? u'+' : u'-')).toStdString());
    }
    return out;
}

// One row holds the input of every source and the expected result in the form of described(). A
// source left out stays empty, so a row names only the lists that matter to it.
struct MergeRow {
    const char* label;
    QList<Peer> books{};
    QList<Peer> groups{};
    QList<Peer> lan{};
    QList<Peer> recent{};
    QStringList recentIds{};
    std::vector<std::string> merged{};
};

class MergeAllPeers : public ::testing::TestWithParam<MergeRow> {};

// clang-format off
const MergeRow kMergeRows[] = {
    {.label = "an id in two books and the groups comes once with the first book's data",
     .books = {peer("A", "first", false, "ann"), peer("B"), peer("A", "second"), peer("C", "", false, "cy")},
     .groups = {peer("A", "group"), peer("C", "group"), peer("G")},
     .merged = {"A|first|ann|-", "B|||-", "C||cy|-", "G|||-"}},
    {.label = "books and groups come offline, discovered and recent peers keep their flags",
     .books = {peer("A", "", true)}, .groups = {peer("G", "", true)},
     .lan = {peer("L", "", true), peer("M")}, .recent = {peer("R", "", true)},
     .merged = {"A|||-", "G|||-", "L|||+", "M|||-", "R|||+"}},
    {.label = "a booked peer also in the recent list shows the book's data",
     .books = {peer("X", "booked", false, "bu")}, .recent = {peer("X", "recent", true, "ru")},
     .merged = {"X|booked|bu|-"}},
    {.label = "discovered peers come before the recent ones and win over them",
     .lan = {peer("L"), peer("R", "seen", true)}, .recent = {peer("R", "recent"), peer("S")},
     .merged = {"L|||-", "R|seen||+", "S|||-"}},
    {.label = "a recent id without a record becomes a peer of that id alone",
     .lan = {peer("L")}, .recent = {peer("R", "r")}, .recentIds = {"R", "Q", "L", "Q"},
     .merged = {"L|||-", "R|r||-", "Q|||-"}},
    {.label = "nothing known anywhere gives no peer", .merged = {}},
};
// clang-format on

INSTANTIATE_TEST_SUITE_P(Rows, MergeAllPeers, ::testing::ValuesIn(kMergeRows), harness::ByLabel());

// The results are compared as ordered lists, so a row checks both which duplicate wins and where
// it stands. In the first row the books give A, B and C, the second A is dropped, the groups' A
// and C are dropped as known ids, and only G is added at the end.
TEST_P(MergeAllPeers, KeepsTheFirstOccurrenceOfEachIdInTheOrderOfTheSources) {
    const MergeRow& row = GetParam();
    const QList<Peer> merged = model::mergeAllPeers(
        {.books = row.books, .groups = row.groups, .lan = row.lan, .recent = row.recent, .recentIds = row.recentIds});
    EXPECT_EQ(described(merged), row.merged);
}

// The comparison goes through the JSON form to cover the members at once. It can hold only while
// toJson() leaves out the online flag, because the booked peer is online and the merged one is
// not; that is why the flag has a check of its own.
TEST(MergeAllPeers, ABookedPeerKeepsEveryMemberButTheOnlineFlag) {
    Peer booked = Peer::fromJson(nlohmann::json::parse(
        R"({"id":"7","hash":"h","username":"u","hostname":"box","platform":"Linux","alias":"office",
            "tags":["work"],"forceAlwaysRelay":"true","rdpPort":"3389","same_server":true})"));
    // Set to true so that the false expected at the end comes from the merge and not from the
    // default of a parsed peer.
    booked.online = true;
    const QList<Peer> books{booked};
    const QList<Peer> none;
    const QStringList noIds;
    const QList<Peer> merged =
        model::mergeAllPeers({.books = books, .groups = none, .lan = none, .recent = none, .recentIds = noIds});
    // A fatal check, since the lines below index the first element.
    ASSERT_EQ(merged.size(), 1);
    EXPECT_EQ(merged[0].toJson(), booked.toJson());
    EXPECT_FALSE(merged[0].online);
}

// What the owner's rebuild saw: the loading flag before the loader's change, the loaded flag after.
struct Rebuild {
    bool loadingBefore;
    bool loadedAfter;
};

// Builds a loader over a window's models, with a fake in place of the address books, and records
// each rebuild the loader asks its owner for. The members are public because the change functions
// in the source rows call them from outside the class.
class AllPeersLoaderTest : public harness::SessionTest {
  public:
    AllPeersLoaderTest() : SessionTest(harness::kRemoteWindowStart, true) {
        auto fake = std::make_unique<harness::FakeAbModel>();
        // The raw pointer is taken before the move below hands ownership to the window's models.
        // It stays valid for as long as they hold this fake.
        ab = fake.get();
        // The fake and the loader work from the same test timers, so time moves for both only when
        // a test advances it or the fake spends some.
        ab->timers = &timers;
        ffi->abModel = std::move(fake);
        // The same token as in the cache text written by loadGroups(); keep the two equal.
        script.localOptions["access_token"] = "tok";
        loader = std::make_unique<AllPeersLoader>(ffi, timers);
    }

    void init() {
        // Plays the owner: the loader hands over its change and the callback has to run it, as a
        // widget would inside its state update. The flags are sampled on either side of that call.
        // The null checks keep the callback harmless once a test has reset the loader.
        loader->init([this](std::function<void()> change) {
            const bool loadingBefore = loader && loader->loading();
            change();
            rebuilds.push_back({loadingBefore, loader && loader->loaded()});
        });
    }

    // A global event, dispatched as the window's stream does.
    void dispatch(QJsonObject event) {
        bool handled = false;
        // The lambda captures nothing and takes what it needs as parameters. A coroutine copies
        // its parameters into its own frame, while captures stay in the closure object, a
        // temporary that could be gone after a suspension.
        harness::runTask([](native_model::PlatformFFI& platformFfi, QJsonObject e, bool& out) -> QCoro::Task<void> {
            out = co_await platformFfi.tryHandle(e);
        }(native_model::PlatformFFI::of(*instance), std::move(event), handled));
        // A fatal failure here returns only from this helper; the calling test goes on to its own
        // checks.
        ASSERT_TRUE(handled);
    }
    // The peers travel as JSON text inside a string field, not as a nested array. The ids are one
    // comma-separated string, such as "L,R,X", and may name peers that have no record.
    void loadList(const char* event, const char* peers, const char* ids = "") {
        dispatch({{"name", event}, {"peers", peers}, {"ids", ids}});
    }
    // Fills the group model from its cache (once per window).
    void loadGroups(const std::string& peers) {
        // The text is spliced in unquoted, so it must itself be a JSON array: [{"id":"G"}] ends
        // the cache text as "peers":[{"id":"G"}]}.
        script.groupCache = R"({"access_token":"tok","device_groups":[],"users":[],"peers":)" + peers + "}";
        harness::runTask(ffi->groupModel->loadCache());
        settle();
    }
    // Counts the calls since the fixture was built, so tests note the number first and compare
    // against it plus the calls they expect.
    int loads(const char* op) const { return script.count(op); }

    std::vector<std::string> merged() const { return described(loader->peers()); }

    harness::FakeAbModel* ab = nullptr;
    std::unique_ptr<AllPeersLoader> loader;
    std::vector<Rebuild> rebuilds;
};

// Traced by id: A comes from the first book and beats the second book and the group; C comes from
// the second book and beats the group and the discovered list; G is only in the group; L is
// discovered before it is recent; R has a recent record; X is only a recent id, so it becomes a
// bare peer.
TEST_F(AllPeersLoaderTest, MergesTheWindowsSourcesInTheirOrder) {
    ab->books = {{peer("A", "first")}, {peer("A", "second"), peer("C")}};
    loadGroups(R"([{"id":"A","username":"ga"},{"id":"C"},{"id":"G","username":"gu"}])");
    loadList("load_lan_peers", R"([{"id":"L"},{"id":"C","alias":"lan"}])");
    loadList("load_recent_peers", R"([{"id":"R","alias":"r"},{"id":"L","alias":"recent"}])", "L,R,X");
    init();

    auto outcome = harness::start(loader->getAllPeers());
    // Even an instant merge waits on a timer of zero length, so the task ends only once the timers
    // have run.
    timers.advance(0);

    EXPECT_TRUE(outcome->done);
    EXPECT_EQ(merged(), (std::vector<std::string>{"A|first||-", "C|||-", "G||gu|-", "L|||-", "R|r||-", "X|||-"}));
    EXPECT_TRUE(loader->loaded());
    EXPECT_FALSE(loader->loading());
}

TEST_F(AllPeersLoaderTest, WithNothingKnownItAsksForBothListsOnceAndEndsLoadedAndEmpty) {
    init();
    // Taken after init(), so the differences below count only what getAllPeers() asks for.
    const int recentBefore = loads("main_load_recent_peers");
    const int lanBefore = loads("main_load_lan_peers");

    auto first = harness::start(loader->getAllPeers());
    // Checked before the timers move: the merge and its rebuild happen within the call itself, and
    // only the end of the task is delayed.
    ASSERT_EQ(rebuilds.size(), 1u);
    // The loading flag is already set here, which marks a merge begun by getAllPeers(); one begun
    // by a source's change finds it unset.
    EXPECT_TRUE(rebuilds[0].loadingBefore);
    EXPECT_TRUE(rebuilds[0].loadedAfter);
    timers.advance(0);
    EXPECT_TRUE(first->done);
    settle();
    EXPECT_EQ(loads("main_load_recent_peers"), recentBefore + 1);
    EXPECT_EQ(loads("main_load_lan_peers"), lanBefore + 1);
    EXPECT_TRUE(loader->peers().isEmpty());

    // A later focus of the ID field loads nothing again.
    auto second = harness::start(loader->getAllPeers());
    // Done without advancing the timers. Being loaded is what counts, not having peers, so an
    // empty result does not start another round.
    EXPECT_TRUE(second->done);
    settle();
    EXPECT_EQ(loads("main_load_recent_peers"), recentBefore + 1);
    EXPECT_EQ(loads("main_load_lan_peers"), lanBefore + 1);
    EXPECT_EQ(rebuilds.size(), 1u);
}

// Says which of the two lists already has content before the loader is asked. The case with
// neither is covered by the test above.
struct ListLoadRow {
    const char* label;
    bool recentKnown;
    bool lanKnown;
};

// The fixture already derives from the test base class, so only the parameter interface is added;
// TestWithParam would bring in that base a second time.
class AllPeersLoaderListLoad : public AllPeersLoaderTest, public ::testing::WithParamInterface<ListLoadRow> {};

const ListLoadRow kListLoadRows[] = {
    {.label = "both lists known", .recentKnown = true, .lanKnown = true},
    {.label = "only the recent list known", .recentKnown = true, .lanKnown = false},
    {.label = "only the discovered list known", .recentKnown = false, .lanKnown = true},
};

INSTANTIATE_TEST_SUITE_P(Rows, AllPeersLoaderListLoad, ::testing::ValuesIn(kListLoadRows), harness::ByLabel());

TEST_P(AllPeersLoaderListLoad, AsksTheCoreOnlyForAnEmptyList) {
    const ListLoadRow& row = GetParam();
    // The lists are filled before init(), while the loader does not listen yet. Filled afterwards,
    // they would leave it loaded and getAllPeers() would have nothing to do.
    if (row.recentKnown) loadList("load_recent_peers", R"([{"id":"R"}])", "R");
    if (row.lanKnown) loadList("load_lan_peers", R"([{"id":"L"}])");
    init();
    const int recentBefore = loads("main_load_recent_peers");
    const int lanBefore = loads("main_load_lan_peers");

    auto outcome = harness::start(loader->getAllPeers());
    timers.advance(0);
    settle();

    EXPECT_TRUE(outcome->done);
    EXPECT_EQ(loads("main_load_recent_peers"), recentBefore + (row.recentKnown ? 0 : 1));
    EXPECT_EQ(loads("main_load_lan_peers"), lanBefore + (row.lanKnown ? 0 : 1));
    // R and L are different ids, so each known list adds one peer: both known gives 2, one known
    // gives 1.
    EXPECT_EQ(loader->peers().size(), (row.recentKnown ? 1 : 0) + (row.lanKnown ? 1 : 0));
}

// Pairs one source's change with the id of the single peer it brings. The change gets the running
// test as its argument because the rows are built before any fixture exists.
struct SourceRow {
    const char* label;
    const char* id;  // the peer the change brought
    std::function<void(AllPeersLoaderTest&)> change;
};

class AllPeersLoaderSource : public AllPeersLoaderTest, public ::testing::WithParamInterface<SourceRow> {};

// clang-format off
const SourceRow kSourceRows[] = {
    {.label = "the recent list loads", .id = "R",
     .change = [](AllPeersLoaderTest& t) { t.loadList("load_recent_peers", R"([{"id":"R"}])", "R"); }},
    {.label = "the discovered list loads", .id = "L",
     .change = [](AllPeersLoaderTest& t) { t.loadList("load_lan_peers", R"([{"id":"L"}])"); }},
    {.label = "the address books change", .id = "B",
     .change = [](AllPeersLoaderTest& t) { t.ab->changePeers({{peer("B")}}); }},
    {.label = "the groups change", .id = "G",
     .change = [](AllPeersLoaderTest& t) { t.loadGroups(R"([{"id":"G"}])"); }},
};
// clang-format on

INSTANTIATE_TEST_SUITE_P(Rows, AllPeersLoaderSource, ::testing::ValuesIn(kSourceRows), harness::ByLabel());

// Also before the ID field ever had the focus: the loader is loaded without a call of getAllPeers.
TEST_P(AllPeersLoaderSource, EachChangeMergesOnceAndLoadsTheLoader) {
    const SourceRow& row = GetParam();
    init();
    const int recentBefore = loads("main_load_recent_peers");

    row.change(*this);

    // Exactly one rebuild: a source that notified twice for one change would fail here.
    ASSERT_EQ(rebuilds.size(), 1u);
    EXPECT_FALSE(rebuilds[0].loadingBefore);
    EXPECT_TRUE(rebuilds[0].loadedAfter);
    EXPECT_EQ(merged(), std::vector<std::string>{std::string(row.id) + "|||-"});

    // The loader is loaded by now, so the call ends at once, with no timer, no new request to the
    // core and no second merge.
    auto outcome = harness::start(loader->getAllPeers());
    EXPECT_TRUE(outcome->done);
    settle();
    EXPECT_EQ(loads("main_load_recent_peers"), recentBefore);
    EXPECT_EQ(rebuilds.size(), 1u);
}

// The constructor alone registers nothing. The loader already exists while both sources change,
// and still it neither merges nor counts as loaded.
TEST_F(AllPeersLoaderTest, NoSourceIsHeardBeforeInit) {
    loadList("load_recent_peers", R"([{"id":"R"}])", "R");
    ab->changePeers({{peer("B")}});
    EXPECT_TRUE(rebuilds.empty());
    EXPECT_FALSE(loader->loaded());
    EXPECT_FALSE(ab->listens(AllPeersLoader::kListenerKey));
}

TEST_F(AllPeersLoaderTest, AfterClearNoChangeOfASourceTouchesTheLoader) {
    init();
    // Shows that the listener was there, so its absence later is the work of clear().
    ASSERT_TRUE(ab->listens(AllPeersLoader::kListenerKey));
    // One merge first, so that the end of the test can show that clear() stops the listening but
    // keeps the peers already merged: R stays, and R2, L, B and G never arrive.
    loadList("load_recent_peers", R"([{"id":"R"}])", "R");
    ASSERT_EQ(rebuilds.size(), 1u);

    loader->clear();
    loadList("load_recent_peers", R"([{"id":"R2"}])", "R2");
    loadList("load_lan_peers", R"([{"id":"L"}])");
    ab->changePeers({{peer("B")}});
    loadGroups(R"([{"id":"G"}])");

    EXPECT_FALSE(ab->listens(AllPeersLoader::kListenerKey));
    EXPECT_EQ(rebuilds.size(), 1u);
    EXPECT_EQ(merged(), std::vector<std::string>{"R|||-"});
}

// The wait applies only to rows that do not complete at once, so the others leave it at zero.
struct TimingRow {
    const char* label;
    int mergeMs;
    bool completesAtOnce;
    int waitMs = 0;
};

class AllPeersLoaderTiming : public AllPeersLoaderTest, public ::testing::WithParamInterface<TimingRow> {};

// clang-format off
const TimingRow kTimingRows[] = {
    {.label = "an instant merge waits a zero delay", .mergeMs = 0, .completesAtOnce = false, .waitMs = 0},
    {.label = "a 30 ms merge waits 30 ms", .mergeMs = 30, .completesAtOnce = false, .waitMs = 30},
    {.label = "a 99 ms merge waits 99 ms", .mergeMs = 99, .completesAtOnce = false, .waitMs = 99},
    {.label = "a 100 ms merge completes at once", .mergeMs = 100, .completesAtOnce = true},
    {.label = "a 150 ms merge completes at once", .mergeMs = 150, .completesAtOnce = true},
};
// clang-format on

INSTANTIATE_TEST_SUITE_P(Rows, AllPeersLoaderTiming, ::testing::ValuesIn(kTimingRows), harness::ByLabel());

TEST_P(AllPeersLoaderTiming, AShortMergeWaitsAsLongAgain) {
    const TimingRow& row = GetParam();
    init();
    // Sets how long the merge takes on the test's clock. From 100 ms on the task ends with the
    // merge; below that it waits the merge's own time once more, so a 30 ms merge ends after
    // another 30 ms.
    ab->allPeersMs = row.mergeMs;

    auto outcome = harness::start(loader->getAllPeers());
    ASSERT_EQ(rebuilds.size(), 1u);

    if (row.completesAtOnce) {
        EXPECT_TRUE(outcome->done);
        return;
    }
    EXPECT_FALSE(outcome->done);
    // Checks both sides of the boundary. For 30 ms the timers move 29 and the task is still
    // waiting, then 1 more and it is done. A zero wait has no earlier side, so it only needs the
    // timers to run.
    if (row.waitMs > 0) {
        timers.advance(row.waitMs - 1);
        EXPECT_FALSE(outcome->done);
    }
    timers.advance(row.waitMs > 0 ? 1 : 0);
    EXPECT_TRUE(outcome->done);
    EXPECT_FALSE(outcome->error);
}

TEST_F(AllPeersLoaderTest, AWaitAcrossTheOwnersEndTouchesNothing) {
    init();
    ab->allPeersMs = 30;
    auto outcome = harness::start(loader->getAllPeers());
    ASSERT_FALSE(outcome->done);
    ASSERT_EQ(rebuilds.size(), 1u);

    // Destroys the loader while its task is suspended in the wait. The task must still finish
    // without an error when the timer fires, though the object that started it is gone.
    loader.reset();
    EXPECT_FALSE(ab->listens(AllPeersLoader::kListenerKey));
    timers.advance(30);
    EXPECT_TRUE(outcome->done);
    EXPECT_FALSE(outcome->error);

    // The window's models outlive the loader and still handle these events; no rebuild may follow
    // from them.
    loadList("load_recent_peers", R"([{"id":"R"}])", "R");
    loadGroups(R"([{"id":"G"}])");
    EXPECT_EQ(rebuilds.size(), 1u);
}

}  // namespace

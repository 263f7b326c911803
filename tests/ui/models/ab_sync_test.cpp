// The address-book model's sync of the current book with the recent sessions, in virtual time.

#include "ui/models/ab_model.h"

#include <QJsonArray>
#include <QStringList>

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "tests/support/labelled_rows.h"
#include "tests/ui/models/ab_model_fixture.h"

namespace {

using namespace quillmar;
using namespace quillmar::testing::ab_test;

using ::quillmar::testing::PrintTo;

// A per-item book is synced one peer at a time: each changed peer gets its own update request. Two
// recent sessions come in here, but the book holds just p1, so one request goes out and "stranger"
// is dropped instead of being added.
TEST_F(AbSyncTest, APerItemBookUpdatesThePeersItHoldsAndGainsNone) {
    pull();
    script.recentPeers = {recent("p1", "h-new", "u-new"), recent("stranger", "hs", "us")};

    tick(1);

    const auto updates = requestsTo("/api/ab/peer/update/");
    ASSERT_EQ(updates.size(), 1u);
    EXPECT_EQ(updates[0]["path"], "/api/ab/peer/update/g-personal");
    EXPECT_EQ(updates[0]["body"], R"({"username":"u-new","hostname":"host-p1","hash":"h-new","id":"p1"})");
    EXPECT_FALSE(ab().idContainByCurrent("stranger"));
    // The new hash has to land in three places: the request body, the peer in memory and the saved
    // cache.
    EXPECT_EQ(ab().find("p1")->hash, "h-new");
    EXPECT_EQ(savedCache()["ab_entries"][0]["peers"][0]["hash"], "h-new");
    ASSERT_EQ(script.count("main_load_recent_peers_for_ab"), 1);
    EXPECT_EQ(script.callsOf("main_load_recent_peers_for_ab")[0].args[0], "[]");  // the first sync is full
}

TEST_F(AbSyncTest, LaterSyncsTakeOnlyTheNewStoredIdsWhichTheCoreHandsOutOnce) {
    pull();
    script.recentPeers = {recent("p2", "h2", "u2")};
    tick(1);
    ASSERT_EQ(requestsTo("/api/ab/peer/update/").size(), 1u);

    // The first tick ran the full sync, so the ticks are counted from there: five more pass
    // without asking for new ids, and the one after them, the seventh in all, asks.
    script.newStoredPeers = {"p1"};
    tick(5);
    EXPECT_EQ(script.count("main_get_new_stored_peers"), 0);  // not before the sixth tick
    tick(1);

    EXPECT_EQ(script.count("main_get_new_stored_peers"), 1);
    ASSERT_EQ(script.count("main_load_recent_peers_for_ab"), 2);
    // An incremental sync passes the new ids as a JSON array, while an empty array asks for all
    // recent sessions.
    EXPECT_EQ(script.callsOf("main_load_recent_peers_for_ab")[1].args[0], R"(["p1"])");
    EXPECT_TRUE(script.newStoredPeers.empty());
    // The recent sessions hold no p1: the sync stops, and the core does not offer p1 again.
    EXPECT_EQ(requestsTo("/api/ab/peer/update/").size(), 1u);
    // Another full round of six ticks passes. With no new ids left to hand out, the recent
    // sessions are not loaded a third time.
    tick(6);
    EXPECT_EQ(script.count("main_load_recent_peers_for_ab"), 2);
}

TEST_F(AbSyncTest, WithAReservedSharedNameTheHashStillGoesOnlyToThePersonalGuid) {
    server::Fixture fixture = baseFixture();
    // The shared book bears the personal book's name and also holds p1, so a sync that picked its
    // target by name could send the hash to g-other.
    server::Book impostor = sharedBook("g-other", "My address book", 2);
    impostor.peers = Json::array({{{"id", "p1"}}});
    fixture.shared = {impostor};
    serve(std::move(fixture));
    pull();
    script.recentPeers = {recent("p1", "h-new", "u1")};

    tick(1);

    const auto updates = requestsTo("/api/ab/peer/update/");
    ASSERT_EQ(updates.size(), 1u);
    EXPECT_EQ(updates[0]["path"], "/api/ab/peer/update/g-personal");
    // The recent session carries the username u1, yet the body leaves it out: an update lists just
    // the fields that differ, plus the id.
    EXPECT_EQ(updates[0]["body"], R"({"hostname":"host-p1","hash":"h-new","id":"p1"})");
}

TEST_F(AbSyncTest, AReadOnlySharedBookIsNeverSynced) {
    pull();
    run(ab().setCurrentName("readonly"));
    script.recentPeers = {recent("s1", "h-new", "u-new")};

    // Seven ticks cover both the first full sync and the next incremental round, so neither may
    // load recent sessions for this book.
    tick(7);

    EXPECT_EQ(script.count("main_load_recent_peers_for_ab"), 0);
    EXPECT_TRUE(requestsTo("/api/ab/peer/update/").empty());
}

TEST_F(AbSyncTest, ASharedBookGetsNoHash) {
    pull();
    run(ab().setCurrentName("team"));
    script.recentPeers = {recent("s1", "h-new", "u-new")};

    tick(1);

    const auto updates = requestsTo("/api/ab/peer/update/");
    ASSERT_EQ(updates.size(), 1u);
    EXPECT_EQ(updates[0]["path"], "/api/ab/peer/update/g-team");
    // The recent session does carry h-new; the hash is left out because the book is shared, while
    // the username and hostname still go out.
    EXPECT_EQ(updates[0]["body"], R"({"username":"u-new","hostname":"host-s1","id":"s1"})");
}

// Unlike a per-item book, the legacy book is one document: a recent peer it lacks is appended, and
// the whole document is posted back.
TEST_F(AbSyncTest, TheLegacyBookTakesInANewRecentPeerAndPushesWithoutToasts) {
    server::Fixture fixture = baseFixture();
    fixture.mode = server::Fixture::Mode::Legacy;
    fixture.legacy_document = Json{{"tags", Json::array()}, {"peers", Json::array({{{"id", "l1"}}})}}.dump();
    serve(std::move(fixture));
    pull();
    window.clear();
    script.recentPeers = {recent("l2", "h2", "u2")};

    tick(1);

    EXPECT_EQ(ids(ab().currentAbPeers()()), (QStringList{"l1", "l2"}));
    const auto pushes = requestsTo("/api/ab");
    std::vector<Json> posts;
    // The pull uses the legacy path too, so the method and the exact path are checked to count
    // pushes alone.
    for (const Json& request : pushes)
        if (request["method"] == "POST" && request["path"] == "/api/ab") posts.push_back(request);
    ASSERT_EQ(posts.size(), 1u);
    const Json outer = Json::parse(posts[0]["body"].get<std::string>());
    // The document is encoded twice: the body is JSON whose "data" is a string that must be parsed
    // again. Inside it, tag_colors is a string once more.
    const Json document = Json::parse(outer["data"].get<std::string>());
    EXPECT_EQ(document["peers"][1]["id"], "l2");
    EXPECT_EQ(document["peers"][1]["hash"], "h2");
    EXPECT_TRUE(document["tag_colors"].is_string());
    EXPECT_TRUE(toasts(false).empty());
    EXPECT_TRUE(toasts(true).empty());

    // Forces the next sync to be full, so that l2 is read again and compared with the book, not
    // skipped for want of new ids.
    ab().fullSyncPending = true;
    tick(6);  // the same peer again changes nothing: no second push
    posts.clear();
    for (const Json& request : requestsTo("/api/ab"))
        if (request["method"] == "POST" && request["path"] == "/api/ab") posts.push_back(request);
    // The list is rebuilt from all requests so far, so the one entry is the first push.
    EXPECT_EQ(posts.size(), 1u);
}

TEST_F(AbSyncTest, APeerDeletedFromTheLegacyBookButStillStoredIsToldTwoSecondsLater) {
    server::Fixture fixture = baseFixture();
    fixture.mode = server::Fixture::Mode::Legacy;
    fixture.legacy_document =
        Json{{"tags", Json::array()}, {"peers", Json::array({{{"id", "l1"}}, {{"id", "l2"}}})}}.dump();
    serve(std::move(fixture));
    pull();
    script.storedPeers = {"l2"};
    // Cleared so that the flag found set at the end can come from the delayed check alone.
    ab().fullSyncPending = false;
    window.clear();

    EXPECT_TRUE(run(ab().deletePeers({"l1", "l2"})));
    EXPECT_EQ(script.count("main_peer_exists"), 0);
    // Stops one millisecond short of the delay, then takes the last one, which pins the check to
    // the exact moment.
    timers.advance(model::AbModel::kReaddedCheckMs - 1);
    settle();
    EXPECT_EQ(script.count("main_peer_exists"), 0);
    timers.advance(1);
    settle();

    // Both deleted ids are looked up in order. l1 is not stored, so the check moves on to l2,
    // which is; that shows the tip and asks for a full sync.
    ASSERT_EQ(script.count("main_peer_exists"), 2);
    EXPECT_EQ(script.callsOf("main_peer_exists")[1].args, std::vector<std::string>{"l2"});
    EXPECT_EQ(toasts(false), (std::vector<std::string>{"Successful", "synced_peer_readded_tip"}));
    EXPECT_TRUE(ab().fullSyncPending);
}

// One case of switching the sync option; "stored" is the value expected in the local options
// afterwards. Off is stored as an empty string in an ordinary build, but as "N" in a customised
// one.
struct OptionRow {
    std::string label;
    bool on;
    bool customClient;
    std::string stored;
};

class SyncOption : public AbSyncTest, public ::testing::WithParamInterface<OptionRow> {};

TEST_P(SyncOption, IsStoredAndTheNextTickRunsAFullSync) {
    pull();
    script.recentPeers = {recent("p2", "h2", "u2")};
    tick(1);  // the first sync after start is full
    ab().fullSyncPending = false;
    // Three ticks have now run, so the next one is the fourth, well before the incremental round
    // on the seventh. A load on it can only come from switching the option.
    tick(2);
    script.customClient = GetParam().customClient;
    // The earlier ticks have already loaded recent sessions, so the checks below compare against
    // this count.
    const int reads = script.count("main_load_recent_peers_for_ab");

    run(ab().setShouldAsync(GetParam().on));
    timers.advance(model::AbModel::kSyncTickMs);
    waitForSync();

    EXPECT_EQ(script.localOptions["sync-ab-with-recent-sessions"], GetParam().stored);
    if (GetParam().on) {
        ASSERT_EQ(script.count("main_load_recent_peers_for_ab"), reads + 1);
        EXPECT_EQ(script.callsOf("main_load_recent_peers_for_ab").back().args[0], "[]");
    } else {
        EXPECT_EQ(script.count("main_load_recent_peers_for_ab"), reads);
        EXPECT_TRUE(ab().fullSyncPending);  // kept for when the option is on again
    }
}

// clang-format off
INSTANTIATE_TEST_SUITE_P(AbModel, SyncOption, ::testing::Values(
    OptionRow{.label = "on", .on = true, .customClient = false, .stored = "Y"},
    OptionRow{.label = "off", .on = false, .customClient = false, .stored = ""},
    OptionRow{.label = "off_in_a_customised_build", .on = false, .customClient = true, .stored = "N"}),
    quillmar::testing::ByLabel{});
// clang-format on

}  // namespace

// The device groups model against the loopback account server, with the group cache in the
// recording core.

#include "ui/models/group_model.h"

#include <QStringList>

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "tests/support/account_server/account_server.h"
#include "tests/support/labelled_rows.h"
#include "tests/ui/models/support/session_fixture.h"
#include "tests/ui/support/account_server_session.h"
#include "tests/ui/support/run_task.h"
#include "ui/models/user_model.h"

namespace {

using namespace quillmar;
namespace server = quillmar::testing::account_server;
using Json = nlohmann::ordered_json;

using quillmar::testing::accounts::answer;
using quillmar::testing::accounts::dropped;
using quillmar::testing::accounts::groupPeer;
using quillmar::testing::accounts::ids;
using quillmar::testing::accounts::RecordingUser;
namespace accounts = quillmar::testing::accounts;

// A pull asks a loopback account server for device groups, then users, then peers, puts the
// results into the model and saves them through the core as one JSON text; loadCache reads that
// text back. Tests steer a pull by replacing the server's fixture, with faults for chosen paths,
// and steer a load by setting the cache text in the script. They then check the lists, the error
// text, the received requests and the recorded core calls. The token ties the two sides together,
// because a cache written under another one is not shown. Sign-outs go to a recording user model
// that the fixture installs before the first pull.
const std::string kToken = accounts::kCarolToken;

using ::quillmar::testing::PrintTo;

// Builds a new fixture on each call, so a test can change its copy without touching another's.
server::Fixture baseFixture() { return accounts::groupsFixture(); }

// Keeps the order of the list, since the order is part of what the tests check.
QStringList names(const QList<vorns::DeviceGroupPayload>& groups) {
    QStringList out;
    for (const auto& group : groups) out << group.name;
    return out;
}

QStringList names(const QList<vorns::UserPayload>& users) {
    QStringList out;
    for (const auto& user : users) out << user.name;
    return out;
}

// Starts the server from the initialiser list, once the base class has built the script, and signs
// a user in, because a pull with nobody signed in sends no request.
class GroupModelTest : public quillmar::testing::SessionTest {
  protected:
    GroupModelTest()
        : SessionTest(quillmar::testing::kRemoteWindowStart, true),
          accountServer(accounts::startAccountServer(script, baseFixture(), kToken)) {
        auto recording = std::make_unique<RecordingUser>();
        // The plain pointer is taken before the model moves into ffi, which owns it from then on.
        user = recording.get();
        ffi->userModel = std::move(recording);
        user->userName.set(QStringLiteral("carol"));
    }

    model::GroupModel& groups() { return *ffi->groupModel; }

    // Forced unless a test says otherwise, since an unforced pull after an earlier one is skipped.
    // settle then lets follow-up work finish before the checks.
    void pull(bool force = true) {
        quillmar::testing::runTask(groups().pull(force));
        settle();
    }

    // Starts from the base fixture each time, so the new faults replace the earlier ones and any
    // changed server data goes back to the base lists.
    void serve(std::vector<server::Fault> faults) {
        server::Fixture fixture = baseFixture();
        fixture.faults = std::move(faults);
        accountServer->replace_fixture(std::move(fixture));
    }

    // The requests the server received for `path`, in order.
    std::vector<Json> requestsTo(const std::string& path) const {
        std::vector<Json> out;
        for (const Json& request : accountServer->requests())
            if (request.at("path") == path) out.push_back(request);
        return out;
    }

    std::unique_ptr<server::AccountServer> accountServer;
    // Owned by ffi, and valid as long as its user model is not replaced.
    RecordingUser* user = nullptr;
};

TEST_F(GroupModelTest, PullOrdersTheListsAndWritesTheCache) {
    pull();

    // Case does not separate the groups: both spellings of the first letter come before "b".
    EXPECT_EQ(names(groups().deviceGroups()), (QStringList{"A", "a", "b"}));
    // The users are not sorted by name as the groups are; the signed-in user comes first.
    EXPECT_EQ(names(groups().users()), (QStringList{"carol", "bob", "alice"}));
    // Ends the test if the list is wrong, because the next line takes its first element.
    ASSERT_EQ(ids(groups().peers()), (QStringList{"1", "2"}));
    const model::Peer& first = groups().peers().front();
    EXPECT_EQ(first.loginName, "carol");
    EXPECT_EQ(first.device_group_name, "A");
    EXPECT_EQ(first.hostname, "host-1");
    EXPECT_EQ(first.platform, "Linux");
    EXPECT_FALSE(groups().pulling());
    EXPECT_TRUE(groups().initialized());
    EXPECT_EQ(groups().pullError(), "");
    // The peers model behind the view is filled by the same pull, so the two must agree.
    EXPECT_EQ(groups().peersModel().peers().size(), 2);

    for (const char* path : {"/api/device-group/accessible", "/api/users", "/api/peers"}) {
        const auto requests = requestsTo(path);
        // The base lists fit on one page, so a second request for a path would mean that paging
        // does not stop at the total.
        ASSERT_EQ(requests.size(), 1u) << path;
        EXPECT_EQ(requests[0].at("method"), "GET");
        // A missing header reads as an empty text, so it fails the comparison and does not throw.
        EXPECT_EQ(requests[0].at("headers").value("Authorization", ""), "Bearer " + kToken) << path;
    }
    // The JSON type keeps insertion order, so this also fixes the order of the query parameters,
    // with "accessible" sent although it has no value.
    EXPECT_EQ(requestsTo("/api/users")[0].at("query").dump(),
              R"({"current":"1","pageSize":"100","accessible":"","status":"1"})");

    const auto saves = script.callsOf("main_save_group");
    ASSERT_EQ(saves.size(), 1u);
    // The whole text is compared because loadCache reads this format back. The token is stored
    // with the lists so a later load can tell whose they are, and the online state is left out.
    EXPECT_EQ(saves[0].args[0],
              R"({"access_token":"tok-carol","device_groups":[{"name":"A"},{"name":"a"},{"name":"b"}],)"
              R"("users":[{"name":"carol"},{"name":"bob"},{"name":"alice"}],)"
              R"("peers":[{"id":"1","username":"u-1","hostname":"host-1","platform":"Linux","loginName":"carol",)"
              R"("device_group_name":"A"},{"id":"2","username":"u-2","hostname":"host-2","platform":"Linux",)"
              R"("loginName":"bob","device_group_name":"b"}]})");
    EXPECT_EQ(user->resets.size(), 0u);
}

TEST_F(GroupModelTest, PagesUntilTheTotalAndMergesDuplicateIdsInPlace) {
    server::Fixture fixture = baseFixture();
    // Emptied first, so the total is exactly the 250 peers added below.
    fixture.accessible_peers = Json::array();
    for (int i = 0; i < 250; ++i) fixture.accessible_peers.push_back(groupPeer(std::to_string(i), "bob"));
    // Page 3 repeats device 5 of page 1 with another owner.
    fixture.accessible_peers[210] = groupPeer("5", "alice");
    // 250 peers in pages of 100 make pages of 100, 100 and 50. The repeated id sits at index 210,
    // which is the eleventh entry of page 3.
    accountServer->replace_fixture(std::move(fixture));

    pull();

    std::vector<std::string> pages;
    // Reads the page numbers in the order of arrival, which shows that paging starts at 1 and
    // stops once the total is reached.
    for (const Json& request : requestsTo("/api/peers")) pages.push_back(request.at("query").at("current"));
    EXPECT_EQ(pages, (std::vector<std::string>{"1", "2", "3"}));
    // One of the 250 entries repeats an id, and 250 - 1 = 249.
    ASSERT_EQ(groups().peers().size(), 249);
    EXPECT_EQ(groups().peers()[5].id, "5");
    // The later entry replaces the earlier one's data but takes over its place, so the device
    // stays at index 5 with the owner from page 3.
    EXPECT_EQ(groups().peers()[5].loginName, "alice");
    // The repeat at index 210 adds no row, so what follows moves up by one and device 211 is found
    // at 210.
    EXPECT_EQ(groups().peers()[210].id, "211");
}

// One failing answer after a good pull. The expected lists show what survives: a failed groups
// request empties the groups and the pull goes on, while a failed users or peers request ends it
// with the old lists kept, unless the feature is disabled.
struct FailureRow {
    const char* label;
    std::vector<server::Fault> faults;
    QString pullError;
    bool errorIsPrefix = false;  // the transport's own text follows
    QStringList groups;          // after a good pull, then the failing one
    QStringList users;
    // True just for the row whose last received status is 401.
    bool signsOut = false;
    // Left empty when the row does not check the log.
    std::string logLine{};
};

class GroupPullFailureTest : public GroupModelTest, public ::testing::WithParamInterface<FailureRow> {};

// clang-format off
const FailureRow kFailureRows[] = {
    {.label = "device groups 500: emptied, the rest replaced",
     .faults = {answer("/api/device-group/accessible", 500, "")},
     .pullError = "", .groups = {}, .users = {"carol", "bob", "alice"},
     .logLine = "get accessible device groups: HTTP 500"},
    {.label = "users refused for a non-admin: the upgrade tip, lists kept",
     .faults = {answer("/api/users", 403, R"({"error":"Admin required!"})")},
     .pullError = "pull_group_failed_tip: upgrade_account_server_tip",
     .groups = {"A", "a", "b"}, .users = {"carol", "bob", "alice"},
     .logLine = "get accessible users: upgrade_account_server_tip"},
    {.label = "users of an old server: the upgrade tip",
     .faults = {answer("/api/users", 200, R"({"error":"SQL: ambiguous column name: status"})")},
     .pullError = "pull_group_failed_tip: upgrade_account_server_tip",
     .groups = {"A", "a", "b"}, .users = {"carol", "bob", "alice"}},
    {.label = "peers answer no JSON: lists kept",
     .faults = {answer("/api/peers", 200, "<html>busy</html>")},
     .pullError = "pull_group_failed_tip: the page is not JSON",
     .groups = {"A", "a", "b"}, .users = {"carol", "bob", "alice"},
     .logLine = "get accessible peers: the page is not JSON"},
    {.label = "peers dropped: lists kept",
     .faults = {dropped("/api/peers")},
     .pullError = "pull_group_failed_tip: ", .errorIsPrefix = true,
     .groups = {"A", "a", "b"}, .users = {"carol", "bob", "alice"}},
    {.label = "a disabled feature empties every list",
     .faults = {answer("/api/users", 200, R"({"error":"Device group is Disabled"})")},
     .pullError = "pull_group_failed_tip: Device group is Disabled", .groups = {}, .users = {}},
    {.label = "users 401 signs out",
     .faults = {answer("/api/users", 401, R"({"error":"Unauthorized"})")},
     .pullError = "pull_group_failed_tip: Unauthorized",
     .groups = {"A", "a", "b"}, .users = {"carol", "bob", "alice"}, .signsOut = true},
    {.label = "a 401 on the groups followed by two 200s signs nobody out",
     .faults = {answer("/api/device-group/accessible", 401, R"({"error":"Unauthorized"})")},
     .pullError = "", .groups = {}, .users = {"carol", "bob", "alice"}},
};
// clang-format on

INSTANTIATE_TEST_SUITE_P(Rows, GroupPullFailureTest, ::testing::ValuesIn(kFailureRows));

// The status of the last answer decides on the sign-out. A 401 for the groups is followed by two
// answers of 200, so nobody is signed out; a 401 for the users ends the pull, stays the last
// status and signs the user out.
TEST_P(GroupPullFailureTest, KeepsWhatItHadAndDecidesTheSignOutByTheLastStatus) {
    const FailureRow& row = GetParam();
    pull();
    // The good pull has to have filled the lists, or kept lists could not be told from lists that
    // were never loaded.
    ASSERT_EQ(groups().peers().size(), 2);
    // Counted between the two pulls, so the difference belongs to the failing one alone.
    const int savesBefore = script.count("main_save_group");
    serve(row.faults);

    pull();

    if (row.errorIsPrefix) {
        EXPECT_TRUE(groups().pullError().startsWith(row.pullError)) << groups().pullError().toStdString();
    } else {
        EXPECT_EQ(groups().pullError(), row.pullError);
    }
    EXPECT_EQ(names(groups().deviceGroups()), row.groups);
    EXPECT_EQ(names(groups().users()), row.users);
    // Comparing the whole list shows that a sign-out happens exactly once, not merely at least
    // once.
    EXPECT_EQ(user->resets, row.signsOut ? std::vector<bool>{true} : std::vector<bool>{});
    // A failed pull still saves what the model now holds, so the count goes from 1 to 2. After a
    // sign-out it stays at 1, since the lists must not be stored again for a user who has left.
    EXPECT_EQ(script.count("main_save_group"), savesBefore + (row.signsOut ? 0 : 1));
    // The flag has to drop on the failing paths too, not just after a complete pull.
    EXPECT_FALSE(groups().pulling());
    if (!row.logLine.empty()) {
        EXPECT_TRUE(logged(row.logLine)) << row.logLine;
    }
}

// A 401 of one sign-in never signs out the next one, even when the next pull gets no response.
TEST_F(GroupModelTest, AnEarlierSignInsRefusalDoesNotSignOutTheNextUser) {
    serve({answer("/api/users", 401, R"({"error":"Unauthorized"})")});
    pull();
    ASSERT_EQ(user->resets, std::vector<bool>{true});
    // The refused status stays in the model after the sign-out, and it is this leftover that the
    // next pull must not act on.
    ASSERT_EQ(groups().lastStatusCode(), 401);

    user->userName.set(QStringLiteral("carol"));
    // Drops every request under the path, so the second pull receives no status that could
    // overwrite the old one.
    serve({dropped("/api/*")});
    pull();

    // Still the single entry from the first pull.
    EXPECT_EQ(user->resets, std::vector<bool>{true});
    EXPECT_EQ(user->userName(), "carol");
    // No answer arrived, so the value 200 comes from the pull itself, which resets the status
    // before it asks. Without that reset the old 401 would sign out the new user.
    EXPECT_EQ(groups().lastStatusCode(), 200);
    EXPECT_TRUE(groups().pullError().startsWith("pull_group_failed_tip: ")) << groups().pullError().toStdString();
}

// The defaults describe a pull that would go ahead, and each row changes what is needed to stop
// it. The last row needs two changes, since an unforced pull is skipped only after an earlier one.
struct SkipRow {
    const char* label;
    bool panelDisabled = false;
    bool signedIn = true;
    QString networkError{};
    bool force = true;
    bool pulledBefore = false;
};

class GroupPullSkipTest : public GroupModelTest, public ::testing::WithParamInterface<SkipRow> {};

// clang-format off
const SkipRow kSkipRows[] = {
    {.label = "group panel disabled", .panelDisabled = true},
    {.label = "nobody signed in", .signedIn = false},
    {.label = "the current user has a network error", .networkError = "connection refused"},
    {.label = "not forced after a pull", .force = false, .pulledBefore = true},
};
// clang-format on

INSTANTIATE_TEST_SUITE_P(Rows, GroupPullSkipTest, ::testing::ValuesIn(kSkipRows));

TEST_P(GroupPullSkipTest, SendsNoRequest) {
    const SkipRow& row = GetParam();
    // Runs before the blocking conditions are set, because this pull has to succeed.
    if (row.pulledBefore) pull();
    // Taken after the optional first pull, so its requests are not counted against the skipped
    // one.
    const size_t before = accountServer->requests().size();
    script.disableGroupPanel = row.panelDisabled;
    if (!row.signedIn) user->userName.set(QString());
    user->networkError.set(row.networkError);

    pull(row.force);

    EXPECT_EQ(accountServer->requests().size(), before);
    EXPECT_FALSE(groups().pulling());
    // A skipped pull does not count as a first pull: the model stays uninitialised unless an
    // earlier pull had already set the flag.
    EXPECT_EQ(groups().initialized(), row.pulledBefore);
}

TEST_F(GroupModelTest, AForcedPullAfterAPullPullsAgain) {
    pull();
    pull();
    // The counterpart of the unforced row above: with force, each pull asks for the peers again,
    // which makes two requests.
    EXPECT_EQ(requestsTo("/api/peers").size(), 2u);
}

TEST_F(GroupModelTest, ThePullKeepsLiveSelectionsAndOnlineFlags) {
    pull();
    // Changed in the model alone. The server's lists carry no such flag, so it survives only if
    // the pull copies it over.
    groups().peers.update([](auto& peers) { peers[0].online = true; });
    server::Fixture fixture = baseFixture();
    // A third peer makes the new list differ from the old one, so the flags have to be matched by
    // device and not kept by leaving the list alone.
    fixture.accessible_peers.push_back(groupPeer("3", "alice"));
    accountServer->replace_fixture(std::move(fixture));

    // A user's name is kept whatever kind the selection claims.
    groups().isSelectedDeviceGroup.set(true);
    // The name belongs to a user while the flag says device group. The pull looks for it among
    // both, so the selection stays.
    groups().selectedAccessibleItemName.set(QStringLiteral("bob"));
    pull();
    EXPECT_EQ(groups().selectedAccessibleItemName(), "bob");
    ASSERT_EQ(ids(groups().peers()), (QStringList{"1", "2", "3"}));
    EXPECT_TRUE(groups().peers()[0].online);
    EXPECT_FALSE(groups().peers()[1].online);
    // This device was not in the old list, so it has no flag to take over and starts offline.
    EXPECT_FALSE(groups().peers()[2].online);

    // Found neither among the groups nor among the users, so the next pull clears the selection.
    groups().selectedAccessibleItemName.set(QStringLiteral("gone"));
    pull();
    EXPECT_EQ(groups().selectedAccessibleItemName(), "");
}

TEST_F(GroupModelTest, PeerListenersRunInInsertionOrderAfterEachPull) {
    std::vector<std::string> ran;
    groups().addPeerUpdateListener(QStringLiteral("first"), [&] { ran.push_back("first"); });
    groups().addPeerUpdateListener(QStringLiteral("second"), [&] { ran.push_back("second"); });
    // The same key replaces the callback but keeps its place in the order, so this one runs ahead
    // of "second" although it was added last.
    groups().addPeerUpdateListener(QStringLiteral("first"), [&] { ran.push_back("first again"); });
    pull();
    EXPECT_EQ(ran, (std::vector<std::string>{"first again", "second"}));

    // Removal goes by key, and this text is just what the callback records. No listener has that
    // key, so the call changes nothing and the next one does the removing.
    groups().removePeerUpdateListener(QStringLiteral("first again"));
    groups().removePeerUpdateListener(QStringLiteral("first"));
    ran.clear();
    pull();
    EXPECT_EQ(ran, (std::vector<std::string>{"second"}));
}

// Carries the token the tests sign in with, but other groups, users and devices than the server's
// lists, so a check can tell whether a list came from the cache or from a pull.
const std::string kCache =
    R"({"access_token":"tok-carol","device_groups":[{"name":"Lab"}],"users":[{"name":"carol"},{"name":"dan"}],)"
    R"("peers":[{"id":"9","username":"u","hostname":"h","platform":"Linux","loginName":"carol","device_group_name":"Lab"}]})";

// One stored text and the lists that a load must leave. Decoding goes item by item, so a bad item
// ends the load but keeps what was read before it.
struct CacheRow {
    const char* label;
    std::string cache;
    QStringList groups;
    QStringList users;
    QStringList peers;
    // True just where the load reaches its end with peers in it. A load that breaks off inside the
    // peers keeps the good ones but tells no listener.
    bool listenerRuns = false;
    std::string logLine{};
};

class GroupCacheTest : public GroupModelTest, public ::testing::WithParamInterface<CacheRow> {};

// clang-format off
const CacheRow kCacheRows[] = {
    {.label = "a cache of this token fills the lists", .cache = kCache,
     .groups = {"Lab"}, .users = {"carol", "dan"}, .peers = {"9"}, .listenerRuns = true},
    {.label = "a cache without peers runs no listener",
     .cache = R"({"access_token":"tok-carol","device_groups":[{"name":"Lab"}],"users":[{"name":"carol"}]})",
     .groups = {"Lab"}, .users = {"carol"}, .peers = {}},
    {.label = "a cache of another token is not shown",
     .cache = R"({"access_token":"tok-other","device_groups":[{"name":"Lab"}],"users":[],"peers":[]})",
     .groups = {}, .users = {}, .peers = {},
     .logLine = "load group cache: written for another sign-in, not shown"},
    {.label = "a cache that does not decode", .cache = R"({"access_token":"tok-carol",)",
     .groups = {}, .users = {}, .peers = {}, .logLine = "load group cache: the cache is not JSON"},
    {.label = "a cache that is no object", .cache = "[1]",
     .groups = {}, .users = {}, .peers = {}, .logLine = "load group cache: the cache is not an object"},
    {.label = "an item that is no object keeps what came before it",
     .cache = R"({"access_token":"tok-carol","device_groups":[{"name":"Lab"}],"users":[{"name":"carol"},7],"peers":[]})",
     .groups = {"Lab"}, .users = {"carol"}, .peers = {},
     .logLine = "load group cache: an item is not an object: 7"},
    {.label = "a peer of a wrong member type",
     .cache = R"({"access_token":"tok-carol","device_groups":[],"users":[],"peers":[{"id":"9"},{"id":5}]})",
     .groups = {}, .users = {}, .peers = {"9"}},
    {.label = "nothing stored", .cache = "", .groups = {}, .users = {}, .peers = {}},
};
// clang-format on

INSTANTIATE_TEST_SUITE_P(Rows, GroupCacheTest, ::testing::ValuesIn(kCacheRows));

TEST_P(GroupCacheTest, LoadsOnlyAGoodCacheOfTheCurrentToken) {
    const CacheRow& row = GetParam();
    // Stored before the load, because the model reads the cache once and would not come back for
    // it.
    script.groupCache = row.cache;
    int listenerRuns = 0;
    groups().addPeerUpdateListener(QStringLiteral("AllPeersLoader"), [&] { ++listenerRuns; });

    quillmar::testing::runTask(groups().loadCache());

    EXPECT_EQ(names(groups().deviceGroups()), row.groups);
    // In the row with the users list of one object and the number 7, the object is kept, the
    // number ends the load, and the log line quotes it.
    EXPECT_EQ(names(groups().users()), row.users);
    EXPECT_EQ(ids(groups().peers()), row.peers);
    EXPECT_EQ(listenerRuns, row.listenerRuns ? 1 : 0);
    if (!row.logLine.empty()) {
        EXPECT_TRUE(logged(row.logLine)) << row.logLine;
    }
    // The online state is not part of the cache, so cached peers start offline until something
    // reports them.
    for (const auto& peer : groups().peers()) EXPECT_FALSE(peer.online);
    // Reading the cache leaves it stored.
    EXPECT_EQ(script.groupCache, row.cache);
    EXPECT_EQ(script.count("main_clear_group"), 0);
}

TEST_F(GroupModelTest, TheCacheIsReadOnceAndOnlyWithAToken) {
    script.groupCache = kCache;
    script.localOptions["access_token"] = "";
    quillmar::testing::runTask(groups().loadCache());
    // Without a token there is no sign-in to compare the cache with, so the core is not even asked
    // for it.
    EXPECT_EQ(script.count("main_load_group"), 0);
    // The attempt still counts as made, and this flag is what stops the second load below.
    EXPECT_TRUE(groups().cacheLoadTried());

    script.localOptions["access_token"] = kToken;
    // The token now matches the cache, so just the earlier attempt can keep this load from
    // reading.
    quillmar::testing::runTask(groups().loadCache());
    EXPECT_EQ(script.count("main_load_group"), 0);
    EXPECT_TRUE(groups().users().isEmpty());
}

TEST_F(GroupModelTest, APullThatStartsWhileTheCacheIsReadWins) {
    script.groupCache = kCache;
    // The pull keeps the lists as they are, so a cache applied after all would show.
    serve({answer("/api/peers", 500, "")});
    // Started and not run to its end, so the load is still waiting for the core when the pull
    // begins. The order matters: a load that starts after a pull does not read at all.
    auto load = quillmar::testing::start(groups().loadCache());
    auto pulled = quillmar::testing::start(groups().pull());
    // The flag is set as soon as the pull starts, before any answer, which is how the waiting load
    // can notice it.
    ASSERT_TRUE(groups().pulling());
    ASSERT_TRUE(quillmar::testing::waitUntil([&] { return load->done && pulled->done; }));
    settle();

    // Shows that the cache was really read, so the empty lists below mean that its content was
    // thrown away and not that it was never fetched.
    EXPECT_EQ(script.count("main_load_group"), 1);
    // The server did answer for the users, but the failed peers request came before the new lists
    // were applied, so the list is as empty as it was at the start.
    EXPECT_TRUE(groups().users().isEmpty());
    EXPECT_TRUE(groups().peers().isEmpty());
    EXPECT_EQ(groups().pullError(), "pull_group_failed_tip: HTTP 500");
}

TEST_F(GroupModelTest, ACacheReadAfterAPullIsNotAsked) {
    script.groupCache = kCache;
    pull();
    quillmar::testing::runTask(groups().loadCache());
    // Once a pull has finished, the older cached lists could only overwrite newer ones, so the
    // core is not asked.
    EXPECT_EQ(script.count("main_load_group"), 0);
    EXPECT_EQ(names(groups().users()), (QStringList{"carol", "bob", "alice"}));
}

TEST_F(GroupModelTest, ResetEmptiesTheListsAndClearsTheCache) {
    pull();
    groups().isSelectedDeviceGroup.set(true);
    groups().selectedAccessibleItemName.set(QStringLiteral("A"));
    groups().searchAccessibleItemNameText.set(QStringLiteral("la"));
    // Set by hand, because the good pull left no error for the reset to clear.
    groups().pullError.set(QStringLiteral("old"));
    // The pull has to have stored a cache, or finding it empty after the reset would prove
    // nothing.
    ASSERT_FALSE(script.groupCache.empty());

    quillmar::testing::runTask(groups().reset());

    EXPECT_TRUE(groups().deviceGroups().isEmpty());
    EXPECT_TRUE(groups().users().isEmpty());
    EXPECT_TRUE(groups().peers().isEmpty());
    EXPECT_EQ(groups().selectedAccessibleItemName(), "");
    EXPECT_EQ(groups().pullError(), "");
    // The reset clears the lists, the selected name and the error. The kind of selection, the
    // search text and the initialised flag stay as they were.
    EXPECT_TRUE(groups().isSelectedDeviceGroup());
    EXPECT_EQ(groups().searchAccessibleItemNameText(), "la");
    EXPECT_TRUE(groups().initialized());
    // The stored copy is cleared together with the lists in memory, so a later start cannot bring
    // them back.
    EXPECT_EQ(script.count("main_clear_group"), 1);
    EXPECT_EQ(script.groupCache, "");
}

}  // namespace

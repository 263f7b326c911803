// Remembered logins and their password hashes, and the recent peers and the account that a
// fixture gives the core at its start.

#include <sodium.h>

#include <algorithm>
#include <filesystem>
#include <fstream>

#include <gtest/gtest.h>

#include <nlohmann/json.hpp>

#include "tests/host/core/ops/core_test_support.h"
#include "tests/support/log_capture.h"

namespace quillmar::core::testing {
namespace {

using nlohmann::json;

// The event that carries a remembered password's hash. The tests pick it out by this name from
// everything a window hears.
constexpr const char* kHashEvent = "sync_peer_hash_password_to_personal_ab";

// SHA-256 in hex, computed here without the code under test.
std::string sha256Hex(const std::string& bytes) {
    // sodium_init gives 0 the first time and 1 when the library is already set up, so only a
    // negative result is a failure.
    EXPECT_GE(sodium_init(), 0);
    unsigned char digest[crypto_hash_sha256_BYTES];
    crypto_hash_sha256(digest, reinterpret_cast<const unsigned char*>(bytes.data()), bytes.size());
    // A digest of 32 bytes takes 64 hex digits, and sodium_bin2hex also writes a closing null, so
    // 65 characters are needed.
    char hex[crypto_hash_sha256_BYTES * 2 + 1];
    sodium_bin2hex(hex, sizeof hex, digest, sizeof digest);
    return hex;
}

// Each test has a fresh home and either uses the core the base class made or replaces it through
// withFixture().
class RememberedPeersTest : public CoreOpsTest {
  protected:
    // Starts a new core that takes the given fixture text. It may be called again in one test: the
    // home stays, so the second core finds what the first one stored. The ASSERT leaves only this
    // helper, not the test that called it.
    void withFixture(const std::string& text) {
        auto fixture = state::parseFixture(text);
        ASSERT_TRUE(fixture.ok()) << fixture.error().text;
        auto setup = setupWith(service);
        setup.fixture = std::move(fixture.value());
        remake(std::move(setup));
        // The streams are opened after the core is replaced, so the windows hear what the new core
        // posts.
        openStreams();
    }

    // The recent list as the main window receives it.
    json recentPeers() {
        // The reply only says that the call worked. The list itself arrives as an event on window
        // 0, the last one posted there.
        EXPECT_EQ(call<void>([&](auto r) { core->mainLoadRecentPeers(std::move(r)); })[0], 0);
        auto events = eventsOf(0);
        EXPECT_FALSE(events.empty());
        // The EXPECT above does not stop the function, so the empty case is caught here before
        // back() is used. A null value has size 0, which then fails the caller's size check.
        if (events.empty() || events.back()["name"] != "load_recent_peers") return json();
        return json::parse(events.back()["peers"].get<std::string>());
    }

    // Gives every hash event heard so far, in order. The list is not cleared between calls, so a
    // count that stays the same means that nothing new was posted.
    std::vector<json> hashEventsOf(int64_t window) {
        std::vector<json> found;
        for (const auto& event : eventsOf(window))
            if (event["name"] == kHashEvent) found.push_back(event);
        return found;
    }

    // Every file the core keeps for the user, as one text.
    std::string everyStoredFile() {
        // Walks the directory again at each call, so a test sees the files as they are at that
        // moment.
        std::string all;
        for (const auto& entry : std::filesystem::recursive_directory_iterator(home.preferences_dir())) {
            if (!entry.is_regular_file()) continue;
            std::ifstream in(entry.path());
            all.append(std::istreambuf_iterator<char>(in), {});
        }
        return all;
    }
};

TEST_F(RememberedPeersTest, ALoginThatStoresAPasswordPostsItsHashToTheMainWindowOnly) {
    openStreams();
    const std::string id = "555666777", password = "peer-secret-1";
    // The password comes first and the salt after it: the digest is taken over
    // "peer-secret-1555666777".
    const std::string hash = sha256Hex(password + id);  // no fixture: the salt is the ID
    ASSERT_TRUE(core->rememberPeerLogin(id, password, {"box", "ann", "Linux"}).ok());
    auto events = hashEventsOf(0);
    ASSERT_EQ(events.size(), 1u);
    // The whole event is compared, so a further member, such as the password itself, would fail
    // the test.
    EXPECT_EQ(events[0], json::parse(R"({"name": ")" + std::string(kHashEvent) + R"(", "id": ")" + id +
                                     R"(", "hash": ")" + hash + R"("})"));
    EXPECT_TRUE(hashEventsOf(2).empty());
    EXPECT_TRUE(hashEventsOf(3).empty());
    auto recent = recentPeers();
    ASSERT_EQ(recent.size(), 1u);
    EXPECT_EQ(recent[0]["hash"], hash);
    // The list keeps the password member but leaves it empty. Only the hash goes to the window.
    EXPECT_EQ(recent[0]["password"], "");

    // A login that remembers nothing keeps the hash and posts nothing; one that forgets the
    // password drops the hash and posts nothing either.
    ASSERT_TRUE(core->rememberPeerLogin(id, std::nullopt, {"box", "ann", "Linux"}).ok());
    EXPECT_EQ(hashEventsOf(0).size(), 1u);
    EXPECT_EQ(recentPeers()[0]["hash"], hash);
    ASSERT_TRUE(core->rememberPeerLogin(id, std::string(), {"box", "ann", "Linux"}).ok());
    EXPECT_EQ(hashEventsOf(0).size(), 1u);
    EXPECT_EQ(recentPeers()[0]["hash"], "");
}

TEST_F(RememberedPeersTest, TheHashIsMadeWithTheSaltOfTheSimulatedPeer) {
    // One peer has a password and a salt, one has neither, and one has only a salt, so both ways
    // to choose the salt are covered.
    withFixture(
        R"({"peers": {"555666777": {"password": "pw", "salt": "NaCl-7"}, "111222333": {}, "9": {"salt": "c"}}})");
    struct Case {
        const char* id;
        const char* password;
        std::string hash;
    };
    // The expected hashes are worked out from plain text, and the last one is a published digest:
    // password "ab" and salt "c" join to "abc". That row would catch a mistake that sha256Hex and
    // the core had in common.
    const std::vector<Case> cases = {
        {"555666777", "pw", sha256Hex("pwNaCl-7")},
        {"111222333", "pw", sha256Hex("pw111222333")},  // a fixture peer without a salt: its ID
        {"424242", "pw", sha256Hex("pw424242")},        // no fixture peer: its ID
        // SHA-256("abc"), FIPS 180-2 appendix B.1.
        {"9", "ab", "ba7816bf8f01cfea414140de5dae2223b00361a396177a9cb410ff61f20015ad"},
    };
    for (const auto& c : cases) {
        ASSERT_TRUE(core->rememberPeerLogin(c.id, std::string(c.password), {}).ok());
        auto events = hashEventsOf(0);
        // The events pile up from case to case, so back() is the one that belongs to this login.
        ASSERT_FALSE(events.empty());
        EXPECT_EQ(events.back()["id"], c.id);
        EXPECT_EQ(events.back()["hash"], c.hash) << c.id;
    }
    auto recent = recentPeers();
    // Four logins with four different IDs must give four entries, none lost or doubled.
    ASSERT_EQ(recent.size(), cases.size());
    for (const auto& c : cases) {
        // The peers are looked up by ID because this test makes no claim about the order of the
        // list.
        auto listed = std::find_if(recent.begin(), recent.end(), [&](const json& peer) { return peer["id"] == c.id; });
        ASSERT_NE(listed, recent.end()) << c.id;
        EXPECT_EQ((*listed)["hash"], c.hash) << c.id;
    }
}

TEST_F(RememberedPeersTest, TheFixturesRecentPeersAreStoredAtStartSealedWithHashesTheCoreMakes) {
    // The three records differ in what they give: 111 has a password but no salt, 333 has just an
    // ID, and 222 has a password here and its salt under "peers".
    const std::string fixture = R"({
        "peers": {"222": {"salt": "s-222"}},
        "recent_peers": [
            {"id": "111", "hash": "", "password": "pass-111-x", "username": "ann", "hostname": "box",
             "platform": "Linux", "alias": "Desk", "tags": ["w"], "forceAlwaysRelay": "true",
             "rdpPort": "3389", "rdpUsername": "rdp-ann", "loginName": "", "device_group_name": "",
             "same_server": null},
            {"id": "333"},
            {"id": "222", "password": "pass-222-y"}]})";
    withFixture(fixture);
    // Peer 111 has no salt, so its ID stands in: "pass-111-x" + "111". For 222 the salt follows
    // the password: "pass-222-y" + "s-222".
    const std::string hash111 = sha256Hex("pass-111-x111"), hash222 = sha256Hex("pass-222-ys-222");
    auto recent = recentPeers();
    ASSERT_EQ(recent.size(), 3u);
    // The order is that of the fixture, 111, 333, 222, and not the order of the IDs.
    EXPECT_EQ(recent[0]["id"], "111");
    EXPECT_EQ(recent[1]["id"], "333");
    EXPECT_EQ(recent[2]["id"], "222");
    EXPECT_EQ(recent[0]["hash"], hash111);
    // Without a password the hash stays empty. It is not the digest of the bare ID.
    EXPECT_EQ(recent[1]["hash"], "");
    EXPECT_EQ(recent[2]["hash"], hash222);
    for (const auto& peer : recent) EXPECT_EQ(peer["password"], "") << peer["id"];
    EXPECT_EQ(recent[0]["username"], "ann");
    EXPECT_EQ(recent[0]["hostname"], "box");
    EXPECT_EQ(recent[0]["alias"], "Desk");
    EXPECT_EQ(recent[0]["forceAlwaysRelay"], "true");
    EXPECT_EQ(recent[0]["rdpPort"], "3389");
    EXPECT_EQ(recent[0]["rdpUsername"], "rdp-ann");
    EXPECT_EQ(call<bool>([&](auto r) { core->mainPeerHasPassword(std::move(r), "111"); })[1], true);
    EXPECT_EQ(call<bool>([&](auto r) { core->mainPeerHasPassword(std::move(r), "333"); })[1], false);
    // Peers taken from the fixture count as newly stored, just like peers remembered after a
    // login.
    EXPECT_EQ(call<std::string>([&](auto r) { core->mainGetNewStoredPeers(std::move(r)); })[1],
              R"(["111","333","222"])");
    // Peer 222 is last in the recent list, so finding its hash at index 0 shows that the list of
    // IDs picks the peers.
    auto forAb = call<std::string>([&](auto r) { core->mainLoadRecentPeersForAb(std::move(r), R"(["222"])"); });
    EXPECT_EQ(json::parse(forAb[1].get<std::string>())[0]["hash"], hash222);

    // At rest the store holds neither a password nor a hash in clear.
    const std::string files = everyStoredFile();
    // The hashes are searched for too, because they must be as well hidden in the files as the
    // passwords they come from.
    for (const auto& secret : {std::string("pass-111-x"), std::string("pass-222-y"), hash111, hash222})
        EXPECT_EQ(files.find(secret), std::string::npos) << secret;

    // A peer stored already keeps what the user left it with at the next start.
    ASSERT_EQ(call<void>([&](auto r) { core->mainForgetPassword(std::move(r), "111"); })[0], 0);
    // The fixture still gives 111 a password. If records were written over at each start, the
    // password just forgotten would be back.
    withFixture(fixture);
    EXPECT_EQ(recentPeers()[0]["hash"], "");
    EXPECT_EQ(call<bool>([&](auto r) { core->mainPeerHasPassword(std::move(r), "111"); })[1], false);
}

TEST_F(RememberedPeersTest, AFixtureRecordWithAHashOfItsOwnIsRefusedAndLoggedByItsId) {
    // The capture has to begin before the core is made, since the record is refused while the core
    // starts.
    quillmar::testing::LogCapture log;
    withFixture(R"({"recent_peers": [{"id": "444", "password": "p-444", "hash": "deadbeefcafe0123"},
                                     {"id": "555", "password": "p-555"}]})");
    auto recent = recentPeers();
    // A refused record does not take the others with it: 555 is stored as usual.
    ASSERT_EQ(recent.size(), 1u);
    EXPECT_EQ(recent[0]["id"], "555");
    auto lines = log.lines("quillmar_core::fixture", vorn_common::log::Level::Warn);
    // One bad record gives one warning. It names the ID so the record can be found, while the hash
    // and the password stay out of the log.
    ASSERT_EQ(lines.size(), 1u);
    EXPECT_NE(lines[0].find("444"), std::string::npos) << lines[0];
    EXPECT_FALSE(log.any_contains("deadbeefcafe0123"));
    EXPECT_FALSE(log.any_contains("p-444"));
}

TEST_F(RememberedPeersTest, TheFixturesAccountIsStoredAsALoginStoresIt) {
    withFixture(R"({"account": {"access_token": "tok-fixture-91", "user_info": {"name": "carol", "status": 1}}})");
    EXPECT_EQ(core->mainGetLocalOption("access_token").value(), "tok-fixture-91");
    // The fixture gives user_info as an object, but the option holds text, so it is stored as
    // compact JSON without spaces.
    EXPECT_EQ(core->mainGetLocalOption("user_info").value(), R"({"name":"carol","status":1})");
    EXPECT_EQ(everyStoredFile().find("tok-fixture-91"), std::string::npos);
}

// One malformed fixture. The label becomes part of the test's name, so it may hold only letters,
// digits and underscores. The member is the path the error has to name: a record without a usable
// ID is reported as "recent_peers", one whose ID is "1" as "recent_peers.1".
struct BadFixtureCase {
    const char* label;
    const char* text;
    const char* member;
};

// Needs no core and no home, since these fixtures are refused while they are parsed.
class BadAccountFixture : public ::testing::TestWithParam<BadFixtureCase> {};

// clang-format off
INSTANTIATE_TEST_SUITE_P(RememberedPeers, BadAccountFixture, ::testing::Values(
    BadFixtureCase{"recent_peers_not_a_list", R"({"recent_peers": {}})", "recent_peers"},
    BadFixtureCase{"record_not_an_object", R"({"recent_peers": ["111"]})", "recent_peers"},
    BadFixtureCase{"record_without_id", R"({"recent_peers": [{"password": "p"}]})", "recent_peers"},
    BadFixtureCase{"empty_id", R"({"recent_peers": [{"id": ""}]})", "recent_peers"},
    BadFixtureCase{"password_a_number", R"({"recent_peers": [{"id": "1", "password": 5}]})", "recent_peers.1"},
    BadFixtureCase{"hostname_a_list", R"({"recent_peers": [{"id": "1", "hostname": []}]})", "recent_peers.1"},
    BadFixtureCase{"account_not_an_object", R"({"account": "tok"})", "account"},
    BadFixtureCase{"token_a_number", R"({"account": {"access_token": 7}})", "account.access_token"},
    BadFixtureCase{"user_info_a_text", R"({"account": {"user_info": "{}"}})", "account.user_info"}),
    [](const auto& info) { return std::string(info.param.label); });
// clang-format on

TEST_P(BadAccountFixture, IsRefusedWithTheMembersName) {
    auto fixture = state::parseFixture(GetParam().text);
    ASSERT_FALSE(fixture.ok());
    // The whole message is compared, so it can hold the member's path but none of the bad value,
    // which might be a password or a token.
    EXPECT_EQ(fixture.error().text, "fixture member " + std::string(GetParam().member) + " has the wrong type");
}

}  // namespace
}  // namespace quillmar::core::testing

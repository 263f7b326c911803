// Sign-in on the account server: tokens, password and two-step logins, the provider login, paging
// and the fixture's reading.
#include <gtest/gtest.h>

#include <regex>

#include "tests/support/account_server/sample_fixture.h"
#include "tests/support/account_server/store.h"

namespace quillmar::testing::account_server {
namespace {

// Builds a login body from the members a test cares about plus the device members they all share.
// The shared ones are written last, so a caller that passes "id" or "uuid" has its value replaced.
// Values are C strings copied into the Json at once, so pointers to temporaries are fine for the
// length of the call.
Json login_body(std::initializer_list<std::pair<const char*, const char*>> members) {
    Json body;
    for (const auto& [key, value] : members) body[key] = value;
    body["id"] = "123456789";
    body["uuid"] = "uuid-1";
    body["autoLogin"] = true;
    body["deviceInfo"] = Json::object();
    return body;
}

Reply post_login(StoreState& state, const Json& body) {
    return answer(state, make_request("POST", "/api/login", body.dump()));
}

// Probes whether a token is live: the tests expect 200 while the store knows it and 401 once it is
// revoked or was never issued. The request body is fixed, so the token is the only thing that
// varies between calls.
int current_user_status(StoreState& state, const std::string& token) {
    return answer(state, make_request("POST", "/api/currentUser", R"({"id":"1","uuid":"u"})", token)).status;
}

// Parses with exceptions off, so a body that is not JSON gives a discarded value instead of a
// throw. The is_object test has to come first, because value() throws on anything but an object.
// Every failure ends as "", a token the server answers with 401, so a failed login shows up in the
// status check that follows.
std::string token_of(const Reply& reply) {
    const Json body = Json::parse(reply.body, nullptr, false);
    return body.is_object() && body.value("access_token", Json()).is_string() ? body["access_token"].get<std::string>()
                                                                              : "";
}

// clang-format off
const std::vector<std::pair<std::string, std::string>> kAuthRoutes = {
    {"POST", "/api/currentUser"}, {"POST", "/api/ab/personal"},
    {"POST", "/api/ab/shared/profiles?current=1&pageSize=100"}, {"GET", "/api/ab"}, {"POST", "/api/ab"},
    {"POST", "/api/ab/peers?current=1&pageSize=100&ab=g-personal"}, {"POST", "/api/ab/tags/g-personal"},
    {"POST", "/api/ab/peer/add/g-personal"}, {"DELETE", "/api/ab/peer/g-personal"},
    {"PUT", "/api/ab/peer/update/g-personal"}, {"POST", "/api/ab/tag/add/g-personal"},
    {"PUT", "/api/ab/tag/rename/g-personal"}, {"PUT", "/api/ab/tag/update/g-personal"},
    {"DELETE", "/api/ab/tag/g-personal"}, {"GET", "/api/device-group/accessible?current=1&pageSize=100"},
    {"GET", "/api/users?current=1&pageSize=100&accessible=&status=1"},
    {"GET", "/api/peers?current=1&pageSize=100&accessible=&status=1"},
    {"POST", "/api/logout"},  // last: signed in, it revokes the token the others use
};
// clang-format on

TEST(AccountServerTokens, AnAuthRequestWithoutAKnownTokenGets401) {
    StoreState state(sample_fixture());
    // Taken before any request, so the comparison at the end covers the refused calls and the
    // signed-in ones alike.
    const Json before = books_of(state);
    for (const auto& [method, target] : kAuthRoutes) {
        // Covers both an absent token and one the store does not know; they must give the same
        // answer.
        for (const std::string token : {"", "not-a-token"}) {
            const Reply reply = answer(state, make_request(method, target, "{}", token));
            EXPECT_EQ(reply.status, 401) << method << " " << target << " token '" << token << "'";
            EXPECT_EQ(reply.body, R"({"error":"Unauthorized"})");
        }
        // Only 401 is ruled out here. The body is an empty object, so a route may still refuse it
        // for its content; the point is that the same request gets past the token check.
        const Reply signed_in = answer(state, make_request(method, target, "{}", kAnnToken));
        EXPECT_NE(signed_in.status, 401) << method << " " << target;
    }
    // The list holds POST, PUT and DELETE routes on the books, so equality shows that a refused
    // write left nothing behind and that an empty body changes nothing either.
    EXPECT_EQ(books_of(state), before);
}

TEST(AccountServerTokens, ALoginIssuesAFreshRandomToken) {
    StoreState state(sample_fixture());
    // One body is sent twice, so a difference between the two tokens cannot come from the input.
    const auto body = login_body({{"username", "ann"}, {"password", "ann-pass"}, {"type", "account"}});
    const std::string first = token_of(post_login(state, body));
    const std::string second = token_of(post_login(state, body));
    // regex_match needs the whole string to fit: exactly 32 lower-case hex digits, and so never
    // the "" that token_of gives on failure.
    EXPECT_TRUE(std::regex_match(first, std::regex("[0-9a-f]{32}"))) << first;
    EXPECT_NE(first, second);
    EXPECT_NE(first, kAnnToken);
    // The first token is checked after the second login, which shows that a new login does not
    // revoke an earlier one of the same user.
    EXPECT_EQ(current_user_status(state, first), 200);
    EXPECT_EQ(current_user_status(state, second), 200);
}

TEST(AccountServerTokens, LogoutRevokesOnlyItsOwnToken) {
    StoreState state(sample_fixture());
    const std::string token =
        token_of(post_login(state, login_body({{"username", "ann"}, {"password", "ann-pass"}, {"type", "account"}})));
    const Reply reply = answer(state, make_request("POST", "/api/logout", R"({"id":"1","uuid":"u"})", token));
    EXPECT_EQ(reply.status, 200);
    EXPECT_EQ(reply.body, "");
    EXPECT_EQ(current_user_status(state, token), 401);
    // Both tokens belong to ann, so this tells revoking one token apart from signing the user out
    // everywhere.
    EXPECT_EQ(current_user_status(state, std::string(kAnnToken)), 200);
}

TEST(AccountServerTokens, AResetKeepsOnlyTheFixturesTokens) {
    StoreState state(sample_fixture());
    const std::string token =
        token_of(post_login(state, login_body({{"username", "ann"}, {"password", "ann-pass"}, {"type", "account"}})));
    // Makes the books differ from the fixture before the reset. Without a write that succeeds, the
    // comparison at the end would hold even if reset() left the books alone.
    ASSERT_EQ(answer(state, make_request("POST", "/api/ab/peer/add/g-personal", R"({"id":"7"})", token)).status, 200);
    state.reset();
    EXPECT_EQ(current_user_status(state, token), 401);
    EXPECT_EQ(current_user_status(state, std::string(kAnnToken)), 200);
    // The expected side is a second store built from the same fixture, so the test need not list
    // what the books contain.
    EXPECT_EQ(books_of(state), books_of(StoreState(sample_fixture())));
}

TEST(AccountServerLogin, APasswordLoginAnswersTheTokenTypeAndUserInOrder) {
    StoreState state(sample_fixture());
    // The user name and the email address are both accepted as "username" and must lead to the
    // same user.
    for (const char* login : {"ann", "ann@example.com"}) {
        const Reply reply =
            post_login(state, login_body({{"username", login}, {"password", "ann-pass"}, {"type", "account"}}));
        ASSERT_EQ(reply.status, 200) << login;
        Json body = Json::parse(reply.body);
        EXPECT_EQ(body["type"], "access_token");
        // The token is random, so it is replaced by a fixed text. Assigning to a member that
        // exists keeps its position, which lets the comparison below still check the order.
        body["access_token"] = "T";
        // Compared as text, not as Json, so that the order of the members counts and an extra
        // member fails the test.
        EXPECT_EQ(body.dump(),
                  R"({"access_token":"T","type":"access_token","user":{"name":"ann","email":"ann@example.com",)"
                  R"("note":"","status":1,"is_admin":true}})");
    }
}

struct RefusedLoginRow {
    // Becomes the last part of the test's name, so it must be unique among the rows and use only
    // letters, digits and underscores.
    std::string name;
    Json body;
    std::string error;
};

// GoogleTest finds this by argument-dependent lookup, so it must stay in the namespace of the row
// type. It prints the row's name in place of a dump of the object.
void PrintTo(const RefusedLoginRow& row, std::ostream* out) { *out << row.name; }

class AccountServerLoginRefusals : public ::testing::TestWithParam<RefusedLoginRow> {};

TEST_P(AccountServerLoginRefusals, Answers401WithAnErrorAndNoToken) {
    // Each row starts from a new store, so the row that sends a code cannot find a login left
    // waiting by another row.
    StoreState state(sample_fixture());
    const Reply reply = post_login(state, GetParam().body);
    EXPECT_EQ(reply.status, 401);
    // The whole object is compared, so an access_token beside the error would fail too.
    EXPECT_EQ(Json::parse(reply.body), Json({{"error", GetParam().error}}));
    EXPECT_EQ(state.tokens.size(), 1u);  // ann's token from the fixture, no other
}

// clang-format off
INSTANTIATE_TEST_SUITE_P(Rows, AccountServerLoginRefusals, ::testing::Values(
    RefusedLoginRow{"wrong_password", login_body({{"username", "ann"}, {"password", "nope"}, {"type", "account"}}),
                    "Wrong username or password"},
    RefusedLoginRow{"unknown_user", login_body({{"username", "zed"}, {"password", "ann-pass"}, {"type", "account"}}),
                    "Wrong username or password"},
    RefusedLoginRow{"no_password", login_body({{"username", "ann"}, {"type", "account"}}), "Wrong username or password"},
    RefusedLoginRow{"disabled_user", login_body({{"username", "dan"}, {"password", "dan-pass"}, {"type", "account"}}),
                    "User is disabled"},
    RefusedLoginRow{"code_without_a_first_step",
                    login_body({{"username", "bob"}, {"type", "email_code"}, {"verificationCode", "246810"}, {"secret", "s1"}}),
                    "No login is waiting for this code"}
), [](const auto& info) { return info.param.name; });
// clang-format on

struct TwoStepRow {
    std::string name;
    // The password is derived from this as user + "-pass", for example "bob-pass", so the
    // fixture's user has to follow that pattern.
    std::string user;
    // Expected in the first answer only. The second step sends "email_code" as its type for both
    // kinds of code.
    std::string tfa_type;
    std::string code_member;   // where the second step carries the code
    std::string wrong_member;  // a member that does not count for this kind of code
};

void PrintTo(const TwoStepRow& row, std::ostream* out) { *out << row.name; }

class AccountServerTwoStepLogin : public ::testing::TestWithParam<TwoStepRow> {};

TEST_P(AccountServerTwoStepLogin, AsksForTheCodeThenSignsIn) {
    const auto& row = GetParam();
    StoreState state(sample_fixture());
    // The temporary password string lives until the end of this full expression, by which time
    // login_body has copied it.
    const Reply first = post_login(
        state,
        login_body({{"username", row.user.c_str()}, {"password", (row.user + "-pass").c_str()}, {"type", "account"}}));
    ASSERT_EQ(first.status, 200);
    const Json check = Json::parse(first.body);
    std::vector<std::string> keys;
    // Collected in the order of the answer, so the comparison checks order as well as content, and
    // shows that no token is handed out before the code.
    for (const auto& [key, value] : check.items()) keys.push_back(key);
    EXPECT_EQ(keys, (std::vector<std::string>{"type", "tfa_type", "secret", "user"}));
    EXPECT_EQ(check["type"], "email_check");
    EXPECT_EQ(check["tfa_type"], row.tfa_type);
    EXPECT_EQ(check["user"]["name"], row.user);
    const std::string secret = check["secret"];
    // Read from the store, so the row need not repeat it. The user must exist in the sample
    // fixture, since the result is dereferenced directly.
    const std::string code = state.user_named(row.user)->code;

    // Sends the second step with one chosen code member. It works on the same store each time, so
    // what one call does to the waiting login is seen by the next.
    auto second = [&](const std::string& member, const std::string& value, const std::string& with_secret) {
        return post_login(state, login_body({{"username", row.user.c_str()},
                                             {"type", "email_code"},
                                             {member.c_str(), value.c_str()},
                                             {"secret", with_secret.c_str()}}));
    };
    // Each of these three calls gets one thing wrong: the code, the member that carries it, or the
    // secret. None may use up the waiting login, because the correct call after them relies on the
    // same secret.
    EXPECT_EQ(second(row.code_member, "000000", secret).status, 401);
    EXPECT_EQ(second(row.wrong_member, code, secret).status, 401);
    EXPECT_EQ(second(row.code_member, code, "other-secret").status, 401);
    const Reply signed_in = second(row.code_member, code, secret);
    ASSERT_EQ(signed_in.status, 200) << signed_in.body;
    EXPECT_EQ(Json::parse(signed_in.body)["type"], "access_token");
    EXPECT_EQ(current_user_status(state, token_of(signed_in)), 200);
    EXPECT_EQ(second(row.code_member, code, secret).status, 401) << "a secret serves one login";
}

// clang-format off
INSTANTIATE_TEST_SUITE_P(Rows, AccountServerTwoStepLogin, ::testing::Values(
    TwoStepRow{.name = "email_code", .user = "bob", .tfa_type = "email_check", .code_member = "verificationCode",
               .wrong_member = "tfaCode"},
    TwoStepRow{.name = "authenticator_code", .user = "cat", .tfa_type = "tfa_check", .code_member = "tfaCode",
               .wrong_member = "verificationCode"}
), [](const auto& info) { return info.param.name; });
// clang-format on

TEST(AccountServerProviderLogin, AnswersNotYetUntilTheTestCompletesIt) {
    StoreState state(sample_fixture());
    const Reply started = answer(
        state, make_request("POST", "/api/oidc/auth", R"({"op":"github","id":"123","uuid":"u-1","deviceInfo":{}})"));
    ASSERT_EQ(started.status, 200);
    const Json login = Json::parse(started.body);
    ASSERT_TRUE(login["code"].is_string() && login["url"].is_string()) << started.body;
    const std::string code = login["code"];
    // Polled three times with identical text: before completion, after it, and once the token has
    // been collected. Only the store's state makes the answers differ.
    const std::string query = "/api/oidc/auth-query?code=" + code + "&id=123&uuid=u-1";

    const Reply waiting = answer(state, make_request("GET", query));
    EXPECT_EQ(waiting.status, 200);
    // Waiting is also a 200, so a client has to look for the token in the body and cannot go by
    // the status.
    EXPECT_FALSE(Json::parse(waiting.body).contains("access_token"));
    // The code is right but the id is not the one that started the login. The refusal must leave
    // the login waiting, as the later poll still succeeds.
    EXPECT_EQ(answer(state, make_request("GET", "/api/oidc/auth-query?code=" + code + "&id=999&uuid=u-1")).status, 400);

    // An unknown code completes nothing, so the real login is still open for the next call.
    EXPECT_EQ(complete_oidc(state, make_request("POST", "/__test/oidc/complete", R"({"code":"unknown"})")).status, 404);
    // No user is named here, and the poll below then signs in ann.
    const Reply completed =
        complete_oidc(state, make_request("POST", "/__test/oidc/complete", Json({{"code", code}}).dump()));
    EXPECT_EQ(completed.status, 200);

    const Reply done = answer(state, make_request("GET", query));
    ASSERT_EQ(done.status, 200);
    const Json body = Json::parse(done.body);
    EXPECT_EQ(body["type"], "access_token");
    EXPECT_EQ(body["user"]["name"], "ann");
    EXPECT_EQ(current_user_status(state, token_of(done)), 200);

    // The poll that delivered the token also ended the login, so the same query now finds nothing.
    const Reply again = answer(state, make_request("GET", query));
    EXPECT_EQ(again.status, 404);
    EXPECT_TRUE(Json::parse(again.body).contains("error"));
}

TEST(AccountServerProviderLogin, SignsInTheUserTheTestNames) {
    StoreState state(sample_fixture());
    const Json login = Json::parse(
        answer(state, make_request("POST", "/api/oidc/auth", R"({"op":"google","id":"1","uuid":"u"})")).body);
    Json complete;
    complete["code"] = login["code"];
    // Overrides the user who is signed in when the request names none.
    complete["user"] = "bob";
    ASSERT_EQ(complete_oidc(state, make_request("POST", "/__test/oidc/complete", complete.dump())).status, 200);
    const Reply done = answer(
        state, make_request("GET", "/api/oidc/auth-query?code=" + login["code"].get<std::string>() + "&id=1&uuid=u"));
    EXPECT_EQ(Json::parse(done.body)["user"]["name"], "bob");
}

// Replaces the personal book's peers with count numbered ones and keeps the rest of the sample,
// including ann's token. The peer at position i has ID 1000 + i, so 250 peers run from 1000 to
// 1249 and an ID shows its place in the list.
Fixture fixture_of_peers(int count) {
    Fixture fixture = sample_fixture();
    fixture.personal.peers = Json::array();
    for (int i = 0; i < count; ++i) {
        Json peer;
        peer["id"] = std::to_string(1000 + i);
        fixture.personal.peers.push_back(peer);
    }
    return fixture;
}

struct PageRow {
    std::string name;
    std::string query;
    std::vector<int> ids;  // the first and last ID of the page, none for an empty page
    int size;
};

void PrintTo(const PageRow& row, std::ostream* out) { *out << row.name; }

class AccountServerPaging : public ::testing::TestWithParam<PageRow> {};

// A page starts at (current - 1) * pageSize: current=5 with pageSize=7 skips 28 peers and gives
// 1028 to 1034. With neither parameter given, the answer is the first 100.
TEST_P(AccountServerPaging, AnswersTheSliceAndTheTotal) {
    StoreState state(fixture_of_peers(250));
    const Reply reply =
        answer(state, make_request("POST", "/api/ab/peers?" + GetParam().query + "&ab=g-personal", "", kAnnToken));
    ASSERT_EQ(reply.status, 200);
    const Json page = Json::parse(reply.body);
    // The total counts the whole book, so it stays 250 even for a page past the end.
    EXPECT_EQ(page["total"], 250);
    // An assertion that stops the test, because front() and back() below must not be called on an
    // empty array.
    ASSERT_EQ(page["data"].size(), static_cast<size_t>(GetParam().size));
    if (!GetParam().ids.empty()) {
        EXPECT_EQ(page["data"].front()["id"], std::to_string(GetParam().ids.front()));
        EXPECT_EQ(page["data"].back()["id"], std::to_string(GetParam().ids.back()));
    }
}

// clang-format off
INSTANTIATE_TEST_SUITE_P(Rows, AccountServerPaging, ::testing::Values(
    PageRow{.name = "first", .query = "current=1&pageSize=100", .ids = {1000, 1099}, .size = 100},
    PageRow{.name = "second", .query = "current=2&pageSize=100", .ids = {1100, 1199}, .size = 100},
    PageRow{.name = "last_is_short", .query = "current=3&pageSize=100", .ids = {1200, 1249}, .size = 50},
    PageRow{.name = "past_the_end", .query = "current=4&pageSize=100", .ids = {}, .size = 0},
    PageRow{.name = "other_size", .query = "current=5&pageSize=7", .ids = {1028, 1034}, .size = 7},
    PageRow{.name = "defaults", .query = "x=1", .ids = {1000, 1099}, .size = 100}
), [](const auto& info) { return info.param.name; });
// clang-format on

struct BadFixtureRow {
    std::string name;
    // Kept as raw text, not Json, so that a row can hold input that does not parse.
    std::string text;
    // Matched as a substring. A value such as "users[0]" requires the error to point at the list
    // entry, not just at the list.
    std::string names;  // a part of the error text
};

void PrintTo(const BadFixtureRow& row, std::ostream* out) { *out << row.name; }

class AccountServerFixture : public ::testing::TestWithParam<BadFixtureRow> {};

TEST_P(AccountServerFixture, RefusesAMemberOfTheWrongType) {
    auto fixture = parse_fixture_text(GetParam().text);
    // Has to stop the test on success, since error() is only meaningful for a failed result.
    ASSERT_FALSE(fixture.ok());
    EXPECT_NE(fixture.error().text.find(GetParam().names), std::string::npos) << fixture.error().text;
}

// clang-format off
INSTANTIATE_TEST_SUITE_P(Rows, AccountServerFixture, ::testing::Values(
    BadFixtureRow{"not_json", "{", "not JSON"},
    BadFixtureRow{"not_an_object", "[]", "fixture"},
    BadFixtureRow{"users_not_a_list", R"({"users":{}})", "users"},
    BadFixtureRow{"user_status_text", R"({"users":[{"name":"a","status":"1"}]})", "users[0]"},
    BadFixtureRow{"user_without_name", R"({"users":[{"password":"p"}]})", "users[0]"},
    BadFixtureRow{"unknown_tfa", R"({"users":[{"name":"a","tfa":"sms"}]})", "tfa"},
    BadFixtureRow{"mode", R"({"mode":"both"})", "mode"},
    BadFixtureRow{"shared_rule_text", R"({"shared":[{"guid":"g","rule":"2"}]})", "shared[0]"},
    BadFixtureRow{"personal_peer_without_id", R"({"personal":{"guid":"g","peers":[{"alias":"a"}]}})", "personal"},
    BadFixtureRow{"tag_colour_text", R"({"personal":{"guid":"g","tags":[{"name":"t","color":"red"}]}})", "personal"},
    BadFixtureRow{"groups_not_a_list", R"({"device_groups":{"name":"Lab"}})", "list"},
    BadFixtureRow{"gzip_text", R"({"gzip":"yes"})", "gzip"},
    BadFixtureRow{"fault_without_path", R"({"faults":[{"status":500}]})", "faults[0]"},
    BadFixtureRow{"fault_times_text", R"({"faults":[{"path":"/api/login","times":"2"}]})", "faults[0]"}
), [](const auto& info) { return info.param.name; });
// clang-format on

TEST(AccountServerFixture, EveryMemberIsOptional) {
    auto fixture = parse_fixture_text("{}");
    ASSERT_TRUE(fixture.ok());
    // The fixture is moved into the store, so the parsed result must not be read after this.
    StoreState state(std::move(*fixture));
    EXPECT_EQ(answer(state, make_request("GET", "/api/login-options")).body, "[]");
    // A fixture without tokens knows none, so whatever token is sent gets 401; the server still
    // answers normally with no users or books set up.
    EXPECT_EQ(answer(state, make_request("POST", "/api/ab/personal", "", "any")).status, 401);
}

}  // namespace
}  // namespace quillmar::testing::account_server

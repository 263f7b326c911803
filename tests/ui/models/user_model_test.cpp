// The current user against the loopback account server: restoring and confirming the stored
// sign-in, the re-entry guard, login, the stored user, the provider logins and the log-out with its
// 2 s limit in virtual time.

#include "ui/models/user_model.h"

#include <gtest/gtest.h>

#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "tests/support/account_server/account_server.h"
#include "tests/support/labelled_rows.h"
#include "tests/ui/models/support/session_fixture.h"
#include "tests/ui/support/account_server_session.h"
#include "tests/ui/support/bridge_harness.h"
#include "tests/ui/support/run_task.h"
#include "ui/models/native_model/platform_ffi.h"
#include "ui/utils/http_service.h"

namespace {

using namespace quillmar;
namespace harness = quillmar::testing;
namespace server = quillmar::testing::account_server;
using Json = nlohmann::json;

// Held both by the server's ann and by the stored sign-in the fixture sets up, so by default the
// server accepts the stored token. A row that needs an unknown or an empty token overrides the
// option after serve().
constexpr const char* kToken = "tok-ann-5f3a9c";
constexpr const char* kPassword = "ann-pass-71x";

// The server knows this account as "ann", while the fixture stores the user as "stored-ann". The
// two names tell a user confirmed by the server from one merely restored from the local options.
server::User ann() {
    server::User user;
    user.name = "ann";
    user.password = kPassword;
    user.email = "ann@example.com";
    user.token = kToken;
    return user;
}

// A two-step login by e-mail code.
server::User bob() {
    server::User user;
    user.name = "bob";
    user.password = "bob-pass-q2";
    // With this set, the right password alone does not sign bob in: the first answer has the type
    // "email_check" and a secret, and the code below has to come back together with that secret.
    user.tfa = server::User::Tfa::Email;
    user.code = "246810";
    return user;
}

// `path` answered with `status` and `body`, or its connection dropped without a status.
server::Fault fault(std::string path, std::optional<int> status, std::string body = {}) {
    server::Fault out;
    out.path = std::move(path);
    out.status = status;
    out.body = std::move(body);
    // No status means a drop, so fault(path, std::nullopt) closes the connection and its body
    // plays no part. A status, even an error such as 500, is still an answer that the client
    // reads.
    out.drop = !status;
    return out;
}

using ::quillmar::testing::PrintTo;

// Shared ground of the suites below. A test adjusts `script` first, calls serve() if it needs the
// server, then make(), and runs the model's tasks through finish() or harness::start(). Tests that
// send nothing leave serve() out.
class UserModelTest : public harness::SessionTest {
  public:
    UserModelTest() : SessionTest(harness::kRemoteWindowStart, true) {
        script.myId = "1";
        script.uuid = "u";
        script.localOptions["access_token"] = kToken;
        // Written in the form the model itself stores: a JSON object with the name and the status.
        // An unchanged copy of this text after a call shows that the call stored no other user.
        script.localOptions["user_info"] = R"({"name":"stored-ann","status":1})";
    }

    // The server with `faults`, and the core's API address pointing at it.
    void serve(std::vector<server::Fault> faults = {}) {
        server::Fixture fixture;
        fixture.users = {ann(), bob()};
        fixture.faults = std::move(faults);
        // The list is taken at this point, so a test that wants provider logins has to fill
        // `loginOptions` before it calls serve().
        fixture.login_options = loginOptions;
        account = harness::accounts::startAccountServer(script, std::move(fixture));
    }

    // A second call destroys the earlier model, so a reference from the first one must not be used
    // after it. Tests that need the model to outlive the window build their own instead.
    model::UserModel& make() {
        model = std::make_unique<model::UserModel>(ffi, others());
        return *model;
    }

    // What the address-book and group models were asked, in order.
    model::AccountModels others() { return harness::accounts::recordingAccountModels(otherCalls); }

    // Runs a task to its end and hands back the outcome. An exception of the task is kept in
    // `outcome->error` and does not reach the caller, so a test that expects success has to check
    // that member. The wait uses EXPECT because this function returns a value; after a timeout the
    // outcome is returned with `done` still false.
    template <class T>
    std::shared_ptr<harness::TaskOutcome<T>> finish(QCoro::Task<T> task) {
        auto outcome = harness::start(std::move(task));
        EXPECT_TRUE(harness::waitUntil([&] { return outcome->done; }));
        return outcome;
    }

    // The server's record of the requests to `path`.
    std::vector<Json> requestsTo(const std::string& path) const {
        std::vector<Json> out;
        // With no server there is no record, which counts as no requests. The unreachable row
        // relies on this after it has destroyed its server.
        if (!account) return out;
        for (const auto& record : account->requests())
            if (record["path"] == path) out.push_back(record);
        return out;
    }

    std::string local(const std::string& key) { return script.localOptions[key]; }
    std::vector<std::string> userLog() const { return logs.lines("ui::user_model"); }
    // Looks for a part of a line, since many messages end in an error text that the tests do not
    // pin down. Lines of other loggers are not searched.
    bool userLogged(const std::string& part) const {
        for (const std::string& line : userLog())
            if (line.find(part) != std::string::npos) return true;
        return false;
    }

    // An empty list unless a test fills it, so the server then offers no provider logins.
    Json loginOptions = Json::array();
    std::unique_ptr<server::AccountServer> account;
    std::unique_ptr<model::UserModel> model;
    std::vector<std::string> otherCalls;
};

// The defaults describe a refresh with the valid token that leaves both stored options as they
// were, pulls both other models and sends one request. A row names only what differs from that.
struct RefreshRow {
    std::string label{};
    std::vector<server::Fault> faults{};
    // What is stored before the refresh; `storedToken` is what has to be there afterwards. A row
    // with a token that gets rejected sets both.
    std::string token = kToken;
    bool disableAccount = false;
    bool unreachable = false;
    // After the refresh.
    std::string userName{};
    std::string storedToken = kToken;
    std::string storedInfo = R"({"name":"stored-ann","status":1})";
    // Compared with its order. The pulls are expected even after a failed request or without a
    // token; the row with accounts disabled is the one that expects none.
    std::vector<std::string> others{"ab.pull", "group.pull"};
    // None: not counted (the platform client may retry a dropped connection).
    std::optional<size_t> requests = 1;
    bool networkError = false;
    // Empty means that the log is not checked, not that it has to be silent.
    std::string logged{};
};

class RefreshCurrentUserTest : public UserModelTest, public ::testing::WithParamInterface<RefreshRow> {};

// The rows separate three kinds of failure. A 401 clears the token and the user and resets the
// other models before the pulls; a 400 clears the same two options but leads to the pulls alone;
// an error text in a 200, a 500 or a lost connection keeps the stored sign-in and the restored
// name "stored-ann", and is logged.
TEST_P(RefreshCurrentUserTest, ConfirmsTheStoredSignIn) {
    const RefreshRow& row = GetParam();
    serve(row.faults);
    // Replaces the valid token that the fixture's constructor stored, and has to come before the
    // refresh, which reads it.
    script.localOptions["access_token"] = row.token;
    script.disableAccount = row.disableAccount;
    if (row.unreachable) {
        // The address is saved before the server goes and written back afterwards, so the model
        // still calls a complete address at which nothing answers any more. An empty address would
        // test a different case.
        const std::string reachable = script.apiServer;
        account.reset();
        script.apiServer = reachable;
    }
    model::UserModel& user = make();
    finish(user.refreshCurrentUser());

    EXPECT_EQ(user.userName.value().toStdString(), row.userName);
    EXPECT_EQ(local("access_token"), row.storedToken);
    EXPECT_EQ(local("user_info"), row.storedInfo);
    EXPECT_EQ(otherCalls, row.others);
    if (row.requests) {
        // A destroyed server has no record to count, so the unreachable row compares 0 with 0,
        // although its `requests` still holds the default of 1.
        EXPECT_EQ(requestsTo("/api/currentUser").size(), account ? *row.requests : 0);
    }
    // The text comes from the network layer and may vary, so a row states only whether there is
    // one.
    EXPECT_EQ(!user.networkError.value().isEmpty(), row.networkError) << user.networkError.value().toStdString();
    if (!row.logged.empty()) {
        EXPECT_TRUE(userLogged(row.logged)) << row.logged;
    }
    // Being signed in follows from the name alone. With an empty token the user text is still
    // stored, yet no name is restored and isLogin() is false.
    EXPECT_EQ(user.isLogin(), !row.userName.empty());
}

// clang-format off
INSTANTIATE_TEST_SUITE_P(Rows, RefreshCurrentUserTest, ::testing::Values(
    RefreshRow{.label = "confirmed_user_replaces_the_stored_one", .userName = "ann",
               .storedInfo = R"({"name":"ann","status":1})"},
    RefreshRow{.label = "no_token_sends_nothing_but_pulls", .token = "", .userName = "", .storedToken = "",
               .requests = 0},
    RefreshRow{.label = "accounts_disabled_changes_nothing", .disableAccount = true, .userName = "",
               .others = {}, .requests = 0},
    RefreshRow{.label = "unknown_token_401_clears_everything", .token = "tok-nobody", .userName = "",
               .storedToken = "", .storedInfo = "",
               .others = {"ab.reset", "group.reset", "ab.pull", "group.pull"}},
    RefreshRow{.label = "answer_400_keeps_the_other_models",
               .faults = {fault("/api/currentUser", 400, R"({"error":"bad"})")}, .userName = "",
               .storedToken = "", .storedInfo = ""},
    RefreshRow{.label = "answer_200_with_error_only_logs",
               .faults = {fault("/api/currentUser", 200, R"({"error":"try later"})")}, .userName = "stored-ann",
               .logged = "Failed to refreshCurrentUser: try later"},
    RefreshRow{.label = "answer_500_not_json_only_logs",
               .faults = {fault("/api/currentUser", 500, "oops")}, .userName = "stored-ann",
               .logged = "Failed to refreshCurrentUser: "},
    RefreshRow{.label = "dropped_connection_sets_the_network_error",
               .faults = {fault("/api/currentUser", std::nullopt)}, .userName = "stored-ann",
               .requests = std::nullopt, .networkError = true, .logged = "Failed to refreshCurrentUser: "},
    RefreshRow{.label = "unreachable_server_keeps_the_restored_user", .unreachable = true,
               .userName = "stored-ann", .networkError = true, .logged = "Failed to refreshCurrentUser: "}));
// clang-format on

TEST_F(UserModelTest, TheCurrentUserRequestCarriesTheTokenAndThisDevice) {
    serve();
    finish(make().refreshCurrentUser());
    const std::vector<Json> sent = requestsTo("/api/currentUser");
    // Stops the test when the count is wrong, because the lines below index the first record.
    ASSERT_EQ(sent.size(), 1u);
    EXPECT_EQ(sent[0]["method"], "POST");
    EXPECT_EQ(sent[0]["headers"]["Authorization"], std::string("Bearer ") + kToken);
    EXPECT_EQ(sent[0]["headers"]["Content-Type"], "application/json");
    // Compared as text, so the order of the members and the absence of spaces count too.
    EXPECT_EQ(sent[0]["body"], R"({"id":"1","uuid":"u"})");
}

TEST_F(UserModelTest, ASecondRefreshWhileOneIsInFlightOnlyRestoresTheName) {
    serve();
    model::UserModel& user = make();
    // Both tasks start with no wait between them, so the second one meets the first while its
    // request is still open.
    auto first = harness::start(user.refreshCurrentUser());
    auto second = harness::start(user.refreshCurrentUser());
    ASSERT_TRUE(harness::waitUntil([&] { return first->done && second->done; }));
    EXPECT_EQ(requestsTo("/api/currentUser").size(), 1u);
    // One pair of pulls for two refreshes: the call that met the guard left without asking the
    // other models.
    EXPECT_EQ(otherCalls, (std::vector<std::string>{"ab.pull", "group.pull"}));

    // The guard is down again once the first request ended.
    finish(user.refreshCurrentUser());
    // One request from the overlapping pair and one from this later call make two. A guard left up
    // by the first call would keep the count at 1.
    EXPECT_EQ(requestsTo("/api/currentUser").size(), 2u);
}

TEST_F(UserModelTest, ChangingTheUserNameClearsTheNetworkError) {
    model::UserModel& user = make();
    // Set before the name, so the empty text at the end can only come from the change of the name.
    // No server or task is involved, as the change takes effect at once.
    user.networkError.set(QStringLiteral("offline"));
    user.userName.set(QStringLiteral("ann"));
    EXPECT_EQ(user.networkError.value(), QString());
}

// No `name` means that no user is expected back. An empty text and a JSON null are ordinary ways
// of having no user and stay quiet; a list or broken JSON is logged as well.
struct LocalInfoRow {
    std::string label{};
    std::string stored{};
    std::optional<std::string> name{};
    bool logged = false;
};

class LocalUserInfoTest : public UserModelTest, public ::testing::WithParamInterface<LocalInfoRow> {};

TEST_P(LocalUserInfoTest, ReadsTheStoredUser) {
    const LocalInfoRow& row = GetParam();
    script.localOptions["user_info"] = row.stored;
    const std::optional<Json> info = make().getLocalUserInfo();
    // Both sides are optional texts, so "no user" and "a user with an empty name" stay different
    // results.
    EXPECT_EQ(info ? std::optional<std::string>((*info)["name"].get<std::string>()) : std::nullopt, row.name);
    // The message quotes the stored text as it is: for the row with a list it starts with Failed
    // to get local user info "[1]": and the parser's own words follow. For the quiet rows the same
    // line has to be absent.
    const std::string line = "Failed to get local user info \"" + row.stored + "\": ";
    EXPECT_EQ(userLogged(line), row.logged);
}

// clang-format off
INSTANTIATE_TEST_SUITE_P(Rows, LocalUserInfoTest, ::testing::Values(
    LocalInfoRow{.label = "object", .stored = R"({"name":"ann","status":1})", .name = "ann"},
    LocalInfoRow{.label = "empty", .stored = ""},
    LocalInfoRow{.label = "json_null", .stored = "null"},
    LocalInfoRow{.label = "a_list", .stored = "[1]", .logged = true},
    LocalInfoRow{.label = "not_json", .stored = "{name", .logged = true}));
// clang-format on

struct LoginRow {
    std::string label{};
    vorns::LoginRequest request{};
    std::vector<server::Fault> faults{};
    // A RequestException's status and text, or a decode error ("decode").
    std::optional<int> status{};
    std::string error{};
    bool decodeError = false;
    std::string type{};
    // Empty when the login must leave nobody signed in, which holds for failures and also for the
    // first of two steps.
    std::string userName{};
    // None means that no toast may appear at all. The rows expect one just for a body that is not
    // JSON under the status 500, and none for the same body under 200.
    std::optional<std::string> toast{};
};

class LoginTest : public UserModelTest, public ::testing::WithParamInterface<LoginRow> {};

// The id and uuid are those the fixture gives this device. The remaining members keep their
// defaults, so the request is a plain first step with a name and a password.
vorns::LoginRequest passwordLogin(std::string name, std::string password) {
    return {.username = QString::fromStdString(name),
            .password = QString::fromStdString(password),
            .id = QStringLiteral("1"),
            .uuid = QStringLiteral("u")};
}

TEST_P(LoginTest, SignsInWithAPreparedRequest) {
    const LoginRow& row = GetParam();
    serve(row.faults);
    // The fixture starts with a stored sign-in. Both options are emptied so that whatever is found
    // in them afterwards comes from this login.
    script.localOptions["access_token"] = "";
    script.localOptions["user_info"] = "";
    model::UserModel& user = make();
    auto outcome = finish(user.login(row.request));

    // A row is checked by the first branch that fits: an expected status, then a decode error,
    // then success. A row should therefore set `status` or `decodeError`, not both, or the second
    // would be ignored.
    if (row.status) {
        ASSERT_TRUE(outcome->error);
        try {
            // The outcome holds an exception pointer, so throwing it again is the way to reach its
            // type and members. Any other type lands in the last handler and fails the test with
            // its text.
            std::rethrow_exception(outcome->error);
        } catch (const vorns::RequestException& e) {
            EXPECT_EQ(e.statusCode(), *row.status);
            EXPECT_EQ(e.error().toStdString(), row.error);
        } catch (...) {
            ADD_FAILURE() << "not a RequestException: " << harness::errorText(outcome->error);
        }
    } else if (row.decodeError) {
        ASSERT_TRUE(outcome->error);
        // The decode error is recognised by its log line; its exception type is left open.
        EXPECT_TRUE(userLogged("login: jsonDecode resp body failed: "));
    } else {
        ASSERT_FALSE(outcome->error) << harness::errorText(outcome->error);
        EXPECT_EQ(outcome->value->type.value_or(QString()).toStdString(), row.type);
    }
    EXPECT_EQ(user.userName.value().toStdString(), row.userName);
    // For "ann" the expected text is {"name":"ann","status":1}. After a failure the option has to
    // be as empty as it was set above, so a refused login may not leave a half-written user.
    EXPECT_EQ(local("user_info"), row.userName.empty() ? "" : R"({"name":")" + row.userName + R"(","status":1})");
    // The login dialog stores the token, not the model.
    EXPECT_EQ(local("access_token"), "");
    // Null when no toast was requested, which the next line turns into an empty optional for the
    // comparison with the row.
    const auto* toast = window.last("showToast");
    EXPECT_EQ(toast ? std::optional<std::string>(toast->args.value(0).toStdString()) : std::nullopt, row.toast);
    if (toast) {
        EXPECT_TRUE(toast->isError);
    }
}

// clang-format off
INSTANTIATE_TEST_SUITE_P(Rows, LoginTest, ::testing::Values(
    LoginRow{.label = "password", .request = passwordLogin("ann", kPassword), .type = "access_token",
             .userName = "ann"},
    LoginRow{.label = "wrong_password", .request = passwordLogin("ann", "nope"), .status = 401,
             .error = "Wrong username or password"},
    LoginRow{.label = "first_of_two_steps_applies_nobody", .request = passwordLogin("bob", "bob-pass-q2"),
             .type = "email_check"},
    LoginRow{.label = "200_with_error", .request = passwordLogin("ann", kPassword),
             .faults = {fault("/api/login", 200, R"({"error":"locked"})")}, .status = 0, .error = "locked"},
    LoginRow{.label = "error_status_without_error_text", .request = passwordLogin("ann", kPassword),
             .faults = {fault("/api/login", 403, "{}")}, .status = 403, .error = ""},
    LoginRow{.label = "500_not_json_shows_a_red_toast", .request = passwordLogin("ann", kPassword),
             .faults = {fault("/api/login", 500, "oops")}, .decodeError = true, .toast = "HTTP 500"},
    LoginRow{.label = "200_not_json_shows_no_toast", .request = passwordLogin("ann", kPassword),
             .faults = {fault("/api/login", 200, "oops")}, .decodeError = true}));
// clang-format on

TEST_F(UserModelTest, TheSecondStepOfATwoStepLoginSignsIn) {
    serve();
    // Emptied first, so the text checked at the end must have been written by the second step.
    script.localOptions["user_info"] = "";
    model::UserModel& user = make();
    auto first = finish(user.login(passwordLogin("bob", "bob-pass-q2")));
    ASSERT_FALSE(first->error) << harness::errorText(first->error);
    // Asserted because the second request sends this secret back; without it the server could not
    // be given the matching code.
    ASSERT_TRUE(first->value->secret);
    // A right password is not yet a sign-in here, so the first answer may not set the name.
    EXPECT_EQ(user.userName.value(), QString());

    // The second step names the user again and carries the code and the secret in place of the
    // password. The type marks it as an e-mail code login.
    vorns::LoginRequest code{.username = QStringLiteral("bob"),
                             .id = QStringLiteral("1"),
                             .uuid = QStringLiteral("u"),
                             .type = vorns::LoginType::emailCode,
                             .verificationCode = QStringLiteral("246810"),
                             .secret = first->value->secret};
    auto second = finish(user.login(code));
    ASSERT_FALSE(second->error) << harness::errorText(second->error);
    EXPECT_EQ(second->value->type, QStringLiteral("access_token"));
    EXPECT_TRUE(second->value->access_token);
    EXPECT_EQ(user.userName.value(), QStringLiteral("bob"));
    EXPECT_EQ(local("user_info"), R"({"name":"bob","status":1})");
}

struct AuthBodyRow {
    std::string label{};
    std::string body{};
    bool fails = false;
    std::string userName{};
};

class AuthBodyTest : public UserModelTest, public ::testing::WithParamInterface<AuthBodyRow> {};

// The body goes straight to the model, with no server. A user is applied when the token, the type
// "access_token" and the user are all there; if one is missing, the call still succeeds but the
// name stays empty.
TEST_P(AuthBodyTest, AppliesTheUserOnlyWithAToken) {
    const AuthBodyRow& row = GetParam();
    script.localOptions["user_info"] = "";
    model::UserModel& user = make();
    // Every row is valid JSON, since a syntax error would throw here in the test itself. The
    // failing row has a number where the token's text belongs, so it fails in the decoding of the
    // members.
    auto outcome = finish(user.getLoginResponseFromAuthBody(Json::parse(row.body)));
    EXPECT_EQ(static_cast<bool>(outcome->error), row.fails);
    // The error and the log line go together: a failure is logged and also raised, and a body that
    // decodes does neither.
    EXPECT_EQ(userLogged("login: jsonDecode LoginResponse failed: "), row.fails);
    EXPECT_EQ(user.userName.value().toStdString(), row.userName);
}

// clang-format off
INSTANTIATE_TEST_SUITE_P(Rows, AuthBodyTest, ::testing::Values(
    AuthBodyRow{.label = "token_and_user", .body = R"({"access_token":"t","type":"access_token","user":{"name":"cy"}})",
                .userName = "cy"},
    AuthBodyRow{.label = "no_token", .body = R"({"type":"access_token","user":{"name":"cy"}})"},
    AuthBodyRow{.label = "other_type", .body = R"({"access_token":"t","type":"email_check","user":{"name":"cy"}})"},
    AuthBodyRow{.label = "no_user", .body = R"({"access_token":"t","type":"access_token"})"},
    AuthBodyRow{.label = "wrong_member_type", .body = R"({"access_token":5,"type":"access_token"})", .fails = true}));
// clang-format on

struct OptionsRow {
    std::string label{};
    Json options{};
    std::vector<std::string> names{};
    // Left empty, the icons are not compared. Otherwise there is one entry for each name, none
    // standing for a provider without an icon.
    std::vector<std::optional<std::string>> icons{};
    std::string api{};  // empty: the server's address
    std::vector<server::Fault> faults{};
    bool logged = false;
};

class OidcOptionsTest : public UserModelTest, public ::testing::WithParamInterface<OptionsRow> {};

// From "oidc/Okta", "other" and "oidc/GitHub" come Okta and GitHub: the prefix is cut off, the
// order kept and the unknown entry skipped. A "common-oidc/" entry carries a JSON list that
// replaces all the plain ones. A single entry that cannot be read empties the whole result, even
// when a good one stands before it.
TEST_P(OidcOptionsTest, ListsTheProviderLogins) {
    const OptionsRow& row = GetParam();
    // Has to come before serve(), which builds the server's answer from it.
    loginOptions = row.options;
    serve(row.faults);
    // Comes after serve(), which would otherwise overwrite the row's address with the server's
    // own.
    if (!row.api.empty()) script.apiServer = row.api;
    auto outcome = finish(make().queryOidcLoginOptions());
    // Holds for the unreadable answers too: they end in an empty list and a log line, never in an
    // error the caller has to handle.
    ASSERT_FALSE(outcome->error);
    std::vector<std::string> names;
    std::vector<std::optional<std::string>> icons;
    for (const model::OidcProvider& provider : *outcome->value) {
        names.push_back(provider.name.toStdString());
        icons.push_back(provider.icon ? std::optional<std::string>(provider.icon->toStdString()) : std::nullopt);
    }
    EXPECT_EQ(names, row.names);
    if (!row.icons.empty()) {
        EXPECT_EQ(icons, row.icons);
    }
    // A blank address of three spaces must stop the call before it is sent. Each other row reaches
    // the server once, including those whose answer cannot be used.
    EXPECT_EQ(requestsTo("/api/login-options").size(), row.api.empty() ? 1u : 0u);
    EXPECT_EQ(userLogged("queryOidcLoginOptions: jsonDecode resp body failed: "), row.logged);
}

// clang-format off
INSTANTIATE_TEST_SUITE_P(Rows, OidcOptionsTest, ::testing::Values(
    OptionsRow{.label = "oidc_entries_in_order", .options = Json{"oidc/Okta", "other", "oidc/GitHub"},
               .names = {"Okta", "GitHub"}},
    OptionsRow{.label = "common_oidc_decides_alone",
               .options = Json{"oidc/Okta", R"(common-oidc/[{"name":"Google","icon":"<svg/>"},{"name":"Azure"}])",
                               "oidc/GitHub"},
               .names = {"Google", "Azure"}, .icons = {"<svg/>", std::nullopt}},
    OptionsRow{.label = "blank_api_address_sends_nothing", .options = Json{"oidc/Okta"}, .names = {},
               .api = "   "},
    OptionsRow{.label = "entry_not_a_text", .options = Json{"oidc/Okta", 7}, .names = {}, .logged = true},
    OptionsRow{.label = "common_oidc_not_json", .options = Json{"common-oidc/[{"}, .names = {}, .logged = true},
    OptionsRow{.label = "body_not_json", .options = Json::array(), .names = {},
               .faults = {fault("/api/login-options", 200, "<html>")}, .logged = true}));
// clang-format on

// The log-out through the core's proxied path, whose outcome the test scripts in virtual time.
class LogOutTest : public UserModelTest {
  public:
    static constexpr const char* kApi = "https://api.example.test";
    static constexpr const char* kLogOutUrl = "https://api.example.test/api/logout";

    LogOutTest() {
        // Requests then go to the core as scripted calls, and their answers come from
        // `script.httpAnswers`. No server is started, and the whole log-out runs on the fixture's
        // virtual clock.
        script.proxied = true;
        script.apiServer = kApi;
    }
    // The core answers " " (still running) for `runningMs`, then `outcome`.
    void answerLogOut(const std::string& url, int runningMs, std::optional<std::string> outcome) {
        auto& answers = script.httpAnswers[url];
        // One running answer stands for one poll, so the outcome is read at poll runningMs /
        // kPollMs + 1. The division drops a remainder, so `runningMs` should be a multiple of the
        // poll interval to be exact.
        for (int i = 0; i < runningMs / utils::HttpService::kPollMs; ++i) answers.push_back(" ");
        answers.push_back(std::move(outcome));
    }
    // Moves the clock by single milliseconds and lets the coroutines run in between. A poll arms
    // its next timer only after it has resumed; one large step would pass the moment at which that
    // timer should have been armed.
    void pass(int ms) {
        for (int i = 0; i < ms; ++i) {
            timers.advance(1);
            settle();
        }
    }
    // Collects every write of a local option, whatever its value. Comparing the list with
    // `kCleared` thus also proves that nothing else was written and nothing was written twice.
    std::vector<std::vector<std::string>> clearedOptions() const {
        std::vector<std::vector<std::string>> out;
        for (const auto& call : script.callsOf("main_set_local_option")) out.push_back(call.args);
        return out;
    }
    // In the order of the writes: the token first, then the user, each set to an empty text.
    const std::vector<std::vector<std::string>> kCleared{{"access_token", ""}, {"user_info", ""}};
};

TEST_F(LogOutTest, EndsAfterTwoSecondsWhateverTheServerDoes) {
    // Half a second longer than the limit, so the limit has to end the wait while the request is
    // still running.
    answerLogOut(kLogOutUrl, 2'500, R"({"status_code":200,"headers":{},"body":""})");
    model::UserModel& user = make();
    user.userName.set(QStringLiteral("ann"));
    auto outcome = harness::start(user.logOut());
    settle();
    const auto* loading = window.last("showLoading");
    ASSERT_NE(loading, nullptr);
    EXPECT_EQ(loading->args.value(0), QStringLiteral("Waiting"));
    // The tag carries the running number of the window's requests. The loading message is the
    // latest one, so the current count is its number: "loading-1" if it was the first. It has to
    // be built here, before another request raises the count.
    const QString tag = QStringLiteral("loading-%1").arg(window.requests.size());

    // One millisecond short of the limit everything must still be untouched; the single
    // millisecond that follows makes the difference.
    pass(model::UserModel::kLogOutWaitMs - 1);
    EXPECT_FALSE(outcome->done);
    EXPECT_TRUE(clearedOptions().empty());
    EXPECT_EQ(window.last("dismissByTag"), nullptr);

    pass(1);
    ASSERT_TRUE(harness::waitUntil([&] { return outcome->done; }));
    EXPECT_FALSE(outcome->error);
    EXPECT_EQ(clearedOptions(), kCleared);
    EXPECT_EQ(otherCalls, (std::vector<std::string>{"ab.reset", "group.reset"}));
    EXPECT_EQ(user.userName.value(), QString());
    ASSERT_NE(window.last("dismissByTag"), nullptr);
    EXPECT_EQ(window.last("dismissByTag")->args.value(0), tag);
    // Running out of time is logged in the same way as a failed request, though the log-out itself
    // ends without an error.
    EXPECT_TRUE(userLogged("request /api/logout failed: err="));

    // The late answer is read (the URL's turn ends) and changes nothing more.
    pass(600);
    EXPECT_TRUE(script.pendingHttp.empty());
    EXPECT_EQ(clearedOptions(), kCleared);
}

// The log-out's request keeps polling the core after the 2 s; its window goes meanwhile, and the
// released bridge is never called again.
TEST_F(LogOutTest, ARequestWhoseWindowWentStopsPollingThroughItsBridge) {
    // Far longer than the 250 ms and the 2 s that this test lets pass, so the polls would still be
    // going on if nothing stopped them.
    answerLogOut(kLogOutUrl, 5'000, R"({"status_code":200,"headers":{},"body":""})");
    auto user = std::make_unique<model::UserModel>(ffi, others());
    user->userName.set(QStringLiteral("ann"));
    auto outcome = harness::start(user->logOut());
    pass(250);
    // There has to be at least one poll by now; otherwise the unchanged count at the end would
    // prove nothing.
    const int polls = script.count("main_get_http_status");
    ASSERT_GT(polls, 0);
    // Keeps the session object alive while the fixture lets go of its own pointer and of the
    // instance. The model and its task thus live on without a window.
    std::shared_ptr<model::FFI> kept = ffi;
    ffi.reset();
    instance.reset();
    window.clear();

    pass(model::UserModel::kLogOutWaitMs);
    ASSERT_TRUE(outcome->done);
    EXPECT_FALSE(outcome->error) << harness::errorText(outcome->error);
    EXPECT_EQ(script.count("main_get_http_status"), polls);
    EXPECT_TRUE(logged(std::string("the window of the request to ") + kLogOutUrl + " is gone; the request ends"));
    // The name survives because the log-out, once its window is gone, ends without resetting the
    // user.
    EXPECT_EQ(user->userName.value(), QStringLiteral("ann"));
}

// Timers that go away as a shutting-down event loop does: every pending callback is destroyed
// unfired. Installed over the fixture's timers while alive.
class DroppingTimers final : public utils::Timers {
  public:
    DroppingTimers() : m_previous(utils::Timers::install(this)) {}
    ~DroppingTimers() override {
        // The earlier timers are put back before any callback is destroyed. Destroying one can
        // resume a waiting coroutine, and a timer it asks for must then go to the fixture's timers
        // and not to this object.
        utils::Timers::install(m_previous);
        // The callbacks move to a local map first, so code that runs during their destruction
        // cannot change the map that is being emptied.
        std::map<Id, Callback> dropped = std::move(m_pending);
        dropped.clear();
    }
    Id singleShot(int, Callback callback) override {
        // The delay is ignored because nothing here ever fires. An entry leaves by cancel() or by
        // the destructor.
        m_pending.emplace(m_next, std::move(callback));
        return m_next++;
    }
    // A timer that never fires has no second turn, so a periodic one is kept like a single shot.
    Id periodic(int ms, Callback callback) override { return singleShot(ms, std::move(callback)); }
    void cancel(Id id) override { m_pending.erase(id); }
    std::int64_t nowMs() const override { return 0; }
    std::size_t pending() const { return m_pending.size(); }

  private:
    std::map<Id, Callback> m_pending;
    Id m_next = 1;
    utils::Timers* m_previous;
};

// The request is still running when the timers go with the 2 s limit pending: the waiting log-out
// ends there instead of staying suspended for ever, and touches nothing of the window.
TEST_F(LogOutTest, EndsWhenItsTimersGoWithTheLimitPending) {
    // A minute of running answers, so the request cannot finish first and end the log-out in the
    // ordinary way.
    answerLogOut(kLogOutUrl, 60'000, R"({"status_code":200,"headers":{},"body":""})");
    model::UserModel& user = make();
    user.userName.set(QStringLiteral("ann"));
    // Has to be installed before the log-out starts, so that the 2 s limit is registered here and
    // goes away with this object.
    auto dropping = std::make_unique<DroppingTimers>();
    auto outcome = harness::start(user.logOut());
    ASSERT_TRUE(harness::waitUntil([&] { return !script.callsOf("main_http_request").empty(); }));
    settle();
    // Confirms the situation under test: a timer is waiting and the log-out has not ended. Without
    // it, the end after the reset could have another cause.
    ASSERT_GT(dropping->pending(), 0u);
    ASSERT_FALSE(outcome->done);
    // Forgets the loading message shown so far, so that an empty list at the end means no request
    // came after this point.
    window.clear();

    dropping.reset();
    settle();
    EXPECT_TRUE(outcome->done);
    EXPECT_FALSE(outcome->error) << harness::errorText(outcome->error);
    // This is where a dropped limit differs from an elapsed one: after 2 s the sign-in is cleared,
    // here it stays as it was.
    EXPECT_TRUE(clearedOptions().empty());
    EXPECT_TRUE(window.requests.empty());
    EXPECT_EQ(user.userName.value(), QStringLiteral("ann"));
}

struct LogOutRow {
    std::string label{};
    // None makes the log-out ask the core for the address; a value is used in its place, and `url`
    // has to match it.
    std::optional<QString> apiServer{};
    std::string url{};
    // None stands for a request that failed without any answer. That is the one row that expects a
    // log line, since an answer with the status 500 counts as an answer.
    std::optional<std::string> outcome{};
    bool logged = false;
};

class LogOutAnswerTest : public LogOutTest, public ::testing::WithParamInterface<LogOutRow> {};

TEST_P(LogOutAnswerTest, SignsOutLocallyAtTheServersAnswer) {
    const LogOutRow& row = GetParam();
    // 300 ms of running answers lie well inside the 400 that pass below and the limit of 2 s, so
    // it is the answer that ends the wait, not the clock.
    answerLogOut(row.url, 300, row.outcome);
    model::UserModel& user = make();
    user.userName.set(QStringLiteral("ann"));
    auto outcome = harness::start(user.logOut(row.apiServer));
    pass(400);
    ASSERT_TRUE(outcome->done);
    const auto requests = script.callsOf("main_http_request");
    ASSERT_EQ(requests.size(), 1u);
    EXPECT_EQ(requests[0].args.at(0), row.url);
    EXPECT_EQ(requests[0].args.at(1), "post");
    EXPECT_EQ(requests[0].args.at(2), R"({"id":"1","uuid":"u"})");
    // Parsed before the comparison, so the order of the headers does not matter. The body above is
    // compared as text.
    const Json headers = Json::parse(requests[0].args.at(3));
    EXPECT_EQ(headers["Authorization"], std::string("Bearer ") + kToken);
    EXPECT_EQ(headers["Content-Type"], "application/json");
    EXPECT_EQ(clearedOptions(), kCleared);
    EXPECT_EQ(user.userName.value(), QString());
    EXPECT_NE(window.last("dismissByTag"), nullptr);
    EXPECT_EQ(userLogged("request /api/logout failed: err="), row.logged);
}

// clang-format off
INSTANTIATE_TEST_SUITE_P(Rows, LogOutAnswerTest, ::testing::Values(
    LogOutRow{.label = "core_api_server", .url = LogOutTest::kLogOutUrl,
              .outcome = R"({"status_code":200,"headers":{},"body":""})"},
    LogOutRow{.label = "given_api_server", .apiServer = QStringLiteral("https://old.example.test"),
              .url = "https://old.example.test/api/logout", .outcome = R"({"status_code":200,"headers":{},"body":""})"},
    LogOutRow{.label = "error_status_is_not_examined", .url = LogOutTest::kLogOutUrl,
              .outcome = R"({"status_code":500,"headers":{},"body":"oops"})"},
    LogOutRow{.label = "failed_request", .url = LogOutTest::kLogOutUrl, .outcome = std::nullopt, .logged = true}));
// clang-format on

// The request goes straight to the server, which answers only after the 2 s of virtual time and
// the window's end.
TEST_F(UserModelTest, ALogOutResumedAfterItsWindowIsGoneTouchesNothingOfIt) {
    // Has a path and a delay but no status or body, so the server handles the log-out as usual,
    // just later.
    server::Fault slow;
    slow.path = "/api/logout";
    // Real milliseconds, while the limit runs on the virtual clock. The test can therefore let the
    // 2 s elapse at once, before the server has answered.
    slow.delay_ms = 300;
    serve({slow});
    auto user = std::make_unique<model::UserModel>(ffi, others());
    user->userName.set(QStringLiteral("ann"));
    auto outcome = harness::start(user->logOut());
    // The 2 s limit is armed once the request is under way.
    ASSERT_TRUE(harness::waitUntil([&] { return timers.pending() > 0; }));
    // A few turns for work that is already queued, so the loading message has been requested
    // before it is looked for.
    for (int i = 0; i < 10; ++i) settle();
    ASSERT_NE(window.last("showLoading"), nullptr);
    // Taken before the window goes. The final comparison then shows that neither the limit nor the
    // late reply cleared an option.
    const size_t setsBefore = script.callsOf("main_set_local_option").size();
    // As the settings' log-out does, the session object is kept for the length of the wait.
    std::shared_ptr<model::FFI> kept = ffi;
    ffi.reset();
    instance.reset();
    window.clear();

    // A single step is enough here, since the limit is already armed and no poll timers have to be
    // re-armed on the way.
    timers.advance(model::UserModel::kLogOutWaitMs);
    ASSERT_TRUE(harness::waitUntil([&] { return outcome->done; }));
    EXPECT_FALSE(outcome->error) << harness::errorText(outcome->error);
    // The server's late answer reaches nothing either: it ends the token there, and its reply
    // gets a short real time to arrive.
    auto tokenGone = [&] {
        bool gone = false;
        // The server's state is read inside inspect(). The missing token proves that the log-out
        // request arrived and was carried out, although the model had stopped waiting for it.
        account->inspect([&](const server::StoreState& state) { gone = !state.tokens.contains(kToken); });
        return gone;
    };
    ASSERT_TRUE(harness::waitUntil(tokenGone));
    // The condition never holds, so this merely runs the event loop for the given time; its result
    // is ignored on purpose. A reply that did harm would have to do so within it.
    harness::waitUntil([] { return false; }, 200);
    EXPECT_EQ(script.callsOf("main_set_local_option").size(), setsBefore);
    EXPECT_TRUE(otherCalls.empty());
    EXPECT_TRUE(window.requests.empty());
    EXPECT_EQ(user->userName.value(), QStringLiteral("ann"));
}

struct ReleasedBridgeRow {
    std::string label{};
    std::function<QCoro::Task<>(model::UserModel&)> run{};
    // The core call whose answer the step waits on when the bridge goes.
    std::string waitsOn{};
};

class ReleasedBridgeTest : public UserModelTest, public ::testing::WithParamInterface<ReleasedBridgeRow> {};

// The window lets its bridge go while a step waits on the core's answer, its instance and
// session object still there (as while the window closes): the answer arrives and the step calls
// nothing more through the released bridge, nor sends a request.
TEST_P(ReleasedBridgeTest, AStepWhoseWindowReleasedItsBridgeCallsNothingMore) {
    const ReleasedBridgeRow& row = GetParam();
    serve();
    model::UserModel& user = make();
    QCoro::Task<> step = row.run(user);
    auto outcome = harness::start(std::move(step));
    // The step has to be suspended at this point. Had it already finished, releasing the bridge
    // would have nothing to interrupt.
    ASSERT_FALSE(outcome->done);
    ASSERT_FALSE(script.calls.empty());
    EXPECT_EQ(script.calls.back().op, row.waitsOn);
    const size_t callsBefore = script.calls.size();
    // Only the bridge goes; `ffi` and `instance` stay. A step that checked just whether its
    // session object still exists would carry on, so it has to ask about the bridge itself after
    // each wait.
    native_model::PlatformFFI::of(*instance).release();

    ASSERT_TRUE(harness::waitUntil([&] { return outcome->done; }));
    EXPECT_FALSE(outcome->error) << harness::errorText(outcome->error);
    std::vector<std::string> later;
    // The names are collected instead of counted, so a failure shows which call was made too late.
    for (size_t i = callsBefore; i < script.calls.size(); ++i) later.push_back(script.calls[i].op);
    EXPECT_EQ(later, std::vector<std::string>{});
    EXPECT_TRUE(account->requests().empty());
}

// Each step as the dialogs and the settings run it; a step that fails once the window is gone
// (the login's) ends the same way.
template <class T>
QCoro::Task<> ignoringFailure(QCoro::Task<T> task) {
    // Takes the task by value, so it lives in this coroutine for as long as it runs. The result is
    // dropped, which gives steps with different results the one type a row can hold. Exceptions
    // not derived from std::exception still pass through.
    try {
        co_await std::move(task);
    } catch (const std::exception&) {
    }
}

// clang-format off
INSTANTIATE_TEST_SUITE_P(Rows, ReleasedBridgeTest, ::testing::Values(
    ReleasedBridgeRow{.label = "refresh_current_user", .run = [](model::UserModel& user) {
        return user.refreshCurrentUser(); }, .waitsOn = "main_get_api_server"},
    ReleasedBridgeRow{.label = "log_out", .run = [](model::UserModel& user) {
        return user.logOut(); }, .waitsOn = "main_get_api_server"},
    ReleasedBridgeRow{.label = "log_out_to_a_given_server", .run = [](model::UserModel& user) {
        // With the address given, the core is not asked for one, so the first wait is for the
        // device's id.
        return user.logOut(QStringLiteral("https://old.example.test")); }, .waitsOn = "main_get_my_id"},
    ReleasedBridgeRow{.label = "device_login_request", .run = [](model::UserModel& user) {
        return ignoringFailure(user.deviceLoginRequest()); }, .waitsOn = "main_get_my_id"},
    ReleasedBridgeRow{.label = "login", .run = [](model::UserModel& user) {
        return ignoringFailure(user.login(passwordLogin("ann", kPassword))); }, .waitsOn = "main_get_api_server"},
    ReleasedBridgeRow{.label = "store_sign_in", .run = [](model::UserModel& user) {
        // Both a token and a user are given, which takes two writes. The bridge goes during the
        // first, and the second must not follow.
        return user.storeSignIn(QStringLiteral("tok-new"), QStringLiteral(R"({"name":"cy"})")); },
        .waitsOn = "main_set_local_option"},
    ReleasedBridgeRow{.label = "reset", .run = [](model::UserModel& user) {
        return user.reset(true); }, .waitsOn = "main_set_local_option"}));
// clang-format on

struct ProviderBodyRow {
    std::string label{};
    Json body{};
    // When false, the call returns an empty optional and one log line is expected; when true, that
    // line must be absent.
    bool decodes = false;
    std::string userName{};
    // In alphabetical order, as the JSON object keeps its keys: the row that lists "type" before
    // "secret" is logged as "secret, type". A body that is no object has no keys and leaves the
    // list empty.
    std::string keys{};  // as the log line names them
};

class ProviderBodyTest : public UserModelTest, public ::testing::WithParamInterface<ProviderBodyRow> {};

// The body of a provider login holds the access token: a body that does not decode is logged by
// its error and key names only.
TEST_P(ProviderBodyTest, DecodesTheBodyAndNeverLogsIt) {
    const ProviderBodyRow& row = GetParam();
    script.localOptions["user_info"] = "";
    model::UserModel& user = make();
    auto outcome = finish(user.providerLoginResponse(row.body));
    // An unreadable body is not an error for the caller here, unlike in
    // getLoginResponseFromAuthBody(), which raises one.
    ASSERT_FALSE(outcome->error);
    EXPECT_EQ(outcome->value->has_value(), row.decodes);
    EXPECT_EQ(user.userName.value().toStdString(), row.userName);
    EXPECT_EQ(userLogged("Failed to parse oidc login body: "), !row.decodes);
    if (!row.decodes) {
        EXPECT_TRUE(userLogged("(keys: " + row.keys + ")")) << ::testing::PrintToString(userLog());
    }
    // Asked of every row, also of the one that decodes, and over the whole log instead of the user
    // model's lines alone. A parser message that quoted the offending value would be caught here.
    EXPECT_FALSE(logs.any_contains("tok-oidc-8d1e"));
    EXPECT_FALSE(logs.any_contains("sec-oidc-4b2"));
}

// clang-format off
INSTANTIATE_TEST_SUITE_P(Rows, ProviderBodyTest, ::testing::Values(
    ProviderBodyRow{.label = "token_and_user",
                    .body = Json{{"access_token", "tok-oidc-8d1e"}, {"type", "access_token"}, {"user", {{"name", "oi"}}}},
                    .decodes = true, .userName = "oi"},
    ProviderBodyRow{.label = "user_of_a_wrong_type",
                    .body = Json{{"access_token", "tok-oidc-8d1e"}, {"type", "access_token"}, {"user", "oi"}},
                    .keys = "access_token, type, user"},
    ProviderBodyRow{.label = "secret_of_a_wrong_type",
                    .body = Json{{"type", "email_check"}, {"secret", Json{"sec-oidc-4b2"}}}, .keys = "secret, type"},
    ProviderBodyRow{.label = "not_an_object", .body = Json{"tok-oidc-8d1e"}, .keys = ""}));
// clang-format on

TEST_F(UserModelTest, TheProviderLoginRunsThroughTheCore) {
    // One answer for each report asked for: an empty text, a JSON null, a JSON text cut off in the
    // middle, and a complete report. The first three have to read as "nothing yet", without an
    // error, so that asking can go on.
    script.authResults = {"", "null",
                          "{\"state_msg\":", R"({"state_msg":"Waiting","failed_msg":"","url":"https://idp.test/a"})"};
    model::UserModel& user = make();
    finish(user.beginProviderLogin(QStringLiteral("github")));
    ASSERT_EQ(script.count("main_account_auth"), 1);
    EXPECT_EQ(script.callsOf("main_account_auth")[0].args, (std::vector<std::string>{"github", "true"}));
    for (int quiet = 0; quiet < 3; ++quiet) {
        auto nothing = finish(user.providerLoginReport());
        ASSERT_FALSE(nothing->error);
        EXPECT_FALSE(nothing->value->has_value()) << quiet;
    }
    // Checked after the three quiet rounds: the cut-off text leaves a line in the log, though the
    // caller just sees no report.
    EXPECT_TRUE(userLogged("Failed to read the provider login result: "));
    auto report = finish(user.providerLoginReport());
    ASSERT_TRUE(report->value && report->value->has_value());
    EXPECT_EQ((*report->value)->stateMsg, QStringLiteral("Waiting"));
    EXPECT_EQ((*report->value)->url, QStringLiteral("https://idp.test/a"));
    finish(user.cancelProviderLogin());
    EXPECT_EQ(script.count("main_account_auth_cancel"), 1);
    // The token of a provider login is the core's to store.
    EXPECT_EQ(script.count("main_set_local_option"), 0);
}

TEST_F(UserModelTest, ASignInStoresItsTokenAndUserAndARequestCarriesThisDevice) {
    model::UserModel& user = make();
    auto request = finish(user.deviceLoginRequest());
    ASSERT_FALSE(request->error);
    EXPECT_EQ(request->value->id, QStringLiteral("1"));
    EXPECT_EQ(request->value->uuid, QStringLiteral("u"));
    // Compared as JSON values, so the spacing and key order of the scripted text do not matter.
    EXPECT_EQ(request->value->deviceInfo, Json::parse(script.loginDeviceInfo));
    // No user given means that the stored one stays, not that it is cleared; the next lines check
    // exactly that.
    finish(user.storeSignIn(QStringLiteral("tok-new"), std::nullopt));
    EXPECT_EQ(local("access_token"), "tok-new");
    EXPECT_EQ(local("user_info"), R"({"name":"stored-ann","status":1})");
    // The user's text is stored exactly as given: no status is added, unlike in the text that
    // login() writes.
    finish(user.storeSignIn(QStringLiteral("tok-next"), QStringLiteral(R"({"name":"cy"})")));
    EXPECT_EQ(local("access_token"), "tok-next");
    EXPECT_EQ(local("user_info"), R"({"name":"cy"})");
}

// A whole session of the account: no password, code, secret or token reaches the log.
TEST_F(UserModelTest, NoSecretReachesTheLog) {
    // The failing refresh makes the model write to the log, so the search at the end has lines to
    // look through.
    serve({fault("/api/currentUser", 500, "oops")});
    model::UserModel& user = make();
    finish(user.refreshCurrentUser());
    finish(user.login(passwordLogin("ann", kPassword)));
    // Refused by the server. The exception stays in the ignored outcome, and the session goes on
    // with the next login.
    finish(user.login(passwordLogin("ann", "wrong-pass-9z")));
    auto first = finish(user.login(passwordLogin("bob", "bob-pass-q2")));
    ASSERT_TRUE(first->value && first->value->secret);
    // Made by the server during the run, so it has to be read from the answer to be searched for
    // later, as does bob's new token.
    const std::string secret = first->value->secret->toStdString();
    vorns::LoginRequest code{.username = QStringLiteral("bob"),
                             .id = QStringLiteral("1"),
                             .uuid = QStringLiteral("u"),
                             .type = vorns::LoginType::emailCode,
                             .verificationCode = QStringLiteral("246810"),
                             .secret = first->value->secret};
    auto second = finish(user.login(code));
    ASSERT_TRUE(second->value && second->value->access_token);
    finish(user.logOut());

    // An empty log would pass every search below without proving anything.
    ASSERT_FALSE(userLog().empty());
    // Covers what was stored, typed and received: ann's token and password, the refused password,
    // bob's password and code, and the secret and token that the server issued.
    for (const std::string& needle :
         {std::string(kToken), std::string(kPassword), std::string("wrong-pass-9z"), std::string("bob-pass-q2"),
          std::string("246810"), secret, second->value->access_token->toStdString()})
        EXPECT_FALSE(logs.any_contains(needle)) << needle;
}

}  // namespace

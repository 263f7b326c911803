// The account on the real core and App: the core's stored sign-in is confirmed at start against
// the account server in this process, and the groups are pulled, every request sent by the core
// through the configured proxy (SOCKS5 or HTTP); a signed-out window signs in through the login
// dialog (a password, an e-mail or authenticator code, a provider's page); no log line, trace or
// file under the home holds the token, a code or a password in clear.

#include <gtest/gtest.h>

#include <cstdint>
#include <filesystem>
#include <memory>
#include <optional>
#include <ostream>
#include <stdexcept>
#include <string>
#include <vector>

#include <QDesktopServices>
#include <QLineEdit>
#include <QList>
#include <QObject>
#include <QPushButton>
#include <QTest>
#include <QUrl>

#include <nlohmann/json.hpp>

#include "libs/vorn_common/src/password_security/stored_secret.h"
#include "tests/support/account_server/account_server.h"
#include "tests/support/account_server/http_test_client.h"
#include "tests/support/files_holding.h"
#include "tests/support/temp_home.h"
#include "tests/support/net/test_proxies.h"
#include "tests/ui/support/app_harness.h"
#include "tests/ui/support/core_fixture_file.h"

namespace quillmar {
namespace {

using namespace std::chrono_literals;
using nlohmann::json;
using testing::AppHarness;
using testing::eventually;
namespace server = testing::account_server;

// Test data: the server's user carries the token the core's fixture signs in with.
constexpr const char* kToken = "flow-token-5c1e9a77d3";
const std::vector<std::string> kAccountPaths{"/api/currentUser", "/api/device-group/accessible", "/api/users",
                                             "/api/peers"};

server::Fixture serverFixture() {
    server::Fixture fixture;
    server::User ann;
    ann.name = "ann";
    ann.password = "flow-pass-83kq";
    ann.email = "ann@example.com";
    ann.token = kToken;
    fixture.users = {ann};
    fixture.device_groups = json::array({{{"name", "Lab"}}});
    fixture.accessible_users = json::array({{{"name", "carol"}}});
    fixture.accessible_peers =
        json::array({{{"id", "900800700"}, {"user_name", "carol"}, {"device_group_name", "Lab"}}});
    return fixture;
}

enum class Proxy { Socks5, Http };

struct ProxyRow {
    std::string label{};
    Proxy proxy = Proxy::Socks5;
};
void PrintTo(const ProxyRow& row, std::ostream* out) { *out << row.label; }

class AccountThroughProxy : public ::testing::TestWithParam<ProxyRow> {
  protected:
    AccountThroughProxy() {
        auto started = server::AccountServer::start(serverFixture());
        if (!started.ok()) throw std::runtime_error(started.error().text);
        account = std::move(started).value();
    }

    void startApp() {
        const std::string proxyUrl = GetParam().proxy == Proxy::Socks5 ? socks.url() : http.url();
        app.emplace(AppHarness::Options{.globalOptions = {{"api-server", account->base_url()}},
                                        .socks = vorn_common::config::Socks5Server{proxyUrl, "", ""}});
    }

    // The server's records of the account requests (its test control's own left out), in order.
    std::vector<server::Json> accountRequests() const {
        std::vector<server::Json> out;
        for (const server::Json& record : account->requests())
            if (record.value("path", "").rfind("/__test", 0) != 0) out.push_back(record);
        return out;
    }
    bool asked(const std::string& path) const {
        for (const server::Json& record : accountRequests())
            if (record.value("path", "") == path) return true;
        return false;
    }

    testing::CoreFixtureFile fixture{
        json{{"account", {{"access_token", kToken}, {"user_info", {{"name", "stored"}}}}}}};
    std::unique_ptr<server::AccountServer> account;
    testing::Socks5Proxy socks;
    testing::HttpConnectProxy http;
    std::optional<AppHarness> app;
};

TEST_P(AccountThroughProxy, TheStoredSignInIsConfirmedAndTheGroupsPulledThroughTheProxy) {
    startApp();
    ASSERT_TRUE(app->waitForVisible(0));
    const bool pulled = eventually(
        [&] {
            for (const std::string& path : kAccountPaths)
                if (!asked(path)) return false;
            return true;
        },
        10s);
    ASSERT_TRUE(pulled) << server::Json(accountRequests()).dump(1);
    // The server's answer was read: the confirmed user replaced the stored one.
    ASSERT_TRUE(eventually([&] {
        for (const json& call : app->trace.callsOf("main_set_local_option"))
            if (call.dump().find(R"(\"name\":\"ann\")") != std::string::npos) return true;
        return false;
    })) << json(app->trace.callsOf("main_set_local_option")).dump(1);
    // The last answers are read before the checks and the App's end.
    AppHarness::settle(300ms);

    const std::vector<server::Json> requests = accountRequests();
    for (const server::Json& record : requests) {
        if (record.value("path", "") == "/api/currentUser") {
            EXPECT_EQ(record["headers"].value("Authorization", ""), std::string("Bearer ") + kToken);
        }
    }
    // Every request the server saw went through the core.
    const std::vector<json> sent = app->trace.callsOf("main_http_request");
    for (const std::string& path : kAccountPaths) {
        const std::string url = account->base_url() + path;
        bool traced = false;
        for (const json& call : sent) traced = traced || call.dump().find(url) != std::string::npos;
        EXPECT_TRUE(traced) << url << "\n" << json(sent).dump(1);
    }
    if (GetParam().proxy == Proxy::Socks5) {
        // A SOCKS5 request step names the server's port (its last two bytes, big-endian).
        const uint16_t port =
            static_cast<uint16_t>(std::stoi(account->base_url().substr(account->base_url().rfind(':') + 1)));
        const std::string portBytes{static_cast<char>(port >> 8), static_cast<char>(port & 0xff)};
        size_t steps = 0;
        for (const std::string& step : socks.received())
            if (step.size() > 4 && step[0] == 5 && step[1] == 1 && step.ends_with(portBytes)) ++steps;
        EXPECT_GE(steps, kAccountPaths.size());
    } else {
        // Plain-http origins are asked in absolute form, one head per request the server saw.
        for (const std::string& path : kAccountPaths) {
            const std::string target = account->base_url() + path;
            bool seen = false;
            for (const std::string& head : http.requests()) seen = seen || head.find(" " + target) != std::string::npos;
            EXPECT_TRUE(seen) << target;
        }
        EXPECT_EQ(http.requests().size(), requests.size());
    }
}

// The token passes through the core (its trace records the requests with their headers) and its
// secret store: none of it is in clear in the log, the trace or a file under the home.
TEST_P(AccountThroughProxy, NoLogTraceOrFileUnderTheHomeHoldsTheToken) {
    startApp();
    ASSERT_TRUE(app->waitForVisible(0));
    ASSERT_TRUE(eventually([&] { return asked("/api/peers") && asked("/api/currentUser"); }, 10s));
    ASSERT_FALSE(app->trace.callsOf("main_http_request").empty());
    AppHarness::settle(300ms);

    EXPECT_FALSE(app->log.any_contains(kToken));
    EXPECT_EQ(app->trace.text().find(kToken), std::string::npos);
    EXPECT_EQ(testing::filesHolding(app->home.path(), kToken), std::vector<std::string>{});
}

// clang-format off
INSTANTIATE_TEST_SUITE_P(Rows, AccountThroughProxy, ::testing::Values(
    ProxyRow{.label = "socks5", .proxy = Proxy::Socks5},
    ProxyRow{.label = "http", .proxy = Proxy::Http}),
    [](const ::testing::TestParamInfo<ProxyRow>& info) { return info.param.label; });
// clang-format on

QPushButton* visibleButton(AppHarness& app, const QString& name) {
    QWidget* root = app.window(0);
    if (!root) return nullptr;
    for (QPushButton* button : root->findChildren<QPushButton*>(name))
        if (button->isVisible()) return button;
    return nullptr;
}

// Signed in, the user logs out from Settings → Account against a server that answers only after
// the 2 s limit, and closes the window during the wait: the limit resumes the log-out into a
// window that is gone, which touches nothing of it, and the server still ends the sign-in.
TEST(AccountLogOut, ALogOutWhoseWaitEndsAfterItsWindowClosedTouchesNothingOfIt) {
    constexpr int kLateAnswerMs = 3000;
    testing::CoreFixtureFile signedIn{json{{"account", {{"access_token", kToken}, {"user_info", {{"name", "ann"}}}}}}};
    server::Fixture slow = serverFixture();
    server::Fault late;
    late.path = "/api/logout";
    late.delay_ms = kLateAnswerMs;
    slow.faults = {late};
    auto started = server::AccountServer::start(std::move(slow));
    ASSERT_TRUE(started.ok()) << (started.ok() ? "" : started.error().text);
    std::unique_ptr<server::AccountServer> account = std::move(started).value();
    AppHarness app(AppHarness::Options{.globalOptions = {{"api-server", account->base_url()}}});
    ASSERT_TRUE(app.waitForVisible(0));

    ASSERT_TRUE(app.click(0, QStringLiteral("settingsAction")));
    ASSERT_NE(app.waitForWidget(0, QStringLiteral("settingsTab:account")), nullptr)
        << app.objectNames(0).join(' ').toStdString();
    ASSERT_TRUE(app.click(0, QStringLiteral("settingsTab:account")));
    ASSERT_TRUE(eventually([&] { return visibleButton(app, QStringLiteral("settingsButton:Logout")) != nullptr; }))
        << app.objectNames(0).join(' ').toStdString();
    QTest::mouseClick(visibleButton(app, QStringLiteral("settingsButton:Logout")), Qt::LeftButton);
    ASSERT_TRUE(eventually([&] { return visibleButton(app, QStringLiteral("dialogButton:OK")) != nullptr; }))
        << app.objectNames(0).join(' ').toStdString();
    QTest::mouseClick(visibleButton(app, QStringLiteral("dialogButton:OK")), Qt::LeftButton);

    auto logOutAsked = [&] {
        for (const server::Json& record : account->requests())
            if (record.value("path", "") == "/api/logout") return true;
        return false;
    };
    ASSERT_TRUE(eventually(logOutAsked, 10s));
    const size_t setsBefore = app.trace.callsOf("main_set_local_option").size();
    app.windows().close(0);
    ASSERT_TRUE(eventually([&] { return app.window(0) == nullptr; }));

    // The 2 s limit passes, then the server's late answer ends the sign-in there.
    auto tokenGone = [&] {
        bool gone = false;
        account->inspect([&](const server::StoreState& state) { gone = !state.tokens.contains(kToken); });
        return gone;
    };
    ASSERT_TRUE(eventually(tokenGone, 10s));
    AppHarness::settle(200ms);
    EXPECT_EQ(app.trace.callsOf("main_set_local_option").size(), setsBefore)
        << json(app.trace.callsOf("main_set_local_option")).dump(1);
    EXPECT_FALSE(app.log.any_contains("request /api/logout failed"));
}

// Records the links the App asks the desktop to open, in place of a browser.
class LinkRecorder : public QObject {
    Q_OBJECT

  public:
    LinkRecorder() {
        for (const char* scheme : {"http", "https"}) QDesktopServices::setUrlHandler(scheme, this, "open");
    }
    ~LinkRecorder() override {
        for (const char* scheme : {"http", "https"}) QDesktopServices::unsetUrlHandler(scheme);
    }
    Q_INVOKABLE void open(const QUrl& url) { opened << url; }

    QList<QUrl> opened;
};

// Test data: the users' passwords and codes, known only to the server's fixture and this test.
constexpr const char* kAnnPassword = "login-ann-pw-6h2d";
constexpr const char* kBobPassword = "login-bob-pw-9k4s";
constexpr const char* kBobCode = "B7x2Q9";
constexpr const char* kCyPassword = "login-cy-pw-3m8t";
constexpr const char* kCyCode = "135790";

server::User loginUser(std::string name, std::string password, server::User::Tfa tfa = server::User::Tfa::None,
                       std::string code = {}) {
    server::User user;
    user.name = std::move(name);
    user.password = std::move(password);
    user.email = user.name + "@example.com";
    user.tfa = tfa;
    user.code = std::move(code);
    return user;
}

// The main window signed out: the address-book and group tabs offer the login dialog.
class AccountLogin : public ::testing::Test {
  protected:
    AccountLogin() {
        server::Fixture fixture;
        fixture.users = {loginUser("ann", kAnnPassword),
                         loginUser("bob", kBobPassword, server::User::Tfa::Email, kBobCode),
                         loginUser("cy", kCyPassword, server::User::Tfa::Totp, kCyCode)};
        fixture.personal.guid = "g-login";
        fixture.personal.peers = json::array({{{"id", "600100200"}}});
        fixture.device_groups = json::array({{{"name", "Lab"}}});
        fixture.accessible_users = json::array({{{"name", "carol"}}});
        fixture.login_options = json::array({"oidc/github"});
        auto started = server::AccountServer::start(fixture);
        if (!started.ok()) throw std::runtime_error(started.error().text);
        account = std::move(started).value();
        app.emplace(AppHarness::Options{.globalOptions = {{"api-server", account->base_url()}}});
    }

    // Opens the login dialog from the tab's login button (3 the address book, 4 the groups).
    void openLogin(int tab) {
        ASSERT_TRUE(app->waitForVisible(0));
        ASSERT_NE(app->waitForWidget(0, QStringLiteral("peerTab:%1").arg(tab)), nullptr);
        ASSERT_TRUE(app->click(0, QStringLiteral("peerTab:%1").arg(tab)));
        const QString button = tab == 3 ? QStringLiteral("abLogin") : QStringLiteral("groupLogin");
        ASSERT_NE(app->waitForWidget(0, button), nullptr) << app->objectNames(0).join(' ').toStdString();
        ASSERT_TRUE(app->click(0, button));
        ASSERT_NE(app->waitForWidget(0, QStringLiteral("loginDialog")), nullptr)
            << app->objectNames(0).join(' ').toStdString();
    }

    QLineEdit* edit(const QString& field) {
        QWidget* holder = app->waitForWidget(0, field);
        return holder ? holder->findChild<QLineEdit*>() : nullptr;
    }

    // Types the user name and the password as key events and presses Enter.
    void typeLogin(const std::string& name, const std::string& password) {
        QLineEdit* user = edit(QStringLiteral("loginUserName"));
        QLineEdit* secret = edit(QStringLiteral("loginPassword"));
        ASSERT_TRUE(user && secret);
        user->setFocus();
        QTest::keyClicks(user, QString::fromStdString(name));
        secret->setFocus();
        QTest::keyClicks(secret, QString::fromStdString(password));
        QTest::keyClick(secret, Qt::Key_Return);
    }

    bool dialogClosed() {
        return eventually([&] { return app->find(0, QStringLiteral("loginDialog")) == nullptr; }, 15s);
    }

    // The token the server gave `user` at its login; empty before.
    std::string tokenOf(const std::string& user) const {
        std::string token;
        account->inspect([&](const server::StoreState& state) {
            for (const auto& [granted, name] : state.tokens)
                if (name == user) token = granted;
        });
        return token;
    }

    // The requests to `path` that carried the user's token.
    size_t signedRequests(const std::string& path, const std::string& token) const {
        size_t count = 0;
        for (const server::Json& record : account->requests())
            if (record.value("path", "") == path &&
                record["headers"].value("Authorization", "") == std::string("Bearer ") + token)
                ++count;
        return count;
    }

    // The user was signed in with this token: the core holds it (the App's pulls carry it), the
    // user's record is stored, and the books and groups were pulled.
    void expectSignedIn(const std::string& user, const std::string& token) {
        ASSERT_FALSE(token.empty()) << user;
        for (const char* path : {"/api/ab/personal", "/api/device-group/accessible", "/api/users", "/api/peers"})
            EXPECT_TRUE(eventually([&] { return signedRequests(path, token) > 0; })) << path;
        EXPECT_TRUE(eventually([&] {
            for (const json& call : app->trace.callsOf("main_set_local_option"))
                if (call["args"].value("key", "") == "user_info" &&
                    call.dump().find("\\\"name\\\":\\\"" + user + "\\\"") != std::string::npos)
                    return true;
            return false;
        })) << json(app->trace.callsOf("main_set_local_option")).dump(1);
        EXPECT_TRUE(eventually([&] { return app->find(0, QStringLiteral("abLogin")) == nullptr; }));
        // The token is in the core's secret store, sealed, and not among the local options.
        const auto local = testing::read_file(app->home.settings_file("_local")).value_or("");
        EXPECT_EQ(local.find(token), std::string::npos);
        EXPECT_EQ(secretStoreToken(), token);
    }

    // The access token as the core's secret store holds it: its file's sealed "access_token"
    // opened with this machine's key; empty when there is none.
    std::string secretStoreToken() const {
        const auto text =
            testing::read_file(app->home.preferences_dir() / (app->home.app_name() + "_core_secrets.json"));
        const json secrets = json::parse(text.value_or(""), nullptr, false);
        if (!secrets.is_object() || !secrets.contains("access_token")) return {};
        const auto opened =
            vorn_common::password_security::decrypt_from_base64(secrets["access_token"].get<std::string>());
        return opened ? std::string(opened->begin(), opened->end()) : std::string();
    }

    // Nothing the run wrote down holds one of these in clear: the log, the core's trace and every
    // file under the home.
    void expectNowhere(const std::vector<std::string>& secrets) {
        AppHarness::settle(300ms);
        for (const std::string& secret : secrets) {
            ASSERT_FALSE(secret.empty());
            EXPECT_FALSE(app->log.any_contains(secret)) << secret;
            EXPECT_EQ(app->trace.text().find(secret), std::string::npos) << secret;
            EXPECT_EQ(testing::filesHolding(app->home.path(), secret), std::vector<std::string>{}) << secret;
        }
    }

    testing::CoreFixtureFile fixture{json::object()};
    std::unique_ptr<server::AccountServer> account;
    LinkRecorder links;
    std::optional<AppHarness> app;
};

struct PasswordLoginRow {
    std::string label{};
    int tab = 3;
};
void PrintTo(const PasswordLoginRow& row, std::ostream* out) { *out << row.label; }

class PasswordLogin : public AccountLogin, public ::testing::WithParamInterface<PasswordLoginRow> {};

TEST_P(PasswordLogin, TypedIntoTheDialogSignsInThroughTheCoreAndPulls) {
    openLogin(GetParam().tab);
    typeLogin("ann", kAnnPassword);
    ASSERT_TRUE(dialogClosed()) << app->objectNames(0).join(' ').toStdString();
    const std::string token = tokenOf("ann");
    expectSignedIn("ann", token);
    const std::vector<server::Json> logins = [&] {
        std::vector<server::Json> out;
        for (const server::Json& record : account->requests())
            if (record.value("path", "") == "/api/login") out.push_back(record);
        return out;
    }();
    ASSERT_EQ(logins.size(), 1u);
    EXPECT_EQ(json::parse(logins[0]["body"].get<std::string>(), nullptr, false).value("password", ""), kAnnPassword);
    expectNowhere({token, kAnnPassword});
}

// clang-format off
INSTANTIATE_TEST_SUITE_P(Rows, PasswordLogin, ::testing::Values(
    PasswordLoginRow{.label = "address_book_tab", .tab = 3},
    PasswordLoginRow{.label = "group_tab", .tab = 4}),
    [](const ::testing::TestParamInfo<PasswordLoginRow>& info) { return info.param.label; });
// clang-format on

struct CodeLoginRow {
    std::string label{};
    std::string user{};
    std::string password{};
    std::string code{};
    // The login request's member that carries the code.
    std::string codeMember{};
};
void PrintTo(const CodeLoginRow& row, std::ostream* out) { *out << row.label; }

class CodeLogin : public AccountLogin, public ::testing::WithParamInterface<CodeLoginRow> {};

TEST_P(CodeLogin, TheSecondStepThroughItsDialogSignsIn) {
    const CodeLoginRow& row = GetParam();
    openLogin(3);
    typeLogin(row.user, row.password);
    QLineEdit* code = nullptr;
    ASSERT_TRUE(eventually([&] { return (code = edit(QStringLiteral("verificationCode"))) != nullptr; }))
        << app->objectNames(0).join(' ').toStdString();
    code->setFocus();
    QTest::keyClicks(code, QString::fromStdString(row.code));
    ASSERT_TRUE(dialogClosed()) << app->objectNames(0).join(' ').toStdString();
    const std::string token = tokenOf(row.user);
    expectSignedIn(row.user, token);
    std::vector<json> bodies;
    for (const server::Json& record : account->requests())
        if (record.value("path", "") == "/api/login")
            bodies.push_back(json::parse(record["body"].get<std::string>(), nullptr, false));
    ASSERT_EQ(bodies.size(), 2u);
    EXPECT_EQ(bodies[1].value(row.codeMember, ""), row.code) << bodies[1].dump();
    EXPECT_FALSE(bodies[1].value("secret", "").empty()) << bodies[1].dump();
    expectNowhere({token, row.password, row.code, bodies[1].value("secret", "")});
}

// clang-format off
INSTANTIATE_TEST_SUITE_P(Rows, CodeLogin, ::testing::Values(
    CodeLoginRow{.label = "email_code", .user = "bob", .password = kBobPassword, .code = kBobCode,
                 .codeMember = "verificationCode"},
    CodeLoginRow{.label = "authenticator", .user = "cy", .password = kCyPassword, .code = kCyCode,
                 .codeMember = "tfaCode"}),
    [](const ::testing::TestParamInfo<CodeLoginRow>& info) { return info.param.label; });
// clang-format on

TEST_F(AccountLogin, AProviderLoginOpensItsPageOnceAndTheCoreStoresTheToken) {
    openLogin(3);
    QWidget* github = app->waitForWidget(0, QStringLiteral("providerButton:github"));
    ASSERT_NE(github, nullptr) << app->objectNames(0).join(' ').toStdString();
    ASSERT_TRUE(app->click(0, QStringLiteral("providerButton:github")));
    ASSERT_TRUE(eventually([&] { return !links.opened.isEmpty(); }, 15s));
    EXPECT_EQ(links.opened.front().path(), QStringLiteral("/__test/oidc/authorize"));

    // The user logs in at the provider's page.
    std::string code;
    ASSERT_TRUE(eventually([&] {
        for (const server::Json& record : account->requests())
            if (record.value("path", "") == "/api/oidc/auth-query") code = record["query"].value("code", "");
        return !code.empty();
    }));
    server::HttpTestClient client(account->port());
    const auto completed = client.send(
        {.method = "POST", .target = "/__test/oidc/complete", .body = json{{"code", code}, {"user", "ann"}}.dump()});
    ASSERT_TRUE(completed && completed->status == 200);

    ASSERT_TRUE(dialogClosed()) << app->objectNames(0).join(' ').toStdString();
    expectSignedIn("ann", tokenOf("ann"));
    EXPECT_EQ(links.opened.size(), 1);
    // The core stored the token itself: the App wrote none.
    for (const json& call : app->trace.callsOf("main_set_local_option"))
        EXPECT_NE(call["args"].value("key", ""), "access_token") << call.dump();
    expectNowhere({tokenOf("ann")});
}

}  // namespace
}  // namespace quillmar

#include "account_flow_test.moc"

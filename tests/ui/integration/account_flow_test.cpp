// The account on the real core and App: the core's stored sign-in is confirmed at start against
// the account server in this process, and the groups are pulled, every request sent by the core
// through the configured proxy (SOCKS5 or HTTP); no log line, trace or file under the home holds
// the token in clear.

#include <gtest/gtest.h>

#include <cstdint>
#include <memory>
#include <optional>
#include <ostream>
#include <stdexcept>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "tests/support/account_server/account_server.h"
#include "tests/support/files_holding.h"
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

}  // namespace
}  // namespace quillmar

// The account from outside: the host program, the App and the core as a process signed in from
// the start by the core fixture's account, against qm-account-server as a process of its own.
// What the App asked is read from the server's test control and its log, what it stored from the
// core's call trace.

#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QProcessEnvironment>
#include <QTemporaryDir>

#include <signal.h>

#include <algorithm>
#include <optional>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "libs/vorn_common/src/config/options.h"
#include "tests/support/account_server/http_test_client.h"
#include "tests/support/account_server/server_process.h"
#include "tests/support/files_holding.h"
#include "tests/support/temp_home.h"
#include "tests/ui/support/app_installation.h"
#include "tests/ui/support/app_process.h"
#include "tests/ui/support/core_fixture_file.h"

namespace quillmar {
namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;
using testing::AppProcess;
using testing::account_server::HttpTestClient;
using testing::account_server::ServerProcess;

constexpr const char* kToken = "e2e-token-7f3a91c2d8";
constexpr const char* kPersonalGuid = "g-e2e-personal";

// The server's store: the signed-in user, a personal book with one peer, a shared book, a
// device group, a user and a device.
nlohmann::json serverFixture() {
    return {
        {"users", {{{"name", "ann"}, {"password", "ann-pass-31"}, {"token", kToken}}}},
        {"personal", {{"guid", kPersonalGuid}, {"peers", {{{"id", "100200300"}, {"alias", "desk"}}}}}},
        {"shared", {{{"guid", "g-e2e-team"}, {"name", "Team"}, {"owner", "ann"}, {"rule", 2}}}},
        {"device_groups", {{{"name", "Lab"}}}},
        {"accessible_users", {{{"name", "carol"}}}},
        {"accessible_peers", {{{"id", "900800700"}, {"user_name", "carol"}, {"device_group_name", "Lab"}}}},
    };
}

// One qm-account-server on a free port, its log in a file, and a quillmar signed in against it.
class AccountEndToEnd : public ::testing::Test {
  protected:
    AccountEndToEnd()
        : fixture(nlohmann::json{
              {"account", {{"access_token", kToken}, {"user_info", {{"name", "ann"}}}}},
          }) {
        if (!QCoreApplication::instance()) new QCoreApplication(argc, argv);
        testing::account_server::write_file(serverDir / "fixture.json", serverFixture().dump());
        server.emplace(QM_ACCOUNT_SERVER_PATH,
                       std::vector<std::string>{"--fixture", serverDir / "fixture.json", "--port-file",
                                                serverDir / "port", "--log", serverLog()},
                       serverDir / "stderr");
        port = testing::account_server::wait_port(serverDir / "port");
        if (port) vorn_common::config::config_set_option("api-server", "http://127.0.0.1:" + std::to_string(*port));
        service.emplace(installation, home);
    }

    fs::path serverLog() const { return serverDir / "server.log"; }

    AppProcess& start(const std::string& name) {
        QProcessEnvironment withFixture;
        withFixture.insert(QStringLiteral("QUILLMAR_CORE_FIXTURE"), QString::fromStdString(fixture.path()));
        return app.emplace(installation, QStringList{}, name, withFixture);
    }

    // The server's record of what it was asked, in order, as "METHOD /path".
    std::vector<nlohmann::json> requests() {
        HttpTestClient client(*port);
        auto reply = client.send({.method = "GET", .target = "/__test/requests"});
        if (!reply || reply->status != 200) return {};
        return nlohmann::json::parse(reply->body).get<std::vector<nlohmann::json>>();
    }

    static long indexOf(const std::vector<nlohmann::json>& asked, const std::string& method, const std::string& path,
                        long from = 0) {
        for (long i = from; i < static_cast<long>(asked.size()); ++i)
            if (asked[i].value("method", "") == method && asked[i].value("path", "") == path) return i;
        return -1;
    }

    // The token is in no server log, no trace and no file under the test's home.
    void expectTokenNowhere() {
        EXPECT_EQ(testing::account_server::read_file(serverLog()).find(kToken), std::string::npos);
        EXPECT_EQ(app->trace().text().find(kToken), std::string::npos);
        EXPECT_EQ(testing::filesHolding(home.path(), kToken), std::vector<std::string>{});
    }

    int argc = 1;
    char name[20] = "account_e2e_test";
    char* argv[2] = {name, nullptr};
    testing::TempHome home;
    testing::AppInstallation installation{home};
    QTemporaryDir serverPlace;  // outside the home: the server's fixture holds the token
    fs::path serverDir = serverPlace.path().toStdString();
    testing::CoreFixtureFile fixture;
    std::optional<ServerProcess> server;
    std::optional<uint16_t> port;
    std::optional<testing::ServiceProcess> service;
    std::optional<AppProcess> app;
};

TEST_F(AccountEndToEnd, AtStartTheUserIsConfirmedAndTheBooksAndGroupsArePulledAndCached) {
    ASSERT_TRUE(port) << testing::account_server::read_file(serverDir / "stderr");
    AppProcess& first = start("first");
    std::vector<nlohmann::json> asked;
    long peers = -1;
    const bool pulled = testing::eventually(
        [&] {
            asked = requests();
            peers = indexOf(asked, "POST", "/api/ab/peers");
            return peers >= 0 && indexOf(asked, "GET", "/api/device-group/accessible") >= 0 &&
                   indexOf(asked, "GET", "/api/users") >= 0 && indexOf(asked, "GET", "/api/peers") >= 0;
        },
        5s);
    ASSERT_TRUE(pulled) << nlohmann::json(asked).dump(1) << first.standardError();
    const long user = indexOf(asked, "POST", "/api/currentUser");
    ASSERT_GE(user, 0);
    EXPECT_LT(user, indexOf(asked, "POST", "/api/ab/personal"));
    EXPECT_LT(user, indexOf(asked, "POST", "/api/ab/shared/profiles"));
    EXPECT_LT(user, indexOf(asked, "GET", "/api/device-group/accessible"));
    EXPECT_LT(indexOf(asked, "POST", "/api/ab/personal"), peers);
    EXPECT_EQ(asked[peers]["query"].value("ab", ""), kPersonalGuid);
    EXPECT_EQ(asked[user]["headers"].value("Authorization", ""), std::string("Bearer ") + kToken);

    ASSERT_TRUE(testing::eventually(
        [&] {
            const auto ops = first.trace().ops();
            return std::count(ops.begin(), ops.end(), "main_save_ab") > 0 &&
                   std::count(ops.begin(), ops.end(), "main_save_group") > 0;
        },
        5s))
        << first.trace().text();
    expectTokenNowhere();
}

TEST_F(AccountEndToEnd, WithTheServerGoneARestartLoadsTheCachedBooksAndGroups) {
    ASSERT_TRUE(port);
    start("first");
    ASSERT_TRUE(testing::eventually(
        [&] {
            const auto ops = app->trace().ops();
            return std::count(ops.begin(), ops.end(), "main_save_ab") > 0 &&
                   std::count(ops.begin(), ops.end(), "main_save_group") > 0;
        },
        10s))
        << app->trace().text();
    ::kill(server->pid(), SIGTERM);
    EXPECT_EQ(server->wait_exit(), 0);
    ::kill(static_cast<pid_t>(app->process().processId()), SIGTERM);
    ASSERT_TRUE(app->waitForExit());

    AppProcess& again = start("again");
    ASSERT_TRUE(testing::eventually(
        [&] {
            const auto ops = again.trace().ops();
            return std::count(ops.begin(), ops.end(), "main_load_ab") > 0 &&
                   std::count(ops.begin(), ops.end(), "main_load_group") > 0;
        },
        5s))
        << again.trace().text() << again.standardError();
    expectTokenNowhere();
}

}  // namespace
}  // namespace quillmar

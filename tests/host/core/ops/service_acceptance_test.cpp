// The core through the bridge (QuillmarImpl) against a real `service` started by the test on a
// temporary HOME, with an application name of the test's own that both read from one signed
// custom-client file.

#include <gtest/gtest.h>

#include <QProcess>
#include <QString>

#include <signal.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <set>
#include <thread>

#include <nlohmann/json.hpp>

#include "host/core/ops/quillmar_core.h"
#include "host/core/runtime/trace.h"
#include "host/core/state/account/totp.h"
#include "host/core/state/service/ipc_service_link.h"
#include "libs/vorn_common/src/config/names.h"
#include "src/common/custom_client.h"
#include "tests/host/core/state/loopback_http_server.h"
#include "tests/support/temp_home.h"
#include "tests/ui/support/bridge_harness.h"
#include "tools/qm-sign-custom/custom_client_signer.h"
#include "ui/generated_bridge/bridge_error.h"
#include "ui/generated_bridge/quillmar_impl.h"

namespace quillmar::core {
namespace {

using namespace std::chrono_literals;
using nlohmann::json;
namespace harness = quillmar::testing;
namespace fs = std::filesystem;

// Collects what one window hears. The listener keeps a reference to it, so it has to outlive the
// subscription.
struct Heard {
    std::vector<json> events;
    std::vector<std::string> names() const {
        std::vector<std::string> out;
        // An event without a name is listed as the empty text, so it still shows up in a
        // comparison instead of throwing.
        for (const auto& e : events) out.push_back(e.value("name", ""));
        return out;
    }
};

// Lays out a small bundle in a temporary home and runs the real service from it. A test calls
// startService() and then makeCore(), or makeCore() alone when the core itself is to start the
// service. After that it works through the bridge of a window and checks the result from outside
// with the qm-ipc tool.
class RealServiceTest : public ::testing::Test {
  protected:
    void SetUp() override {
        // The bridge and QProcess both need a Qt application, so it is made before anything else.
        harness::ensureQtApp();
        fs::create_directories(app() / "bin");
        // The service is copied because it looks for its signed file relative to its own path. Run
        // from the build directory, it would not find the one written below.
        fs::copy_file(QUILLMAR_SERVICE_PROGRAM, servicePath());
        harness::write_file(app() / "Resources/custom.txt",
                            quillmar::tools::sign_custom_client(json{{"app-name", home.app_name()}}.dump(),
                                                                *quillmar::tools::parse_sign_seed(
                                                                    QUILLMAR_TEST_CUSTOM_CLIENT_SEED)));
        // The core reads the file beside the host program, the service beside itself.
        common::load_custom_client_beside(app() / "bin/quillmar", common::custom_client_public_key());
        // If the file was refused, the name would differ and the core would look for its service
        // and settings elsewhere. The test stops here instead.
        ASSERT_EQ(vorn_common::config::app_name_static().get(), home.app_name());
        tracePath = home.path() / "trace.jsonl";
        ::setenv(trace::kEnvironmentVariable, tracePath.c_str(), 1);
        // The trace has to be opened again after the variable is set, so that it goes to the file
        // in this home.
        trace::reopen();
    }

    void TearDown() override {
        // Taken apart in reverse order: the bridges first, then the core they call, and the
        // service last, so nothing talks to a part that is already gone.
        impls.clear();
        installation.reset();
        stopService();
        ::unsetenv(trace::kEnvironmentVariable);
        // With the variable unset, this closes the link to this test's file, which goes away
        // together with the home.
        trace::reopen();
    }

    fs::path app() const { return home.path() / "app"; }
    fs::path servicePath() const { return app() / "bin/service"; }
    // The service's pid file has the same path with ".pid" added. stopService() relies on that.
    fs::path socketPath() const { return home.ipc_dir() / "ipc_service"; }

    // Starts the service as a child of the test and waits until its socket exists. A child that
    // cannot run the program leaves through _exit, so it never goes on with the test or runs the
    // parent's exit handlers.
    void startService() {
        m_service = ::fork();
        ASSERT_GE(m_service, 0);
        if (m_service == 0) {
            ::execl(servicePath().c_str(), servicePath().c_str(), static_cast<char*>(nullptr));
            ::_exit(127);
        }
        // The socket's file is the sign that the service is up. A core made before it appears
        // could start a second one.
        ASSERT_TRUE(eventually([&] { return fs::exists(socketPath()); }, 10s)) << "the service did not start";
    }

    // Asks the service to end, waits up to five seconds and then kills it. It does nothing when no
    // service can be found, so TearDown may call it in every case.
    void stopService() {
        pid_t pid = m_service;
        if (pid <= 0) {
            // A service the core started: its pid file names it.
            std::ifstream in(socketPath().string() + ".pid");
            in >> pid;
        }
        // The check on pid must come first: kill() with 0 or a negative number signals a whole
        // group of processes, the test itself among them.
        if (pid <= 0 || ::kill(pid, SIGTERM) != 0) return;
        // 500 rounds of 10 ms make the five seconds.
        for (int i = 0; i < 500; ++i) {
            // A child that has ended stays a zombie until it is waited for and would still answer
            // signal 0, so waitpid is used for it. For a service the test did not fork, signal 0
            // only asks whether the process is still there.
            if (m_service > 0 ? ::waitpid(pid, nullptr, WNOHANG) == pid : ::kill(pid, 0) != 0) return;
            std::this_thread::sleep_for(10ms);
        }
        ::kill(pid, SIGKILL);
        // The killed child is collected as well, so it does not stay behind as a zombie.
        if (m_service > 0) ::waitpid(pid, nullptr, 0);
    }

    // The core of this process, over the service, with windows 0, 2 and 3 on its bridge.
    void makeCore() {
        CoreSetup setup;
        // The link is given the path of this configuration's file. A service that runs on another
        // one is refused, as a test below shows.
        setup.service = std::make_unique<state::IpcServiceLink>(vorn_common::config::config_file_path("").string());
        // The program that the core starts when no service answers during mainInit.
        setup.serviceProgram = servicePath();
        // A short interval keeps the tests quick: a change made behind the core's back should be
        // seen after about 200 ms.
        setup.refreshInterval = 200ms;
        setup.httpTimeout = 3s;
        auto made = std::make_unique<QuillmarCore>(vorn_common::config::Store::global(), std::move(setup));
        // The plain pointer is taken before ownership moves into the installation. It is valid
        // only until installation.reset().
        core = made.get();
        installation.emplace(std::move(made));
        // The bridges come after the installation, because they are built on the core that is
        // installed in the process.
        for (int64_t window : {0, 2, 3}) impls[window] = std::make_unique<bridge::QuillmarImpl>(harness::inProcessCore(), window);
        // The first init may have to start the service, so it gets ten seconds.
        harness::await(impl(0).mainInit(QString(), QString()), 10000);
    }

    // at() throws for a window that makeCore() did not set up, where operator[] would add an empty
    // entry.
    bridge::QuillmarImpl& impl(int64_t window) { return *impls.at(window); }

    // Opens the event stream of one window and adds each parsed event to `heard`. The caller keeps
    // the returned subscription for as long as it wants to listen.
    bridge::StreamSubscription listen(int64_t window, const QString& appType, Heard& heard) {
        return impl(window).startGlobalEventStream(appType).listen(
            [&heard](const QString& item) { heard.events.push_back(json::parse(item.toStdString())); });
    }

    // The replies qm-ipc prints for `messages` sent to the service, each of which has one reply.
    std::vector<json> ipc(const std::vector<std::string>& messages) {
        QProcess tool;
        // The tool waits 8 seconds for its replies and the test 10 seconds for the tool, so the
        // tool gives up first and can still exit by itself.
        QStringList args{QStringLiteral("--app"), QString::fromStdString(home.app_name()), QStringLiteral("--wait"),
                         QStringLiteral("8000"), QStringLiteral("--replies"), QString::number(messages.size()),
                         QStringLiteral("_service")};
        for (const auto& m : messages) args << QString::fromStdString(m);
        tool.start(QStringLiteral(QUILLMAR_QM_IPC), args);
        EXPECT_TRUE(tool.waitForFinished(10000));
        std::vector<json> replies;
        // The tool prints one JSON reply on each line.
        for (const auto& line : QString::fromUtf8(tool.readAllStandardOutput()).split(QLatin1Char('\n'), Qt::SkipEmptyParts))
            replies.push_back(json::parse(line.toStdString()));
        return replies;
    }
    json serviceOptions() {
        auto replies = ipc({R"({"t":"Options"})"});
        // No reply gives a null value, which holds no option and equals none of the expected
        // texts.
        return replies.empty() ? json() : replies.back()["c"];
    }
    std::string serviceConfig(const std::string& name) {
        // A null in second place asks for the value, and the reply carries the value in that same
        // place. If it is not a text, or no reply came, the result is empty.
        auto replies = ipc({json{{"t", "Config"}, {"c", {name, nullptr}}}.dump()});
        return replies.empty() || !replies.back()["c"][1].is_string() ? std::string() : replies.back()["c"][1].get<std::string>();
    }

    // Repeats the check until it holds or the time is over. Qt events are handled between the
    // rounds, because replies and events reach the test through the event loop and a plain sleep
    // would hold them back. A slow check can run past the limit, since the clock is read only
    // between checks.
    static bool eventually(const std::function<bool()>& done, std::chrono::milliseconds limit = 5s) {
        auto deadline = std::chrono::steady_clock::now() + limit;
        while (!done()) {
            if (std::chrono::steady_clock::now() > deadline) return false;
            harness::drainEvents(5);
        }
        return true;
    }

    // Declared first and therefore destroyed last, after everything that still uses files in it.
    harness::TempHome home;
    fs::path tracePath;
    // Not owned: the installation holds the core. It gives the tests calls that the bridge is not
    // used for here, such as rememberPeerLogin.
    QuillmarCore* core = nullptr;
    std::optional<harness::CoreInstallation> installation;
    std::map<int64_t, std::unique_ptr<bridge::QuillmarImpl>> impls;

  private:
    // The forked service, or 0 when this test forked none and the pid file has to be asked.
    pid_t m_service = 0;
};

TEST_F(RealServiceTest, EveryOptionScopeIsSetThenReadAndTheEmptyTextClearsIt) {
    startService();
    makeCore();
    auto& ui = impl(0);
    const QString key = QStringLiteral("custom-rendezvous-server"), value = QStringLiteral("rs.example.com:21116");
    // Each write is awaited before the read that follows, so the reads below cannot run ahead of
    // it.
    harness::await(ui.mainSetOption(key, value));
    EXPECT_EQ(ui.mainGetOptionSync(key), value);
    EXPECT_EQ(harness::await(ui.mainGetOption(key)), value);
    EXPECT_EQ(impl(2).mainGetOptionSync(key), value);  // any window sees it at once
    // This asks the service from a separate process, so it shows that the value got there and is
    // not merely remembered by the core.
    EXPECT_EQ(serviceOptions()[key.toStdString()], value.toStdString());
    harness::await(ui.mainSetOption(key, QString()));
    EXPECT_EQ(ui.mainGetOptionSync(key), QString());
    // Clearing removes the entry. The service does not keep the key with an empty value.
    EXPECT_FALSE(serviceOptions().contains(key.toStdString()));

    // The other scopes follow: local, local for the interface, the user's defaults, and two kinds
    // of settings for one peer.
    harness::await(ui.mainSetLocalOption(QStringLiteral("theme"), QStringLiteral("dark")));
    EXPECT_EQ(ui.mainGetLocalOption(QStringLiteral("theme")), QStringLiteral("dark"));
    harness::await(ui.setLocalUiOption(QStringLiteral("peer-tab-index"), QStringLiteral("2")));
    EXPECT_EQ(ui.getLocalUiOption(QStringLiteral("peer-tab-index")), QStringLiteral("2"));
    harness::await(ui.mainSetUserDefaultOption(QStringLiteral("view_style"), QStringLiteral("adaptive")));
    EXPECT_EQ(ui.mainGetUserDefaultOption(QStringLiteral("view_style")), QStringLiteral("adaptive"));
    harness::await(ui.mainSetPeerOption(QStringLiteral("123456789"), QStringLiteral("force-always-relay"), QStringLiteral("Y")));
    EXPECT_EQ(harness::await(ui.mainGetPeerOption(QStringLiteral("123456789"), QStringLiteral("force-always-relay"))),
              QStringLiteral("Y"));
    ui.mainSetPeerUiOptionSync(QStringLiteral("123456789"), QStringLiteral("wm_RemoteDesktop"), QStringLiteral("{}"));
    EXPECT_EQ(ui.mainGetPeerUiOptionSync(QStringLiteral("123456789"), QStringLiteral("wm_RemoteDesktop")), QStringLiteral("{}"));
    // A text outside ASCII arrives as its UTF-8 bytes and comes back the same.
    harness::await(ui.mainSetLocalOption(QStringLiteral("remote-menubar-drag-left"), QStringLiteral("é€ü")));
    EXPECT_EQ(ui.mainGetLocalOption(QStringLiteral("remote-menubar-drag-left")), QStringLiteral("é€ü"));

    // All but the last two values are now cleared with the empty text, each through the setter
    // that wrote it.
    harness::await(ui.mainSetLocalOption(QStringLiteral("theme"), QString()));
    harness::await(ui.setLocalUiOption(QStringLiteral("peer-tab-index"), QString()));
    harness::await(ui.mainSetUserDefaultOption(QStringLiteral("view_style"), QString()));
    harness::await(ui.mainSetPeerOption(QStringLiteral("123456789"), QStringLiteral("force-always-relay"), QString()));
    EXPECT_EQ(ui.mainGetLocalOption(QStringLiteral("theme")), QString());
    EXPECT_EQ(ui.getLocalUiOption(QStringLiteral("peer-tab-index")), QString());
    EXPECT_EQ(ui.mainGetUserDefaultOption(QStringLiteral("view_style")), QString());
    EXPECT_EQ(ui.mainGetPeerOptionSync(QStringLiteral("123456789"), QStringLiteral("force-always-relay")), QString());
}

TEST_F(RealServiceTest, AnOptionSetThroughIpcReachesACoreReadWithinOneRefresh) {
    startService();
    makeCore();
    // The map is fetched, changed and sent back whole, so the message also carries the options
    // that were already set.
    auto options = serviceOptions();
    options["whitelist"] = "10.0.0.0/8";
    ipc({json{{"t", "Options"}, {"c", options}}.dump()});
    // The first read may still give the old value. Two seconds leave room for ten refreshes of 200
    // ms.
    EXPECT_TRUE(eventually([&] { return impl(0).mainGetOptionSync(QStringLiteral("whitelist")) == QStringLiteral("10.0.0.0/8"); },
                           2s));
    EXPECT_TRUE(harness::await(impl(0).optionSynced()));
}

TEST_F(RealServiceTest, TheIdentityAndThePasswordsAreTheServices) {
    startService();
    makeCore();
    auto& ui = impl(0);
    // The core and the tool must name the same ID. The next line rules out that both are merely
    // empty.
    EXPECT_EQ(harness::await(ui.mainGetMyId()).toStdString(), serviceConfig("id"));
    EXPECT_FALSE(serviceConfig("id").empty());
    EXPECT_EQ(harness::await(ui.mainGetTemporaryPassword()).toStdString(), serviceConfig("temporary-password"));
    // Blanks around the password are cut off before it is stored, so " Perm-Secret-71 " becomes
    // "Perm-Secret-71".
    harness::await(ui.mainSetPermanentPassword(QStringLiteral(" Perm-Secret-71 ")));
    EXPECT_EQ(serviceConfig("permanent-password"), "Perm-Secret-71");
    EXPECT_EQ(harness::await(ui.mainGetPermanentPassword()), QStringLiteral("Perm-Secret-71"));
    // The empty text means that the PIN was accepted. Any other text is the reason it was not.
    EXPECT_EQ(ui.mainSetUnlockPin(QStringLiteral("8642")), QString());
    EXPECT_EQ(serviceConfig("unlock-pin"), "8642");
    // The PIN was set through window 0 and is read through window 3: it belongs to the service,
    // not to a window.
    EXPECT_EQ(impl(3).mainGetUnlockPin(), QStringLiteral("8642"));
    EXPECT_EQ(harness::await(ui.mainGetAppName()).toStdString(), home.app_name());
}

TEST_F(RealServiceTest, AServiceOfAnotherConfigurationIsNotUsed) {
    startService();
    // The application name is the same, so this link reaches the running service. Only the
    // configuration path differs, and that alone must be enough for a refusal.
    state::IpcServiceLink foreign((home.path() / "elsewhere/Quillmar.toml").string());
    auto refused = foreign.send(ipc::data::Options{}, true, 2s);
    ASSERT_FALSE(refused.ok());
    EXPECT_NE(refused.error().text.find("another configuration"), std::string::npos) << refused.error().text;
    // The same request over a link with the right path is answered, so the refusal above was not
    // caused by a service that is down.
    state::IpcServiceLink own(vorn_common::config::config_file_path("").string());
    auto answered = own.send(ipc::data::Options{}, true, 2s);
    ASSERT_TRUE(answered.ok()) << answered.error().text;
    EXPECT_TRUE(std::holds_alternative<ipc::data::Options>(*answered.value()));
}

TEST_F(RealServiceTest, TheFirstInitStartsTheServiceWhenNoneAnswers) {
    // Makes sure that nothing is listening yet, so the socket found later belongs to a service
    // that the core started.
    ASSERT_FALSE(fs::exists(socketPath()));
    auto started = std::chrono::steady_clock::now();
    makeCore();
    // The time covers the whole of makeCore(), including the start of the service, since a user
    // waits that long for the first window.
    EXPECT_LT(std::chrono::steady_clock::now() - started, 3s);
    EXPECT_TRUE(fs::exists(socketPath()));
    EXPECT_TRUE(harness::await(impl(0).optionSynced()));
    EXPECT_FALSE(harness::await(impl(0).mainGetMyId()).isEmpty());
    harness::await(impl(2).mainInit(QString(), QString()));  // a later window starts nothing more
}

TEST_F(RealServiceTest, PeersFavouritesAndEventsReachTheirWindows) {
    startService();
    makeCore();
    // Declared before the subscriptions and so destroyed after them, which keeps the listeners'
    // references valid to the end.
    Heard main, second, third;
    // The windows listen before the login is remembered, so the hash event cannot be missed.
    auto a = listen(0, QStringLiteral("main"), main);
    auto b = listen(2, QStringLiteral("remote,2"), second);
    auto c = listen(3, QStringLiteral("remote,3"), third);
    ASSERT_TRUE(core->rememberPeerLogin("555666777", std::string("peer-pass-55"), {"box", "ann", "Linux"}).ok());
    harness::await(impl(0).mainLoadRecentPeers());
    // The main window hears the remembered password's hash first, then the list it asked for.
    const std::vector<std::string> mainHeard{"sync_peer_hash_password_to_personal_ab", "load_recent_peers"};
    // The names are compared as a whole list, so the order counts and an extra event fails the
    // test.
    ASSERT_TRUE(eventually([&] { return main.names() == mainHeard; }));
    EXPECT_EQ(main.events[0]["id"], "555666777");
    auto peers = json::parse(main.events[1]["peers"].get<std::string>());
    ASSERT_EQ(peers.size(), 1u);
    EXPECT_EQ(peers[0]["id"], "555666777");
    for (const auto& file : fs::recursive_directory_iterator(home.preferences_dir() / "peers"))
        if (file.is_regular_file()) {
            // The peer's file exists by now, but the password must not be readable in it.
            EXPECT_EQ(harness::read_file(file.path())->find("peer-pass-55"), std::string::npos);
        }

    // Stored through the main window and read through window 2: the favourites are shared by all
    // windows.
    harness::await(impl(0).mainStoreFav({QStringLiteral("111"), QStringLiteral("222")}));
    EXPECT_EQ(harness::await(impl(2).mainGetFav()), (QStringList{QStringLiteral("111"), QStringLiteral("222")}));

    harness::await(impl(0).mainChangeTheme(QStringLiteral("dark")));
    harness::await(impl(2).mainLoadFavPeers());
    // Window 2 waits for two events and window 3 for one, because the favourites go only to the
    // window that asked.
    ASSERT_TRUE(eventually([&] { return second.names().size() == 2 && third.names().size() == 1; }));
    // Handling events a little longer lets a surplus one arrive before the exact comparison.
    harness::drainEvents(50);
    EXPECT_EQ(second.names(), (std::vector<std::string>{"theme", "load_fav_peers"}));
    EXPECT_EQ(third.names(), std::vector<std::string>{"theme"});
    EXPECT_EQ(main.names(), mainHeard);
}

TEST_F(RealServiceTest, TransferJobNumbersOfTwoProcessesNeverRepeat) {
    startService();
    makeCore();
    QProcess other;
    // The helper runs under the same application name, so both processes draw their numbers from
    // the same place.
    other.start(QStringLiteral(QUILLMAR_JOB_ID_HELPER), {QString::fromStdString(home.app_name()), QStringLiteral("200")});
    // The loop begins once the helper has started, so that both can draw at the same time.
    ASSERT_TRUE(other.waitForStarted(10000));
    std::set<QString> seen;
    // insert() reports false for a number already in the set, so the first repeat ends the test.
    for (int i = 0; i < 200; ++i) ASSERT_TRUE(seen.insert(impl(0).mainGetCommonSync(QStringLiteral("transfer-job-id"))).second);
    ASSERT_TRUE(other.waitForFinished(20000));
    EXPECT_EQ(other.exitCode(), 0);
    auto lines = QString::fromUtf8(other.readAllStandardOutput()).split(QLatin1Char('\n'), Qt::SkipEmptyParts);
    EXPECT_EQ(lines.size(), 200);
    // The helper's numbers go into the same set, so this finds repeats within its output as well
    // as between the processes. At the end the set holds 400 numbers.
    for (const auto& line : lines) EXPECT_TRUE(seen.insert(line).second) << line.toStdString();
}

TEST_F(RealServiceTest, HttpRequestsThroughTheCore) {
    startService();
    makeCore();
    // The answer depends on the method: 201 for a POST, 400 for anything else. The core is given
    // "post" in lower case, so 201 also shows that it sends the method in capitals.
    state::testing::LoopbackHttpServer server([](const std::string& request) {
        return state::testing::LoopbackHttpServer::response(request.starts_with("POST") ? 201 : 400, "{\"ok\":1}",
                                                            "X-Server: loop\r\n");
    });
    // The server keeps its answers back, so the first request is surely still running when the
    // second one is made.
    server.hold();
    auto& ui = impl(0);
    const QString url = QString::fromStdString(server.url("/api/login"));
    harness::await(ui.mainHttpRequest(url, QStringLiteral("post"), QStringLiteral("{}"), QStringLiteral("{}")));
    // A second request for a URL that is still in progress is refused with an error. The status is
    // kept by URL, so two at once could not be told apart.
    EXPECT_THROW(harness::await(ui.mainHttpRequest(url, QStringLiteral("post"), std::nullopt, QStringLiteral("{}"))),
                 bridge::BridgeError);
    server.release();
    std::optional<QString> status;
    // A status of one blank means that the request is still running. The end is either JSON text
    // or, after a failure, no value at all.
    ASSERT_TRUE(eventually([&] {
        status = harness::await(ui.mainGetHttpStatus(url));
        return status != QStringLiteral(" ");
    }, 10s));
    ASSERT_TRUE(status);
    auto response = json::parse(status->toStdString());
    EXPECT_EQ(response["status_code"], 201);
    EXPECT_EQ(response["headers"]["X-Server"], "loop");
    EXPECT_EQ(response["body"], "{\"ok\":1}");

    // Nothing listens on this port, so the connection fails and no HTTP status exists.
    const QString unreachable = QStringLiteral("http://127.0.0.1:%1/x").arg(state::testing::closedLoopbackPort());
    harness::await(ui.mainHttpRequest(unreachable, QStringLiteral("get"), std::nullopt, QStringLiteral("{}")));
    // Starts as "still running", so the missing value checked at the end can only be the core's
    // own answer.
    std::optional<QString> failed = QStringLiteral(" ");
    ASSERT_TRUE(eventually([&] {
        failed = harness::await(ui.mainGetHttpStatus(unreachable));
        return failed != QStringLiteral(" ");
    }, 5s));
    EXPECT_FALSE(failed.has_value());
}

TEST_F(RealServiceTest, TwoFactorCodesAndNoSecretLeftInTheClear) {
    startService();
    makeCore();
    auto& ui = impl(0);
    QString uri = harness::await(ui.mainGenerate2Fa());
    // The secret begins 7 characters after the match, the length of "secret=", and ends at the
    // next "&": "secret=ABCD&" gives "ABCD".
    auto start = uri.indexOf(QStringLiteral("secret=")) + 7;
    std::string secret = uri.mid(start, uri.indexOf(QLatin1Char('&'), start) - start).toStdString();
    auto bytes = state::totp::base32Decode(secret);
    ASSERT_TRUE(bytes);
    auto now = std::chrono::duration_cast<std::chrono::seconds>(std::chrono::system_clock::now().time_since_epoch());
    // The test works out the code from the secret and the clock, as an authenticator app would.
    std::string good = state::totp::codeForTime(*bytes, now.count());
    // The wrong code is "000000", or "111111" in the rare case that "000000" is the right one.
    EXPECT_FALSE(harness::await(ui.mainVerify2Fa(QString::fromStdString(good == "000000" ? "111111" : "000000"))));
    // A failed check must leave two-factor login off. It counts as set up only after a correct
    // code.
    EXPECT_FALSE(ui.mainHasValid2FaSync());
    EXPECT_TRUE(harness::await(ui.mainVerify2Fa(QString::fromStdString(good))));
    EXPECT_TRUE(ui.mainHasValid2FaSync());

    // Every secret the user interface hands over, then a search of every file written. (The
    // six digits of a code are left out: any number in a log line may hold them.)
    const std::vector<std::string> secrets = {"Perm-Secret-71", "8642-1357", "tok-ABC-123", "peer-pass-55",
                                              "bot-token-xyz", "socks-pw-9", secret};
    harness::await(ui.mainSetPermanentPassword(QStringLiteral("Perm-Secret-71")));
    // The PIN write is bounded to a second (tested on its own); a store syncing to a busy disk can
    // outlast it, so it is asked again until it lands.
    EXPECT_TRUE(eventually([&] { return ui.mainSetUnlockPin(QStringLiteral("8642-1357")).isEmpty(); }, 15s));
    harness::await(ui.mainSetLocalOption(QStringLiteral("access_token"), QStringLiteral("tok-ABC-123")));
    // The token arrives here a second time, inside the address book's JSON, so that file must hide
    // it too.
    harness::await(ui.mainSaveAb(QStringLiteral(R"({"access_token":"tok-ABC-123","ab_entries":[]})")));
    ASSERT_TRUE(core->rememberPeerLogin("555666777", std::string("peer-pass-55"), {"box", "ann", "Linux"}).ok());
    harness::await(ui.mainSetOption(QStringLiteral("bot"), QStringLiteral("bot-token-xyz")));
    harness::await(ui.mainSetSocks(QStringLiteral("socks5://127.0.0.1:1080"), QStringLiteral("u"), QStringLiteral("socks-pw-9")));
    // The list holds the proxy, the user and the password. The password reads back in full, so it
    // is hidden only on disk and not lost.
    EXPECT_EQ(harness::await(ui.mainGetSocks()).value(2), QStringLiteral("socks-pw-9"));
    installation.reset();  // the core writes nothing more

    std::vector<fs::path> files;
    // The socket's directory is searched as well, since it need not lie inside the home.
    for (const fs::path& root : {home.path(), fs::path(home.ipc_dir())}) {
        if (!fs::exists(root)) continue;
        // The app folder is left out: it holds the program and the signed file, which were put
        // there by SetUp.
        for (const auto& entry : fs::recursive_directory_iterator(root))
            if (entry.is_regular_file() && !entry.path().string().starts_with(app().string())) files.push_back(entry.path());
    }
    // Without the trace among the files, the search below could pass without ever having looked at
    // it.
    ASSERT_TRUE(std::find(files.begin(), files.end(), tracePath) != files.end());
    for (const auto& file : files) {
        // An unreadable file counts as empty here.
        auto content = harness::read_file(file).value_or("");
        for (const auto& s : secrets) EXPECT_EQ(content.find(s), std::string::npos) << s << " in " << file;
    }
    for (const auto& entry : fs::recursive_directory_iterator(home.preferences_dir()))
        if (entry.is_regular_file()) {
            EXPECT_EQ(harness::mode_of(entry.path()), 0600) << entry.path();
        }
    // The trace lies at the top of the home and not among the preferences, so its mode is checked
    // by itself.
    EXPECT_EQ(harness::mode_of(tracePath), 0600);
}

}  // namespace
}  // namespace quillmar::core

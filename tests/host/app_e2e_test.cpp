// The user interface from outside, as a user starts it: the host program (the build with the
// tests' custom-client key, so each test names an application of its own), the real App and the
// core offscreen, with a service of the test's own; what they did is read from the core's call
// trace and the host's log. And `scripts/run-main.sh`, the main job of `make run`.

#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QProcess>
#include <QRegularExpression>

#include <signal.h>

#include <algorithm>
#include <fstream>
#include <string>
#include <vector>

#include "libs/vorn_common/src/config/options.h"
#include "tests/support/temp_home.h"
#include "tests/ui/support/app_installation.h"
#include "tests/ui/support/app_process.h"

namespace quillmar {
namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;
using testing::AppProcess;
using testing::LogFile;
using testing::ServiceProcess;

constexpr const char* kPassword = "Zq7xK2";

class AppEndToEnd : public ::testing::Test {
  protected:
    AppEndToEnd() {
        if (!QCoreApplication::instance()) new QCoreApplication(argc, argv);
    }

    void startService() { service.emplace(installation, home); }
    LogFile hostLog() const { return LogFile(installation.hostLog()); }
    std::string prefix() const {
        std::string name = home.app_name();
        std::transform(name.begin(), name.end(), name.begin(), [](unsigned char c) { return std::tolower(c); });
        return name + "://";
    }

    int argc = 1;
    char name[16] = "app_e2e_test";
    char* argv[2] = {name, nullptr};
    testing::TempHome home;
    testing::AppInstallation installation{home};
    std::optional<ServiceProcess> service;
};

long indexOf(const std::vector<std::string>& ops, const std::string& op) {
    auto it = std::find(ops.begin(), ops.end(), op);
    return it == ops.end() ? -1 : it - ops.begin();
}

TEST_F(AppEndToEnd, WithoutArgumentsTheMainWindowStartsOnTheCoreAndShowsWithTheApplicationsName) {
    startService();
    AppProcess app(installation, {}, "main");
    ASSERT_TRUE(hostLog().waitFor("window 0 title \"" + home.app_name() + "\"")) << app.standardError();
    const std::vector<std::string> ops = app.trace().ops();
    EXPECT_LT(indexOf(ops, "main_init"), indexOf(ops, "main_check_connect_status"));
    EXPECT_LT(indexOf(ops, "main_check_connect_status"), indexOf(ops, "plugin_sync_ui"));
    EXPECT_LT(indexOf(ops, "plugin_sync_ui"), indexOf(ops, "plugin_list_reload"));
    EXPECT_EQ(app.trace().callsOf("plugin_sync_ui").at(0)["args"]["syncTo"], "main");
    EXPECT_TRUE(hostLog().contains("window 0 shown"));
    EXPECT_TRUE(app.running());
}

TEST_F(AppEndToEnd, TheInstallPageIsAWindowOf800By600InTheMiddleOfTheScreen) {
    startService();
    AppProcess install(installation, {"--install"}, "install");
    ASSERT_TRUE(hostLog().waitFor("window 0 shown"));
    const auto centred = hostLog().matching("window 0 centred, frame ");
    ASSERT_FALSE(centred.empty());
    static const QRegularExpression frame(
        QStringLiteral(R"(frame (-?\d+),(-?\d+) (\d+)x(\d+) on a screen of (-?\d+),(-?\d+) (\d+)x(\d+))"));
    const auto match = frame.match(QString::fromStdString(centred.back()));
    ASSERT_TRUE(match.hasMatch()) << centred.back();
    auto n = [&](int i) { return match.captured(i).toInt(); };
    EXPECT_EQ(n(3), 800);
    EXPECT_EQ(n(4), 600);
    EXPECT_NEAR(n(1) + n(3) / 2.0, n(5) + n(7) / 2.0, 1);
    EXPECT_NEAR(n(2) + n(4) / 2.0, n(6) + n(8) / 2.0, 1);
}

TEST_F(AppEndToEnd, AConnectionManagerToldToHideStartsTransparentMinimisedAndHidden) {
    // The service lets the connection manager hide while the permanent password alone admits.
    vorn_common::config::config_set_option("approve-mode", "password");
    vorn_common::config::config_set_option("verification-method", "use-permanent-password");
    vorn_common::config::config_set_option("allow-hide-cm", "Y");
    startService();
    AppProcess cm(installation, {"--cm"}, "cm");
    ASSERT_TRUE(hostLog().waitFor("window 0 hidden")) << cm.standardError();
    EXPECT_EQ(cm.trace().callsOf("cm_get_config").at(0)["args"]["name"], "hide_cm");
    EXPECT_TRUE(hostLog().contains("window 0 opacity 0"));
    EXPECT_TRUE(hostLog().contains("window 0 minimised"));
    EXPECT_FALSE(hostLog().contains("window 0 shown"));
    EXPECT_TRUE(cm.running());
}

TEST_F(AppEndToEnd, ALinkGivenToASecondStartOpensItsSessionInTheFirstWithoutItsPasswordInAnyLog) {
    startService();
    AppProcess first(installation, {}, "first");
    ASSERT_TRUE(hostLog().waitFor("window 0 shown"));
    AppProcess second(installation, {QString::fromStdString(prefix() + "connect/123456789?password=" + kPassword)},
                      "second");
    ASSERT_TRUE(second.waitForExit());
    EXPECT_EQ(second.exitCode(), 0);
    ASSERT_TRUE(hostLog().waitFor("window 1 created, type 1"));
    ASSERT_TRUE(
        hostLog().waitFor("launch args: [multi_window, 1, {\"type\":1,\"id\":\"123456789\",\"password\":\"***\""));
    EXPECT_TRUE(first.running());
    EXPECT_FALSE(hostLog().contains(kPassword));
    EXPECT_FALSE(first.trace().text().find(kPassword) != std::string::npos);
    EXPECT_FALSE(fs::exists(second.trace().path()));  // it never loaded the core
}

// scripts/run-main.sh on the build itself, in a home of the test's own.
class RunMainScript : public ::testing::Test {
  protected:
    RunMainScript() {
        if (!QCoreApplication::instance()) new QCoreApplication(argc, argv);
        environment.insert(QStringLiteral("HOME"), QString::fromStdString(home.path().string()));
        environment.insert(QStringLiteral("QUILLMAR_LOG"), QStringLiteral("debug"));
        for (const char* display : {"DISPLAY", "WAYLAND_DISPLAY", "QT_QPA_PLATFORM"})
            environment.remove(QString::fromLatin1(display));
        script.setProgram(QStringLiteral(QUILLMAR_RUN_MAIN));
        script.setArguments({QStringLiteral(QUILLMAR_BUILD_DIR)});
    }
    ~RunMainScript() override {
        if (script.state() != QProcess::NotRunning) {
            // SIGTERM: the script ends what it started.
            ::kill(static_cast<pid_t>(script.processId()), SIGTERM);
            if (!script.waitForFinished(10000)) script.kill();
            script.waitForFinished(5000);
        }
    }

    // The processes the script started.
    std::vector<pid_t> children() const {
        std::vector<pid_t> pids;
        std::ifstream in("/proc/" + std::to_string(script.processId()) + "/task/" + std::to_string(script.processId()) +
                         "/children");
        for (pid_t pid; in >> pid;) pids.push_back(pid);
        return pids;
    }

    int argc = 1;
    char name[16] = "app_e2e_test";
    char* argv[2] = {name, nullptr};
    testing::TempHome home;
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    QProcess script;
};

TEST_F(RunMainScript, WithoutADisplayItSaysSoAndStartsNothing) {
    script.setProcessEnvironment(environment);
    script.start();
    ASSERT_TRUE(script.waitForFinished(10000));
    EXPECT_EQ(script.exitCode(), 1);
    EXPECT_EQ(script.readAllStandardError().trimmed().toStdString(),
              "no display: run on a desktop, or set QT_QPA_PLATFORM=offscreen");
    // Neither the service nor quillmar ran: nothing wrote a log in the home.
    EXPECT_FALSE(fs::exists(home.path() / "Library"));
}

TEST_F(RunMainScript, OffscreenItRunsTheServiceAndTheMainWindowUntilTerminated) {
    environment.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("offscreen"));
    const testing::CoreTrace trace(home.path() / "trace.jsonl");
    environment.insert(QStringLiteral("QUILLMAR_CORE_TRACE"), QString::fromStdString(trace.path().string()));
    script.setProcessEnvironment(environment);
    script.start();
    ASSERT_TRUE(script.waitForStarted());
    // The application name is the default one here: the script's own build.
    const LogFile log(home.path() / "Library/Logs/Quillmar/quillmar/quillmar_rCURRENT.log");
    ASSERT_TRUE(log.waitFor("window 0 shown", 10s)) << script.readAllStandardError().toStdString();
    QProcess probe;
    probe.setStandardInputFile(QProcess::nullDevice());
    probe.start(QStringLiteral(QUILLMAR_BUILD_DIR "/tools/qm-ipc"), {"--no-wait", "_service"});
    ASSERT_TRUE(probe.waitForFinished(10000));
    EXPECT_EQ(probe.exitCode(), 0);
    // A build of its own name (not customised) asks for updates a second after its start.
    EXPECT_TRUE(testing::eventually([&] { return !trace.callsOf("main_get_software_update_url").empty(); }, 5s));
    const std::vector<pid_t> started = children();
    EXPECT_FALSE(started.empty());

    ::kill(static_cast<pid_t>(script.processId()), SIGTERM);
    ASSERT_TRUE(script.waitForFinished(10000));
    for (pid_t pid : started) {
        EXPECT_TRUE(testing::eventually([pid] { return ::kill(pid, 0) != 0; }, 5s)) << pid << " still runs";
    }
}

}  // namespace
}  // namespace quillmar

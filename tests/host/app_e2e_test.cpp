// The user interface from outside, as a user starts it: the host program (the build with the
// tests' custom-client key, so each test names an application of its own), the real App and the
// core offscreen, with a service of the test's own; what they did is read from the core's call
// trace and the host's log. And `scripts/run-main.sh`, the main job of `make run`.

#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QProcess>

#include <signal.h>

#include <algorithm>
#include <fstream>
#include <iterator>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include <nlohmann/json.hpp>

#include "libs/vorn_common/src/config/options.h"
#include "tests/support/files_holding.h"
#include "tests/support/net/echo_server.h"
#include "tests/support/net/loopback.h"
#include "tests/support/temp_home.h"
#include "tests/ui/support/app_installation.h"
#include "tests/ui/support/app_process.h"
#include "tests/ui/support/core_fixture_file.h"

namespace quillmar {
namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;
using testing::AppProcess;
using testing::LogFile;
using testing::ServiceProcess;

constexpr const char* kPassword = "Zq7xK2";

// A test installation in a home of the test's own, with its service when started.
class EndToEnd : public ::testing::Test {
  protected:
    EndToEnd() {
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

using AppEndToEnd = EndToEnd;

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

// The session windows as a user reaches them: fixture peers with a password, which reaches the
// App only inside a link given to a second start. The first process runs the core with the
// fixture; the second hands the link over and ends.
class SessionWindowsEndToEnd : public EndToEnd {
  protected:
    static constexpr const char* kPeer = "123456789";

    explicit SessionWindowsEndToEnd(const nlohmann::json& peers) : fixture(nlohmann::json{{"peers", peers}}) {
        startService();
        QProcessEnvironment withFixture;
        withFixture.insert(QStringLiteral("QUILLMAR_CORE_FIXTURE"), QString::fromStdString(fixture.path()));
        first.emplace(installation, QStringList{}, "first", withFixture);
    }

    // Hands `link` to the first process through a second start, which ends at once.
    void handOver(const std::string& link) {
        ASSERT_TRUE(hostLog().waitFor("window 0 shown")) << first->standardError();
        AppProcess second(installation, {QString::fromStdString(prefix() + link)}, "second");
        ASSERT_TRUE(second.waitForExit());
        EXPECT_EQ(second.exitCode(), 0);
        EXPECT_FALSE(fs::exists(second.trace().path()));  // it never loaded the core
    }
    // The password is in no log, no trace and no file under the test's home.
    void expectPasswordNowhere() {
        EXPECT_FALSE(hostLog().contains(kPassword));
        EXPECT_EQ(first->trace().text().find(kPassword), std::string::npos);
        EXPECT_EQ(testing::filesHolding(home.path(), kPassword), std::vector<std::string>{});
    }

    testing::CoreFixtureFile fixture;
    std::optional<AppProcess> first;
};

// A peer with a password and frames, whose stored forward leads to a loopback echo server.
struct EchoTarget {
    testing::LoopbackEchoServer echo;
    uint16_t local = testing::closed_loopback_port();
};

class RemoteWindowsEndToEnd : public EchoTarget, public SessionWindowsEndToEnd {
  protected:
    RemoteWindowsEndToEnd()
        : SessionWindowsEndToEnd(
              {{kPeer,
                {{"password", kPassword},
                 {"fps", 30},
                 {"port_forwards",
                  nlohmann::json::array({nlohmann::json::array({local, "127.0.0.1", echo.port()})})}}}}) {}
};

TEST_F(RemoteWindowsEndToEnd, APortForwardLinkEchoesThroughItsLocalPortOnLoopbackOnly) {
    ASSERT_NO_FATAL_FAILURE(handOver(std::string("port-forward/") + kPeer + "?password=" + kPassword));
    const std::string payload = testing::test_payload(64 * 1024);
    std::string back;
    const bool echoed = testing::eventually(
        [&] {
            testing::LoopbackClient client(local);
            if (!client.connected()) return false;
            back = client.exchange(payload, 2s);
            return true;
        },
        5s);
    ASSERT_TRUE(echoed) << "nothing listened on " << local << " within 5 s";
    EXPECT_TRUE(back == payload) << back.size() << " bytes came back";
    testing::LoopbackClient other(local, "127.0.0.2");
    EXPECT_FALSE(other.connected()) << "the listener takes 127.0.0.1 only";
    EXPECT_EQ(first->trace().callsOf("session_add_sync").at(0)["args"]["isPortForward"], true);
    EXPECT_TRUE(first->running());
    expectPasswordNowhere();
}

TEST_F(RemoteWindowsEndToEnd, AConnectLinkStartsTheSessionAndItsFramesFlowWithinFiveSeconds) {
    ASSERT_NO_FATAL_FAILURE(handOver(std::string("connect/") + kPeer + "?password=" + kPassword));
    std::vector<std::string> ops;
    const bool flowing = testing::eventually(
        [&] {
            ops = first->trace().ops();
            return std::count(ops.begin(), ops.end(), "session_next_rgba") >= 10;
        },
        5s);
    ASSERT_TRUE(flowing) << std::count(ops.begin(), ops.end(), "session_next_rgba") << " frames released";
    const long added = indexOf(ops, "session_add_sync");
    ASSERT_GE(added, 0);
    EXPECT_LT(added, indexOf(ops, "session_start"));
    EXPECT_GE(indexOf(ops, "set_cur_session_id"), 0);
    EXPECT_LT(indexOf(ops, "session_start"), indexOf(ops, "session_next_rgba"));
    expectPasswordNowhere();
}

// A file-transfer session as a user reaches it: a peer with a password and files, whose
// sandbox the core seeds itself (its "files" name no root).
class FileTransferEndToEnd : public SessionWindowsEndToEnd {
  protected:
    FileTransferEndToEnd()
        : SessionWindowsEndToEnd({{kPeer, {{"password", kPassword}, {"files", nlohmann::json::object()}}}}) {}

    // The seeded sandboxes under the user's cache directory of the application.
    std::vector<fs::path> sandboxes() const {
        std::vector<fs::path> found;
        const fs::path caches = home.path() / "Library" / "Caches" / home.app_name();
        std::error_code error;
        for (const auto& entry : fs::directory_iterator(caches, error))
            if (entry.path().filename().string().rfind("sandbox-", 0) == 0) found.push_back(entry.path());
        return found;
    }
};

TEST_F(FileTransferEndToEnd, ALinkOpensTheSessionListsBothHomesAndTheSeededSandboxGoesWithTheProcess) {
    ASSERT_NO_FATAL_FAILURE(handOver(std::string("file-transfer/") + kPeer + "?password=" + kPassword));
    const fs::path home_dir = home.path();
    std::vector<nlohmann::json> calls;
    const auto read = [&](const std::string& op, const std::string& path) {
        return std::any_of(calls.begin(), calls.end(), [&](const nlohmann::json& call) {
            return call.value("op", "") == op && call["args"].value("path", "?") == path;
        });
    };
    const bool listed = testing::eventually(
        [&] {
            calls = first->trace().calls();
            return read("session_read_local_dir_sync", home_dir.string()) && read("session_read_remote_dir", "");
        },
        3s);
    ASSERT_TRUE(listed) << "both homes were not read within 3 s: " << first->trace().text();
    const auto added = first->trace().callsOf("session_add_sync");
    ASSERT_EQ(added.size(), 1u);
    EXPECT_EQ(added[0]["args"]["isFileTransfer"], true);
    EXPECT_EQ(added[0]["args"]["id"], kPeer);
    const std::vector<std::string> ops = first->trace().ops();
    EXPECT_LT(indexOf(ops, "session_add_sync"), indexOf(ops, "session_start"));
    EXPECT_LT(indexOf(ops, "session_start"), indexOf(ops, "session_read_remote_dir"));

    // The remote pane learns its home from the sandbox's listing of the empty path.
    const std::vector<fs::path> made = sandboxes();
    ASSERT_EQ(made.size(), 1u);
    EXPECT_EQ(fs::status(made[0]).permissions() & fs::perms::all, fs::perms::owner_all);
    ASSERT_TRUE(hostLog().waitFor("init remote home: " + made[0].string())) << hostLog().text();
    const std::vector<std::string> homes = hostLog().matching("init remote home: ");
    ASSERT_FALSE(homes.empty());
    const std::string remoteHome = homes.back().substr(homes.back().find(made[0].string()));
    EXPECT_TRUE(fs::exists(fs::path(remoteHome) / "readme.txt")) << remoteHome;
    EXPECT_TRUE(fs::exists(fs::path(remoteHome) / "Documents" / "notes.txt")) << remoteHome;
    expectPasswordNowhere();

    ::kill(static_cast<pid_t>(first->process().processId()), SIGTERM);
    ASSERT_TRUE(first->waitForExit());
    EXPECT_FALSE(fs::exists(made[0])) << "the seeded sandbox is removed when the core ends";
    expectPasswordNowhere();
}

// The connection manager as a process of its own, watched from outside while it runs: the lines
// of its core trace and of the host log, each stamped with the time this test first saw it. A
// pass reads the log before the trace, so a trace line written before a log line is never seen
// later than that log line.
class ConnectionManagerEndToEnd : public EndToEnd {
  protected:
    using Clock = std::chrono::steady_clock;
    using Millis = std::chrono::milliseconds;

    struct Seen {
        Millis at;  // since the process was started
        std::string text;
    };
    struct SeenCall {
        Millis at;
        nlohmann::json call;
    };

    // The whole lines a growing file gained since the last read.
    class GrowingFile {
      public:
        explicit GrowingFile(fs::path path) : m_path(std::move(path)) {}
        std::vector<std::string> newLines() {
            std::ifstream in(m_path, std::ios::binary);
            if (!in) return {};
            in.seekg(static_cast<std::streamoff>(m_offset));
            const std::string chunk((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
            std::vector<std::string> lines;
            size_t begin = 0;
            for (size_t end; (end = chunk.find('\n', begin)) != std::string::npos; begin = end + 1)
                lines.push_back(chunk.substr(begin, end - begin));
            m_offset += begin;
            return lines;
        }

      private:
        fs::path m_path;
        size_t m_offset = 0;
    };

    ConnectionManagerEndToEnd() { startService(); }

    // Starts `quillmar --cm` on a core fixture of `root` and watches it until it ends, at most
    // `limit`; `exitedAt` tells whether and when it ended.
    void runUntilExit(const nlohmann::json& root, Millis limit = 15s) {
        passwordBefore = temporaryPassword();
        fixture.emplace(root);
        QProcessEnvironment withFixture;
        withFixture.insert(QStringLiteral("QUILLMAR_CORE_FIXTURE"), QString::fromStdString(fixture->path()));
        const Clock::time_point start = Clock::now();
        cm.emplace(installation, QStringList{"--cm"}, "cm", withFixture);
        GrowingFile log(installation.hostLog()), trace(cm->trace().path());
        const auto since = [start] { return std::chrono::duration_cast<Millis>(Clock::now() - start); };
        for (;;) {
            const bool ended = !cm->running() || cm->process().waitForFinished(0);
            for (std::string& line : log.newLines()) logLines.push_back({since(), std::move(line)});
            for (std::string& line : trace.newLines()) traceLines.push_back({since(), std::move(line)});
            if (ended) {
                exitedAt = since();
                return;
            }
            if (since() > limit) return;
            QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
            std::this_thread::sleep_for(5ms);
        }
    }

    // The calls of one operation, each with the time it was seen.
    std::vector<SeenCall> seenCalls(const std::string& op) const {
        std::vector<SeenCall> out;
        for (const Seen& line : traceLines) {
            auto call = nlohmann::json::parse(line.text, nullptr, false);
            if (call.is_object() && call.value("op", "") == op) out.push_back({line.at, std::move(call)});
        }
        return out;
    }
    // When a host log line holding `text` was first seen at or after `from`.
    std::optional<Millis> seenInLog(const std::string& text, Millis from = Millis(0)) const {
        for (const Seen& line : logLines)
            if (line.at >= from && line.text.find(text) != std::string::npos) return line.at;
        return std::nullopt;
    }

    // This machine's one-time password, as the service answers it.
    std::string temporaryPassword() const {
        QProcess tool;
        tool.start(QStringLiteral(QUILLMAR_QM_IPC),
                   {"--app", QString::fromStdString(home.app_name()), "--wait", "8000", "--replies", "1", "_service",
                    R"({"t":"Config","c":["temporary-password",null]})"});
        if (!tool.waitForFinished(10000)) return {};
        const auto reply = nlohmann::json::parse(tool.readAllStandardOutput().trimmed().toStdString(), nullptr, false);
        return reply.is_object() && reply["c"][1].is_string() ? reply["c"][1].get<std::string>() : std::string();
    }
    // The one-time password, before the run and now, is in no log and no trace of the run.
    void expectPasswordNowhere() {
        const std::string now = temporaryPassword();
        ASSERT_FALSE(passwordBefore.empty()) << "the service answered no one-time password";
        ASSERT_FALSE(now.empty());
        for (const std::string& password : {passwordBefore, now}) {
            EXPECT_EQ(cm->trace().text().find(password), std::string::npos) << password;
            EXPECT_EQ(testing::filesHolding(home.path() / "Library" / "Logs", password), std::vector<std::string>{})
                << password;
        }
    }

    std::optional<testing::CoreFixtureFile> fixture;
    std::optional<AppProcess> cm;
    std::optional<Millis> exitedAt;
    std::vector<Seen> logLines;
    std::vector<Seen> traceLines;
    std::string passwordBefore;
};

TEST_F(ConnectionManagerEndToEnd, WithNoClientItPollsEveryHalfSecondAndEndsAfterThirteenEmptyPolls) {
    ASSERT_NO_FATAL_FAILURE(runUntilExit(nlohmann::json::object()));
    ASSERT_TRUE(exitedAt) << "still running after 15 s: " << cm->standardError();
    EXPECT_EQ(cm->process().exitStatus(), QProcess::NormalExit);
    EXPECT_EQ(cm->exitCode(), 0);
    // Thirteen polls, the first at once: the thirteenth, 6 s after the first, closes the window.
    EXPECT_GE(*exitedAt, 5500ms);
    EXPECT_LE(*exitedAt, 10s);

    const std::vector<SeenCall> polls = seenCalls("cm_check_clients_length");
    ASSERT_GE(polls.size(), 13u) << cm->trace().text();
    for (const SeenCall& poll : polls) EXPECT_EQ(poll.call["args"]["length"], 0) << poll.call.dump();
    // The periodic polls (the first runs once the options are synced, off the period).
    std::vector<long> gaps;
    for (size_t i = 2; i < polls.size(); ++i) gaps.push_back((polls[i].at - polls[i - 1].at).count());
    for (long gap : gaps) {
        EXPECT_GE(gap, 200) << "ms between two polls";
        EXPECT_LE(gap, 900) << "ms between two polls";
    }
    std::sort(gaps.begin(), gaps.end());
    EXPECT_NEAR(gaps[gaps.size() / 2], 500, 100) << "the median gap in ms";
    EXPECT_TRUE(seenInLog("window 0 hidden"));
    EXPECT_TRUE(seenInLog("closing window 0"));
    expectPasswordNowhere();
}

// The client leaves between two polls (they run every 500 ms from the start), so a hide on the
// event tells itself apart from one on the next poll.
constexpr auto kLeavesAt = 2200ms;

// The last client's tab goes with it, and a window without tabs closes: the process ends without
// waiting for the empty polls.
TEST_F(ConnectionManagerEndToEnd, WhenItsOneClientLeavesTheWindowHidesAndClosesAtOnceAndTheProcessEnds) {
    const nlohmann::json client = {
        {"name", "Ann"},
        {"steps",
         {{{"on", "cm_init"}, {"dial_in", {{"kind", "remote"}, {"authorized", true}}}},
          {{"on", "cm_init"}, {"after_ms", kLeavesAt.count()}, {"hang_up", {{"close", true}}}}}}};
    ASSERT_NO_FATAL_FAILURE(runUntilExit({{"clients", {{"ann", client}}}}));
    ASSERT_TRUE(exitedAt) << "still running after 15 s: " << cm->standardError();
    EXPECT_EQ(cm->process().exitStatus(), QProcess::NormalExit);
    EXPECT_EQ(cm->exitCode(), 0);

    const std::vector<SeenCall> init = seenCalls("cm_init");
    ASSERT_EQ(init.size(), 1u);
    const Millis left = init[0].at + kLeavesAt;
    const std::vector<SeenCall> polls = seenCalls("cm_check_clients_length");
    // The last poll that found the client listed, before it left.
    const auto listed = std::find_if(polls.rbegin(), polls.rend(), [&](const SeenCall& poll) {
        return poll.at < left && poll.call["args"]["length"] == 1;
    });
    ASSERT_NE(listed, polls.rend()) << "no poll saw the client listed: " << cm->trace().text();
    EXPECT_TRUE(seenInLog("window 0 shown")) << "the window was never shown";

    // Hidden and closed on the client's removal, before any later poll could have seen it gone.
    const std::optional<Millis> hidden = seenInLog("window 0 hidden", listed->at);
    ASSERT_TRUE(hidden) << "the window was not hidden";
    EXPECT_GE(*hidden, left - 50ms);
    EXPECT_LT(*hidden, left + 500ms);
    const std::optional<Millis> closing = seenInLog("closing window 0", listed->at);
    ASSERT_TRUE(closing) << "the window was not closed";
    EXPECT_LT(*closing, left + 500ms);
    for (const SeenCall& poll : polls) {
        if (poll.at > left) {
            EXPECT_EQ(poll.call["args"]["length"], 0) << poll.call.dump();
        }
    }
    EXPECT_GE(*exitedAt, left);
    EXPECT_LE(*exitedAt - left, 3s);
    expectPasswordNowhere();
}

// scripts/run-main.sh on a build laid out in a home of the test's own: the test installation's
// programs (an application name of the test's own, so the script finds no service of another
// run) with the build's qm-ipc, which is told that name.
class RunMainScript : public ::testing::Test {
  protected:
    RunMainScript() {
        if (!QCoreApplication::instance()) new QCoreApplication(argc, argv);
        const fs::path tools = build / "tools";
        fs::create_directories(tools);
        {
            std::ofstream qmIpc(tools / "qm-ipc");
            qmIpc << "#!/bin/sh\nexec '" QUILLMAR_BUILD_DIR "/tools/qm-ipc' --app '" << home.app_name() << "' \"$@\"\n";
        }
        fs::permissions(tools / "qm-ipc", fs::perms::owner_all);
        environment.remove(QStringLiteral("QUILLMAR_SERVICE_PROGRAM"));
        for (const char* display : {"DISPLAY", "WAYLAND_DISPLAY", "QT_QPA_PLATFORM"})
            environment.remove(QString::fromLatin1(display));
        script.setProgram(QStringLiteral(QUILLMAR_RUN_MAIN));
        script.setArguments({QString::fromStdString(build.string())});
    }
    ~RunMainScript() override {
        if (script.state() != QProcess::NotRunning) {
            // SIGTERM: the script ends what it started.
            ::kill(static_cast<pid_t>(script.processId()), SIGTERM);
            if (!script.waitForFinished(10000)) script.kill();
            script.waitForFinished(5000);
        }
    }

    // Runs the script on the offscreen platform until the main window is shown.
    void startOffscreen() {
        environment.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("offscreen"));
        script.setProcessEnvironment(environment);
        script.start();
        ASSERT_TRUE(script.waitForStarted());
        ASSERT_TRUE(LogFile(installation.hostLog()).waitFor("window 0 shown", 10s))
            << script.readAllStandardError().toStdString();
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
    testing::AppInstallation installation{home};
    // The build directory the script is given: bin/ and Resources/ are the installation's.
    const fs::path build = home.path() / "app";
    QProcessEnvironment environment = installation.environment();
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
    EXPECT_FALSE(fs::exists(home.ipc_dir()));
}

TEST_F(RunMainScript, OffscreenItRunsTheServiceAndTheMainWindowUntilTerminated) {
    ASSERT_NO_FATAL_FAILURE(startOffscreen());
    QProcess probe;
    probe.setStandardInputFile(QProcess::nullDevice());
    probe.start(QString::fromStdString((build / "tools" / "qm-ipc").string()), {"--no-wait", "_service"});
    ASSERT_TRUE(probe.waitForFinished(10000));
    EXPECT_EQ(probe.exitCode(), 0);
    const std::vector<pid_t> started = children();
    EXPECT_FALSE(started.empty());

    ::kill(static_cast<pid_t>(script.processId()), SIGTERM);
    ASSERT_TRUE(script.waitForFinished(10000));
    for (pid_t pid : started) {
        EXPECT_TRUE(testing::eventually([pid] { return ::kill(pid, 0) != 0; }, 5s)) << pid << " still runs";
    }
}

// The user ends quillmar (here by a signal to it alone): the script ends, and with it the
// service it started.
TEST_F(RunMainScript, TheServiceItStartedEndsWhenQuillmarEnds) {
    ASSERT_NO_FATAL_FAILURE(startOffscreen());
    const std::vector<pid_t> started = children();
    const auto host = std::find_if(started.begin(), started.end(), [](pid_t pid) {
        std::ifstream comm("/proc/" + std::to_string(pid) + "/comm");
        std::string name;
        return std::getline(comm, name) && name == "quillmar";
    });
    ASSERT_NE(host, started.end());
    ASSERT_EQ(started.size(), 2u);  // quillmar and the service

    ::kill(*host, SIGTERM);
    ASSERT_TRUE(script.waitForFinished(10000));
    for (pid_t pid : started) {
        EXPECT_TRUE(testing::eventually([pid] { return ::kill(pid, 0) != 0; }, 5s)) << pid << " still runs";
    }
}

}  // namespace
}  // namespace quillmar

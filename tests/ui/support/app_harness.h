#pragma once

#include <QImage>
#include <QJsonValue>
#include <QStringList>
#include <QWidget>

#include <chrono>
#include <cstddef>
#include <filesystem>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include <nlohmann/json.hpp>

#include "host/host_services.h"
#include "libs/vorn_common/src/config/records.h"
#include "tests/support/log_capture.h"
#include "tests/support/temp_home.h"
#include "tests/ui/support/app_installation.h"
#include "tests/ui/support/app_process.h"
#include "ui/generated_bridge/symbol.h"

// The App test harness: the user interface as `quillmar` runs it, inside the test process.
//
//   quillmar::testing::AppHarness app;                      // the main window, no arguments
//   ASSERT_TRUE(app.waitForVisible(0));
//   auto* tabs = app.waitForWidget<QWidget>(0, "desktopTab");
//   app.savePng(0, "home");                                 // build/test-png/<test>-home.png
//
// What is real: the stand-in core (libquillmar_core.so) and the App (libApp.so), loaded from a
// test installation with host::loadCore and host::loadApp exactly as the host program loads
// them; the host's services (multi-window service, host channel, link listener) over which the
// App's UI instances run, one per window, on this thread's event loop; a `service` of the test's
// own (Options::service). The test sees what a user and the host see: windows and their widgets
// (by object name), window-to-window calls, the host channel's "terminate", the core's call
// trace, the log. The connection manager and the install page are processes of their own: a
// test runs one as window 0 (Options::arguments {"--cm"}), the way its own `quillmar` runs it,
// or starts one beside the harness's window with startProcess (see AppProcess). Tests that use
// the harness are declared with quillmar_app_test (tests/ui/app_harness.cmake), which exports
// the test program's logging and settings code so the App and the core share them with the
// test. The core stays loaded with the state of the first harness (its one core object, made for
// that test's home and application name, and its trace file), and so does the App (its port
// registry), so a program runs one harness: quillmar_app_test gives every test case a process of
// its own, under ctest and by hand.
namespace quillmar::testing {

class AppHarness {
  public:
    struct Options {
        // Window 0's start arguments (a link, "--connect" ...); "{link}" in them stands for the
        // application's link prefix (see linkPrefix), which depends on the test's application name.
        QStringList arguments = {};
        // Start the installation's service before the App; without it the core finds none.
        bool service = true;
        // Local options (such as "theme") written before the App starts.
        std::vector<std::pair<std::string, std::string>> localOptions = {};
        // Global options (such as "api-server") and the proxy, written before the service and the
        // App start.
        std::vector<std::pair<std::string, std::string>> globalOptions = {};
        std::optional<vorn_common::config::Socks5Server> socks = std::nullopt;
        // Take links handed over by a second start (the main window's link socket). Not given:
        // as quillmar decides it, only when window 0 starts as the main window (not "--cm",
        // "--install" or a session window).
        std::optional<bool> serveLinks = std::nullopt;
        // The App library to run (the build's libApp.so when empty); one per test program.
        std::filesystem::path app = {};
        // The build's own settings, as a customised client sets them ("conn-type": "incoming",
        // "disable-settings": "Y" ...).
        std::vector<std::pair<std::string, std::string>> builtinSettings = {};
        // Runs once the home, the options and the service are ready and before the App starts:
        // a run of `quillmar` as a process (startProcess) here is an earlier start of the same
        // installation, so the App then starts over what that run left (a restart).
        std::function<void(AppHarness&)> beforeApp = {};
    };

    explicit AppHarness(Options options);
    AppHarness() : AppHarness(Options{}) {}
    ~AppHarness();
    AppHarness(const AppHarness&) = delete;
    AppHarness& operator=(const AppHarness&) = delete;

    host::HostServicesImpl& services() { return *m_services; }
    host::WindowServiceImpl& windows() { return m_services->windows(); }

    // The top-level widget of a window; null when it does not exist (or was closed).
    QWidget* window(host_api::WindowId id) const;
    // The arguments the App was started with in a window (["multi_window", id, json] for a
    // session window); empty before it ran.
    QStringList startArguments(host_api::WindowId id) const;
    // The windows the App ran in so far, in creation order (closed ones included).
    std::vector<host_api::WindowId> startedWindows() const;

    bool waitForWindow(host_api::WindowId id, std::chrono::milliseconds limit = 10s);
    bool waitForVisible(host_api::WindowId id, std::chrono::milliseconds limit = 10s);
    bool waitForHidden(host_api::WindowId id, std::chrono::milliseconds limit = 10s);
    // Runs the event loop for `time` (for checks that something does not happen).
    static void settle(std::chrono::milliseconds time = 50ms);

    // The widget of a window with that object name (of type T), or null.
    template <class T = QWidget>
    T* find(host_api::WindowId id, const QString& objectName) const {
        QWidget* root = window(id);
        return root ? root->findChild<T*>(objectName) : nullptr;
    }
    template <class T = QWidget>
    T* waitForWidget(host_api::WindowId id, const QString& objectName, std::chrono::milliseconds limit = 10s) {
        T* found = nullptr;
        eventually([&] { return (found = find<T>(id, objectName)) != nullptr; }, limit);
        return found;
    }
    // Clicks the middle of the window's widget with that object name, as a user would; false when
    // there is no such widget.
    bool click(host_api::WindowId id, const QString& objectName);
    // The object names of a window's widgets (for a failing test's message).
    QStringList objectNames(host_api::WindowId id) const;

    // A window-to-window call as window `from` makes it; waits for its result.
    host_api::CallResult call(host_api::WindowId from, host_api::WindowId target, const QString& method,
                              const QJsonValue& arguments = {}, std::chrono::milliseconds limit = 10s);
    // Hands a link to this process as a second start of `quillmar <link>` does.
    bool handOverLink(const QString& link);
    // The prefix of the application's own links ("<application name in lower case>://").
    QString linkPrefix() const;
    // Starts a `quillmar` process of the same installation (the connection manager, the install
    // page, a second start); its core trace is named after `name`.
    std::unique_ptr<AppProcess> startProcess(QStringList arguments, const std::string& name);

    // When the host was told to end (the host channel's "terminate"), measured from the
    // harness's start.
    std::vector<std::chrono::milliseconds> terminateTimes() const { return m_terminateTimes; }
    // The core's calls that the trace held when each "terminate" was requested (its first
    // terminateTraced()[i] lines), to tell what the App did before it asked to end.
    std::vector<std::size_t> terminateTraced() const { return m_terminateTraced; }
    // Window 0 was closed (the host would end now: the main window, or the one window of a
    // "--cm" or "--install" start), and when, measured like terminateTimes.
    bool mainWindowClosed() const { return m_mainWindowClosed.has_value(); }
    std::optional<std::chrono::milliseconds> mainWindowClosedAt() const { return m_mainWindowClosed; }

    // One command of the test control of the loaded core's simulated peers
    // (host/core/abi/peer_control.h); its JSON answer, {"error": ...} when it cannot be reached.
    nlohmann::json peerControl(const nlohmann::json& command) const;
    // The symbols of the installation's core, which the harness loaded (for PeerControl).
    bridge::SymbolLookup coreSymbols() const;

    // The window as a user sees it (the top-level widget grabbed offscreen).
    QImage grab(host_api::WindowId id) const;
    // Saves grab(id) as <png dir>/<suite>.<test>-<label>.png and answers the path; the png dir is
    // QUILLMAR_TEST_PNG_DIR, else build/test-png.
    std::filesystem::path savePng(host_api::WindowId id, const std::string& label) const;

    TempHome home;
    AppInstallation installation{home};
    // Every log line of the test program, the App's and the core's included.
    LogCapture log;
    // The core's calls, from all windows of this process.
    CoreTrace trace{home.path() / "app" / "harness.trace.jsonl"};
    std::optional<ServiceProcess> service;

  private:
    struct Started {
        host_api::WindowId id;
        QStringList arguments;
    };

    static UiInstance* createInstance(host_api::HostServices* host, int64_t windowId, QWidget* root);
    static void runInstance(UiInstance* instance, const QStringList* arguments);
    static void shutdownInstance(UiInstance* instance);
    static void destroyInstance(UiInstance* instance);

    host_api::AppEntryPoints m_app;
    std::chrono::steady_clock::time_point m_start = std::chrono::steady_clock::now();
    std::map<UiInstance*, host_api::WindowId> m_instances;
    std::vector<Started> m_started;
    std::vector<std::chrono::milliseconds> m_terminateTimes;
    std::vector<std::size_t> m_terminateTraced;
    std::optional<std::chrono::milliseconds> m_mainWindowClosed;
    std::unique_ptr<host::HostServicesImpl> m_services;
};

// Texts of a QImage for test messages: whether every pixel has one colour.
bool isUniform(const QImage& image);

}  // namespace quillmar::testing

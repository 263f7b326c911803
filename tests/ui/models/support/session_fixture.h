#pragma once

#include <QJsonValue>
#include <QStringList>

#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <set>
#include <string>

#include <gtest/gtest.h>

#include "host/api/host_services.h"
#include "tests/support/log_capture.h"
#include "tests/ui/models/support/recording_window.h"
#include "tests/ui/models/support/session_core.h"
#include "tests/ui/support/bridge_harness.h"
#include "tests/ui/support/manual_timers.h"
#include "ui/models/ffi.h"
#include "ui/models/session_shell.h"
#include "ui/utils/ui_instance.h"

namespace quillmar::testing {

// The host of a unit test: a window service whose window-to-window calls answer from a test's
// function and are recorded; frames as a test sets them; everything else does nothing.
class FakeHostServices final : public host_api::HostServices {
  public:
    struct Call {
        host_api::WindowId from;
        host_api::WindowId target;
        QString method;
        QJsonValue argument;
    };
    using Answer = std::function<host_api::CallResult(const Call&)>;

    FakeHostServices();
    ~FakeHostServices() override;

    host_api::WindowService& windows() override;
    host_api::HostChannel& channel() override;
    host_api::LinkListener& links() override;
    std::weak_ptr<void> lifetime() const override { return m_lifetime; }

    std::vector<Call> calls;
    Answer answer;
    std::map<host_api::WindowId, QRectF> frames;
    std::vector<host_api::WindowId> closed;
    // The host channel's methods called, in order.
    std::vector<QString> channelCalls;
    // Windows hidden now (shown windows are visible), every hide in order, and the titles set.
    std::set<host_api::WindowId> hidden;
    std::vector<host_api::WindowId> hides;
    std::map<host_api::WindowId, QString> titles;
    // The window events' listeners, for as long as their subscription is held.
    std::map<host_api::WindowId, std::vector<std::weak_ptr<std::function<void(host_api::WindowEvent)>>>> listeners;
    // Delivers `event` to the listeners of window `id`.
    void emitEvent(host_api::WindowId id, host_api::WindowEvent event);
    QList<host_api::ScreenInfo> screens;

  private:
    class Windows;
    class Channel;
    class Links;
    std::unique_ptr<Windows> m_windows;
    std::unique_ptr<Channel> m_channel;
    std::unique_ptr<Links> m_links;
    std::shared_ptr<int> m_lifetime = std::make_shared<int>(0);
};

// One window's instance over the recording session core, with virtual time and a session
// object for peer "123" whose shared states exist. The session objects live in `window`, which
// records what they ask of it, unless the test gives another window.
class SessionTest : public ::testing::Test {
  public:
    // A session window (a new window ID for every test of the process: a closed window's ID is
    // never used again) or, with `mainWindow`, the main window. `testWindow` outlives the test's
    // instance; none is the recording window. `library` gives the instance its core's symbols.
    explicit SessionTest(QString startJson = kRemoteWindowStart, bool mainWindow = false,
                         TestWindow* testWindow = nullptr, bridge::SymbolLookup library = inProcessCore());
    ~SessionTest() override;

    // What the window gives a session object of it.
    std::unique_ptr<model::SessionShell> makeShell();
    // Starts `ffi` for the peer and lets the start settle.
    void start(model::StartOptions options = {});
    // Lets queued deliveries and replies run.
    static void settle();
    // Posts a session event and lets it be handled.
    void event(const std::string& json);
    // The session ID as the core writes it, and as dialog tags begin.
    std::string sid() const;
    QString tagOf(const QString& suffix) const;
    // Some log line is exactly `line` / contains `part`.
    bool logged(const std::string& line) const;
    bool loggedPart(const std::string& part) const;

    struct GuiApp {
        GuiApp() { ensureGuiApp(); }
    } app;
    QString peerId = QStringLiteral("123");
    SessionScript script;
    CoreInstallation installation{std::make_unique<SessionCore>(script)};
    ManualTimers timers;
    LogCapture logs;
    FakeHostServices host;
    FakePlatformInfo platform;
    RecordingWindow window;
    std::unique_ptr<UiInstance> instance;
    std::shared_ptr<model::FFI> ffi;

  private:
    TestWindow& m_window;
};

}  // namespace quillmar::testing

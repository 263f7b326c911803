/*
 * Builds a window's user interface instance over a fake host and the recording core, and runs its
 * event loop by hand until it is quiet. The nested window and channel services keep no results of
 * their own but write to the public containers of the host, where a test reads and sets them. The
 * fixture's constructor goes from instance to platform, boot arguments, start-up, window, shared
 * states and session object, and each step builds on those before it. The destructor releases the
 * session object before the instance. Starting a session and posting an event both end in settle,
 * so a test can check results directly afterwards.
 */
#include "tests/ui/models/support/session_fixture.h"

#include <QAbstractEventDispatcher>
#include <QCoreApplication>
#include <QElapsedTimer>

#include "tests/ui/support/run_task.h"
#include "ui/common/shared_state.h"
#include "ui/generated_bridge/port_registry.h"
#include "ui/models/native_model/platform_ffi.h"

namespace quillmar::testing {

// Window IDs are not checked against anything: every ID exists, and one that was never created can
// have a frame, a title or listeners.
class FakeHostServices::Windows final : public host_api::WindowService {
  public:
    explicit Windows(FakeHostServices& host) : m_host(host) {}

    // The counter is raised before use, so the first created window is 101. It is separate from
    // the fixture's own window counter.
    host_api::WindowId createWindow(const QString&) override { return ++m_next; }
    QList<host_api::WindowId> subWindowIds() const override { return {}; }
    bool exists(host_api::WindowId) const override { return true; }
    QWidget* windowWidget(host_api::WindowId) const override { return nullptr; }
    std::optional<QRectF> frame(host_api::WindowId id) const override {
        auto it = m_host.frames.find(id);
        return it == m_host.frames.end() ? std::nullopt : std::optional<QRectF>(it->second);
    }
    void setFrame(host_api::WindowId id, const QRectF& frame) override { m_host.frames[id] = frame; }
    void center(host_api::WindowId) override {}
    void setTitle(host_api::WindowId id, const QString& title) override { m_host.titles[id] = title; }
    QString title(host_api::WindowId id) const override {
        auto it = m_host.titles.find(id);
        return it == m_host.titles.end() ? QString() : it->second;
    }
    void show(host_api::WindowId id) override { m_host.hidden.erase(id); }
    void hide(host_api::WindowId id) override {
        // `hidden` is a set and holds the present state, while `hides` keeps every call. Hiding
        // window 5 twice leaves one entry in the first and two in the second.
        m_host.hidden.insert(id);
        m_host.hides.push_back(id);
    }
    // A window that was never hidden counts as visible, without any call to show.
    bool isVisible(host_api::WindowId id) const override { return !m_host.hidden.contains(id); }
    void focus(host_api::WindowId) override {}
    bool isFocused(host_api::WindowId) const override { return true; }
    void minimize(host_api::WindowId) override {}
    bool isMinimized(host_api::WindowId) const override { return false; }
    void restore(host_api::WindowId) override {}
    void maximize(host_api::WindowId) override {}
    void unmaximize(host_api::WindowId) override {}
    bool isMaximized(host_api::WindowId) const override { return false; }
    void setFullScreen(host_api::WindowId, bool) override {}
    bool isFullScreen(host_api::WindowId) const override { return false; }
    void setOpacity(host_api::WindowId, double) override {}
    double opacity(host_api::WindowId) const override { return 1.0; }
    void setResizable(host_api::WindowId, bool) override {}
    bool isResizable(host_api::WindowId) const override { return true; }
    void setMovable(host_api::WindowId, bool) override {}
    bool isMovable(host_api::WindowId) const override { return true; }
    void startDragging(host_api::WindowId) override {}
    void setAlwaysOnTop(host_api::WindowId, bool) override {}
    bool isAlwaysOnTop(host_api::WindowId) const override { return false; }
    void setTitleBarHidden(host_api::WindowId, bool) override {}
    bool isTitleBarHidden(host_api::WindowId) const override { return true; }
    void setPreventClose(host_api::WindowId, bool) override {}
    bool isPreventClose(host_api::WindowId) const override { return false; }
    void close(host_api::WindowId id) override { m_host.closed.push_back(id); }
    host_api::Subscription addEventListener(host_api::WindowId id,
                                            std::function<void(host_api::WindowEvent)> listener) override {
        // The caller gets the only lasting reference and the host keeps a weak one, so dropping
        // the subscription ends the delivery. The expired entry stays in the list, and emitEvent
        // passes over it.
        auto held = std::make_shared<std::function<void(host_api::WindowEvent)>>(std::move(listener));
        m_host.listeners[id].push_back(held);
        return held;
    }
    void setMethodHandler(host_api::WindowId, host_api::MethodHandler) override {}
    async::Future<host_api::CallResult> invokeMethod(host_api::WindowId from, host_api::WindowId target,
                                                     const QString& method, const QJsonValue& arguments) override {
        Call call{from, target, method, arguments};
        // Recorded before the answer is made, so the answer function already finds this call at
        // the end of `calls`.
        m_host.calls.push_back(call);
        async::Promise<host_api::CallResult> promise;
        // The answer is worked out during the call, and only its delivery waits. Without an answer
        // function the caller gets a null value with the error "no handler".
        host_api::CallResult result =
            m_host.answer ? m_host.answer(call) : host_api::CallResult{QJsonValue(), QStringLiteral("no handler")};
        // Answered on a later turn, as the real service does.
        QMetaObject::invokeMethod(
            QCoreApplication::instance(), [promise, result]() mutable { promise.resolve(result); },
            Qt::QueuedConnection);
        return promise.future();
    }
    QList<host_api::ScreenInfo> screens() const override { return m_host.screens; }

  private:
    FakeHostServices& m_host;
    host_api::WindowId m_next = 100;
};

class FakeHostServices::Channel final : public host_api::HostChannel {
  public:
    explicit Channel(FakeHostServices& host) : m_host(host) {}
    bool invokeMethod(const QString& method, const QVariantMap&) override {
        m_host.channelCalls.push_back(method);
        // Every channel call reports false, and its arguments are dropped: only the method name is
        // kept.
        return false;
    }

  private:
    FakeHostServices& m_host;
};

class FakeHostServices::Links final : public host_api::LinkListener {
  public:
    QString initialLink() const override { return {}; }
    // There is nothing to deliver, so the subscription is null. A caller must not take that for a
    // failure.
    host_api::Subscription listen(std::function<void(const QString&)>) override { return nullptr; }
};

FakeHostServices::FakeHostServices()
    : m_windows(std::make_unique<Windows>(*this)),
      m_channel(std::make_unique<Channel>(*this)),
      m_links(std::make_unique<Links>()) {}

void FakeHostServices::emitEvent(host_api::WindowId id, host_api::WindowEvent event) {
    // Each listener is locked for the length of its call, so one that drops its own subscription
    // while running is not destroyed under itself.
    for (const auto& weak : listeners[id])
        if (auto listener = weak.lock()) (*listener)(event);
}

// Defined here and not in the header, because the unique pointers need the complete nested classes
// to delete them.
FakeHostServices::~FakeHostServices() = default;

host_api::WindowService& FakeHostServices::windows() { return *m_windows; }
host_api::HostChannel& FakeHostServices::channel() { return *m_channel; }
host_api::LinkListener& FakeHostServices::links() { return *m_links; }

namespace {

// Counts over the whole process, across tests. It starts at 1 because 0 is the main window's ID.
int64_t g_nextWindowId = 1;

}  // namespace

SessionTest::SessionTest(QString startJson, bool mainWindow, TestWindow* testWindow, bridge::SymbolLookup library)
    : m_window(testWindow != nullptr ? *testWindow : window) {
    // Only a session window uses up a number: after windows 1 and 2, a main window gets 0 and the
    // next session window gets 3.
    const int64_t windowId = mainWindow ? 0 : g_nextWindowId++;
    if (mainWindow) window.desktopType = common::DesktopType::main;
    instance = std::make_unique<UiInstance>(UiInstance::Environment{&host, std::move(library)}, windowId);
    native_model::PlatformFFI::attach(*instance, platform);
    // Session window 3 starts with "multi_window", "3" and the start JSON. The main window starts
    // without arguments.
    const QStringList arguments =
        windowId == 0 ? QStringList{}
                      : QStringList{QStringLiteral("multi_window"), QString::number(windowId), startJson};
    instance->setBootArgs(arguments);
    const QString appType = windowId == 0 ? QStringLiteral("main") : QStringLiteral("remote");
    runTask(native_model::PlatformFFI::of(*instance).init(appType));
    m_window.open(*instance);
    // The states for this peer are set up before the session object is made, so they are there for
    // whatever uses them from then on.
    shared_state::initSharedStates(*instance, peerId);
    shared_state::ConnectionTypeState::init(*instance, peerId);
    ffi = model::FFI::create(*instance, makeShell());
}

SessionTest::~SessionTest() {
    // The session object was created over the instance, so the fixture lets go of it first. The
    // settle that follows runs what both left in the event queue while the fixture's script,
    // timers and host still exist.
    ffi.reset();
    instance.reset();
    settle();
    // The main window of the next test is that of a new process and may open ports again.
    bridge::PortRegistry::process().reset();
    m_window.close();
}

void SessionTest::settle() {
    // Until nothing is left to do. The test core answers on the GUI thread and every delay of the
    // user interface runs on the manual timers, so each chain of replies ends after a number of
    // turns however slow the machine is: the wall clock only bounds a chain that never ends (a
    // fault of the code under test), never one that is merely slow.
    constexpr qint64 kNeverSettlesMs = 60'000;
    QAbstractEventDispatcher* dispatcher = QAbstractEventDispatcher::instance();
    QElapsedTimer timer;
    timer.start();
    int idle = 0;
    // Three turns in a row must find no work. A turn that did something sets the count back to
    // zero, so idle, idle, work needs three more idle turns.
    while (idle < 3) {
        if (timer.hasExpired(kNeverSettlesMs)) {
            // A non-fatal failure followed by a return also works from the destructor, where the
            // fatal assertions of GoogleTest cannot be used.
            ADD_FAILURE() << "the event loop still had work after " << kNeverSettlesMs << " ms";
            return;
        }
        const bool worked = dispatcher->processEvents(QEventLoop::AllEvents);
        // processEvents does not by itself carry out deleteLater for objects deleted from the same
        // loop level. Sending these events here makes sure such objects are gone before a test
        // looks.
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        idle = worked ? 0 : idle + 1;
    }
}

void SessionTest::start(model::StartOptions options) {
    // The qualified name is needed: inside this class a plain `start` means this very method. The
    // assertions below leave only this helper, so a test that calls it goes on after a failure.
    auto outcome = testing::start(ffi->start(peerId, options));
    ASSERT_TRUE(waitUntil([&] { return outcome->done; }));
    ASSERT_FALSE(outcome->error) << errorText(outcome->error);
    settle();
}

void SessionTest::event(const std::string& json) {
    ASSERT_TRUE(script.postEvent(json));
    settle();
}

std::unique_ptr<model::SessionShell> SessionTest::makeShell() { return m_window.shellFor(*instance); }

std::string SessionTest::sid() const { return ffi->sessionId.toString(QUuid::WithoutBraces).toStdString(); }

// Tags have the form session ID without braces, a hyphen, then the suffix, so they begin with the
// same text that sid returns.
QString SessionTest::tagOf(const QString& suffix) const {
    return ffi->sessionId.toString(QUuid::WithoutBraces) + u'-' + suffix;
}

bool SessionTest::logged(const std::string& line) const {
    // The whole message must match, unlike in loggedPart, where the text may stand anywhere in it.
    for (const auto& record : logs.records())
        if (record.message == line) return true;
    return false;
}

bool SessionTest::loggedPart(const std::string& part) const { return logs.any_contains(part); }

}  // namespace quillmar::testing

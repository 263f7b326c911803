// The multi-window service: windows as UI instances of one process, their control and events,
// window-to-window calls, screens and the host method channel.

#include "host/window_service/window_service.h"

#include <gtest/gtest.h>

#include <QGuiApplication>
#include <QJsonArray>
#include <QJsonObject>
#include <QScreen>

#include <stdexcept>
#include <string>
#include <vector>

#include "host/host_services.h"
#include "tests/support/log_capture.h"
#include "tests/ui/support/bridge_harness.h"
#include "tests/ui/support/recording_core.h"
#include "ui/generated_bridge/port_registry.h"
#include "ui/models/native_model/platform_ffi.h"
#include "ui/utils/ui_instance.h"

namespace {

using namespace quillmar;
namespace harness = quillmar::testing;
using host_api::CallResult;
using host_api::WindowEvent;
using quillmar::testing::LogCapture;

// Drives the window service in one process on real Qt widgets, with a recording core in place of
// the real one. The fixture opens the main window, number 0, before the test body; further windows
// count up from 1. Their UI instances start on a later turn of the event loop, so a test that
// needs one waits for it. Calls between windows are queued as well and end in a future with a
// reply or an error. Results are read from window events, the core's journal, captured log lines
// and the service's own answers.
class WindowServiceTest : public ::testing::Test {
  protected:
    void SetUp() override {
        harness::ensureWidgetsApp();
        // The callback just counts, so a test can end the application without ending the test
        // process.
        services = std::make_unique<host::HostServicesImpl>(harness::testAppEntryPoints(), QStringList(),
                                                            [this] { ++terminations; });
        services->windows().openMainWindow({});
        // The main window's start-up ends by showing and focusing it.
        harness::waitUntil([this] { return services->windows().isFocused(0); });
    }
    // The services and their windows go first, then the process-wide port registry is reset, so
    // that no live window has the registry cleared under it.
    void TearDown() override {
        services.reset();
        // The next test's windows are those of a new process, numbered from 0 again.
        bridge::PortRegistry::process().reset();
    }

    host::WindowServiceImpl& windows() { return services->windows(); }
    // Answers null as long as the window's instance has not started, which is how the tests tell a
    // window that was merely created from a running one.
    UiInstance* instanceOf(host_api::WindowId id) { return UiInstance::of(windows().windowWidget(id)); }

    // Sends a call and waits for its result in one step. Tests that have to look at the state
    // between the two use invokeMethod themselves.
    CallResult call(host_api::WindowId from, host_api::WindowId target, const QString& method,
                    const QJsonValue& args = {}) {
        return harness::await(windows().invokeMethod(from, target, method, args));
    }

    // Declared first and so destroyed last: the recording core keeps writing to the journal until
    // the services and the core are gone.
    harness::CoreJournal journal;
    harness::CoreInstallation installation{std::make_unique<harness::RecordingCore>(journal)};
    std::unique_ptr<host::HostServicesImpl> services;
    int terminations = 0;
};

// A method handler that answers from a table of replies and records what it got.
struct Received {
    // One entry for each call: the calling window, the method and the arguments as they arrived.
    std::vector<std::tuple<host_api::WindowId, QString, QJsonValue>> calls;
};

// The handler keeps a reference to `received`, which must outlive it, and a copy of the reply.
// Captures live in the lambda object, not in the coroutine's frame; as there is no co_await in the
// body, they are not read after a suspension.
host_api::MethodHandler answering(Received& received, QJsonValue reply) {
    return [&received, reply](host_api::WindowId from, QString method, QJsonValue args) -> QCoro::Task<QJsonValue> {
        received.calls.emplace_back(from, method, args);
        // The call has been recorded by now, so a failing one shows up in `received` too. The
        // exception ends up in the task, and the service turns its text into the call's error.
        if (method == QLatin1String("fail")) throw std::runtime_error("handler failed");
        co_return reply;
    };
}

TEST_F(WindowServiceTest, TheMainWindowRunsTheAppWithTheProcessArgumentsAtOnce) {
    ASSERT_NE(instanceOf(0), nullptr);
    EXPECT_EQ(instanceOf(0)->windowId(), 0);
    EXPECT_TRUE(harness::waitUntil([&] { return windows().isVisible(0); }));
    // Six calls mean that the start-up is well under way and index 1 exists. The main window's
    // event stream has to be the second call the core gets.
    ASSERT_TRUE(harness::waitUntil([&] { return journal.calls.size() >= 6; }));
    EXPECT_EQ(journal.calls[1], "start_global_event_stream(main)");
}

TEST_F(WindowServiceTest, ANewWindowAnswersItsIdAtOnceAndStartsItsInstanceLater) {
    const QString json = QStringLiteral(R"({"type":1,"id":"123"})");
    // The IDs follow the order of creation. The main window holds 0, so these two get 1 and 2.
    host_api::WindowId first = windows().createWindow(json);
    host_api::WindowId second = windows().createWindow(QStringLiteral(R"({"type":2,"id":"9"})"));
    EXPECT_EQ(first, 1);
    EXPECT_EQ(second, 2);
    EXPECT_EQ(instanceOf(first), nullptr);  // not inside the call
    // Frame, title and show are accepted before the instance runs.
    windows().setFrame(first, QRectF(10, 20, 300, 200));
    windows().setTitle(first, QStringLiteral("Remote Desktop - quillmar"));
    windows().show(first);
    EXPECT_EQ(windows().frame(first), QRectF(10, 20, 300, 200));
    EXPECT_EQ(windows().title(first), QStringLiteral("Remote Desktop - quillmar"));
    ASSERT_TRUE(harness::waitUntil([&] { return instanceOf(first) && instanceOf(second); }));
    // The instance gets the arguments a process start for a sub-window would have: the marker, the
    // window's ID as text and the start object unchanged.
    EXPECT_EQ(instanceOf(first)->bootArgs(), (QStringList{QStringLiteral("multi_window"), QStringLiteral("1"), json}));
    ASSERT_TRUE(
        harness::waitUntil([&] { return journal.streamsOf(1).size() == 1 && journal.streamsOf(2).size() == 1; }));
    // The type in the start object decides which stream the instance opens: type 1 leads to
    // "remote,1" and type 2 to "file transfer".
    EXPECT_EQ(journal.streamsOf(1)[0]->appType, "remote,1");
    EXPECT_EQ(journal.streamsOf(2)[0]->appType, "file transfer");
    EXPECT_EQ(windows().subWindowIds(), (QList<host_api::WindowId>{1, 2}));
    // IDs are never reused.
    windows().close(first);
    // Window 1 has just been closed, yet the new one gets 3. A late message for the closed window
    // can therefore not reach another that took over its number.
    EXPECT_EQ(windows().createWindow(json), 3);
    EXPECT_EQ(windows().subWindowIds(), (QList<host_api::WindowId>{2, 3}));
}

TEST_F(WindowServiceTest, AHiddenOrUnknownWindowHasNoFrame) {
    host_api::WindowId id = windows().createWindow(QString());
    windows().setFrame(id, QRectF(0, 0, 100, 100));
    // The frame was accepted but is withheld until the window is shown, so no value here does not
    // mean that none was set.
    EXPECT_EQ(windows().frame(id), std::nullopt);
    windows().show(id);
    EXPECT_TRUE(windows().frame(id).has_value());
    windows().hide(id);
    EXPECT_EQ(windows().frame(id), std::nullopt);
    EXPECT_TRUE(windows().exists(id));  // hiding keeps the window
    // An unknown window gives the same answer as a hidden one; it takes exists to tell them apart.
    EXPECT_EQ(windows().frame(99), std::nullopt);
}

TEST_F(WindowServiceTest, CenterPlacesTheFrameInTheMiddleOfTheScreen) {
    host_api::WindowId id = windows().createWindow(QString());
    windows().show(id);
    windows().setFrame(id, QRectF(0, 0, 200, 100));
    windows().center(id);
    // The available area leaves out panels and docks, so its middle can differ from the middle of
    // the whole screen.
    QRect available = QGuiApplication::primaryScreen()->availableGeometry();
    QRectF frame = *windows().frame(id);
    EXPECT_EQ(frame.size(), QSizeF(200, 100));
    // QRect counts its centre in whole pixels: for a width of 800 from 0 it gives 399, while the
    // QRectF of a centred frame gives 400. The tolerance of 1.0 covers that.
    EXPECT_NEAR(frame.center().x(), available.center().x(), 1.0);
    EXPECT_NEAR(frame.center().y(), available.center().y(), 1.0);
}

TEST_F(WindowServiceTest, WindowStatesAndTheirEvents) {
    host_api::WindowId id = windows().createWindow(QString());
    windows().show(id);
    std::vector<WindowEvent> events;
    auto subscription = windows().addEventListener(id, [&](WindowEvent e) { events.push_back(e); });
    windows().maximize(id);
    EXPECT_TRUE(windows().isMaximized(id));
    windows().unmaximize(id);
    EXPECT_FALSE(windows().isMaximized(id));
    windows().minimize(id);
    EXPECT_TRUE(windows().isMinimized(id));
    windows().restore(id);
    EXPECT_FALSE(windows().isMinimized(id));
    // Asks whether an event came at all, not how often or in which order.
    auto has = [&](WindowEvent e) { return std::find(events.begin(), events.end(), e) != events.end(); };
    EXPECT_TRUE(has(WindowEvent::Maximize));
    EXPECT_TRUE(has(WindowEvent::Unmaximize));
    EXPECT_TRUE(has(WindowEvent::Minimize));
    // The list is emptied before each step with a negative check, so that entering full screen is
    // not blamed for a leave event from earlier, and the other way round.
    events.clear();
    windows().setFullScreen(id, true);
    EXPECT_TRUE(windows().isFullScreen(id));
    EXPECT_TRUE(has(WindowEvent::EnterFullScreen));
    EXPECT_FALSE(has(WindowEvent::LeaveFullScreen));
    events.clear();
    windows().setFullScreen(id, false);
    EXPECT_FALSE(windows().isFullScreen(id));
    EXPECT_TRUE(has(WindowEvent::LeaveFullScreen));
    EXPECT_FALSE(has(WindowEvent::EnterFullScreen));
    events.clear();
    windows().setFrame(id, QRectF(40, 50, 320, 240));
    // The state changes above are checked straight after the call, but moves and resizes may be
    // reported later, so this one waits.
    ASSERT_TRUE(harness::waitUntil([&] { return has(WindowEvent::Move) && has(WindowEvent::Resize); }));
    // A dropped subscription hears nothing more.
    subscription.reset();
    // Emptied after the subscription is gone, so anything found in the list later must have come
    // through it.
    events.clear();
    windows().setFrame(id, QRectF(60, 70, 330, 250));
    harness::drainEvents();
    EXPECT_TRUE(events.empty());
}

TEST_F(WindowServiceTest, FocusAndBlurAreReported) {
    host_api::WindowId a = windows().createWindow(QString());
    host_api::WindowId b = windows().createWindow(QString());
    windows().show(a);
    windows().show(b);
    std::vector<WindowEvent> eventsOfA;
    auto subscription = windows().addEventListener(a, [&](WindowEvent e) { eventsOfA.push_back(e); });
    windows().focus(a);
    // The focus has to arrive before it is moved on; otherwise `a` could lose its turn without
    // having reported it.
    ASSERT_TRUE(harness::waitUntil([&] { return windows().isFocused(a); }));
    windows().focus(b);
    ASSERT_TRUE(harness::waitUntil([&] { return windows().isFocused(b); }));
    auto focus = std::find(eventsOfA.begin(), eventsOfA.end(), WindowEvent::Focus);
    ASSERT_NE(focus, eventsOfA.end());
    // The search starts at the Focus found above, so a Blur counts only if it came afterwards, not
    // one left over from showing the two windows.
    EXPECT_NE(std::find(focus, eventsOfA.end(), WindowEvent::Blur), eventsOfA.end());
}

TEST_F(WindowServiceTest, FlagsOfAWindow) {
    host_api::WindowId id = windows().createWindow(QString());
    windows().show(id);
    windows().setOpacity(id, 0.0);
    EXPECT_EQ(windows().opacity(id), 0.0);
    windows().setOpacity(id, 1.0);
    EXPECT_EQ(windows().opacity(id), 1.0);

    windows().setFrame(id, QRectF(0, 0, 300, 490));
    windows().setResizable(id, false);
    EXPECT_FALSE(windows().isResizable(id));
    QWidget* widget = windows().windowWidget(id);
    // A window that cannot be resized has its minimum and maximum pinned to its current size, here
    // 300 by 490.
    EXPECT_EQ(widget->minimumSize(), QSize(300, 490));
    EXPECT_EQ(widget->maximumSize(), QSize(300, 490));
    // Qt holds a widget within its size limits, so setting a frame has to move the pinned limits
    // too, or the window would stay at 300 by 490.
    windows().setFrame(id, QRectF(0, 0, 400, 500));  // the service itself may still size it
    EXPECT_EQ(windows().frame(id)->size(), QSizeF(400, 500));
    windows().setResizable(id, true);
    // QWIDGETSIZE_MAX is Qt's value for no upper limit, so the pin is fully undone.
    EXPECT_EQ(widget->maximumSize(), QSize(QWIDGETSIZE_MAX, QWIDGETSIZE_MAX));

    windows().setMovable(id, false);
    EXPECT_FALSE(windows().isMovable(id));
    windows().startDragging(id);  // an explicit hand-over works whether or not the window is movable
    // Staying on top is a window flag, and Qt hides a widget when its flags change. The service
    // has to show it again, which the visibility check after this one covers.
    windows().setAlwaysOnTop(id, true);
    EXPECT_TRUE(windows().isAlwaysOnTop(id));
    EXPECT_TRUE(windows().isVisible(id));  // changing the flags keeps it shown
    windows().setTitleBarHidden(id, true);
    EXPECT_TRUE(windows().isTitleBarHidden(id));
    windows().setTitleBarHidden(id, false);
    EXPECT_FALSE(windows().isTitleBarHidden(id));
}

TEST_F(WindowServiceTest, PreventCloseTurnsAUserCloseIntoAnEventOnly) {
    host_api::WindowId id = windows().createWindow(QString());
    windows().show(id);
    ASSERT_TRUE(harness::waitUntil([&] { return instanceOf(id) != nullptr; }));
    std::vector<WindowEvent> events;
    auto subscription = windows().addEventListener(id, [&](WindowEvent e) { events.push_back(e); });
    windows().setPreventClose(id, true);
    EXPECT_TRUE(windows().isPreventClose(id));
    windows().windowWidget(id)->close();  // as the window manager's close button
    harness::drainEvents();
    // The whole list is compared: a prevented close raises one Close event and nothing besides.
    EXPECT_EQ(events, std::vector<WindowEvent>{WindowEvent::Close});
    EXPECT_TRUE(windows().exists(id));
    windows().setPreventClose(id, false);
    windows().windowWidget(id)->close();
    // The window is removed on a later turn than the close, so its end is waited for.
    ASSERT_TRUE(harness::waitUntil([&] { return !windows().exists(id); }));
}

TEST_F(WindowServiceTest, ClosingAWindowClosesItsPortsAndEndsItsGlobalStreamButHidingDoesNot) {
    host_api::WindowId id = windows().createWindow(QStringLiteral(R"({"type":1})"));
    ASSERT_TRUE(harness::waitUntil([&] { return journal.streamsOf(id).size() == 1; }));
    // The sink belongs to the journal's record of the stream, not to the window, so it can still
    // be tried after the window has closed.
    auto& sink = journal.streamsOf(id)[0]->sink;
    auto& registry = bridge::PortRegistry::process();
    EXPECT_GT(registry.openPortCount(id), 0);
    windows().hide(id);
    // The answer of add tells whether the port still takes events: true for a hidden window, false
    // below once it is closed.
    EXPECT_TRUE(sink.add(R"({"name":"still open"})"));
    EXPECT_TRUE(native_model::PlatformFFI::of(*instanceOf(id)).hasBridge());
    windows().close(id);
    // Checked without an event turn in between: the ports must be closed by the time close
    // returns.
    EXPECT_EQ(registry.openPortCount(id), 0);
    EXPECT_FALSE(sink.add(R"({"name":"after close"})"));
    EXPECT_FALSE(windows().exists(id));
    // The main window's stream is untouched.
    EXPECT_TRUE(journal.streamsOf(0).at(0)->sink.add(R"({"name":"main"})"));
}

TEST_F(WindowServiceTest, InstancesHaveTheirOwnBridgeRegistryAndGlobalStream) {
    host_api::WindowId id = windows().createWindow(QStringLiteral(R"({"type":1})"));
    ASSERT_TRUE(harness::waitUntil([&] { return journal.streamsOf(id).size() == 1 && !journal.streamsOf(0).empty(); }));
    UiInstance* main = instanceOf(0);
    UiInstance* remote = instanceOf(id);
    ASSERT_NE(main, remote);
    EXPECT_NE(&native_model::PlatformFFI::of(*main), &native_model::PlatformFFI::of(*remote));
    EXPECT_NE(&native_model::PlatformFFI::of(*main).ffiBind(), &native_model::PlatformFFI::of(*remote).ffiBind());
    EXPECT_EQ(native_model::PlatformFFI::of(*main).ffiBind().windowId(), 0);
    EXPECT_EQ(native_model::PlatformFFI::of(*remote).ffiBind().windowId(), id);
    std::vector<std::string> heardByMain, heardByRemote;
    // Makes a handler that writes to the given list. The handler holds a reference, so the two
    // windows record apart and both lists must outlive the events.
    auto recorder = [](std::vector<std::string>& log) {
        return [&log](const QJsonObject& e) -> QCoro::Task<void> {
            log.push_back(e.value(QStringLiteral("name")).toString().toStdString());
            co_return;
        };
    };
    // Beside the App's own handler of the event (session windows have one).
    native_model::PlatformFFI::of(*main).registerEventHandler("theme", "test", recorder(heardByMain));
    native_model::PlatformFFI::of(*remote).registerEventHandler("theme", "test", recorder(heardByRemote));
    // The event enters the remote window's stream alone. If the two instances shared a registry,
    // the handler of the main window would hear it as well.
    journal.streamsOf(id)[0]->sink.add(R"({"name":"theme","dark":"dark"})");
    ASSERT_TRUE(harness::waitUntil([&] { return heardByRemote.size() == 1; }));
    // The remote window may simply have been served first, so the queue is drained before the main
    // window is said to have heard nothing.
    harness::drainEvents();
    EXPECT_TRUE(heardByMain.empty());
}

TEST_F(WindowServiceTest, AWindowCallsAMethodOfAnotherAndGetsItsReply) {
    Received received;
    windows().setMethodHandler(0, answering(received, QJsonObject{{QStringLiteral("ok"), true}}));
    host_api::WindowId id = windows().createWindow(QString());
    QJsonObject args{{QStringLiteral("id"), QStringLiteral("123")}, {QStringLiteral("list"), QJsonArray{1, 2}}};
    // The future is kept instead of awaited at once, so the test can look at `received` before the
    // event loop has had a turn.
    auto future = windows().invokeMethod(id, 0, QStringLiteral("connect"), args);
    EXPECT_TRUE(received.calls.empty());  // queued, never inside the call
    CallResult result = harness::await(future);
    ASSERT_TRUE(result.ok()) << result.error.toStdString();
    EXPECT_EQ(result.reply, QJsonObject({{QStringLiteral("ok"), true}}));
    ASSERT_EQ(received.calls.size(), 1u);
    // The handler is told who called, here the sub-window, not the window it was set for.
    EXPECT_EQ(std::get<0>(received.calls[0]), id);
    EXPECT_EQ(std::get<1>(received.calls[0]), QStringLiteral("connect"));
    EXPECT_EQ(std::get<2>(received.calls[0]), QJsonValue(args));
}

TEST_F(WindowServiceTest, AHandlerThatCallsBackIntoItsCallerDoesNotDeadlock) {
    host_api::WindowId id = windows().createWindow(QString());
    windows().setMethodHandler(id, [](host_api::WindowId, QString method, QJsonValue) -> QCoro::Task<QJsonValue> {
        co_return QJsonValue(method + QStringLiteral(" from 1"));
    });
    auto& service = windows();
    windows().setMethodHandler(
        0, [&service, id](host_api::WindowId from, QString, QJsonValue) -> QCoro::Task<QJsonValue> {
            // The main window's handler is suspended here while the caller's own handler runs on
            // the same thread. A blocking wait at this point would keep that handler from ever
            // starting.
            CallResult inner = co_await service.invokeMethod(0, from, QStringLiteral("get_remote_list"), {});
            co_return QJsonValue(QStringLiteral("main saw: ") + inner.reply.toString());
        });
    // Window 1 calls window 0, whose handler calls window 1 back and puts its answer into the
    // reply. The text therefore proves that both steps ran.
    CallResult result = call(id, 0, QStringLiteral("remote_window_coords"));
    ASSERT_TRUE(result.ok()) << result.error.toStdString();
    EXPECT_EQ(result.reply.toString(), QStringLiteral("main saw: get_remote_list from 1"));
}

// One call that cannot succeed and the exact error it must bring. The targets rely on the IDs
// given out in the test: 1 has a handler, 2 has none and 9 does not exist.
struct FailureCase {
    const char* label;
    host_api::WindowId target;
    const char* method;
    const char* error;
};

// Joins the window fixture with the table, so each row gets services of its own and the IDs start
// from the same point.
class FailingCalls : public WindowServiceTest, public ::testing::WithParamInterface<FailureCase> {};

TEST_P(FailingCalls, CompleteWithAnError) {
    Received received;
    host_api::WindowId withHandler = windows().createWindow(QString());
    windows().setMethodHandler(withHandler, answering(received, QJsonValue(1)));
    windows().createWindow(QString());  // window 2 has no handler
    CallResult result = call(0, GetParam().target, QString::fromLatin1(GetParam().method));
    EXPECT_FALSE(result.ok());
    // For the handler that throws, this is the text of its exception, passed on unchanged.
    EXPECT_EQ(result.error.toStdString(), GetParam().error);
}

INSTANTIATE_TEST_SUITE_P(Windows, FailingCalls,
                         ::testing::Values(FailureCase{"missing_window", 9, "x", "window 9 not found"},
                                           FailureCase{"missing_handler", 2, "x", "window 2 has no method handler"},
                                           FailureCase{"handler_throws", 1, "fail", "handler failed"}),
                         harness::ByLabel());

// A component that is destroyed with its UI instance and then raises the test's flag. It makes the
// end of an instance visible without touching the instance itself, which would be freed memory by
// then.
struct DestructionFlag {
    explicit DestructionFlag(UiInstance&) {}
    ~DestructionFlag() {
        // The pointer stays null until the test sets it, and the flag it names must outlive the
        // instance.
        if (destroyed) *destroyed = true;
    }
    bool* destroyed = nullptr;
};

TEST_F(WindowServiceTest, AWindowMayCloseItselfFromItsOwnCoroutine) {
    host_api::WindowId id = windows().createWindow(QString());
    ASSERT_TRUE(harness::waitUntil([&] { return instanceOf(id) != nullptr; }));
    UiInstance* instance = instanceOf(id);
    bool destroyed = false;
    // Asking for the component puts it into the instance, and with that ties the flag to the
    // instance's life.
    instance->component<DestructionFlag>().destroyed = &destroyed;
    bool sawShutdown = false;
    auto& service = windows();
    windows().setMethodHandler(id, [&, instance](host_api::WindowId, QString, QJsonValue) -> QCoro::Task<QJsonValue> {
        // The close comes from inside the instance's own handler. Deleting the instance at once
        // would take it away from under the lines that follow, so the deletion has to wait until
        // the coroutine has ended.
        service.close(instance->windowId());
        // The instance is shut down but still alive while its own coroutine runs on.
        sawShutdown = instance->isShutDown() && !native_model::PlatformFFI::of(*instance).hasBridge();
        // This answer comes too late: closing the window has already decided the call, which fails
        // in the last check.
        co_return QJsonValue(static_cast<qint64>(instance->windowId()));
    });
    auto future = windows().invokeMethod(0, id, QStringLiteral("close_yourself"), {});
    // Waits for the instance to be destroyed, not just closed; the pointer `instance` must not be
    // used after this.
    ASSERT_TRUE(harness::waitUntil([&] { return destroyed; }));
    EXPECT_TRUE(sawShutdown);
    EXPECT_FALSE(windows().exists(id));
    EXPECT_FALSE(harness::await(future).ok());  // the call to a closing window fails
}

TEST_F(WindowServiceTest, ACallToAClosedWindowFails) {
    Received received;
    host_api::WindowId id = windows().createWindow(QString());
    windows().setMethodHandler(id, answering(received, QJsonValue(1)));
    windows().close(id);
    // The handler was set while the window lived, but closing the window makes it unreachable: the
    // call gets an error and the handler does not run.
    CallResult result = call(0, id, QStringLiteral("active_session"));
    EXPECT_FALSE(result.ok());
    EXPECT_TRUE(received.calls.empty());
}

TEST_F(WindowServiceTest, ClosingAWindowFailsTheCallsItMadeAndTheCallsMadeToIt) {
    host_api::WindowId id = windows().createWindow(QString());
    async::Promise<QJsonValue> gate;  // opened only after the window closed
    auto waiting = [gate](host_api::WindowId, QString, QJsonValue) -> QCoro::Task<QJsonValue> {
        co_return co_await gate.future();
    };
    // The same waiting handler serves both windows, so a call stays open in each direction until
    // the gate is opened.
    windows().setMethodHandler(0, waiting);
    windows().setMethodHandler(id, waiting);
    auto fromClosing = windows().invokeMethod(id, 0, QStringLiteral("hide"), {});
    auto toClosing = windows().invokeMethod(0, id, QStringLiteral("get_cached_session_data"), {});
    harness::drainEvents();  // both handlers now wait
    // One call came from the window about to close and one goes to it. Both depend on that window,
    // so its close must settle both.
    EXPECT_EQ(windows().pendingCallCount(), 2);
    windows().close(id);
    EXPECT_TRUE(fromClosing.isReady());  // settled before the instance went away
    EXPECT_FALSE(fromClosing.result().ok());
    CallResult result = harness::await(toClosing);
    // The error names the window that closed, so a waiting caller can tell this from a missing
    // window or handler.
    EXPECT_EQ(result.error, QStringLiteral("window %1 closed").arg(id));
    EXPECT_EQ(windows().pendingCallCount(), 0);
    // The handlers' late answers find no call to settle.
    gate.resolve(QJsonValue(1));
    harness::drainEvents();
    // The count stays at 0: an answer to a call that is already settled must not be counted down a
    // second time.
    EXPECT_EQ(windows().pendingCallCount(), 0);
}

TEST_F(WindowServiceTest, LaunchArgumentsAreLoggedWithoutSecrets) {
    LogCapture capture;
    host_api::WindowId id = windows().createWindow(
        QStringLiteral(R"({"type":1,"id":"123","password":"hunter2","forceRelay":null,"connToken":"tok-77"})"));
    // The arguments are logged when the instance starts, not when the window is created, so the
    // log is read after this wait.
    ASSERT_TRUE(harness::waitUntil([&] { return instanceOf(id) != nullptr; }));
    EXPECT_FALSE(capture.any_contains("hunter2"));
    EXPECT_FALSE(capture.any_contains("tok-77"));
    auto lines = capture.lines("quillmar::main");
    ASSERT_FALSE(lines.empty());
    // Just the values of password and connToken are masked. The null and the order of the keys
    // stay as given, whereas text rebuilt from a QJsonObject would have its keys sorted, with
    // connToken first.
    EXPECT_EQ(lines[0], R"(launch args: [multi_window, 1, {"type":1,"id":"123","password":"***","forceRelay":null,)"
                        R"("connToken":"***"}])");
    // The instance itself got the arguments unchanged.
    EXPECT_TRUE(instanceOf(id)->bootArgs().at(2).contains(QStringLiteral("hunter2")));
}

TEST_F(WindowServiceTest, AWindowsLifeIsLoggedWithItsKindButNotItsStartObject) {
    LogCapture capture;
    host_api::WindowId id = windows().createWindow(QStringLiteral(R"({"type":2,"id":"4711","password":"hunter2"})"));
    windows().show(id);
    windows().setTitle(id, QStringLiteral("File Transfer - Quillmar"));
    windows().setFrame(id, QRectF(10, 20, 300, 200));
    windows().hide(id);
    windows().close(id);
    const std::string n = std::to_string(id);
    // The list is exact and in call order: one line for each of the six calls. The created line
    // carries the type from the start object and nothing else of it.
    EXPECT_EQ(capture.lines("quillmar::host::window_service"),
              (std::vector<std::string>{"window " + n + " created, type 2", "window " + n + " shown",
                                        "window " + n + " title \"File Transfer - Quillmar\"",
                                        "window " + n + " frame 10,20 300x200", "window " + n + " hidden",
                                        "closing window " + n}));
    // Searches the whole capture, not just the window service's lines, so the ID must not appear
    // under another log name either.
    EXPECT_FALSE(capture.any_contains("4711"));
}

TEST_F(WindowServiceTest, WindowCallsAreLoggedWithoutSecrets) {
    LogCapture capture;
    Received received;
    windows().setMethodHandler(0, answering(received, QJsonValue()));
    QJsonObject args{{QStringLiteral("id"), QStringLiteral("123")},
                     {QStringLiteral("password"), QStringLiteral("hunter2")},
                     {QStringLiteral("connToken"), QStringLiteral("tok-77")}};
    // Window 1 was not created in this test. The service passes its number on as the caller and
    // needs a real window only for the target.
    call(1, 0, QStringLiteral("connect"), args);
    EXPECT_FALSE(capture.any_contains("hunter2"));
    EXPECT_FALSE(capture.any_contains("tok-77"));
    // The two checks above would also pass if nothing had been logged. This one shows that the
    // call was logged and its password masked.
    EXPECT_TRUE(capture.any_contains(R"("password":"***")"));
    // The handler still received the values themselves.
    EXPECT_EQ(std::get<2>(received.calls.at(0)).toObject().value(QStringLiteral("password")).toString(),
              QStringLiteral("hunter2"));
}

TEST_F(WindowServiceTest, ScreensHaveFramesVisibleFramesAndScaleFactors) {
    auto screens = windows().screens();
    ASSERT_FALSE(screens.isEmpty());
    for (const auto& screen : screens) {
        EXPECT_FALSE(screen.frame.isEmpty());
        // The visible frame is the part of the screen that panels leave free, so it may equal the
        // full frame but not reach beyond it.
        EXPECT_TRUE(screen.frame.contains(screen.visibleFrame));
        EXPECT_GT(screen.scaleFactor, 0.0);
    }
}

TEST_F(WindowServiceTest, TheHostChannelThemesEveryWindowAndTerminates) {
    host_api::WindowId id = windows().createWindow(QString());
    auto& channel = services->channel();
    EXPECT_TRUE(channel.invokeMethod(QStringLiteral("setWindowTheme"), {{QStringLiteral("themeName"), "dark"}}));
    EXPECT_EQ(windows().titleBarTheme(0), QStringLiteral("dark"));
    EXPECT_EQ(windows().titleBarTheme(id), QStringLiteral("dark"));
    // The service remembers the theme as well as setting it on open windows, so a window made
    // afterwards starts with it.
    host_api::WindowId later = windows().createWindow(QString());
    EXPECT_EQ(windows().titleBarTheme(later), QStringLiteral("dark"));
    // A theme name that is not accepted answers false and leaves the theme in force as it was.
    EXPECT_FALSE(channel.invokeMethod(QStringLiteral("setWindowTheme"), {{QStringLiteral("themeName"), "system"}}));
    EXPECT_EQ(windows().titleBarTheme(0), QStringLiteral("dark"));
    EXPECT_FALSE(channel.invokeMethod(QStringLiteral("unknown"), {}));
    EXPECT_TRUE(channel.invokeMethod(QStringLiteral("terminate"), {}));
    EXPECT_EQ(terminations, 0);  // on a later turn
    ASSERT_TRUE(harness::waitUntil([&] { return terminations == 1; }));
}

TEST_F(WindowServiceTest, ClosingWindowZeroEndsTheApplication) {
    // This sub-window is still open when window 0 closes, and it does not keep the application
    // going.
    windows().createWindow(QString());
    windows().close(0);
    // Checked without a wait, unlike terminate on the host channel: closing window 0 runs the
    // callback before close returns.
    EXPECT_EQ(terminations, 1);
    EXPECT_FALSE(windows().exists(0));
}

}  // namespace

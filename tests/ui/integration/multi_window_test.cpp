// Connecting through the host's real multi-window service and the stand-in core in this process:
// sessions go into windows that record the calls they receive.

#include <gtest/gtest.h>

#include <QGuiApplication>
#include <QJsonObject>
#include <QScreen>

#include "tests/support/log_capture.h"
#include "tests/ui/support/host_windows_fixture.h"
#include "ui/common/shell_window.h"

namespace quillmar {
namespace {

namespace harness = quillmar::testing;

using MultiWindowTest = harness::HostWindowsTest;

// Connects from the main window or from a session window and checks where the session ends up: in
// the start arguments of a new window, or among the calls recorded for an existing one. Windows
// get their ids in order from 1, so a test can name the next one beforehand. The recorded calls
// pile up per window, and tests clear them before the step they examine. Whether a session joins
// an open window depends on the tabs option, the kind of session and what the windows answer to
// active_session.
TEST_F(MultiWindowTest, TheFirstSessionGetsACentredWindowStartedWithItsJson) {
    connect(*main(), "123 456 789", {QStringLiteral("pw"), {}, false, false, false, {}});
    waitForWindow(1);
    // The spaces of the typed id are gone by the time the window starts. The optional values left
    // unset here add no key to the JSON.
    EXPECT_EQ(recorder.startArguments[1],
              QStringList({"multi_window", "1", R"({"type":1,"id":"123456789","password":"pw","forceRelay":false})"}));
    const QRectF frame = windows().frame(1).value();
    EXPECT_EQ(frame.size(), QSizeF(1300, 740));
    // QRect counts whole pixels: one 1920 wide at 0 has its centre at 959, where a QRectF has it
    // at 960. The tolerance below covers such differences.
    const QRect screen = QGuiApplication::primaryScreen()->availableGeometry();
    // Centred on the screen, to the rounding of an odd pixel.
    EXPECT_NEAR(frame.center().x(), screen.center().x(), 4);
    EXPECT_NEAR(frame.center().y(), screen.center().y(), 4);
    // The label of the peer, then the kind and the application's name.
    EXPECT_TRUE(windows().title(1).startsWith(QStringLiteral("123456789 - Remote Desktop - ")))
        << windows().title(1).toStdString();
}

TEST_F(MultiWindowTest, BothKindFlagsOpenAFileTransfer) {
    // Two kind flags at once still open a single session, of type 2. A password that is not given
    // is written as null, not left out.
    connect(*main(), "555", {std::nullopt, std::nullopt, true, true, false, std::nullopt});
    waitForWindow(1);
    EXPECT_EQ(recorder.startArguments[1].value(2),
              QStringLiteral(R"({"type":2,"id":"555","password":null,"forceRelay":false})"));
}

TEST_F(MultiWindowTest, ARelayMarkerTheCoreRemovesInASubWindowForcesTheRelay) {
    connect(*main(), "111");
    waitForWindow(1);
    // Leaves only what the second connect causes, as the whole list is compared below.
    recorder.calls.clear();
    connect(*instanceOf(1), "222 222 222/r");
    // A connect from a session window goes by way of the main window, so the call's arrival has to
    // be waited for.
    ASSERT_TRUE(harness::waitUntil([&] { return !recorder.calls[1].isEmpty(); }));
    EXPECT_EQ(recorder.calls[1],
              QStringList{R"(new_remote_desktop:{"type":1,"id":"222222222","password":null,"forceRelay":true})"});
}

TEST_F(MultiWindowTest, ABlankOnlyIdOpensASessionForTheEmptyIdAndAnEmptyOneNothing) {
    connect(*main(), "");
    // Time for a wrongly opened window to appear before its absence is checked.
    harness::drainEvents(30);
    EXPECT_FALSE(windows().exists(1));
    // Three blanks are not an empty id, so the session goes ahead; the blanks are then removed and
    // it starts with the id "". It gets window 1, so the empty connect used up no id.
    connect(*main(), "   ");
    waitForWindow(1);
    EXPECT_EQ(recorder.startArguments[1].value(2),
              QStringLiteral(R"({"type":1,"id":"","password":null,"forceRelay":false})"));
}

TEST_F(MultiWindowTest, InTabsModeTheOnlyRemoteWindowGetsTheSessionWithoutBeingAsked) {
    connect(*main(), "111");
    waitForWindow(1);
    connect(*main(), "222222222/r");
    // The exact list shows that no active_session came first: with one remote window there is
    // nothing to choose between, even though it holds another peer.
    EXPECT_EQ(recorder.calls[1],
              QStringList{R"(new_remote_desktop:{"type":1,"id":"222222222","password":null,"forceRelay":true})"});
}

TEST_F(MultiWindowTest, WithTwoWindowsActiveSessionIsAskedInListOrder) {
    connect(*main(), "111");
    waitForWindow(1);
    // With tabs off, the second session gets a window of its own, which this test needs for its
    // list of two.
    setLocalOption("enable-open-new-connections-in-tabs", "N");
    connect(*main(), "222");
    waitForWindow(2);
    // Window 1 was asked even with tabs off, and window 2 opened only after it had not claimed the
    // peer.
    EXPECT_EQ(recorder.calls[1], QStringList{"active_session:222"});
    setLocalOption("enable-open-new-connections-in-tabs", "");
    recorder.calls.clear();
    connect(*main(), "222");
    // Window 1 is asked first and does not have the peer; window 2 has it. Neither receives
    // new_remote_desktop, so a claimed session is not opened again.
    EXPECT_EQ(recorder.calls[1], QStringList{"active_session:222"});
    EXPECT_EQ(recorder.calls[2], QStringList{"active_session:222"});
    recorder.calls.clear();
    connect(*main(), "333");
    // No window claims 333, so after both were asked the session goes to the first in the list, as
    // window 1's second call.
    EXPECT_EQ(recorder.calls[1].value(0), QStringLiteral("active_session:333"));
    EXPECT_EQ(recorder.calls[2], QStringList{"active_session:333"});
    EXPECT_TRUE(recorder.calls[1].value(1).startsWith("new_remote_desktop:"));
}

TEST_F(MultiWindowTest, WithTabsOffAHiddenWindowIsReusedAndFramedFromTheStore) {
    setLocalOption("enable-open-new-connections-in-tabs", "N");
    connect(*main(), "111");
    waitForWindow(1);
    connect(*main(), "222");
    waitForWindow(2);
    // Window 2 hides itself and tells the main window.
    harness::await(windows().invokeMethod(2, 0, "hide", QJsonObject{{"id", 2}}));
    // Two separate steps: the message above changes what the main window knows, and this hides the
    // window at the host.
    windows().hide(2);
    setLocalUiOption("wm_RemoteDesktop", R"({"width":800.0,"height":600.0,"offsetWidth":100.0,"offsetHeight":80.0,)"
                                         R"("isMaximized":false,"isFullscreen":false})");
    recorder.calls.clear();
    connect(*main(), "333");
    // A hidden window is still asked about the peer before it is given the session.
    EXPECT_EQ(recorder.calls[2],
              QStringList({"active_session:333",
                           R"(new_remote_desktop:{"type":1,"id":"333","password":null,"forceRelay":false})"}));
    EXPECT_FALSE(windows().exists(3));
    // Window 2 is cascaded by 2 × 30 from the shared frame; it shows itself on its session.
    windows().show(2);
    // The stored offset (100, 80) plus 60 each way gives (160, 140); the stored size is kept.
    EXPECT_EQ(windows().frame(2).value(), QRectF(160, 140, 800, 600));
}

// The main window answers a moved tab once the move is done: the tab's window exists and is
// registered as shown, whether it is a new window or a hidden one reused after asking it.
TEST_F(MultiWindowTest, AMovedTabIsAnsweredOnceItsWindowIsShown) {
    setLocalOption("enable-open-new-connections-in-tabs", "N");
    connect(*main(), "111");
    waitForWindow(1);
    utils::QuillmarMultiWindowManager& manager = common::ShellWindow::of(*main()).windowManager();
    // The state at the moment the answer arrives, copied out because it may change as soon as
    // events run again.
    struct AtAnswer {
        bool exists = false;
        bool active = false;
        QStringList calls;
    };
    // The argument is taken by value, so the coroutine owns it while suspended. The result and the
    // captures are references, so the lambda and the locals it uses must outlive the task; running
    // each task to its end here ensures that.
    auto moveTab = [&](QString argument, host_api::WindowId target, AtAnswer& seen) -> QCoro::Task<> {
        const QString method = QStringLiteral("move_tab_to_new_window");
        const QJsonValue value = argument;
        co_await windows().invokeMethod(1, 0, method, value);
        seen = {windows().exists(target), manager.activeWindows().count(target) == 1, recorder.calls[target]};
    };

    AtAnswer created;
    harness::runTask(moveTab(QStringLiteral("1,111,0b1c,RemoteDesktop"), 2, created));
    EXPECT_TRUE(created.exists);
    EXPECT_TRUE(created.active);

    // Lets window 2 finish starting before it is hidden, so the second move meets a hidden window
    // that is ready for calls.
    waitForWindow(2);
    harness::await(windows().invokeMethod(2, 0, "hide", QJsonObject{{"id", 2}}));
    windows().hide(2);
    recorder.calls.clear();
    AtAnswer reused;
    harness::runTask(moveTab(QStringLiteral("1,111,7f3e,RemoteDesktop"), 2, reused));
    EXPECT_TRUE(reused.active);
    // Unlike a connect, the move sends no active_session first. The call carries the new session
    // id 7f3e and the window the tab came from.
    EXPECT_EQ(reused.calls,
              QStringList{R"(new_remote_desktop:{"type":1,"id":"111","tab_window_id":1,"session_id":"7f3e"})"});
    EXPECT_FALSE(windows().exists(3));
}

TEST_F(MultiWindowTest, ASubWindowAsksTheMainWindowWhichOpensTheSessionAndNoLineShowsThePassword) {
    connect(*main(), "111");
    waitForWindow(1);
    harness::LogCapture capture;
    common::ConnectOptions options;
    options.password = QStringLiteral("s3cret-pass");
    options.isFileTransfer = true;
    connect(*instanceOf(1), "444", options);
    // Window 1 shows a remote desktop, so the file transfer does not join it and gets window 2.
    ASSERT_TRUE(harness::waitUntil([&] { return windows().exists(2); }));
    waitForWindow(2);
    EXPECT_EQ(recorder.startArguments[2].value(2),
              QStringLiteral(R"({"type":2,"id":"444","password":"s3cret-pass","forceRelay":false})"));
    const auto lines = capture.lines("ui::connect");
    ASSERT_EQ(lines.size(), 1u);
    // rfind with position 0 matches only at the start of the line, so this is a prefix check.
    EXPECT_EQ(lines[0].rfind("[Main] call connect with args {", 0), 0u) << lines[0];
    EXPECT_NE(lines[0].find("from window 1"), std::string::npos);
    // The password does reach the new window's start arguments, checked above; what is ruled out
    // here is its appearance in the log.
    EXPECT_FALSE(capture.any_contains("s3cret-pass"));
}

}  // namespace
}  // namespace quillmar

// The window helpers on the host's real windows: moving a session window to a screen before it
// goes fullscreen, the frame of a window that gets a new tab, bringing a window to the front, and
// another display of the peer in a window of its own.

#include <gtest/gtest.h>

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>

#include "tests/ui/support/host_windows_fixture.h"
#include "ui/common/active_windows.h"
#include "ui/common/shell_window.h"
#include "ui/common/window_frame.h"
#include "ui/common/window_helpers.h"

namespace quillmar {
namespace {

namespace harness = quillmar::testing;

// Opens remote-desktop session windows at one known frame, so that the tests can tell a window a
// helper moved from one it left alone. shellOf gives access to the window's own state, which is
// checked next to what the host says about the same window.
class WindowHelpersTest : public harness::HostWindowsTest {
  protected:
    host_api::WindowId openRemote() {
        const host_api::WindowId id = windows().createWindow(QStringLiteral(R"({"type":1,"id":"9"})"));
        waitForWindow(id);
        // Set only after the wait: a session window can take a saved frame while it starts, and
        // that would overwrite a frame set earlier. The tests compare against these exact numbers
        // when a window must stay put.
        windows().setFrame(id, QRectF(100, 100, 1000, 700));
        return id;
    }
    common::ShellWindow& shellOf(host_api::WindowId id) { return common::ShellWindow::of(*instanceOf(id)); }
};

// Built from two corner points, not from a corner and a size: the screen starts at x = 1920 and
// measures 1280 by 1024.
const QRectF kScreen(QPointF(1920, 0), QPointF(3200, 1024));

TEST_F(WindowHelpersTest, AWindowMovesToTheScreenThenGoesFullscreen300MsLater) {
    const host_api::WindowId id = openRemote();
    harness::runTask(common::tryMoveToScreenAndSetFullscreen(*instanceOf(id), kScreen));
    // The window lands 30 px in from the screen's corner, so 1920 + 30 = 1950 and 0 + 30 = 30. It
    // also shrinks from 1000 by 700 to 600 by 400.
    EXPECT_EQ(windows().frame(id), QRectF(1950, 30, 600, 400));
    EXPECT_FALSE(windows().isFullScreen(id));
    // About half of the 300 ms delay, so the fullscreen state must still be off here. A helper
    // that switched at once would fail the next check.
    harness::drainEvents(150);
    EXPECT_FALSE(shellOf(id).stateGlobal().fullscreen.value());
    // Waits for the host's window first, then reads the shell's state. The two are separate
    // records of fullscreen, and both have to change.
    ASSERT_TRUE(harness::waitUntil([&] { return windows().isFullScreen(id); }, 2000));
    EXPECT_TRUE(shellOf(id).stateGlobal().fullscreen.value());
}

TEST_F(WindowHelpersTest, AFullscreenWindowOnThatScreenStaysAsItIs) {
    const host_api::WindowId id = openRemote();
    shellOf(id).stateGlobal().setFullscreen(true, false);
    // The frame is set while the window is already fullscreen and covers exactly kScreen, which is
    // the case the helper has to recognise and leave alone.
    windows().setFrame(id, QRectF(1920, 0, 1280, 1024));
    harness::drainEvents(100);
    // Read back from the host after the events have run, so the later comparison uses what the
    // window really has and not what was asked for.
    const std::optional<QRectF> before = windows().frame(id);
    // The premise of the test: the window's corner lies no further in than the point (1950, 30) to
    // which the helper would otherwise move it.
    ASSERT_LE(before->left(), 1950);
    ASSERT_LE(before->top(), 30);
    harness::runTask(common::tryMoveToScreenAndSetFullscreen(*instanceOf(id), kScreen));
    // Longer than the helper's 300 ms delay, so a late move or resize would show up in the frame
    // as well.
    harness::drainEvents(400);
    EXPECT_EQ(windows().frame(id), before);
    // Without a screen rectangle there is nowhere to move to, so the call has to end without
    // changing the frame.
    harness::runTask(common::tryMoveToScreenAndSetFullscreen(*instanceOf(id), std::nullopt));
    EXPECT_EQ(windows().frame(id), before);
}

TEST_F(WindowHelpersTest, OnlyAWindowWithoutTabsTakesTheSavedFrameForANewTab) {
    const host_api::WindowId id = openRemote();
    // The stored values are width 900, height 600, left 40 and top 50, in that order, under the
    // key of the remote-desktop kind.
    setLocalUiOption(QStringLiteral("wm_RemoteDesktop"),
                     common::LastWindowPosition{900.0, 600.0, 40.0, 50.0, false, false}.toJsonText());
    // The fourth argument is the number of tabs the window already has. With one tab the user may
    // have placed the window, so the saved frame must not move it.
    harness::runTask(common::setNewConnectWindowFrame(*instanceOf(id), int(id), QStringLiteral("9"), 1,
                                                      utils::WindowType::RemoteDesktop, std::nullopt, std::nullopt));
    EXPECT_EQ(windows().frame(id), QRectF(100, 100, 1000, 700));
    // The same call with no tabs now applies the saved frame. A window with ID 1, for example,
    // would land at (70, 80).
    harness::runTask(common::setNewConnectWindowFrame(*instanceOf(id), int(id), QStringLiteral("9"), 0,
                                                      utils::WindowType::RemoteDesktop, std::nullopt, std::nullopt));
    // The kind's frame, cascaded by 30 px per window ID.
    EXPECT_EQ(windows().frame(id), QRectF(40 + 30 * id, 50 + 30 * id, 900, 600));
}

TEST_F(WindowHelpersTest, ANewTabWithAScreenRectangleGoesToThatScreen) {
    const host_api::WindowId id = openRemote();
    // Three tabs would keep the saved frame away, but a given screen rectangle still moves the
    // window, to the same spot as tryMoveToScreenAndSetFullscreen does: 30 px in from the corner
    // of kScreen.
    harness::runTask(common::setNewConnectWindowFrame(*instanceOf(id), int(id), QStringLiteral("9"), 3,
                                                      utils::WindowType::RemoteDesktop, 1, kScreen));
    EXPECT_EQ(windows().frame(id), QRectF(1950, 30, 600, 400));
}

TEST_F(WindowHelpersTest, ASessionWindowBroughtToTheFrontIsActiveAgainInTheMainWindow) {
    const host_api::WindowId id = openRemote();
    // The list of active windows is kept by the main window's manager, so a session window that
    // comes to the front has to be reported there from its own instance.
    utils::QuillmarMultiWindowManager& manager = common::ShellWindow::of(*main()).windowManager();
    harness::runTask(manager.unregisterActiveWindow(int(id)));
    windows().hide(id);
    // Guards the premise: if the window still counted as active, the check after windowOnTop would
    // pass without proving anything.
    ASSERT_FALSE(manager.activeWindows().count(int(id)));
    harness::runTask(common::windowOnTop(*instanceOf(id), int(id)));
    EXPECT_TRUE(windows().isVisible(id));
    // Polled and not read once, so the test also holds when the main window learns of the
    // activation after the task has ended.
    EXPECT_TRUE(harness::waitUntil([&] { return manager.activeWindows().count(int(id)) == 1; }));
    EXPECT_FALSE(manager.inactiveWindows().count(int(id)));
}

TEST_F(WindowHelpersTest, TheMainWindowBroughtToTheFrontIsRestoredShownAndActive) {
    common::ShellWindow& shell = common::ShellWindow::of(*main());
    harness::runTask(shell.windowManager().unregisterActiveWindow(1000));
    windows().minimize(0);
    // The shell keeps its own minimised flag, so it is set along with the host's window before the
    // helper runs.
    shell.stateGlobal().isMinimized = true;
    // No window ID means the main window itself, which the host and the list of active windows
    // know as 0.
    harness::runTask(common::windowOnTop(*main(), std::nullopt));
    EXPECT_FALSE(windows().isMinimized(0));
    EXPECT_TRUE(windows().isVisible(0));
    EXPECT_TRUE(shell.windowManager().activeWindows().count(0));
}

// One start object and whether the window must come up with the saved frame of its kind.
struct StartFrameCase {
    const char* label;
    const char* start;  // the window's start object
    const char* key;    // the kind's frame-store key
    // True expects the saved size of 900 by 600; false accepts whatever other size the window has.
    bool restored;
};

// clang-format off
const StartFrameCase kStartFrames[] = {
    {.label = "RemoteDesktop", .start = R"({"type":1,"id":"9"})", .key = "wm_RemoteDesktop", .restored = true},
    {.label = "RemoteDesktopOnAScreen", .start = R"({"type":1,"id":"9","screen_rect":{"l":0,"t":0,"r":800,"b":600}})",
     .key = "wm_RemoteDesktop", .restored = false},
    {.label = "ViewCameraOnAScreen", .start = R"({"type":3,"id":"9","screen_rect":{"l":0,"t":0,"r":800,"b":600}})",
     .key = "wm_ViewCamera", .restored = false},
    {.label = "FileTransferWithAScreen", .start = R"({"type":2,"id":"9","screen_rect":{"l":0,"t":0,"r":800,"b":600}})",
     .key = "wm_FileTransfer", .restored = true},
    {.label = "PortForward", .start = R"({"type":4,"id":"9"})", .key = "wm_PortForward", .restored = true},
};
// clang-format on

class StartFrames : public WindowHelpersTest, public ::testing::WithParamInterface<StartFrameCase> {};

// A session window takes its kind's saved frame at its start, unless it is a remote-desktop or
// camera window placed on a screen of its own.
TEST_P(StartFrames, AreRestoredUnlessTheWindowGoesToAScreen) {
    // Stored before the window is created, because the frame is looked up while the window starts.
    setLocalUiOption(QString::fromLatin1(GetParam().key),
                     common::LastWindowPosition{900.0, 600.0, 40.0, 50.0, false, false}.toJsonText());
    const host_api::WindowId id = windows().createWindow(QString::fromUtf8(GetParam().start));
    waitForWindow(id);
    harness::drainEvents(50);
    ASSERT_TRUE(windows().frame(id).has_value());
    // Compares the size only, so the result does not depend on where the window is placed. The
    // screen rectangles in the table are 800 by 600, so a window sized after one of them is not
    // mistaken for a restored one.
    EXPECT_EQ(windows().frame(id)->size() == QSizeF(900, 600), GetParam().restored) << windows().frame(id)->width();
}

INSTANTIATE_TEST_SUITE_P(Kinds, StartFrames, ::testing::ValuesIn(kStartFrames), harness::ByLabel());

// One request to show a display in a window of its own, and the start object the new window must
// receive.
struct MonitorCase {
    const char* label;
    const char* window;  // the asking session window's start object
    // -1 asks for all displays: with a count of 3 the new window gets "displays":[0,1,2], while
    // display 1 gives "displays":[1].
    int display;
    int displayCount;
    // Without a value the new window's start object must have no "screen_rect" at all.
    std::optional<QRectF> screen;
    // The start object of the window that shows the display.
    const char* opened;
};

// clang-format off
const MonitorCase kMonitorCases[] = {
    {.label = "AllDisplaysOnAScreen", .window = R"({"type":1,"id":"9"})", .display = -1, .displayCount = 3,
     .screen = kScreen,
     .opened = R"({"type":1,"id":"9","tab_window_id":%1,"display":-1,"displays":[0,1,2],)"
               R"("screen_rect":{"l":1920,"t":0,"r":3200,"b":1024}})"},
    {.label = "OneDisplayOfACamera", .window = R"({"type":3,"id":"9"})", .display = 1, .displayCount = 3,
     .screen = std::nullopt,
     .opened = R"({"type":3,"id":"9","tab_window_id":%1,"display":1,"displays":[1]})"},
};
// clang-format on

class OpenMonitorInNewTabOrWindow : public WindowHelpersTest, public ::testing::WithParamInterface<MonitorCase> {};

// The session window asks the main window, which opens the display in a window of the kind.
TEST_P(OpenMonitorInNewTabOrWindow, OpensTheDisplayInAWindowOfItsOwn) {
    const host_api::WindowId asking = windows().createWindow(QString::fromUtf8(GetParam().window));
    waitForWindow(asking);
    common::openMonitorInNewTabOrWindow(*instanceOf(asking), GetParam().display, QStringLiteral("9"),
                                        GetParam().displayCount, GetParam().screen);
    // The call hands back nothing to wait for, so the test watches the list of windows until it
    // holds the asking window and the new one.
    ASSERT_TRUE(harness::waitUntil([&] { return windows().subWindowIds().size() == 2; }));
    const host_api::WindowId opened = windows().subWindowIds().back();
    waitForWindow(opened);
    // The third start argument is the JSON start object; it follows the session-window marker and
    // the window ID.
    const QJsonObject start = QJsonDocument::fromJson(recorder.startArguments[opened].value(2).toUtf8()).object();
    // The placeholder %1 becomes the ID of the asking window, since the new window is told in
    // "tab_window_id" where the request came from.
    const QJsonObject expected =
        QJsonDocument::fromJson(QString::fromUtf8(GetParam().opened).arg(asking).toUtf8()).object();
    // A mistake in the expected text would parse to an empty object, and the loop below would then
    // check nothing.
    ASSERT_FALSE(expected.isEmpty());
    // Goes through the expected keys only, so the new window may get further keys. The check after
    // the loop is what catches an unexpected "screen_rect".
    for (auto it = expected.begin(); it != expected.end(); ++it) {
        EXPECT_EQ(start.value(it.key()), it.value()) << it.key().toStdString();
    }
    EXPECT_EQ(start.contains("screen_rect"), GetParam().screen.has_value());
    // Only one window of the kind was there: nobody was asked whether it shows the display.
    EXPECT_FALSE(recorder.calls[asking].join(' ').contains("active_display_session"));
}

INSTANTIATE_TEST_SUITE_P(Displays, OpenMonitorInNewTabOrWindow, ::testing::ValuesIn(kMonitorCases), harness::ByLabel());

}  // namespace
}  // namespace quillmar

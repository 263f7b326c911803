// The window helpers on the host's real windows: moving a session window to a screen before it
// goes fullscreen, the frame of a window that gets a new tab, and bringing a window to the front.

#include <gtest/gtest.h>

#include "tests/ui/support/host_windows_fixture.h"
#include "ui/common/shell_window.h"
#include "ui/common/window_frame.h"
#include "ui/common/window_helpers.h"

namespace quillmar {
namespace {

namespace harness = quillmar::testing;

class WindowHelpersTest : public harness::HostWindowsTest {
  protected:
    host_api::WindowId openRemote() {
        const host_api::WindowId id = windows().createWindow(QStringLiteral(R"({"type":1,"id":"9"})"));
        waitForWindow(id);
        windows().setFrame(id, QRectF(100, 100, 1000, 700));
        return id;
    }
    common::ShellWindow& shellOf(host_api::WindowId id) { return common::ShellWindow::of(*instanceOf(id)); }
};

const QRectF kScreen(QPointF(1920, 0), QPointF(3200, 1024));

TEST_F(WindowHelpersTest, AWindowMovesToTheScreenThenGoesFullscreen300MsLater) {
    const host_api::WindowId id = openRemote();
    harness::runTask(common::tryMoveToScreenAndSetFullscreen(*instanceOf(id), kScreen));
    EXPECT_EQ(windows().frame(id), QRectF(1950, 30, 600, 400));
    EXPECT_FALSE(windows().isFullScreen(id));
    harness::drainEvents(150);
    EXPECT_FALSE(shellOf(id).stateGlobal().fullscreen.value());
    ASSERT_TRUE(harness::waitUntil([&] { return windows().isFullScreen(id); }, 2000));
    EXPECT_TRUE(shellOf(id).stateGlobal().fullscreen.value());
}

TEST_F(WindowHelpersTest, AFullscreenWindowOnThatScreenStaysAsItIs) {
    const host_api::WindowId id = openRemote();
    shellOf(id).stateGlobal().setFullscreen(true, false);
    windows().setFrame(id, QRectF(1920, 0, 1280, 1024));
    harness::drainEvents(100);
    const std::optional<QRectF> before = windows().frame(id);
    ASSERT_LE(before->left(), 1950);
    ASSERT_LE(before->top(), 30);
    harness::runTask(common::tryMoveToScreenAndSetFullscreen(*instanceOf(id), kScreen));
    harness::drainEvents(400);
    EXPECT_EQ(windows().frame(id), before);
    harness::runTask(common::tryMoveToScreenAndSetFullscreen(*instanceOf(id), std::nullopt));
    EXPECT_EQ(windows().frame(id), before);
}

TEST_F(WindowHelpersTest, OnlyAWindowWithoutTabsTakesTheSavedFrameForANewTab) {
    const host_api::WindowId id = openRemote();
    setLocalUiOption(QStringLiteral("wm_RemoteDesktop"),
                     common::LastWindowPosition{900.0, 600.0, 40.0, 50.0, false, false}.toJsonText());
    harness::runTask(common::setNewConnectWindowFrame(*instanceOf(id), int(id), QStringLiteral("9"), 1,
                                                      utils::WindowType::RemoteDesktop, std::nullopt, std::nullopt));
    EXPECT_EQ(windows().frame(id), QRectF(100, 100, 1000, 700));
    harness::runTask(common::setNewConnectWindowFrame(*instanceOf(id), int(id), QStringLiteral("9"), 0,
                                                      utils::WindowType::RemoteDesktop, std::nullopt, std::nullopt));
    // The kind's frame, cascaded by 30 px per window ID.
    EXPECT_EQ(windows().frame(id), QRectF(40 + 30 * id, 50 + 30 * id, 900, 600));
}

TEST_F(WindowHelpersTest, ANewTabWithAScreenRectangleGoesToThatScreen) {
    const host_api::WindowId id = openRemote();
    harness::runTask(common::setNewConnectWindowFrame(*instanceOf(id), int(id), QStringLiteral("9"), 3,
                                                      utils::WindowType::RemoteDesktop, 1, kScreen));
    EXPECT_EQ(windows().frame(id), QRectF(1950, 30, 600, 400));
}

TEST_F(WindowHelpersTest, ASessionWindowBroughtToTheFrontIsActiveAgainInTheMainWindow) {
    const host_api::WindowId id = openRemote();
    utils::QuillmarMultiWindowManager& manager = common::ShellWindow::of(*main()).windowManager();
    harness::runTask(manager.unregisterActiveWindow(int(id)));
    windows().hide(id);
    ASSERT_FALSE(manager.activeWindows().count(int(id)));
    harness::runTask(common::windowOnTop(*instanceOf(id), int(id)));
    EXPECT_TRUE(windows().isVisible(id));
    EXPECT_TRUE(harness::waitUntil([&] { return manager.activeWindows().count(int(id)) == 1; }));
    EXPECT_FALSE(manager.inactiveWindows().count(int(id)));
}

TEST_F(WindowHelpersTest, TheMainWindowBroughtToTheFrontIsRestoredShownAndActive) {
    common::ShellWindow& shell = common::ShellWindow::of(*main());
    harness::runTask(shell.windowManager().unregisterActiveWindow(1000));
    windows().minimize(0);
    shell.stateGlobal().isMinimized = true;
    harness::runTask(common::windowOnTop(*main(), std::nullopt));
    EXPECT_FALSE(windows().isMinimized(0));
    EXPECT_TRUE(windows().isVisible(0));
    EXPECT_TRUE(shell.windowManager().activeWindows().count(0));
}

}  // namespace
}  // namespace quillmar

// The windows of one process keep their dialogs, toasts, back navigation and window state apart.

#include <gtest/gtest.h>

#include <QApplication>
#include <QKeyEvent>
#include <QLabel>

#include "tests/ui/support/host_windows_fixture.h"
#include "ui/common/shell_window.h"
#include "ui/common/widgets/dialog.h"
#include "ui/common/widgets/toast.h"

namespace quillmar {
namespace {

namespace harness = quillmar::testing;
using InstanceIsolationTest = harness::HostWindowsTest;

// Runs two windows in one process and gives window 1 a dialog, a toast, a dialog waiting on the
// back key and fullscreen in turn. After each step both windows are examined: the effect has to
// show in window 1 and be absent from window 0. Events are drained after each change so that the
// widgets and window state have settled before they are read.
TEST_F(InstanceIsolationTest, DialogsToastsAndFullscreenStayInTheirWindow) {
    connect(*main(), "111");
    waitForWindow(1);
    common::ShellWindow& one = common::ShellWindow::of(*instanceOf(1));
    common::ShellWindow& zero = common::ShellWindow::of(*main());
    widgets::msgBox(QUuid::createUuid(), "info", "Title", "text", "", one.dialogs());
    widgets::showToast(one.context(), "only here");
    harness::drainEvents(20);
    QWidget* rootOne = windows().windowWidget(1);
    QWidget* rootZero = windows().windowWidget(0);
    EXPECT_NE(rootOne->findChild<QWidget*>("customAlertDialog"), nullptr);
    EXPECT_NE(rootOne->findChild<QLabel*>("toast"), nullptr);
    // These absence checks carry weight because the same object names were just found under the
    // other root.
    EXPECT_EQ(rootZero->findChild<QWidget*>("customAlertDialog"), nullptr);
    EXPECT_EQ(rootZero->findChild<QLabel*>("toast"), nullptr);
    EXPECT_TRUE(zero.dialogs().tags().isEmpty());

    // Alt+Left is the back navigation of a window: it reaches only that window's dialogs.
    auto backDismissed = one.dialogs().show<bool>(
        [](widgets::DialogScope<bool>& scope) -> QWidget* {
            return new widgets::CustomAlertDialog(scope.context, nullptr, new QLabel("back"));
        },
        QStringLiteral("back"), true);
    harness::drainEvents(20);
    QKeyEvent altLeft(QEvent::KeyPress, Qt::Key_Left, Qt::AltModifier);
    // The window without the dialog gets the key first, while the future is still pending; in the
    // reverse order the future would already be ready and this check would prove nothing.
    // sendEvent delivers synchronously, so nothing is drained before the results are read.
    QApplication::sendEvent(rootZero, &altLeft);
    EXPECT_FALSE(backDismissed.isReady());
    QApplication::sendEvent(rootOne, &altLeft);
    EXPECT_TRUE(backDismissed.isReady());

    one.stateGlobal().setFullscreen(true);
    harness::drainEvents(20);
    EXPECT_TRUE(windows().isFullScreen(1));
    EXPECT_FALSE(zero.stateGlobal().fullscreen.value());
    EXPECT_TRUE(zero.stateGlobal().showTabBar.value());
    EXPECT_FALSE(windows().isFullScreen(0));
}

}  // namespace
}  // namespace quillmar

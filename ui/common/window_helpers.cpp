/*
 * Finds the local screens and places, raises and configures windows through the host's window
 * service and the shell that belongs to the instance. A window with a new tab either moves to a
 * given screen, where a timer makes it fullscreen after the move, or takes back its saved frame
 * through restoreWindowPosition. Host window id 0 stands for the main window throughout, and an
 * absent id is mapped to it.
 */
#include "ui/common/window_helpers.h"

#include <QJsonObject>

#include <exception>

#include "libs/vorn_common/src/log/log.h"
#include "ui/common/shell_window.h"
#include "ui/common/window_frame.h"
#include "ui/utils/ui_instance.h"

namespace quillmar::common {

namespace {

constexpr const char* kLogTarget = "ui::window";
constexpr host_api::WindowId kMainWindow = 0;
constexpr int kFullscreenDelayMs = 300;

}  // namespace

QCoro::Task<QList<QRectF>> getScreenRectList(UiInstance& instance) {
    ShellWindow& shell = ShellWindow::of(instance);
    if (!shell.core().mainCurrentIsWayland()) {
        co_return screenRectsFromDisplays(shell.core().mainGetDisplays());
    }
    // On Wayland these two kinds read the screens from their own host; other windows have to ask
    // the main window.
    const DesktopType kind = shell.context().desktopType;
    if (kind == DesktopType::main || kind == DesktopType::cm) {
        QList<QRectF> rects;
        for (const host_api::ScreenInfo& screen : instance.host().windows().screens()) {
            rects << screen.frame;
        }
        co_return rects;
    }
    // The call to the main window is inside the try block too, so a failed call is logged and ends
    // in the empty list below.
    try {
        const QString method = QStringLiteral("get_screen_list");
        const QJsonValue none;
        const QJsonValue reply = co_await shell.windowService().invokeMethod(kMainWindow, method, none);
        // A reply that is not a string turns into an empty text, which fails to parse and gives an
        // empty list with a log line.
        co_return screenRectsFromScreenList(reply.toString());
    } catch (const std::exception& e) {
        VORN_DEBUG(kLogTarget, "Failed to parse screenList: {}", e.what());
    }
    co_return QList<QRectF>{};
}

QCoro::Task<> setNewConnectWindowFrame(UiInstance& instance, int windowId, QString peerId, int tabsBefore,
                                       utils::WindowType type, std::optional<int> display,
                                       std::optional<QRectF> screenRect) {
    // A given screen wins whatever the number of tabs, and the saved frame is then not used.
    if (screenRect) {
        co_await tryMoveToScreenAndSetFullscreen(instance, screenRect);
        co_return;
    }
    // A window that already had tabs stays where it is, so a further tab does not move it.
    if (tabsBefore == 0) {
        ShellWindow& shell = ShellWindow::of(instance);
        restoreWindowPosition(shell.core(), shell.frames(), RestoreTarget{type, windowId, peerId, display},
                              shell.context().timers);
    }
}

QCoro::Task<> tryMoveToScreenAndSetFullscreen(UiInstance& instance, std::optional<QRectF> screenRect) {
    if (!screenRect) {
        co_return;
    }
    ShellWindow& shell = ShellWindow::of(instance);
    state_model::StateGlobal& state = shell.stateGlobal();
    host_api::WindowService& windows = instance.host().windows();
    // A negative id in the state is treated as the main window.
    const host_api::WindowId id = state.windowId < 0 ? kMainWindow : state.windowId;
    // If the frame cannot be read, the empty rectangle is narrower than 600, so it never counts as
    // already in place and the window is moved.
    const QRectF current = windows.frame(id).value_or(QRectF());
    const std::optional<QRectF> frame = frameBeforeFullscreen(*screenRect, current, state.fullscreen.value());
    if (!frame) {
        co_return;
    }
    // The move must come before fullscreen, so that the window is on the wanted screen when the
    // timer fires.
    windows.setFrame(id, *frame);
    UiInstance* target = &instance;
    // The instance may be gone before the timer fires. The raw pointer is therefore used only
    // after the guard has confirmed that it still exists.
    const InstanceGuard alive(instance);
    shell.context().timers.singleShot(kFullscreenDelayMs, [target, alive] {
        if (alive) {
            ShellWindow::of(*target).stateGlobal().setFullscreen(true);
        }
    });
}

QRectF topRightFrame(UiInstance& instance, QSizeF size) {
    const QList<host_api::ScreenInfo> screens = instance.host().windows().screens();
    // Without screens the area is the window's own size at the origin, which puts the window at 0,
    // 0. For a visible area from 0, 25 with its right edge at 1920, a width of 300 gives a left
    // edge of 1620 and a top of 25.
    const QRectF visible = screens.isEmpty() ? QRectF(QPointF(), size) : screens.front().visibleFrame;
    return QRectF(QPointF(visible.right() - size.width(), visible.top()), size);
}

QCoro::Task<> windowOnTop(UiInstance& instance, std::optional<int> windowId) {
    VORN_DEBUG(kLogTarget, "Bring window '{}' on top", windowId ? std::to_string(*windowId) : std::string("null"));
    ShellWindow& shell = ShellWindow::of(instance);
    host_api::WindowService& windows = instance.host().windows();
    if (!windowId) {
        // A minimised window is restored before it is shown and focused.
        if (shell.stateGlobal().isMinimized) {
            windows.restore(kMainWindow);
        }
        windows.show(kMainWindow);
        windows.focus(kMainWindow);
        co_await shell.windowManager().registerActiveWindow(0);
        co_return;
    }
    windows.focus(*windowId);
    windows.show(*windowId);
    const QString method = QStringLiteral("show");
    const QJsonValue argument = QJsonObject{{QStringLiteral("id"), *windowId}};
    // The main window is told which session window came up, whereas the branch above registers the
    // main window directly as id 0.
    co_await shell.windowManager().call(utils::WindowType::Main, method, argument);
}

void setResizable(UiInstance& instance, bool resizable) {
    instance.host().windows().setResizable(instance.windowId(), resizable);
}

void disableWindowMovable(UiInstance& instance, std::optional<int> windowId) {
    instance.host().windows().setMovable(windowId ? *windowId : kMainWindow, false);
}

}  // namespace quillmar::common

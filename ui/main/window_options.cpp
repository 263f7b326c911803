/*
 * Builds a window's start options and applies them at once through the host's window service; the
 * ready callback then waits for a zero-delay timer, so it starts only after the caller's turn has
 * ended.
 */
#include "ui/main/window_options.h"

#include <QWidget>

#include "ui/common/shell_window.h"
#include "ui/common/window_root.h"
#include "ui/utils/spawn.h"
#include "ui/utils/ui_instance.h"

namespace quillmar::main {

WindowOptions getHiddenTitleBarWindowOptions(const HiddenTitleBarOptions& options) {
    return WindowOptions{.size = options.size,
                         .center = options.center,
                         .alwaysOnTop = options.alwaysOnTop,
                         .transparentBackground = !options.isMainWindow};
}

void waitUntilReadyToShow(UiInstance& instance, const WindowOptions& options, std::function<QCoro::Task<>()> ready) {
    host_api::WindowService& windows = instance.host().windows();
    const host_api::WindowId id = instance.windowId();
    windows.setTitleBarHidden(id, true);
    if (QWidget* root = common::rootWidget(instance)) {
        root->setAttribute(Qt::WA_TranslucentBackground, options.transparentBackground);
        if (options.size) {
            // The top left corner stays where it is; only the size changes. Centring follows, so
            // that it works on the new size.
            windows.setFrame(id, QRectF(root->geometry().topLeft(), *options.size));
        }
    }
    if (options.center) {
        windows.center(id);
    }
    if (options.alwaysOnTop) {
        windows.setAlwaysOnTop(id, *options.alwaysOnTop);
    }
    common::ShellWindow& shell = common::ShellWindow::of(instance);
    // The instance may be gone when the timer fires, so the callback tests this guard before it
    // starts anything.
    const InstanceGuard alive(instance);
    shell.context().timers.singleShot(0, [alive, ready = std::move(ready)] {
        if (alive) {
            utils::spawn(ready(), "the window's ready callback");
        }
    });
}

}  // namespace quillmar::main

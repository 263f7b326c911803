#pragma once

#include <QList>
#include <QRectF>
#include <QString>

#include <optional>

#include <qcoro/qcorotask.h>

#include "ui/utils/window_type.h"

namespace quillmar {
class UiInstance;
}

// The window helpers of a window's run: screens, the frame of a window that gets a new tab, the
// move to a screen before fullscreen, bringing a window to the front, resizing and moving.
namespace quillmar::common {

// The local screens. On Wayland the window manager's screens in the main window and the
// connection manager, else the main window's "get_screen_list" answer; otherwise the core's
// display list. Degrades to what could be read; never fails.
QCoro::Task<QList<QRectF>> getScreenRectList(UiInstance& instance);

// A remote-desktop or camera window got a new tab: with a screen rectangle it moves there and
// goes fullscreen; otherwise only a window that had no tab before restores its saved frame.
QCoro::Task<> setNewConnectWindowFrame(UiInstance& instance, int windowId, QString peerId, int tabsBefore,
                                       utils::WindowType type, std::optional<int> display,
                                       std::optional<QRectF> screenRect);

// Moves this window to `screenRect` (30 px in, 600 x 400) and makes it fullscreen 300 ms later,
// unless it is fullscreen there already. Nothing without a rectangle.
QCoro::Task<> tryMoveToScreenAndSetFullscreen(UiInstance& instance, std::optional<QRectF> screenRect);

// Brings a window to the front: the main window (no ID) is restored when minimised, shown,
// focused and registered as active; a session window is focused and shown, and the main window
// told "show" with its ID.
QCoro::Task<> windowOnTop(UiInstance& instance, std::optional<int> windowId);

// The frame of a window of `size` in the top-right corner of the first screen.
QRectF topRightFrame(UiInstance& instance, QSizeF size);

// Whether the user may resize this window.
void setResizable(UiInstance& instance, bool resizable);

// The window (the main window for no ID) is no longer dragged by its background.
void disableWindowMovable(UiInstance& instance, std::optional<int> windowId);

}  // namespace quillmar::common

#pragma once

#include <QRectF>
#include <QString>

#include <optional>

#include <qcoro/qcorotask.h>

namespace quillmar {
class UiInstance;
}

namespace quillmar::model {
class FFI;
class PeerInfo;
}  // namespace quillmar::model

// What the main window does when its set of shown windows changes, and how a session window
// asks it for another display of its peer.
namespace quillmar::common {

// The main window's active-window callback. While a window is shown nothing happens; when the
// last one went, every session window is closed (frames saved), the main window closes and the
// host is told to terminate at once and then every 30 ms until it does (never cancelled).
QCoro::Task<> onActiveWindowChanged(UiInstance& instance);

// Closes every session window (frames saved), then this window: the application ends. For the
// link text "close" that another instance hands the main window.
QCoro::Task<> closeAllWindows(UiInstance& instance);

// In a session window: asks the main window ("open_monitor_session", not awaited) to open
// display `display` of the peer (all `displayCount` of them for -1) in another window, on
// `screenRect` when given.
void openMonitorInNewTabOrWindow(UiInstance& instance, int display, const QString& peerId, int displayCount,
                                 std::optional<QRectF> screenRect = std::nullopt);
// The same for a peer with the displays `pi` lists.
void openMonitorInNewTabOrWindow(UiInstance& instance, int display, const QString& peerId, const model::PeerInfo& pi,
                                 std::optional<QRectF> screenRect = std::nullopt);

// Shows display `display` of the session (all of them for -1) in its own tab: the core switches
// the session to those displays (not awaited) and the session's view follows. Going from all
// displays to one drops the image shown so far.
void openMonitorInTheSameTab(int display, model::FFI& ffi, const model::PeerInfo& pi, bool updateCursorPos = true);

}  // namespace quillmar::common

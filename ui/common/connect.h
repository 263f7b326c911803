#pragma once

#include <QJsonValue>
#include <QString>

#include <optional>

#include <qcoro/qcorotask.h>

#include "host/api/host_services.h"

class QWidget;

namespace quillmar {
class UiInstance;
}

namespace quillmar::common {

struct ConnectOptions {
    std::optional<QString> password;
    std::optional<bool> isSharedPassword;
    bool isFileTransfer = false;
    bool isViewCamera = false;
    bool isTcpTunneling = false;
    std::optional<QString> connToken;
};

// Opens a session to a peer: the blanks of the ID are removed, the core says whether a relay
// was asked for, and the main window's multi-window manager places the session (a sub-window
// asks window 0 with the window method "connect"). An empty ID does nothing; a blank-only ID is
// sent as the empty ID. `focusContext`, when given, loses the keyboard focus afterwards unless
// it holds it itself.
QCoro::Task<> connect(UiInstance& instance, QString id, ConnectOptions options = {}, QWidget* focusContext = nullptr);

// In the main window: opens exactly one kind, file transfer before camera before port forward
// (or RDP) before remote desktop.
QCoro::Task<> connectMainDesktop(UiInstance& instance, QString id, bool forceRelay, bool isFileTransfer, bool isRDP,
                                 bool isTcpTunneling, bool isViewCamera, std::optional<QString> password,
                                 std::optional<bool> isSharedPassword, std::optional<QString> connToken);

// The main window's handler of window methods, which every other window reaches it by:
//   "main_window_on_top" (any argument): brings the main window to the front, answers at once;
//   "get_window_info": the screen map of the screen that holds the main window, "" without one;
//   "get_screen_list": the JSON list of every screen's map
//     ({"frame": {"l", "t", "r", "b"}, "visibleFrame": {...}, "scaleFactor": n});
//   "rebuild": rebuilds the main window's views;
//   "show", "hide" ({"id": window ID}): registers or unregisters the window as active;
//   "connect" ({"id", "isFileTransfer", "isViewCamera", "isTcpTunneling", "isRDP", "password",
//     "isSharedPassword", "forceRelay", "connToken"}): opens the session as the main window would;
//   "move_tab_to_new_window" ("window ID,peer ID,session ID,WindowType name"): a failure to read
//     the ID or the type is logged and moves nothing;
//   "open_monitor_session" (JSON text {"window_id", "peer_id", "display", "display_count",
//     "window_type", optional "screen_rect"}): opens the display in another window;
//   "remote_window_coords" (the asking window's ID as text): the JSON list of the other shown
//     remote windows' coordinates, null for an argument that is no integer.
// Other methods answer null. Every method but "main_window_on_top" answers once the operation it
// started has completed (a moved tab: once its window exists and is shown). A malformed argument
// of "show", "hide", "connect" or "open_monitor_session" fails the call before anything changes.
// Every call is written to the debug log with its argument's secrets masked.
host_api::MethodHandler mainWindowMethodHandler(UiInstance& instance);

// Installs, in the main window, that handler, common::onActiveWindowChanged as an active-window
// callback and the link stream (handled by the main window), for the window's life.
void installMainWindowHandler(UiInstance& instance);

}  // namespace quillmar::common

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

// The main window's handler of the window methods the shell answers: "connect", "show", "hide",
// "remote_window_coords" and "rebuild" (other methods answer null). Every call is written to the
// debug log with its argument's secrets masked.
host_api::MethodHandler mainWindowMethodHandler(UiInstance& instance);

}  // namespace quillmar::common

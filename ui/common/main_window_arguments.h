#pragma once

#include <QJsonValue>
#include <QRectF>
#include <QString>

#include <optional>
#include <string>

#include "host/api/host_services.h"
#include "ui/utils/window_type.h"

// The arguments of the main window's window methods as other windows send them, read strictly:
// a reader that cannot act on its argument throws std::invalid_argument naming the method.
namespace quillmar::common {

// "show" and "hide": {"id": window ID}.
int readWindowIdArgument(const QString& method, const QJsonValue& argument);

// "connect": {"id": text, "isFileTransfer", "isViewCamera", "isTcpTunneling", "isRDP": booleans
// (absent: false), "password" and "connToken": texts or null, "isSharedPassword" and
// "forceRelay": booleans or null}.
struct ConnectArgument {
    QString id;
    bool isFileTransfer = false;
    bool isViewCamera = false;
    bool isTcpTunneling = false;
    bool isRDP = false;
    std::optional<QString> password = std::nullopt;
    std::optional<bool> isSharedPassword = std::nullopt;
    std::optional<bool> forceRelay = std::nullopt;
    std::optional<QString> connToken = std::nullopt;

    bool operator==(const ConnectArgument&) const = default;
};
ConnectArgument readConnectArgument(const QJsonValue& argument);

// "open_monitor_session": the JSON text of {"window_id", "peer_id", "display", "display_count",
// "window_type" (integers but the text "peer_id"), optional "screen_rect" {"l", "t", "r", "b"}}.
struct MonitorArgument {
    int windowId = 0;
    QString peerId;
    int display = 0;
    int displayCount = 0;
    int windowType = 0;
    std::optional<QRectF> screenRect = std::nullopt;

    bool operator==(const MonitorArgument&) const = default;
};
MonitorArgument readMonitorArgument(const QJsonValue& argument);

// "move_tab_to_new_window": "window ID,peer ID,session ID,WindowType name". Never fails: what
// cannot be read is absent and `problems` says why (one text per failure, for the log).
struct MoveTabArgument {
    std::optional<int> windowId;
    QString peerId;
    QString sessionId;
    std::optional<utils::WindowType> type;
    QStringList problems;
};
MoveTabArgument readMoveTabArgument(const QString& argument);

// "remote_window_coords": the asking window's ID as a decimal text (or an integer); none
// otherwise.
std::optional<int> readWindowCoordsArgument(const QJsonValue& argument);

// The screen map {"frame": {"l", "t", "r", "b"}, "visibleFrame": {...}, "scaleFactor": n} as
// compact JSON text.
std::string screenMapText(const host_api::ScreenInfo& screen);
// The JSON list of the screen maps.
std::string screenListText(const QList<host_api::ScreenInfo>& screens);

}  // namespace quillmar::common

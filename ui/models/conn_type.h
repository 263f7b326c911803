#pragma once

#include <QString>

namespace quillmar::model {

// The kind of a session. The member's index is what the core's peer_get_sessions_count takes.
enum class ConnType { defaultConn = 0, fileTransfer = 1, portForward = 2, viewCamera = 3 };

inline int connTypeIndex(ConnType type) { return static_cast<int>(type); }

// "ConnType." followed by the member name.
inline QString connTypeText(ConnType type) {
    switch (type) {
        case ConnType::defaultConn:
            return QStringLiteral("ConnType.defaultConn");
        case ConnType::fileTransfer:
            return QStringLiteral("ConnType.fileTransfer");
        case ConnType::portForward:
            return QStringLiteral("ConnType.portForward");
        case ConnType::viewCamera:
            return QStringLiteral("ConnType.viewCamera");
    }
    return QString();
}

}  // namespace quillmar::model

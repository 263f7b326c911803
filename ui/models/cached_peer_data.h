#pragma once

#include <QJsonObject>
#include <QList>
#include <QMap>
#include <QString>

#include <memory>
#include <optional>

namespace quillmar::model {

// The permissions of a session by name; FfiModel and its CachedPeerData share one map.
using Permissions = QMap<QString, bool>;

// What a session tab hands to another window when it moves there.
struct CachedPeerData {
    QJsonObject updatePrivacyMode;  // nothing fills it
    QJsonObject peerInfo;           // the last "peer_info" without "resolutions"
    QList<QJsonObject> cursorDataList;
    QJsonObject lastCursorId;
    std::shared_ptr<Permissions> permissions = std::make_shared<Permissions>();
    bool secure = false;
    bool direct = false;

    // One JSON object with the keys "updatePrivacyMode", "peerInfo", "cursorDataList",
    // "lastCursorId", "permissions", "secure", "direct", in this order.
    QString toString() const;
    // Reads that text; none (logged) when a key is missing or of another kind.
    static std::optional<CachedPeerData> fromString(const QString& text);
};

}  // namespace quillmar::model

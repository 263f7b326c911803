#pragma once

#include <QJsonObject>
#include <QList>
#include <QRectF>
#include <QString>
#include <QUuid>

#include <optional>

#include "libs/vorn_common/src/result.h"

// What a remote-desktop or camera window reads from its start object or from the argument of a
// call that opens a tab, and the texts of a tab's connection label.
namespace quillmar::desktop {

// The values one session tab is opened with; every member absent unless given.
struct SessionLaunch {
    std::optional<QString> id;
    std::optional<QString> password;
    std::optional<bool> isSharedPassword;
    std::optional<bool> forceRelay;
    std::optional<QString> switchUuid;  // read by remote-desktop windows only
    std::optional<QString> connToken;   // read by camera windows only
    std::optional<QUuid> sessionId;     // lower-case UUID text of a session that moves in
    std::optional<int> tabWindowId;
    std::optional<int> display;
    std::optional<QList<int>> displays;
    std::optional<QRectF> screenRect;
};

enum class LaunchKeys { remoteDesktop, viewCamera };

// Reads the keys of a session tab from `map` (keys of the wrong type count as absent). A
// "session_id" that is not a UUID text is an error naming it; the UUID is used in lower case.
vorn_common::Result<SessionLaunch> parseSessionLaunch(const QJsonObject& map, LaunchKeys keys);

// A fingerprint as a tab's tooltip shows it: "N/A" when empty; past 40 characters the first 39,
// a line break and the rest from the 41st on (the 40th is left out).
QString fingerprintLines(const QString& fingerprint);

// The untranslated text of a connection's kind, from the two values of its ConnectionType
// ("secure"/"insecure", ""/"_relay").
QString connectionKindText(const QString& secure, const QString& direct);

// The connection icon's asset: "assets/" + secure + direct + ".svg".
QString connectionIconAsset(const QString& secure, const QString& direct);

}  // namespace quillmar::desktop

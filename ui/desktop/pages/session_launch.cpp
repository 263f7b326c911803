/*
 * Turns a JSON object into the typed values a session tab is opened with, and builds the texts and
 * icon path of a tab's connection label. Small readers at the top separate a key that is absent or
 * of another type from one that holds a value; parseSessionLaunch combines them and fails only on
 * a bad session id or screen rectangle. Nothing here keeps state, so the functions can be called
 * in any order.
 */
#include "ui/desktop/pages/session_launch.h"

#include <QJsonArray>
#include <QJsonValue>

#include <exception>

#include "ui/common/window_frame.h"

namespace quillmar::desktop {

namespace {

std::optional<QString> textOf(const QJsonObject& map, const char* key) {
    const QJsonValue value = map.value(QLatin1String(key));
    return value.isString() ? std::optional<QString>(value.toString()) : std::nullopt;
}

std::optional<bool> flagOf(const QJsonObject& map, const char* key) {
    const QJsonValue value = map.value(QLatin1String(key));
    return value.isBool() ? std::optional<bool>(value.toBool()) : std::nullopt;
}

// QJsonValue::toInt() gives 0 for a number with a fraction, so 1.5 is read as a present 0 and not
// as absent.
std::optional<int> intOf(const QJsonObject& map, const char* key) {
    const QJsonValue value = map.value(QLatin1String(key));
    return value.isDouble() ? std::optional<int>(value.toInt()) : std::nullopt;
}

// Items that are not numbers are dropped, so [0, "x", 2] gives 0 and 2. An empty array gives a
// present but empty list, unlike a missing key.
std::optional<QList<int>> intsOf(const QJsonObject& map, const char* key) {
    const QJsonValue value = map.value(QLatin1String(key));
    if (!value.isArray()) return std::nullopt;
    QList<int> ints;
    for (const QJsonValue& item : value.toArray())
        if (item.isDouble()) ints.append(item.toInt());
    return ints;
}

constexpr int kFingerprintLineLength = 40;

}  // namespace

vorn_common::Result<SessionLaunch> parseSessionLaunch(const QJsonObject& map, LaunchKeys keys) {
    SessionLaunch launch{
        .id = textOf(map, "id"),
        .password = textOf(map, "password"),
        .isSharedPassword = flagOf(map, "isSharedPassword"),
        .forceRelay = flagOf(map, "forceRelay"),
        .switchUuid = keys == LaunchKeys::remoteDesktop ? textOf(map, "switch_uuid") : std::nullopt,
        .connToken = keys == LaunchKeys::viewCamera ? textOf(map, "connToken") : std::nullopt,
        .sessionId = std::nullopt,
        .tabWindowId = intOf(map, "tab_window_id"),
        .display = intOf(map, "display"),
        .displays = intsOf(map, "displays"),
        .screenRect = std::nullopt,
    };
    if (const std::optional<QString> text = textOf(map, "session_id")) {
        const QUuid uuid = QUuid::fromString(text->toLower());
        if (uuid.isNull())
            return vorn_common::Error{vorn_common::ErrorKind::InvalidInput,
                                      "session_id is not a UUID: " + text->toStdString()};
        launch.sessionId = uuid;
    }
    // An exception from the rectangle's parser becomes the same kind of error as a bad session id,
    // so callers have one failure path.
    try {
        launch.screenRect = common::parseParamScreenRect(map);
    } catch (const std::exception& e) {
        return vorn_common::Error{vorn_common::ErrorKind::InvalidInput, e.what()};
    }
    return launch;
}

QString fingerprintLines(const QString& fingerprint) {
    if (fingerprint.isEmpty()) return QStringLiteral("N/A");
    if (fingerprint.size() <= kFingerprintLineLength) return fingerprint;
    // With 41 characters this gives the first 39, the break and the single one at index 40.
    return fingerprint.left(kFingerprintLineLength - 1) + QLatin1Char('\n') + fingerprint.mid(kFingerprintLineLength);
}

QString connectionKindText(const QString& secure, const QString& direct) {
    const bool isSecure = secure == QLatin1String("secure");
    // Any text but an empty one counts as relayed, just as any text but "secure" counts as
    // unencrypted.
    const bool isDirect = direct.isEmpty();
    if (isSecure)
        return isDirect ? QStringLiteral("Direct and encrypted connection")
                        : QStringLiteral("Relayed and encrypted connection");
    return isDirect ? QStringLiteral("Direct and unencrypted connection")
                    : QStringLiteral("Relayed and unencrypted connection");
}

// For example, "secure" and "_relay" give assets/secure_relay.svg; the values are used unchecked.
QString connectionIconAsset(const QString& secure, const QString& direct) {
    return QStringLiteral("assets/") + secure + direct + QStringLiteral(".svg");
}

}  // namespace quillmar::desktop

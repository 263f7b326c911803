/*
 * Turns the state of a session into one JSON text and reads it back. Writing joins separately
 * serialized parts in a fixed order of keys. Reading is strict: the member helpers throw on the
 * first missing or mistyped value, and the one catch in fromString turns that into no result, so a
 * caller gets either complete data or none.
 */
#include "ui/models/cached_peer_data.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonParseError>

#include <stdexcept>

#include "libs/vorn_common/src/log/log.h"

namespace quillmar::model {

namespace {

QString compact(const QJsonObject& object) {
    return QString::fromUtf8(QJsonDocument(object).toJson(QJsonDocument::Compact));
}

QString compact(const QJsonArray& array) {
    return QString::fromUtf8(QJsonDocument(array).toJson(QJsonDocument::Compact));
}

// An explicit JSON null is a value, not undefined, so it passes here and is turned away by the
// type check of the calling helper.
QJsonValue member(const QJsonObject& object, const char* key) {
    const QJsonValue value = object.value(QLatin1String(key));
    if (value.isUndefined()) throw std::runtime_error(std::string("missing key ") + key);
    return value;
}

QJsonObject objectMember(const QJsonObject& object, const char* key) {
    const QJsonValue value = member(object, key);
    if (!value.isObject()) throw std::runtime_error(std::string(key) + " is not an object");
    return value.toObject();
}

bool boolMember(const QJsonObject& object, const char* key) {
    const QJsonValue value = member(object, key);
    if (!value.isBool()) throw std::runtime_error(std::string(key) + " is not a bool");
    return value.toBool();
}

}  // namespace

QString CachedPeerData::toString() const {
    QJsonArray cursors;
    for (const QJsonObject& cursor : cursorDataList) cursors.append(cursor);
    QJsonObject permissionObject;
    // The map is read through its pointer without a check, so permissions must not be null when
    // this runs.
    for (auto it = permissions->cbegin(); it != permissions->cend(); ++it)
        permissionObject.insert(it.key(), it.value());
    const auto flag = [](bool value) { return value ? QStringLiteral("true") : QStringLiteral("false"); };
    // QJsonObject sorts its keys, so serializing everything as one object would start with
    // "cursorDataList". Joining the parts by hand keeps the declared order of the outer keys; the
    // keys inside each part are still sorted.
    return QStringLiteral("{\"updatePrivacyMode\":") + compact(updatePrivacyMode) + QStringLiteral(",\"peerInfo\":") +
           compact(peerInfo) + QStringLiteral(",\"cursorDataList\":") + compact(cursors) +
           QStringLiteral(",\"lastCursorId\":") + compact(lastCursorId) + QStringLiteral(",\"permissions\":") +
           compact(permissionObject) + QStringLiteral(",\"secure\":") + flag(secure) + QStringLiteral(",\"direct\":") +
           flag(direct) + u'}';
}

std::optional<CachedPeerData> CachedPeerData::fromString(const QString& text) {
    try {
        QJsonParseError error;
        const QJsonDocument document = QJsonDocument::fromJson(text.toUtf8(), &error);
        if (error.error != QJsonParseError::NoError) throw std::runtime_error(error.errorString().toStdString());
        if (!document.isObject()) throw std::runtime_error("not a JSON object");
        const QJsonObject object = document.object();
        CachedPeerData data;
        data.updatePrivacyMode = objectMember(object, "updatePrivacyMode");
        data.peerInfo = objectMember(object, "peerInfo");
        const QJsonValue cursors = member(object, "cursorDataList");
        if (!cursors.isArray()) throw std::runtime_error("cursorDataList is not a list");
        for (const QJsonValue& cursor : cursors.toArray()) {
            // One bad element rejects the whole text; it is not skipped.
            if (!cursor.isObject()) throw std::runtime_error("cursorDataList holds a value that is not an object");
            data.cursorDataList.append(cursor.toObject());
        }
        data.lastCursorId = objectMember(object, "lastCursorId");
        const QJsonObject permissions = objectMember(object, "permissions");
        for (auto it = permissions.begin(); it != permissions.end(); ++it) {
            if (!it.value().isBool())
                throw std::runtime_error("permission " + it.key().toStdString() + " is not a bool");
            // This fills the map that data's own initializer has just created. It is shared with
            // no model until the caller hands the pointer on.
            data.permissions->insert(it.key(), it.value().toBool());
        }
        data.secure = boolMember(object, "secure");
        data.direct = boolMember(object, "direct");
        return data;
    } catch (const std::exception& e) {
        // Only the text of the exception is logged, not the input.
        VORN_DEBUG("ui::models", "Failed to parse CachedPeerData: {}", e.what());
        return std::nullopt;
    }
}

}  // namespace quillmar::model

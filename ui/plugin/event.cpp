/*
 * Unwraps the JSON text in a plugin event's "content" and hands message box requests to the
 * caller's callback.
 */
#include "ui/plugin/event.h"

#include <QJsonDocument>
#include <QJsonParseError>

#include "libs/vorn_common/src/log/log.h"

namespace quillmar::plugin::event {

void handlePluginEvent(const QJsonObject& evt, const std::function<void(const QJsonObject& msgBox)>& onMsgBox) {
    const QString content = evt.value(QStringLiteral("content")).toString();
    QJsonParseError error;
    const QJsonDocument document = QJsonDocument::fromJson(content.toUtf8(), &error);
    // Valid JSON such as the list [1] parses without error, so the object test is needed too, with
    // its own reason.
    if (error.error != QJsonParseError::NoError || !document.isObject()) {
        const QString reason =
            error.error != QJsonParseError::NoError ? error.errorString() : QStringLiteral("not a JSON object");
        VORN_DEBUG("ui::plugin", "Json decode plugin event content failed: {}, {}", reason.toStdString(),
                   content.toStdString());
        return;
    }
    const QJsonObject decoded = document.object();
    // Other kinds are dropped unlogged; a missing "c" gives the callback an empty object.
    if (decoded.value(QStringLiteral("t")) == QJsonValue(QStringLiteral("MsgBox")))
        onMsgBox(decoded.value(QStringLiteral("c")).toObject());
}

}  // namespace quillmar::plugin::event

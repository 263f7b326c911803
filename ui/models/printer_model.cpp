#include "ui/models/printer_model.h"

#include <QJsonDocument>
#include <QJsonValue>

#include <cmath>
#include <limits>
#include <memory>
#include <optional>

#include "libs/vorn_common/src/log/log.h"
#include "ui/generated_bridge/quillmar_impl.h"
#include "ui/models/ffi.h"
#include "ui/models/session_shell.h"

namespace quillmar::model {

namespace {

constexpr const char* kLogTarget = "ui::models";

// The request's ID when the event carries it as an integer that fits the core's 32 bits. A
// fraction, a text or a wider number is not an ID the core gave out: answering a rounded or
// truncated one would print, or drop, another job.
std::optional<qint32> requestId(const QJsonValue& value) {
    if (!value.isDouble()) {
        return std::nullopt;
    }
    const double number = value.toDouble();
    if (!std::isfinite(number) || std::trunc(number) != number ||
        number < static_cast<double>(std::numeric_limits<qint32>::min()) ||
        number > static_cast<double>(std::numeric_limits<qint32>::max())) {
        return std::nullopt;
    }
    return static_cast<qint32>(number);
}

}  // namespace

void handlePrinterRequest(FFI& ffi, const QUuid& sessionId, const QJsonObject& evt) {
    const QJsonValue idValue = evt.value(QStringLiteral("id"));
    const std::optional<qint32> id = requestId(idValue);
    if (!id) {
        const QByteArray shown =
            QJsonDocument(QJsonObject{{QStringLiteral("id"), idValue}}).toJson(QJsonDocument::Compact);
        VORN_WARN(kLogTarget, "printer_request refused, its id is not a 32-bit integer: {}", shown.toStdString());
        return;
    }
    const QString path = evt.value(QStringLiteral("path")).toString();
    std::weak_ptr<FFI> weak = ffi.weak_from_this();
    ffi.shell().showPrinterRequestDialog([weak, sessionId, id = *id, path](const QString& printer) {
        auto owner = weak.lock();
        if (!owner || !owner->instanceAlive()) {
            return;
        }
        (void)owner->bridge().sessionPrinterResponse(sessionId, id, path, printer);
    });
}

}  // namespace quillmar::model

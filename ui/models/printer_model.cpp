#include "ui/models/printer_model.h"

#include <QJsonDocument>
#include <QJsonValue>

#include <cmath>
#include <limits>
#include <memory>
#include <optional>

#include "libs/vorn_common/src/log/log.h"
#include "ui/common/options.h"
#include "ui/common/shell_core.h"
#include "ui/generated_bridge/quillmar_impl.h"
#include "ui/models/ffi.h"
#include "ui/models/session_shell.h"
#include "ui/utils/spawn.h"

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

PrinterOptions PrinterOptions::load(common::ShellCore& core) {
    const QString actionKey = QLatin1String(kPrinterJobActionKey);
    const QString nameKey = QLatin1String(kPrinterSelectedNameKey);
    PrinterOptions options;
    options.action = core.mainGetLocalOption(actionKey);
    if (options.action != QLatin1String("dismiss") && options.action != QLatin1String("selected")) {
        options.action.clear();
    }
    options.printerNames = common::getPrinterNames(core, core.mainGetAppNameSync());
    options.printerName = core.mainGetLocalOption(nameKey);
    if (options.action == QLatin1String("selected") && !options.printerNames.contains(options.printerName)) {
        // The selected printer is gone: fall back to the default printer and pre-select the first.
        options.action.clear();
        options.printerName = options.printerNames.isEmpty() ? QString() : options.printerNames.first();
        utils::spawn(core.mainSetLocalOption(actionKey, QString()), "repair printer job action");
        utils::spawn(core.mainSetLocalOption(nameKey, options.printerName), "repair selected printer");
    }
    return options;
}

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

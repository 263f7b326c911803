/*
 * Turns the text values of an event object into typed ones; each reader is a single lookup that
 * keeps no state and reports bad input through its result, not by throwing.
 */
#include "ui/models/file_event_values.h"

#include <QJsonDocument>

#include <cmath>

namespace quillmar::model::file_event {

std::optional<qint64> integerOf(const QJsonObject& evt, const char* key) {
    const QJsonValue value = evt.value(QLatin1String(key));
    if (!value.isString()) return std::nullopt;
    bool ok = false;
    const qint64 number = value.toString().toLongLong(&ok);
    return ok ? std::optional<qint64>(number) : std::nullopt;
}

std::optional<double> numberOf(const QJsonObject& evt, const char* key) {
    const QJsonValue value = evt.value(QLatin1String(key));
    if (!value.isString()) return std::nullopt;
    bool ok = false;
    const double number = value.toString().toDouble(&ok);
    return ok && std::isfinite(number) ? std::optional<double>(number) : std::nullopt;
}

// Compares with a JSON string, so a JSON boolean true, "True" or an absent key all give false.
bool flagOf(const QJsonObject& evt, const char* key) { return evt.value(QLatin1String(key)) == QJsonValue("true"); }

std::string describe(const QJsonObject& evt) { return QJsonDocument(evt).toJson(QJsonDocument::Compact).toStdString(); }

}  // namespace quillmar::model::file_event

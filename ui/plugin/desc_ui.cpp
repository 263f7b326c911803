/*
 * Applies two kinds of plugin event to the plugin UI model: one changes an option's value, the
 * other adds a plugin's UI at a location. Each handler checks the event first and passes it to the
 * model only when it is usable; a rejected event changes nothing.
 */
#include "ui/plugin/desc_ui.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonParseError>

#include <optional>
#include <vector>

#include "libs/vorn_common/src/log/log.h"
#include "ui/plugin/model.h"

namespace quillmar::plugin::desc_ui {
namespace {

constexpr const char* kTarget = "ui::plugin";

std::string compact(const QJsonValue& value) {
    // Expects an object or a list; any other value would come out as an empty list.
    const QJsonDocument document = value.isObject() ? QJsonDocument(value.toObject()) : QJsonDocument(value.toArray());
    return QJsonDocument(document).toJson(QJsonDocument::Compact).toStdString();
}

// The descriptors of a "ui" text, or the reason it is not a list of objects.
std::optional<std::vector<UiType>> decodeDescriptors(const QJsonValue& ui, QString& error) {
    // The descriptors arrive as JSON text inside the JSON event, so they are parsed a second time
    // here.
    if (!ui.isString()) {
        error = QStringLiteral("\"ui\" is not a text");
        return std::nullopt;
    }
    QJsonParseError parseError;
    const QJsonDocument document = QJsonDocument::fromJson(ui.toString().toUtf8(), &parseError);
    if (parseError.error != QJsonParseError::NoError) {
        error = parseError.errorString();
        return std::nullopt;
    }
    if (!document.isArray()) {
        error = QStringLiteral("not a JSON list");
        return std::nullopt;
    }
    std::vector<UiType> descriptors;
    for (const QJsonValue& item : document.array()) {
        // An item that is not an object rejects the whole list, while an object of unknown kind is
        // merely skipped. A known descriptor followed by 3 gives an error; followed by an unknown
        // object, it gives one descriptor.
        if (!item.isObject()) {
            error = QStringLiteral("an item is not an object");
            return std::nullopt;
        }
        if (std::optional<UiType> descriptor = UiType::create(item)) {
            descriptors.push_back(std::move(*descriptor));
        } else {
            VORN_DEBUG(kTarget, "Skipped a plugin descriptor of unknown kind: {}", compact(item));
        }
    }
    return descriptors;
}

}  // namespace

void handleOption(UiInstance& instance, const QJsonObject& evt) {
    // "peer" is not among the required texts: when absent, it reaches the model as an empty
    // string.
    for (const char* key : {"location", "id", "key", "value"}) {
        if (!evt.value(QLatin1String(key)).isString()) {
            VORN_DEBUG(kTarget, "Failed handleOption, \"{}\" is missing or not a text: {}", key, compact(evt));
            return;
        }
    }
    model::updateOption(instance, evt.value(QLatin1String("location")).toString(),
                        evt.value(QLatin1String("id")).toString(), evt.value(QLatin1String("peer")).toString(),
                        evt.value(QLatin1String("key")).toString(), evt.value(QLatin1String("value")).toString());
}

void handleReloading(UiInstance& instance, const QJsonObject& evt) {
    if (!evt.contains(QLatin1String("id")) || !evt.contains(QLatin1String("location"))) return;
    QString error;
    const std::optional<std::vector<UiType>> descriptors = decodeDescriptors(evt.value(QLatin1String("ui")), error);
    if (!descriptors) {
        VORN_DEBUG(kTarget, "Failed handleReloading, json decode of ui, {} ", error.toStdString());
        return;
    }
    // An empty list, or one whose items were all skipped, leaves the model untouched.
    if (descriptors->empty()) return;
    model::addLocationUi(instance, evt.value(QLatin1String("location")).toString(),
                         evt.value(QLatin1String("id")).toString(), *descriptors);
}

}  // namespace quillmar::plugin::desc_ui

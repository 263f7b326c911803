/*
 * Keeps the window's plugin list in step with the core's events. handleEvent() either replaces the
 * whole list from a JSON text or applies an install or uninstall report to one entry, and both
 * paths end in sortAndNotify(), unless the reported id is unknown. A report notifies twice, first
 * the listeners of the plugin itself, such as its settings card, and then those of the list.
 */
#include "ui/plugin/manager.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonParseError>

#include <algorithm>
#include <optional>
#include <stdexcept>

#include "libs/vorn_common/src/log/log.h"
#include "ui/utils/ui_instance.h"

namespace quillmar::plugin {
namespace {

constexpr const char* kTarget = "ui::plugin";

// A failure to decode one entry of the list; the walk stops at it.
struct DecodeError : std::runtime_error {
    using std::runtime_error::runtime_error;
};

// Tells a missing field from one of the wrong type: a "name" of 5 in the source is reported as an
// invalid type. An empty string passes, which matters for "installed_version", where it means not
// installed.
QString required(const QJsonObject& object, const char* key, const char* where) {
    const QJsonValue value = object.value(QLatin1String(key));
    if (!value.isString()) {
        throw DecodeError(std::string(value.isUndefined() ? "missing field `" : "invalid type of field `") + key +
                          "` in " + where);
    }
    return value.toString();
}

// A missing field or one that is not a string gives an empty text, never an error.
QString optionalText(const QJsonObject& object, const char* key) { return object.value(QLatin1String(key)).toString(); }

// Falls back to the epoch when the date is missing, not a string or unreadable, so callers get a
// valid date in every case and a bad one does not stop the list. A date without an offset is read
// as local time.
QDateTime dateOf(const QJsonObject& publish, const char* key) {
    const QDateTime epoch = QDateTime::fromSecsSinceEpoch(0, Qt::UTC);
    const QJsonValue value = publish.value(QLatin1String(key));
    if (!value.isString()) return epoch;
    const QDateTime parsed = QDateTime::fromString(value.toString(), Qt::ISODate);
    return parsed.isValid() ? parsed : epoch;
}

// A "source" or "meta" that is not an object reads as an empty one, so it fails at its first
// required field: a "source" of 3 is reported as lacking "name".
std::shared_ptr<PluginInfo> decodeEntry(const QJsonObject& entry) {
    const QJsonObject source = entry.value(QLatin1String("source")).toObject();
    const QJsonObject meta = entry.value(QLatin1String("meta")).toObject();
    const QJsonObject publish = meta.value(QLatin1String("publish_info")).toObject();
    SourceInfo sourceInfo{.name = required(source, "name", "source"),
                          .url = optionalText(source, "url"),
                          .description = optionalText(source, "description")};
    Meta decodedMeta{
        .id = required(meta, "id", "meta"),
        .name = required(meta, "name", "meta"),
        .version = required(meta, "version", "meta"),
        .description = optionalText(meta, "description"),
        .author = required(meta, "author", "meta"),
        .home = optionalText(meta, "home"),
        .license = optionalText(meta, "license"),
        .source = optionalText(meta, "source"),
        .publishInfo = {.published = dateOf(publish, "published"), .lastReleased = dateOf(publish, "last_released")}};
    QString installed = required(entry, "installed_version", "plugin");
    return std::make_shared<PluginInfo>(std::move(sourceInfo), std::move(decodedMeta), std::move(installed),
                                        optionalText(entry, "invalid_reason"));
}

}  // namespace

// Listeners are told even when the message changes nothing. With "1.0" installed and "1.2" listed,
// "finished" sets "1.2" and needUpdate() turns false; an error text leaves "1.0" in place.
void PluginInfo::setInstall(const QString& message) {
    if (message.isEmpty() || message == QLatin1String("finished")) installedVersion = meta.version;
    notifyListeners();
}

void PluginInfo::setUninstall(const QString& message) {
    if (message.isEmpty()) installedVersion.clear();
    notifyListeners();
}

PluginManager& PluginManager::of(UiInstance& instance) { return instance.component<PluginManager>(); }

// The list is tested first, so an event that carries both a list and a report only replaces the
// list. A report without an "id" ends in the log.
void PluginManager::handleEvent(const QJsonObject& evt) {
    const QJsonValue list = evt.value(QLatin1String("plugin_list"));
    const QJsonValue id = evt.value(QLatin1String("id"));
    if (!list.isUndefined()) {
        replaceList(list.toString());
    } else if (evt.contains(QLatin1String("plugin_install")) && !id.isUndefined()) {
        applyReport(id.toString(), evt.value(QLatin1String("plugin_install")).toString(), true);
    } else if (evt.contains(QLatin1String("plugin_uninstall")) && !id.isUndefined()) {
        applyReport(id.toString(), evt.value(QLatin1String("plugin_uninstall")).toString(), false);
    } else {
        VORN_DEBUG(kTarget, "Failed to handle manager event: {}",
                   QJsonDocument(evt).toJson(QJsonDocument::Compact).toStdString());
    }
}

std::shared_ptr<PluginInfo> PluginManager::getPlugin(const QString& id) const {
    auto it = std::find_if(m_plugins.begin(), m_plugins.end(), [&id](const auto& p) { return p->meta.id == id; });
    return it == m_plugins.end() ? nullptr : *it;
}

void PluginManager::replaceList(const QString& text) {
    // The old list goes before decoding starts, so it does not come back if the text is bad.
    // Entries decoded before a failure stay: if the second of three lacks its id, the first is
    // kept and the third is not read.
    m_plugins.clear();
    try {
        QJsonParseError parseError;
        const QJsonDocument document = QJsonDocument::fromJson(text.toUtf8(), &parseError);
        if (parseError.error != QJsonParseError::NoError) throw DecodeError(parseError.errorString().toStdString());
        if (!document.isArray()) throw DecodeError("the plugin list is not a JSON list");
        for (const QJsonValue& entry : document.array()) {
            if (!entry.isObject()) throw DecodeError("an entry of the plugin list is not an object");
            const QJsonObject object = entry.toObject();
            // An entry without one of these keys is passed over and the walk goes on, unlike a
            // decoding failure, which ends it.
            if (!object.contains(QLatin1String("source")) || !object.contains(QLatin1String("meta"))) continue;
            m_plugins.push_back(decodeEntry(object));
        }
    } catch (const DecodeError& e) {
        VORN_DEBUG(kTarget, "Failed to decode {},  plugin list '{}'", e.what(), text.toStdString());
    }
    // Stands after the catch so that listeners also hear of a list that was cut short or left
    // empty.
    sortAndNotify();
}

void PluginManager::applyReport(const QString& id, const QString& message, bool install) {
    VORN_DEBUG(kTarget, "Plugin '{}' {} msg {}", id.toStdString(), install ? "install" : "uninstall",
               message.toStdString());
    const std::shared_ptr<PluginInfo> plugin = getPlugin(id);
    if (!plugin) return;
    if (install) {
        plugin->setInstall(message);
    } else {
        plugin->setUninstall(message);
    }
    // Comes after the report is applied, because the sort depends on the installed version just
    // changed.
    sortAndNotify();
}

// The partition is stable, so each group keeps its former order: with B and D installed, A, B, C,
// D becomes B, D, A, C.
void PluginManager::sortAndNotify() {
    std::stable_partition(m_plugins.begin(), m_plugins.end(), [](const auto& p) { return p->installed(); });
    notifyListeners();
}

}  // namespace quillmar::plugin

/*
 * Keeps the plugin controls shown at each location and the option values they display, and carries
 * control actions to the plugin. Descriptors enter through addLocationUi and pass from the
 * location's model to the plugin's model, and listeners can be attached at either level. Option
 * values live apart from the descriptors, in a hash under one composed key: readOption looks there
 * first and otherwise asks the core, while updateOption writes only to a model that already
 * exists. All of this state hangs on one component of the UiInstance.
 */
#include "ui/plugin/model.h"

#include <algorithm>

#include <nlohmann/json.hpp>

#include "libs/vorn_common/src/log/log.h"
#include "ui/models/native_model/platform_ffi.h"
#include "ui/plugin/manager.h"
#include "ui/utils/ui_instance.h"

namespace quillmar::plugin {
namespace {

constexpr const char* kTarget = "ui::plugin";

// The window's locations and option caches. Entries are made on demand and never removed, but a
// plugin's entries in the locations (clearPlugin).
struct PluginModels {
    explicit PluginModels(UiInstance&) {}
    std::vector<std::pair<QString, std::shared_ptr<LocationModel>>> locations;
    QHash<QString, std::shared_ptr<OptionModel>> options;
};

PluginModels& modelsOf(UiInstance& instance) { return instance.component<PluginModels>(); }

// The pointer must not be null, because rethrowing a null exception_ptr is undefined; sendAction
// tests the error before it calls this.
std::string errorText(const std::exception_ptr& error) {
    try {
        std::rethrow_exception(error);
    } catch (const std::exception& e) {
        return e.what();
    } catch (...) {
        return "unknown error";
    }
}

}  // namespace

void PluginModel::add(const std::vector<UiType>& descriptors) {
    for (const UiType& descriptor : descriptors) {
        // m_byKey maps a key to its index in m_descriptors, so a replacement keeps its position.
        // With a and b held, incoming b and c give a, the new b, c. A key repeated within the
        // incoming list ends with the last descriptor at the first one's position.
        auto it = m_byKey.constFind(descriptor.key());
        if (it != m_byKey.constEnd()) {
            m_descriptors[*it] = descriptor;
        } else {
            // The size is read before the append, so it is the index the new descriptor is about
            // to get. With the two lines swapped the index would point one past it.
            m_byKey.insert(descriptor.key(), m_descriptors.size());
            m_descriptors.push_back(descriptor);
        }
    }
    // Listeners are told after the whole batch, so they don't see it half merged. An empty batch
    // notifies too.
    notifyListeners();
}

void LocationModel::add(const QString& pluginId, const std::vector<UiType>& descriptors) {
    // For a plugin already listed only its own PluginModel notifies, since the set of plugins at
    // this location has not changed. A view that shows descriptors therefore has to listen to both
    // levels.
    if (std::shared_ptr<PluginModel> existing = find(pluginId)) {
        existing->add(descriptors);
        return;
    }
    auto created = std::make_shared<PluginModel>();
    // The model is filled before it is listed, so a listener of the location finds the descriptors
    // in place when it is told of the new plugin.
    created->add(descriptors);
    m_plugins.emplace_back(pluginId, std::move(created));
    notifyListeners();
}

void LocationModel::remove(const QString& pluginId) {
    // Dropping the entry releases only this location's share of the PluginModel; a view holding
    // the pointer keeps the object. The notification follows even when the plugin was not listed.
    std::erase_if(m_plugins, [&pluginId](const Entry& entry) { return entry.first == pluginId; });
    notifyListeners();
}

std::shared_ptr<PluginModel> LocationModel::find(const QString& pluginId) const {
    auto it = std::find_if(m_plugins.begin(), m_plugins.end(),
                           [&pluginId](const Entry& entry) { return entry.first == pluginId; });
    return it == m_plugins.end() ? nullptr : it->second;
}

QString OptionModel::key(const QString& location, const QString& pluginId, const QString& peer, const QString& key) {
    // An empty peer still leaves its separators, as in "place|plugin||option", so a shared option
    // and a session's option get different keys. The locations contain '|' themselves; the text
    // serves only as a whole hash key and is not split again.
    return location + QLatin1Char('|') + pluginId + QLatin1Char('|') + peer + QLatin1Char('|') + key;
}

QString MsgFromUi::toString() const {
    // ordered_json writes members in the order they are assigned, where the plain json type would
    // sort them by name. Reordering these lines changes the text sent to the plugin.
    nlohmann::ordered_json object;
    object["id"] = id.toStdString();
    object["name"] = name.toStdString();
    object["location"] = location.toStdString();
    object["key"] = key.toStdString();
    object["value"] = value.toStdString();
    object["action"] = action.toStdString();
    return QString::fromStdString(object.dump());
}

namespace model {

void addLocationUi(UiInstance& instance, const QString& location, const QString& pluginId,
                   const std::vector<UiType>& descriptors) {
    locationModel(instance, location)->add(pluginId, descriptors);
}

std::shared_ptr<LocationModel> locationModel(UiInstance& instance, const QString& location) {
    if (std::shared_ptr<LocationModel> existing = findLocationModel(instance, location)) return existing;
    auto created = std::make_shared<LocationModel>();
    // The list and the caller share the same object, so descriptors that arrive later reach a view
    // that asked for the location first.
    modelsOf(instance).locations.emplace_back(location, created);
    return created;
}

std::shared_ptr<LocationModel> findLocationModel(UiInstance& instance, const QString& location) {
    for (const auto& [name, model] : modelsOf(instance).locations)
        if (name == location) return model;
    return nullptr;
}

std::shared_ptr<LocationModel> getLocationModel(UiInstance& instance) {
    return findLocationModel(instance, QString::fromLatin1(kLocationRemoteToolbar));
}

std::shared_ptr<PluginModel> getPluginModel(UiInstance& instance, const QString& pluginId) {
    std::shared_ptr<LocationModel> settings = findLocationModel(instance, QString::fromLatin1(kLocationSettings));
    return settings ? settings->find(pluginId) : nullptr;
}

void clearPlugin(UiInstance& instance, const QString& pluginId) {
    // A copy: a listener may add a location while the locations notify.
    const auto locations = modelsOf(instance).locations;
    // Locations that never held the plugin notify as well. Option models are left alone, so a
    // cached value is still found if the plugin's controls come back.
    for (const auto& [name, model] : locations) model->remove(pluginId);
}

std::shared_ptr<OptionModel> getOptionModel(UiInstance& instance, const QString& location, const QString& pluginId,
                                            const QString& peer, const QString& key) {
    // operator[] inserts a null pointer for an unknown key, and the reference lets the next line
    // fill that same slot. The function returns a copy of the pointer, so callers do not depend on
    // the hash's storage, which may move when it grows.
    std::shared_ptr<OptionModel>& slot = modelsOf(instance).options[OptionModel::key(location, pluginId, peer, key)];
    if (!slot) slot = std::make_shared<OptionModel>();
    return slot;
}

void updateOption(UiInstance& instance, const QString& location, const QString& pluginId, const QString& peer,
                  const QString& key, const QString& value) {
    auto& options = modelsOf(instance).options;
    auto it = options.find(OptionModel::key(location, pluginId, peer, key));
    // The lookup uses find and not operator[], so a value reported for an option that no control
    // has asked for leaves no entry behind.
    if (it != options.end()) (*it)->set(value);
}

std::optional<QString> readOption(UiInstance& instance, const QString& location, const QString& pluginId,
                                  const QString& peer, const QString& key) {
    // Looking up the value also creates the option model, which is what lets a later updateOption
    // for this control take effect. The reference stays valid after the temporary pointer is gone
    // because the hash still owns the model. An empty string counts as a cached value; only an
    // unset optional goes on to the core.
    if (const std::optional<QString>& cached = getOptionModel(instance, location, pluginId, peer, key)->value())
        return cached;
    try {
        bridge::QuillmarImpl& bridge = native_model::PlatformFFI::of(instance).ffiBind();
        return peer.isEmpty() ? bridge.pluginGetSharedOption(pluginId, key)
                              : bridge.pluginGetSessionOption(pluginId, peer, key);
    } catch (const std::exception& e) {
        VORN_DEBUG(kTarget, "Failed to get option \"{}\", {}", key.toStdString(), e.what());
        return std::nullopt;
    }
}

void sendAction(UiInstance& instance, const QString& pluginId, const QString& peer, const QString& location,
                const QString& key, const QString& value) {
    const std::shared_ptr<PluginInfo> listed = PluginManager::of(instance).getPlugin(pluginId);
    const MsgFromUi message{.id = pluginId,
                            .name = listed ? listed->meta.name : QString(),
                            .location = location,
                            .key = key,
                            .value = value,
                            .action = QString()};
    try {
        // Failures come by two ways: an exception thrown while the call is being made lands in the
        // catch below, and one that arrives later is read from the future when it settles.
        const async::Future<void> sent =
            native_model::PlatformFFI::of(instance).ffiBind().pluginEvent(pluginId, peer, message.toBytes());
        // The callback carries its own copies of the future and the plugin id, since this function
        // may have returned by then. It captures nothing of the window.
        sent.onSettled([sent, pluginId] {
            if (sent.error()) {
                VORN_DEBUG(kTarget, "plugin_event of '{}' failed: {}", pluginId.toStdString(), errorText(sent.error()));
            }
        });
    } catch (const std::exception& e) {
        VORN_DEBUG(kTarget, "plugin_event of '{}' failed: {}", pluginId.toStdString(), e.what());
    }
}

}  // namespace model

}  // namespace quillmar::plugin

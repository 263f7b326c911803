#pragma once

// The window's plugin descriptions by location and plugin, and the option values their controls show.

#include <QByteArray>
#include <QHash>
#include <QString>

#include <memory>
#include <optional>
#include <utility>
#include <vector>

#include "ui/models/change_notifier.h"
#include "ui/plugin/ui_types.h"

namespace quillmar {
class UiInstance;
}

namespace quillmar::plugin {

// The places of the user interface whose plugin controls are shown; others are kept, not shown.
inline constexpr const char* kLocationSettings = "host|main|settings|plugin";
inline constexpr const char* kLocationRemoteToolbar = "client|remote|toolbar|display";

// The descriptors of one plugin at one location, in order, their keys unique.
class PluginModel : public quillmar::model::ChangeNotifier {
  public:
    // Each incoming descriptor replaces the held one of its key, or is appended; then notifies once.
    void add(const std::vector<UiType>& descriptors);
    const std::vector<UiType>& descriptors() const { return m_descriptors; }
    bool isEmpty() const { return m_descriptors.empty(); }

  private:
    std::vector<UiType> m_descriptors;
    QHash<QString, std::size_t> m_byKey;
};

// The plugins of one location, in the order they first came.
class LocationModel : public quillmar::model::ChangeNotifier {
  public:
    using Entry = std::pair<QString, std::shared_ptr<PluginModel>>;

    // Merges into the plugin's model; a plugin new here is added and the location notifies.
    void add(const QString& pluginId, const std::vector<UiType>& descriptors);
    // Removes the plugin and notifies.
    void remove(const QString& pluginId);
    std::shared_ptr<PluginModel> find(const QString& pluginId) const;
    const std::vector<Entry>& plugins() const { return m_plugins; }
    bool isEmpty() const { return m_plugins.empty(); }

  private:
    std::vector<Entry> m_plugins;
};

// The cached value of one plugin option: none until the plugin reports it.
class OptionModel : public quillmar::model::ChangeNotifier {
  public:
    static QString key(const QString& location, const QString& pluginId, const QString& peer, const QString& key);
    const std::optional<QString>& value() const { return m_value; }
    void set(QString value) {
        m_value = std::move(value);
        notifyListeners();
    }

  private:
    std::optional<QString> m_value;
};

// What a control sends its plugin; its text is a JSON object with the members in this order.
struct MsgFromUi {
    QString id{};
    QString name{};
    QString location{};
    QString key{};
    QString value{};
    QString action{};

    QString toString() const;
    // The UTF-8 bytes of the text, as plugin_event carries them.
    QByteArray toBytes() const { return toString().toUtf8(); }
};

namespace model {

// Creates the location's model when missing and merges the descriptors into the plugin's list there.
void addLocationUi(UiInstance& instance, const QString& location, const QString& pluginId,
                   const std::vector<UiType>& descriptors);
// A location's model, made empty when missing (for a view that waits for its descriptions).
std::shared_ptr<LocationModel> locationModel(UiInstance& instance, const QString& location);
// A location's model, or null.
std::shared_ptr<LocationModel> findLocationModel(UiInstance& instance, const QString& location);
// The model of the remote toolbar's display menu, or null.
std::shared_ptr<LocationModel> getLocationModel(UiInstance& instance);
// The plugin's descriptors in the settings, or null.
std::shared_ptr<PluginModel> getPluginModel(UiInstance& instance, const QString& pluginId);
// Removes the plugin from every location; each location notifies.
void clearPlugin(UiInstance& instance, const QString& pluginId);
// The option model of that identity, made without a value when missing.
std::shared_ptr<OptionModel> getOptionModel(UiInstance& instance, const QString& location, const QString& pluginId,
                                            const QString& peer, const QString& key);
// Sets the value of an option model that a control made; nothing when none exists.
void updateOption(UiInstance& instance, const QString& location, const QString& pluginId, const QString& peer,
                  const QString& key, const QString& value);

// The value a checkbox shows: its option model's value, else the core's answer (the session's
// option with a peer, the shared one without), used for this build only and not stored. A failed
// call is logged and gives none.
std::optional<QString> readOption(UiInstance& instance, const QString& location, const QString& pluginId,
                                  const QString& peer, const QString& key);
// Sends a control's action to its plugin (plugin_event with the message's bytes) without waiting;
// the message carries the plugin's listed name, empty when it is not listed. A failure is logged.
void sendAction(UiInstance& instance, const QString& pluginId, const QString& peer, const QString& location,
                const QString& key, const QString& value);

}  // namespace model

}  // namespace quillmar::plugin

#pragma once

#include <QJsonObject>

namespace quillmar {
class UiInstance;
}

namespace quillmar::plugin {

// The window's list of plugins and their state.
class PluginManager {
  public:
    explicit PluginManager(UiInstance&) {}
    static PluginManager& of(UiInstance& instance);

    // "plugin_list", "plugin_install" ... events of the core.
    void handleEvent(const QJsonObject& evt);
};

}  // namespace quillmar::plugin

#include "ui/plugin/manager.h"

#include "ui/models/unbuilt.h"
#include "ui/utils/ui_instance.h"

namespace quillmar::plugin {

PluginManager& PluginManager::of(UiInstance& instance) { return instance.component<PluginManager>(); }

void PluginManager::handleEvent(const QJsonObject&) { model::logUnbuilt("PluginManager::handleEvent"); }

}  // namespace quillmar::plugin

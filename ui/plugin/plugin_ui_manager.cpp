/*
 * Holds the entries plugins register for the home page and runs an entry's handle when it is
 * tapped. Views read the list again on each notification.
 */
#include "ui/plugin/plugin_ui_manager.h"

#include <algorithm>

#include "ui/models/native_model/platform_ffi.h"
#include "ui/utils/ui_instance.h"

namespace quillmar::plugin {

PluginUiManager& PluginUiManager::of(UiInstance& instance) { return instance.component<PluginUiManager>(); }

void PluginUiManager::registerEntry(PluginUiEntry entry) {
    auto it = std::find_if(m_entries.begin(), m_entries.end(),
                           [&entry](const PluginUiEntry& held) { return held.title == entry.title; });
    // The title alone identifies an entry, so a repeated registration takes over the handle and
    // user data without moving the row.
    if (it != m_entries.end()) {
        *it = std::move(entry);
    } else {
        m_entries.push_back(std::move(entry));
    }
    notifyListeners();
}

void tapEntry(UiInstance& instance, const PluginUiEntry& entry) {
    native_model::PlatformFFI::of(instance).invokeNativeUi(entry.onTapCb, 0, QByteArray(), entry.userData);
}

}  // namespace quillmar::plugin

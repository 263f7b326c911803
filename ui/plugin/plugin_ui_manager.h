#pragma once

#include <QString>

#include <cstdint>
#include <utility>
#include <vector>

#include "ui/models/change_notifier.h"

namespace quillmar {
class UiInstance;
}

namespace quillmar::plugin {

// An entry a plugin registered for the home page: a tap calls its handle with its user data.
struct PluginUiEntry {
    QString title{};
    int64_t onTapCb = 0;
    int64_t userData = 0;
};

// The window's registered entries by title, in the order titles first came; it notifies after a
// change. An entry of a title already held replaces it in place.
class PluginUiManager : public quillmar::model::ChangeNotifier {
  public:
    explicit PluginUiManager(UiInstance&) {}
    static PluginUiManager& of(UiInstance& instance);

    void registerEntry(PluginUiEntry entry);
    const std::vector<PluginUiEntry>& entries() const { return m_entries; }

  private:
    std::vector<PluginUiEntry> m_entries;
};

// A tap on a registered entry: its "on_tap_cb" handle runs with (0, "", 0, its user data).
void tapEntry(UiInstance& instance, const PluginUiEntry& entry);

}  // namespace quillmar::plugin

#pragma once

#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "host/core/state/stores/shared_json_file.h"
#include "libs/vorn_common/src/result.h"

namespace quillmar::core::state {

// The plugins of this core: no plugin code is ever downloaded or run; the list comes from the
// fixture ("plugins", each entry {"source", "meta": {"id", ...}, "installed_version", and
// optionally "ui": [{"location", "ui": [descriptors]}]}). What the user sets is real state, kept
// in one file of the core shared by its processes: the enabled switch of each plugin and the
// options of the plugins' views, shared or per peer session.
class PluginHost {
  public:
    // `plugins` is the fixture's list; none when the fixture gives no plugins (then the feature
    // is off).
    PluginHost(std::optional<nlohmann::json> plugins, std::filesystem::path stateFile);

    bool featureEnabled() const { return m_plugins.has_value(); }
    // The list as the plugin manager reads it (without the views' descriptions).
    std::string listJson() const;
    bool known(const std::string& id) const;
    // The view descriptions of the enabled plugins for a kind of window ("main": locations that
    // start with "host|main|", "remote": with "client|remote|"), as {"id", "location", "ui"}
    // with "ui" the JSON text of the descriptors.
    std::vector<nlohmann::json> viewsFor(const std::string& syncTo);

    bool isEnabled(const std::string& id);
    vorn_common::Status setEnabled(const std::string& id, bool enabled);

    // An empty `peer` names the shared options.
    std::optional<std::string> option(const std::string& id, const std::string& peer, const std::string& key);
    vorn_common::Status setOption(const std::string& id, const std::string& peer, const std::string& key,
                                  const std::string& value);

  private:
    std::optional<nlohmann::json> m_plugins;
    SharedJsonFile m_state;
};

}  // namespace quillmar::core::state

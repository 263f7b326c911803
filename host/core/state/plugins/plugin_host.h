#pragma once

#include <cstdint>
#include <filesystem>
#include <map>
#include <mutex>
#include <set>
#include <optional>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "host/core/state/stores/shared_json_file.h"
#include "libs/vorn_common/src/result.h"

namespace quillmar::core::state {

// The plugins of this core: no plugin code is ever downloaded, loaded or run; the list comes from
// the fixture ("plugins", each entry {"source", "meta": {"id", "version", ...}, "installed_version",
// and optionally "ui": [{"location", "ui": [descriptors]}], "install_error": "<text>", "options":
// {"<key>": "<value>"} (the plugin's defaults of the options it has not been given) and
// "reactions": {"<key>": {"toggle": true} | {"msgbox": {MsgBox content}}}}). What the user sets is
// real state, kept in one file of the core shared by its processes (each change is written to a
// new file renamed over the old one): the enabled switch of each plugin, its installed version once
// installed or uninstalled here, and the options of the plugins' views, shared or per peer session.
class PluginHost {
  public:
    // What a plugin does with an event of one of its controls: keep the check box's requested
    // state as its option (a plugin without a reaction for the key does this), or answer with a
    // message box ({"type", "title", "text", "link", "hasRetry"}).
    struct Reaction {
        enum class Kind { Toggle, MsgBox };
        Kind kind = Kind::Toggle;
        nlohmann::json msgBox;
    };

    // Whether the simulation's members of the fixture's entries are well formed ("install_error" a
    // text, each reaction one of the two forms). The rest of an entry is the plugin manager's to
    // judge, malformed entries included.
    static bool simulationWellFormed(const nlohmann::json& plugins);

    // `plugins` is the fixture's list; none when the fixture gives no plugins (then the feature
    // is off).
    PluginHost(std::optional<nlohmann::json> plugins, std::filesystem::path stateFile);

    bool featureEnabled() const { return m_plugins.has_value(); }
    // The list as the plugin manager reads it: the installed versions as this core keeps them,
    // without the views' descriptions and the simulation's members.
    std::string listJson();
    bool known(const std::string& id) const;
    // The view descriptions of the enabled plugins for a kind of window ("main": locations that
    // start with "host|main|", "remote": with "client|remote|"), as {"id", "location", "ui"}
    // with "ui" the JSON text of the descriptors.
    std::vector<nlohmann::json> viewsFor(const std::string& syncTo);
    // Notes that a window asked for the views of a kind, so it shows the locations of that kind;
    // windowsShowing() answers those windows for a location (none for a location no window shows).
    void noteShown(const std::string& syncTo, int64_t windowId);
    std::set<int64_t> windowsShowing(const std::string& location);

    // The texts of the "plugin_install" reports, in order: progress texts, then "finished" once
    // the plugin is kept as installed at its meta version. With the entry's "install_error", or
    // when the state cannot be written, the last text is that error and nothing changed. An
    // unknown plugin fails with NotFound.
    vorn_common::Result<std::vector<std::string>> install(const std::string& id);
    // Keeps the plugin as not installed. An unknown plugin fails with NotFound.
    vorn_common::Status uninstall(const std::string& id);

    Reaction reaction(const std::string& id, const std::string& key) const;

    bool isEnabled(const std::string& id);
    vorn_common::Status setEnabled(const std::string& id, bool enabled);

    // An empty `peer` names the shared options.
    std::optional<std::string> option(const std::string& id, const std::string& peer, const std::string& key);
    vorn_common::Status setOption(const std::string& id, const std::string& peer, const std::string& key,
                                  const std::string& value);

  private:
    const nlohmann::json* find(const std::string& id) const;
    // "" when not installed; the fixture's "installed_version" until installed or uninstalled here.
    std::string installedVersion(const nlohmann::json& plugin, const nlohmann::json& state) const;

    std::optional<nlohmann::json> m_plugins;
    SharedJsonFile m_state;
    std::mutex m_mutex;                                  // guards m_shownBy
    std::map<std::string, std::set<int64_t>> m_shownBy;  // by kind of window ("main", "remote")
};

}  // namespace quillmar::core::state

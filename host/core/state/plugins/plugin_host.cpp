/*
 * Simulates a plugin manager over two sources: the plugin definitions given at construction, which
 * no method here changes, and a state file that holds installed versions, enabled flags and
 * options. Reads look in the state file first and, for versions and options, fall back to the
 * definition; writes first check that the plugin is known. Definitions need to have passed
 * simulationWellFormed(), because option() converts defaults unchecked. The windows that show each
 * kind of location are kept in memory, under m_mutex.
 */
#include "host/core/state/plugins/plugin_host.h"

namespace quillmar::core::state {

using nlohmann::json;

namespace {

// The empty text stands for no usable ID: an entry that is not an object, a missing "meta" and a
// non-text "id" all end there, and PluginHost::find() never matches it.
std::string idOf(const json& plugin) {
    auto meta = plugin.find("meta");
    if (meta == plugin.end() || !meta->is_object()) return {};
    auto id = meta->find("id");
    return id != meta->end() && id->is_string() ? id->get<std::string>() : std::string();
}

std::string textOf(const json& object, const char* member) {
    auto it = object.find(member);
    return it != object.end() && it->is_string() ? it->get<std::string>() : std::string();
}

// The locations a kind of window shows start with its prefix.
constexpr std::pair<const char*, const char*> kLocationPrefixes[] = {{"main", "host|main|"},
                                                                     {"remote", "client|remote|"}};

std::string prefixOf(const std::string& syncTo) {
    for (const auto& [kind, prefix] : kLocationPrefixes)
        if (syncTo == kind) return prefix;
    return {};
}

// Appending with / adds the ID as one token, so "a/b" names one member of "installed" and not two
// levels.
json::json_pointer installedPointer(const std::string& id) { return json::json_pointer("/installed") / id; }

bool reactionWellFormed(const json& reaction) {
    if (!reaction.is_object() || reaction.size() != 1) return false;
    // {"toggle": false} is refused here, and a toggle together with a msgbox already by the size
    // check above.
    if (auto toggle = reaction.find("toggle"); toggle != reaction.end()) return *toggle == json(true);
    auto box = reaction.find("msgbox");
    return box != reaction.end() && box->is_object();
}

// Where a plugin's option lives in the state file: "shared"/<id>/<key> or "session"/<id>/<peer>/<key>.
json::json_pointer optionPointer(const std::string& id, const std::string& peer, const std::string& key) {
    // Peer "desk" with plugin "p" and key "k" gives /session/p/desk/k; without a peer it is
    // /shared/p/k.
    json::json_pointer pointer = peer.empty() ? json::json_pointer("/shared") : json::json_pointer("/session");
    pointer /= id;
    if (!peer.empty()) pointer /= peer;
    return pointer / key;
}

}  // namespace

bool PluginHost::simulationWellFormed(const json& plugins) {
    if (!plugins.is_array()) return false;
    for (const auto& plugin : plugins) {
        // Such an entry does not make the simulation malformed: listJson() passes it on as it is,
        // and the lookups skip it since it has no ID.
        if (!plugin.is_object()) continue;
        // An empty text would read as a success.
        if (auto error = plugin.find("install_error");
            error != plugin.end() && (!error->is_string() || error->get<std::string>().empty()))
            return false;
        if (auto defaults = plugin.find("options"); defaults != plugin.end()) {
            if (!defaults->is_object()) return false;
            for (const auto& value : *defaults)
                if (!value.is_string()) return false;
        }
        auto reactions = plugin.find("reactions");
        if (reactions == plugin.end()) continue;
        if (!reactions->is_object()) return false;
        for (const auto& reaction : *reactions)
            if (!reactionWellFormed(reaction)) return false;
    }
    return true;
}

PluginHost::PluginHost(std::optional<json> plugins, std::filesystem::path stateFile)
    : m_plugins(std::move(plugins)), m_state(std::move(stateFile)) {}

std::string PluginHost::listJson() {
    auto list = json::array();
    if (!m_plugins) return list.dump();
    auto state = m_state.read();
    // Each entry is copied, so the erasing and overwriting below leave m_plugins whole for find(),
    // reaction() and viewsFor().
    for (auto plugin : *m_plugins) {
        if (plugin.is_object()) {
            for (const char* member : {"ui", "install_error", "reactions"}) plugin.erase(member);
            // An entry without "installed_version" stays so: the manager refuses it as it is.
            if (state.contains(installedPointer(idOf(plugin))) && plugin.contains("installed_version"))
                plugin["installed_version"] = installedVersion(plugin, state);
        }
        list.push_back(std::move(plugin));
    }
    return list.dump();
}

const json* PluginHost::find(const std::string& id) const {
    // Entries without an ID yield the empty text from idOf(), so an empty ID would match the first
    // of them. With duplicate IDs the first entry wins.
    if (!m_plugins || id.empty()) return nullptr;
    for (const auto& plugin : *m_plugins)
        if (idOf(plugin) == id) return &plugin;
    return nullptr;
}

bool PluginHost::known(const std::string& id) const { return find(id) != nullptr; }

std::string PluginHost::installedVersion(const json& plugin, const json& state) const {
    auto pointer = installedPointer(idOf(plugin));
    // An empty stored text counts too: after uninstall() it hides the definition's version, say
    // "1.2", and the result is empty.
    if (state.contains(pointer) && state[pointer].is_string()) return state[pointer].get<std::string>();
    return textOf(plugin, "installed_version");
}

// Only an unknown plugin is an Error; otherwise the last report carries the outcome: "finished",
// the scripted error or the text of a failed store. A plugin "Notes" of version "1.2" reports
// "Preparing Notes 1.2", "Installing Notes 1.2" and "finished". A scripted error leaves the state
// file untouched.
vorn_common::Result<std::vector<std::string>> PluginHost::install(const std::string& id) {
    const json* plugin = find(id);
    if (!plugin) return vorn_common::Error{vorn_common::ErrorKind::NotFound, "no plugin " + id};
    const json meta = plugin->value("meta", json::object());
    const std::string version = textOf(meta, "version");
    const std::string label = textOf(meta, "name") + " " + version;
    std::vector<std::string> reports{"Preparing " + label, "Installing " + label};
    if (plugin->contains("install_error")) {
        reports.push_back(textOf(*plugin, "install_error"));
        return reports;
    }
    auto stored = m_state.update([&](json& state) { state[installedPointer(id)] = version; });
    reports.push_back(stored.ok() ? std::string("finished") : stored.error().text);
    return reports;
}

vorn_common::Status PluginHost::uninstall(const std::string& id) {
    if (!known(id)) return vorn_common::Error{vorn_common::ErrorKind::NotFound, "no plugin " + id};
    // Stores the empty text and does not erase the member, or installedVersion() would fall back
    // to the definition's version.
    return m_state.update([&](json& state) { state[installedPointer(id)] = ""; });
}

PluginHost::Reaction PluginHost::reaction(const std::string& id, const std::string& key) const {
    const json* plugin = find(id);
    if (!plugin) return {};
    auto reactions = plugin->find("reactions");
    if (reactions == plugin->end() || !reactions->is_object()) return {};
    auto it = reactions->find(key);
    if (it == reactions->end() || !it->is_object()) return {};
    if (auto box = it->find("msgbox"); box != it->end() && box->is_object())
        return Reaction{.kind = Reaction::Kind::MsgBox, .msgBox = *box};
    // A toggle reaction ends here as well, with the same default Reaction as an unknown plugin or
    // key.
    return {};
}

std::vector<json> PluginHost::viewsFor(const std::string& syncTo) {
    std::vector<json> views;
    if (!m_plugins) return views;
    const std::string prefix = prefixOf(syncTo);
    if (prefix.empty()) return views;
    for (const auto& plugin : *m_plugins) {
        std::string id = idOf(plugin);
        auto ui = plugin.find("ui");
        if (id.empty() || ui == plugin.end() || !ui->is_array() || !isEnabled(id)) continue;
        for (const auto& view : *ui) {
            if (!view.is_object() || !view.value("location", json()).is_string()) continue;
            std::string location = view["location"];
            if (!location.starts_with(prefix)) continue;
            views.push_back({{"id", id}, {"location", location}, {"ui", view.value("ui", json::array()).dump()}});
        }
    }
    return views;
}

void PluginHost::noteShown(const std::string& syncTo, int64_t windowId) {
    if (prefixOf(syncTo).empty()) return;
    std::lock_guard lock(m_mutex);
    m_shownBy[syncTo].insert(windowId);
}

// Maps a location back to its kind: "client|remote|x" starts with the prefix of "remote", so the
// windows noted for "remote" are returned, as a copy made while the lock is held. A kind that no
// window has noted gives an empty set.
std::set<int64_t> PluginHost::windowsShowing(const std::string& location) {
    std::lock_guard lock(m_mutex);
    for (const auto& [kind, prefix] : kLocationPrefixes)
        if (location.starts_with(prefix)) return m_shownBy[kind];
    return {};
}

bool PluginHost::isEnabled(const std::string& id) {
    auto state = m_state.read();
    auto pointer = json::json_pointer("/enabled") / id;
    // A missing or non-boolean flag means disabled, so viewsFor() leaves the plugin out.
    return state.contains(pointer) && state[pointer].is_boolean() && state[pointer].get<bool>();
}

vorn_common::Status PluginHost::setEnabled(const std::string& id, bool enabled) {
    if (!known(id)) return vorn_common::Error{vorn_common::ErrorKind::NotFound, "no plugin " + id};
    return m_state.update([&](json& state) { state[json::json_pointer("/enabled") / id] = enabled; });
}

std::optional<std::string> PluginHost::option(const std::string& id, const std::string& peer, const std::string& key) {
    auto state = m_state.read();
    auto pointer = optionPointer(id, peer, key);
    // A stored empty text counts as set. A value missing for a peer goes on to the default,
    // without a look at the "shared" one.
    if (state.contains(pointer) && state[pointer].is_string()) return state[pointer].get<std::string>();
    // Not set yet: the plugin's own default, shared by every peer.
    const json* plugin = find(id);
    if (!plugin || !plugin->contains("options")) return std::nullopt;
    auto value = (*plugin)["options"].find(key);
    if (value == (*plugin)["options"].end()) return std::nullopt;
    return value->get<std::string>();
}

vorn_common::Status PluginHost::setOption(const std::string& id, const std::string& peer, const std::string& key,
                                          const std::string& value) {
    if (!known(id)) return vorn_common::Error{vorn_common::ErrorKind::NotFound, "no plugin " + id};
    return m_state.update([&](json& state) { state[optionPointer(id, peer, key)] = value; });
}

}  // namespace quillmar::core::state

#include "host/core/state/plugins/plugin_host.h"

namespace quillmar::core::state {

using nlohmann::json;

namespace {

std::string idOf(const json& plugin) {
    auto meta = plugin.find("meta");
    if (meta == plugin.end() || !meta->is_object()) return {};
    auto id = meta->find("id");
    return id != meta->end() && id->is_string() ? id->get<std::string>() : std::string();
}

// Where a plugin's option lives in the state file: "shared"/<id>/<key> or "session"/<id>/<peer>/<key>.
json::json_pointer optionPointer(const std::string& id, const std::string& peer, const std::string& key) {
    json::json_pointer pointer = peer.empty() ? json::json_pointer("/shared") : json::json_pointer("/session");
    pointer /= id;
    if (!peer.empty()) pointer /= peer;
    return pointer / key;
}

}  // namespace

PluginHost::PluginHost(std::optional<json> plugins, std::filesystem::path stateFile)
    : m_plugins(std::move(plugins)), m_state(std::move(stateFile)) {}

std::string PluginHost::listJson() const {
    auto list = json::array();
    if (m_plugins)
        for (auto plugin : *m_plugins) {
            if (plugin.is_object()) plugin.erase("ui");
            list.push_back(std::move(plugin));
        }
    return list.dump();
}

bool PluginHost::known(const std::string& id) const {
    if (!m_plugins || id.empty()) return false;
    for (const auto& plugin : *m_plugins)
        if (idOf(plugin) == id) return true;
    return false;
}

std::vector<json> PluginHost::viewsFor(const std::string& syncTo) {
    std::vector<json> views;
    if (!m_plugins) return views;
    const std::string prefix = syncTo == "main" ? "host|main|" : syncTo == "remote" ? "client|remote|" : "";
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

bool PluginHost::isEnabled(const std::string& id) {
    auto state = m_state.read();
    auto pointer = json::json_pointer("/enabled") / id;
    return state.contains(pointer) && state[pointer].is_boolean() && state[pointer].get<bool>();
}

vorn_common::Status PluginHost::setEnabled(const std::string& id, bool enabled) {
    if (!known(id)) return vorn_common::Error{vorn_common::ErrorKind::NotFound, "no plugin " + id};
    return m_state.update([&](json& state) { state[json::json_pointer("/enabled") / id] = enabled; });
}

std::optional<std::string> PluginHost::option(const std::string& id, const std::string& peer, const std::string& key) {
    auto state = m_state.read();
    auto pointer = optionPointer(id, peer, key);
    if (!state.contains(pointer) || !state[pointer].is_string()) return std::nullopt;
    return state[pointer].get<std::string>();
}

vorn_common::Status PluginHost::setOption(const std::string& id, const std::string& peer, const std::string& key,
                                          const std::string& value) {
    if (!known(id)) return vorn_common::Error{vorn_common::ErrorKind::NotFound, "no plugin " + id};
    return m_state.update([&](json& state) { state[optionPointer(id, peer, key)] = value; });
}

}  // namespace quillmar::core::state

// The recording session core's plugin operations.
#include "tests/ui/models/support/session_core.h"

namespace quillmar::testing {
namespace {

std::string flag(bool value) { return value ? "true" : "false"; }

}  // namespace

vorn_common::Status SessionCore::pluginEnable(std::string id, bool v) {
    record("plugin_enable", {id, flag(v)});
    // The hook runs before the set changes, so pluginIsEnabled called from inside it still gives
    // the previous state.
    if (s.onPluginEnable) s.onPluginEnable(id, v);
    if (v) {
        s.enabledPlugins.insert(id);
    } else {
        s.enabledPlugins.erase(id);
    }
    return {};
}

void SessionCore::pluginEvent(core::Reply<void> reply, std::string id, std::string peer, std::vector<uint8_t> event) {
    // The bytes are copied into the record first, because the next line moves them into
    // pluginEventBytes. Building the string from the iterator range keeps zero bytes, which a C
    // string would cut off.
    record("plugin_event", {id, peer, std::string(event.begin(), event.end())});
    s.pluginEventBytes.push_back(std::move(event));
    reply.ok();
}

core::SyncResult<std::optional<std::string>> SessionCore::pluginGetSessionOption(std::string id, std::string peer,
                                                                                 std::string key) {
    record("plugin_get_session_option", {id, peer, key});
    // The call is recorded before this check, so a refused read still counts as a call.
    if (s.failingOps.contains("plugin_get_session_option"))
        return vorn_common::Error{vorn_common::ErrorKind::Other, "plugin_get_session_option: refused by the test"};
    // One flat map holds the options under "id|peer|key": plugin "p", peer "123" and key "k" are
    // looked up as "p|123|k". A missing entry gives an empty optional, not an empty string.
    auto it = s.pluginOptions.find(id + "|" + peer + "|" + key);
    return it == s.pluginOptions.end() ? std::nullopt : std::optional<std::string>(it->second);
}

core::SyncResult<std::optional<std::string>> SessionCore::pluginGetSharedOption(std::string id, std::string key) {
    record("plugin_get_shared_option", {id, key});
    if (s.failingOps.contains("plugin_get_shared_option"))
        return vorn_common::Error{vorn_common::ErrorKind::Other, "plugin_get_shared_option: refused by the test"};
    // A shared option uses the same map with the peer left empty, as in "p||k". A session read
    // with an empty peer would find the same entry.
    auto it = s.pluginOptions.find(id + "||" + key);
    return it == s.pluginOptions.end() ? std::nullopt : std::optional<std::string>(it->second);
}

// Installing does not enable the plugin: enabledPlugins changes only through pluginEnable here.
void SessionCore::pluginInstall(core::Reply<void> reply, std::string id, bool b) {
    record("plugin_install", {id, flag(b)});
    reply.ok();
}

core::SyncResult<bool> SessionCore::pluginIsEnabled(std::string id) {
    record("plugin_is_enabled", {id});
    return s.enabledPlugins.contains(id);
}

void SessionCore::pluginListReload(core::Reply<void> reply) {
    record("plugin_list_reload", {});
    reply.ok();
}

}  // namespace quillmar::testing

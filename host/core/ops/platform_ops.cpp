// This machine's facts: permissions, displays, input sources, media, codecs, the local network
// and the online state of peers, and the plugins.

#include <algorithm>
#include <iterator>
#include <utility>

#include <nlohmann/json.hpp>

#include "host/core/ops/core_support.h"
#include "host/core/ops/quillmar_core.h"

namespace quillmar::core {
namespace {

using nlohmann::json;
using nlohmann::ordered_json;

// The keyboard input sources: in the first the core captures the keyboard itself while the
// pointer is over a session's view; in the second the user interface sends the keys. This core
// captures no keyboard, so the second is in force until another is chosen.
constexpr std::pair<const char*, const char*> kInputSources[] = {{"Input source 1", "input_source_1_tip"},
                                                                 {"Input source 2", "input_source_2_tip"}};
constexpr const char* kDefaultInputSource = "Input source 2";

// Peers of this version and later carry several user-interface sessions on one connection.
constexpr const char* kMultiUiSessionVersion = "1.2.4";

std::string joined(const std::vector<std::string>& ids) {
    std::string out;
    for (const auto& id : ids) out += (out.empty() ? "" : ",") + id;
    return out;
}

}  // namespace

// --- Permissions and installation ------------------------------------------------------------

// A prompt has nothing to bring up: this platform asks for none of the three permissions.
SyncResult<bool> QuillmarCore::mainIsCanScreenRecording(bool) { return m_facts.screenRecording(); }
SyncResult<bool> QuillmarCore::mainIsProcessTrusted(bool) { return m_facts.accessibility(); }
SyncResult<bool> QuillmarCore::mainIsCanInputMonitoring(bool) { return m_facts.inputMonitoring(); }
SyncResult<bool> QuillmarCore::mainIsInstalled() { return m_facts.installed(); }
// Installing the background service is not possible here, so a prompt changes nothing.
SyncResult<bool> QuillmarCore::mainIsInstalledDaemon(bool) { return m_facts.installedDaemon(); }
// No administrator rights can be asked for on this platform.
void QuillmarCore::mainCheckSuperUserPermission(Reply<bool> reply) { reply.ok(false); }

// --- Displays, input ---------------------------------------------------------------------------

SyncResult<std::string> QuillmarCore::mainGetDisplays() { return m_facts.displaysJson(); }
SyncResult<std::string> QuillmarCore::mainGetMainDisplay() { return m_facts.mainDisplayJson(); }
SyncResult<bool> QuillmarCore::mainCurrentIsWayland() { return false; }
SyncResult<int32_t> QuillmarCore::getDoubleClickTime() { return m_facts.doubleClickMs(); }
SyncResult<int32_t> QuillmarCore::getNextTextureKey() { return ++m_textureKey; }

SyncResult<bool> QuillmarCore::isSupportMultiUiSession(std::string version) {
    return versionNumber(version) >= versionNumber(kMultiUiSessionVersion);
}

SyncResult<std::string> QuillmarCore::mainGetInputSource() {
    std::lock_guard lock(m_stateMutex);
    return m_inputSource.value_or(kDefaultInputSource);
}

SyncResult<std::string> QuillmarCore::mainSupportedInputSource() {
    auto sources = json::array();
    for (const auto& [key, name] : kInputSources) sources.push_back(json::array({key, name}));
    return sources.dump();
}

// Neither input source needs preparation.
vorn_common::Status QuillmarCore::mainInitInputSource() { return {}; }

// The source holds for the whole core: every session's keyboard follows it.
void QuillmarCore::mainSetInputSource(Reply<void> reply, SessionId, std::string value) {
    if (std::none_of(std::begin(kInputSources), std::end(kInputSources),
                     [&](const auto& source) { return value == source.first; }))
        return reply.error(kBadArgumentCode, "main_set_input_source: unknown input source");
    {
        std::lock_guard lock(m_stateMutex);
        m_inputSource = std::move(value);
    }
    reply.ok();
}

// --- Rendering and codecs ----------------------------------------------------------------------

SyncResult<bool> QuillmarCore::mainHasGpuTextureRender() { return false; }
SyncResult<bool> QuillmarCore::mainGetUseTextureRender() { return m_local.option("use-texture-render") == "Y"; }
SyncResult<bool> QuillmarCore::mainHasHwcodec() { return false; }
SyncResult<bool> QuillmarCore::mainHasVram() { return false; }

void QuillmarCore::mainCheckHwcodec(Reply<void> reply) {
    later(std::move(reply), [this](Reply<void>& r) { answer(r, m_service.checkHwcodec()); });
}

SyncResult<std::string> QuillmarCore::mainSupportedHwdecodings() {
    return ordered_json{{"h264", false}, {"h265", false}}.dump();
}

SyncResult<std::string> QuillmarCore::mainSupportedPrivacyModeImpls() { return std::string("[]"); }
SyncResult<std::string> QuillmarCore::mainDefaultPrivacyModeImpl() { return std::string(); }

// --- Media, printers, desktop ------------------------------------------------------------------

SyncResult<std::string> QuillmarCore::mainGetPrinterNames() { return m_facts.printerNamesJson(); }
// This core records no sound.
void QuillmarCore::mainGetSoundInputs(Reply<std::vector<std::string>> reply) { reply.ok(m_facts.soundInputs()); }
SyncResult<bool> QuillmarCore::mainAudioSupportLoopback() { return m_facts.audioLoopback(); }
SyncResult<bool> QuillmarCore::mainHasFileClipboard() { return false; }
// There is no dock icon to hide.
SyncResult<bool> QuillmarCore::mainHideDock() { return false; }
SyncResult<bool> QuillmarCore::mainIsShareRdp() { return false; }
void QuillmarCore::mainSetShareRdp(Reply<void> reply, bool) { notSupported(reply); }
void QuillmarCore::mainSupportRemoveWallpaper(Reply<bool> reply) { reply.ok(false); }
void QuillmarCore::mainTestWallpaper(Reply<void> reply, uint64_t) { notSupported(reply); }

void QuillmarCore::mainHandleWaylandScreencastRestoreToken(Reply<std::string> reply, std::string key,
                                                           std::string value) {
    if (key != "wayland-restore-token" || (value != "get" && value != "clear"))
        return reply.error(kBadArgumentCode, "main_handle_wayland_screencast_restore_token: unknown request");
    // No screen-cast selection is ever stored on this platform: "get" finds none, "clear" is done.
    reply.ok(std::string());
}

SyncResult<std::string> QuillmarCore::mainVideoSaveDirectory(bool) {
    std::string chosen = m_local.option("video-save-directory");
    if (!chosen.empty()) return chosen;
    std::string home = m_store.facts()->env_home().value_or(std::string());
    if (home.empty()) return std::string();
    return home + "/Movies/" + m_profile.appName();
}

// --- Local network and online state ------------------------------------------------------------

void QuillmarCore::mainLoadLanPeers(Reply<void> reply) {
    int64_t window = reply.windowId();
    auto list = json::array();
    std::vector<std::string> ids;
    {
        std::lock_guard lock(m_stateMutex);
        for (const auto& peer : m_facts.fixture().lanPeers.value_or(std::vector<json>{})) {
            std::string id = peer["id"];
            if (m_removedLanPeers.contains(id)) continue;
            list.push_back(peer);
            ids.push_back(id);
        }
    }
    reply.ok();
    m_events.toWindow(window, eventJson("load_lan_peers", {{"peers", list.dump()}, {"ids", joined(ids)}}));
}

void QuillmarCore::mainDiscover(Reply<void> reply) {
    // Searching the local network is not possible here; a fixture's peers count as found.
    if (!m_facts.fixture().lanPeers) return notSupported(reply);
    mainLoadLanPeers(std::move(reply));
}

void QuillmarCore::mainRemoveDiscovered(Reply<void> reply, std::string id) {
    std::lock_guard lock(m_stateMutex);
    m_removedLanPeers.insert(id);
    reply.ok();
}

void QuillmarCore::mainWol(Reply<void> reply, std::string) { notSupported(reply); }

void QuillmarCore::queryOnlines(Reply<void> reply, std::vector<std::string> ids) {
    // Without a rendezvous link only a fixture knows which peers are online.
    const auto& online = m_facts.fixture().onlineIds;
    if (!online) return notSupported(reply);
    std::vector<std::string> onlines, offlines;
    for (const auto& id : ids)
        (std::find(online->begin(), online->end(), id) != online->end() ? onlines : offlines).push_back(id);
    int64_t window = reply.windowId();
    reply.ok();
    m_events.toWindow(
        window, eventJson("callback_query_onlines", {{"onlines", joined(onlines)}, {"offlines", joined(offlines)}}));
}

// --- Plugins -----------------------------------------------------------------------------------

SyncResult<bool> QuillmarCore::pluginFeatureIsEnabled() { return m_plugins.featureEnabled(); }
SyncResult<bool> QuillmarCore::pluginIsEnabled(std::string id) { return m_plugins.isEnabled(id); }
vorn_common::Status QuillmarCore::pluginEnable(std::string id, bool v) {
    auto stored = m_plugins.setEnabled(id, v);
    if (!stored.ok() || !v) return stored;
    // An enabled plugin shows its controls at once where a window shows their location, as the
    // windows' own sync does at their start.
    for (const char* syncTo : {"main", "remote"})
        for (auto& view : m_plugins.viewsFor(syncTo))
            if (view["id"] == id)
                m_events.toWindows(m_plugins.windowsShowing(view["location"]),
                                   eventJson("plugin_reload", ordered_json(view)));
    return stored;
}

SyncResult<std::optional<std::string>> QuillmarCore::pluginGetSharedOption(std::string id, std::string key) {
    return m_plugins.option(id, "", key);
}

SyncResult<std::optional<std::string>> QuillmarCore::pluginGetSessionOption(std::string id, std::string peer,
                                                                            std::string key) {
    return m_plugins.option(id, peer, key);
}

void QuillmarCore::pluginListReload(Reply<void> reply) {
    int64_t window = reply.windowId();
    reply.ok();
    m_events.toWindow(window, eventJson("plugin_manager", {{"plugin_list", m_plugins.listJson()}}));
}

void QuillmarCore::pluginSyncUi(Reply<void> reply, std::string syncTo) {
    int64_t window = reply.windowId();
    m_plugins.noteShown(syncTo, window);
    auto views = m_plugins.viewsFor(syncTo);
    reply.ok();
    for (auto& view : views) m_events.toWindow(window, eventJson("plugin_reload", ordered_json(view)));
}

// Nothing is fetched or run: an install keeps the plugin as installed at its meta version, and
// reports as a real install would, each text a "plugin_manager" event to the calling window.
void QuillmarCore::pluginInstall(Reply<void> reply, std::string id, bool b) {
    int64_t window = reply.windowId();
    reply.ok();
    auto report = [&](const char* kind, const std::string& text) {
        m_events.toWindow(window, eventJson("plugin_manager", {{kind, text}, {"id", id}}));
    };
    if (!b) {
        auto removed = m_plugins.uninstall(id);
        return report("plugin_uninstall", removed.ok() ? std::string() : removed.error().text);
    }
    auto reports = m_plugins.install(id);
    if (!reports.ok()) return report("plugin_install", reports.error().text);
    for (const auto& text : reports.value()) report("plugin_install", text);
}

void QuillmarCore::pluginEvent(Reply<void> reply, std::string id, std::string peer, std::vector<uint8_t> event) {
    // The message is UTF-8 JSON: {"id", "name", "location", "key", "value", "action"}.
    auto message = json::parse(event.begin(), event.end(), nullptr, false);
    if (!message.is_object() || !message.value("key", json()).is_string() ||
        !message.value("value", json()).is_string() || !message.value("location", json()).is_string())
        return reply.error(kBadArgumentCode, "plugin_event: the event is not a plugin message");
    if (!m_plugins.known(id)) return reply.error(kBadArgumentCode, "plugin_event: no plugin " + id);
    std::string key = message["key"], value = message["value"], location = message["location"];
    int64_t window = reply.windowId();
    // No plugin code runs here: the fixture's reaction for the key stands in for the plugin.
    auto reaction = m_plugins.reaction(id, key);
    if (reaction.kind == state::PluginHost::Reaction::Kind::MsgBox) {
        reply.ok();
        ordered_json content{{"t", "MsgBox"}, {"c", reaction.msgBox}};
        return postToCallingSession(window, peer, eventJson("plugin_event", {{"content", content.dump()}}));
    }
    // A check box's new state is kept as the plugin's option and shown back, as a plugin that
    // stores its options does, in every window that shows the location; a button has nothing to keep.
    if (value != "1" && value != "0") return reply.ok();
    if (auto stored = m_plugins.setOption(id, peer, key, value); !stored.ok()) return fail(reply, stored.error());
    reply.ok();
    ordered_json option{{"location", location}, {"id", id}};
    if (!peer.empty()) option["peer"] = peer;
    option["key"] = key;
    option["value"] = value;
    auto windows = m_plugins.windowsShowing(location);
    windows.insert(window);
    m_events.toWindows(windows, eventJson("plugin_option", option));
}

void QuillmarCore::postToCallingSession(int64_t window, const std::string& peer, const std::string& eventJson) {
    if (!peer.empty())
        for (const auto& session : m_sessions.all())
            if (session->peerId() == peer && session->windowId() == window) return session->postEvent(eventJson);
    // Outside a session (or with its session gone) the window's own stream carries it.
    m_events.toWindow(window, eventJson);
}

bool QuillmarCore::nativeUiInvoke(int64_t handle, int32_t code, const std::string& text, int64_t userData) {
    return m_nativeUiCallbacks.invoke(handle, code, text, userData);
}

}  // namespace quillmar::core

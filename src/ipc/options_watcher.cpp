/*
 * Detects which option values moved across a change and signals the services that depend on them.
 * The caller takes a snapshot, stores the change, then passes the snapshot back for comparison
 * with freshly read values; no state is kept here between the two calls.
 */
#include "src/ipc/options_watcher.h"

#include "libs/vorn_common/src/config/options.h"
#include "libs/vorn_common/src/config/servers.h"
#include "libs/vorn_common/src/log/log.h"

namespace quillmar::ipc {

using vorn_common::config::get_option;

// The initializers follow the field order of the struct. Most fields are strings, so two swapped
// entries would compile and signal the wrong service.
OptionsSnapshot options_snapshot() {
    return OptionsSnapshot{get_option("stop-service"),    vorn_common::config::get_rendezvous_servers(),
                           get_option("audio-input"),     get_option("voice-call-input"),
                           get_option("allow-websocket"), get_option("api-server")};
}

void on_options_changed(const OptionsSnapshot& before, ServiceHooks& hooks) {
    // The server lists compare element by element, so the same servers in another order count as a
    // change. Several moved values still cause a single restart.
    if (get_option("stop-service") != before.stop_service ||
        vorn_common::config::get_rendezvous_servers() != before.rendezvous_servers ||
        get_option("allow-websocket") != before.allow_websocket || get_option("api-server") != before.api_server) {
        hooks.rendezvous_mediator_restart();
    }
    if (get_option("audio-input") != before.audio_input) {
        VORN_INFO("libquillmar::server::audio_service", "restart the audio service, freezing now...");
        hooks.raise_audio_restart();
    }
    if (std::string voice = get_option("voice-call-input"); voice != before.voice_call_input)
        hooks.set_voice_call_input_device(std::move(voice));
}

void switch_privacy_mode_impl(const TextMap& options, ServiceHooks& hooks) {
    // Acts on the presence of the key, without comparing with the current implementation; options
    // that lack it leave the implementation as it is.
    if (auto it = options.find("privacy-mode-impl-key"); it != options.end()) hooks.set_privacy_mode_impl(it->second);
}

}  // namespace quillmar::ipc

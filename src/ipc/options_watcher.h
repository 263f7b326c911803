#pragma once

#include <string>
#include <vector>

#include "src/ipc/service_hooks.h"
#include "src/ipc/tagged.h"

// The option-change watcher: the values other services depend on are recorded before a change of
// the options or of the configuration records, and compared with the values afterwards; each
// service whose values moved is signalled. Every value is read through the option layers, so a
// stored change that an override masks is no change here.
namespace quillmar::ipc {

struct OptionsSnapshot {
    std::string stop_service;                     // "stop-service"
    std::vector<std::string> rendezvous_servers;  // get_rendezvous_servers, order kept
    std::string audio_input;                      // "audio-input"
    std::string voice_call_input;                 // "voice-call-input"
    std::string allow_websocket;                  // "allow-websocket"
    std::string api_server;                       // "api-server"
    bool operator==(const OptionsSnapshot&) const = default;
};

OptionsSnapshot options_snapshot();

// Compares the current values with `before`, exactly as texts:
//   - "stop-service", the rendezvous server list, "allow-websocket" or "api-server" moved: the
//     rendezvous mediator restarts;
//   - "audio-input" moved: the audio restart line (target libquillmar::server::audio_service)
//     and the audio flag;
//   - "voice-call-input" moved: the device is set to the new value.
// The three checks are independent.
void on_options_changed(const OptionsSnapshot& before, ServiceHooks& hooks);

// Before new options are stored: when they name "privacy-mode-impl-key", switches the privacy-mode
// implementation to its value.
void switch_privacy_mode_impl(const TextMap& options, ServiceHooks& hooks);

}  // namespace quillmar::ipc

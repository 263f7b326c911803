#pragma once

#include <atomic>
#include <optional>
#include <string>

namespace quillmar::server {

// Raised when the audio service should restart; never read or lowered in the service.
std::atomic<bool>& audio_restart_flag();

// Stores the voice-call input device when it differs from the stored one (absent equals absent,
// texts compare byte for byte); after a change logs "restart the audio service, freezing now..." and
// raises the restart flag.
void set_voice_call_input_device(std::optional<std::string> device);

// A copy of the stored device; absent until one is set.
std::optional<std::string> get_voice_call_input_device();

}  // namespace quillmar::server

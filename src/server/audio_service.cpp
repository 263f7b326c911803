/*
 * Holds the voice-call input device behind a mutex and turns a change of it into a restart
 * request. The new value is stored before the atomic flag goes up, so code that sees the flag
 * raised by a change can already read that change.
 */
#include "src/server/audio_service.h"

#include <mutex>

#include "libs/vorn_common/src/log/log.h"

namespace quillmar::server {
namespace {

struct VoiceCallDevice {
    std::mutex mu;
    std::optional<std::string> device;
};

VoiceCallDevice& voice_call_device() {
    static VoiceCallDevice d;
    return d;
}

}  // namespace

std::atomic<bool>& audio_restart_flag() {
    static std::atomic<bool> flag{false};
    return flag;
}

void set_voice_call_input_device(std::optional<std::string> device) {
    auto& d = voice_call_device();
    {
        std::lock_guard lock(d.mu);
        if (d.device == device) return;
    }
    {
        std::lock_guard lock(d.mu);
        d.device = std::move(device);
    }
    VORN_INFO("libquillmar::server::audio_service", "restart the audio service, freezing now...");
    auto& flag = audio_restart_flag();
    // Two callers may both get past the test; each then stores true, with the same result.
    if (!flag.load()) flag.store(true);
}

std::optional<std::string> get_voice_call_input_device() {
    auto& d = voice_call_device();
    std::lock_guard lock(d.mu);
    return d.device;
}

}  // namespace quillmar::server

#pragma once

#include <sys/ioctl.h>

#include <functional>
#include <optional>
#include <string>
#include <vector>

#include <fmt/format.h>

#include "src/ipc/service_hooks.h"
#include "src/rendezvous_mediator/rendezvous_mediator.h"
#include "src/server/audio_service.h"

namespace quillmar::ipc::testing {

// The process-wide values that the dispatcher and the option watcher raise or set (the restart
// flags of the mediator and of the audio service, the voice-call device), put back as a new
// service process has them. A fixture holds one, so each test starts as in a process of its own.
struct FreshServiceState {
    FreshServiceState() {
        rendezvous_mediator::mediator_restart_flags().first.store(false);
        rendezvous_mediator::mediator_restart_flags().second.store(false);
        server::audio_restart_flag().store(false);
        server::set_voice_call_input_device(std::nullopt);
    }
};

// Hooks that record what the dispatcher hands over, in order, instead of starting tests, probes
// or ending the process. What they do not override is the real default.
class RecordingHooks : public ServiceHooks {
  public:
    std::vector<std::string> events;
    bool server_process = false;
    bool main_process = false;
    std::optional<std::string> hwcodec_json;
    // Called at the NAT-test hand-off, so a test can look at the state at that moment.
    std::function<void()> on_nat_check;

    std::string active_username() override { return "tester"; }
    void test_nat_type_if_mode_changed(bool was_direct) override {
        events.push_back(fmt::format("nat-check {}", was_direct));
        if (on_nat_check) on_nat_check();
    }
    void test_rendezvous_server() override { events.push_back("latency-test"); }
    void set_privacy_mode_impl(const std::string& key) override { events.push_back("privacy-impl " + key); }
    vorn_common::Status turn_off_privacy_mode(int32_t connection, PrivacyModeState state) override {
        events.push_back(fmt::format("privacy-off {} {}", connection, static_cast<int>(state)));
        return ServiceHooks::turn_off_privacy_mode(connection, state);
    }
    bool is_server_process() override { return server_process; }
    bool is_main_process() override { return main_process; }
    void set_hwcodec_config(const std::string& json) override { events.push_back("hwcodec-set " + json); }
    std::optional<std::string> hwcodec_config_json() override { return hwcodec_json; }
    void start_hwcodec_check() override { events.push_back("hwcodec-check"); }
    void relaunch_application() override { events.push_back("relaunch"); }
    void terminate_application() override { events.push_back("terminate"); }
    void exit_process(int code) override { events.push_back(fmt::format("exit {}", code)); }
    asio::awaitable<void> sleep(float seconds) override {
        events.push_back(fmt::format("sleep {}", seconds));
        co_return;
    }
};

// The number of bytes waiting to be read on a socket.
inline int bytes_waiting(int fd) {
    int n = 0;
    return ::ioctl(fd, FIONREAD, &n) == 0 ? n : -1;
}

}  // namespace quillmar::ipc::testing

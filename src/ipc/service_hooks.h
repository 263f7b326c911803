#pragma once

#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include <asio/awaitable.hpp>

#include "libs/vorn_common/src/result.h"
#include "src/ipc/privacy_mode_state.h"
#include "src/server/connection.h"

// What the IPC dispatcher and the option-change watcher hand over to the service start-up and
// platform code: the network tests, the hardware-codec record and probe, privacy mode, the
// restart flags, the voice-call device, the switch-sides record, the facts about this process
// and what ends it.
//
// The service start-up passes an object of this class, or of one derived from it, to `ipc_start`.
// The defaults call the start-up and platform helpers that exist; where nothing exists yet they
// answer honestly that it is not there: actions do nothing but write one debug line (target
// libquillmar::ipc) saying so, queries give no value. Every method is called on the IPC runtime's
// thread and must not block it: long work belongs on a thread of its own.
namespace quillmar::ipc {

using server::Uuid;

class ServiceHooks {
  public:
    virtual ~ServiceHooks() = default;

    // The name of the user of this process, for the SystemInfo text.
    virtual std::string active_username();

    // True when connections go direct: no proxy in force and "allow-websocket" not "Y".
    virtual bool is_direct_mode();
    // Starts a NAT-type test on a thread of its own when is_direct_mode now differs from
    // `was_direct`; returns at once. Default: not available.
    virtual void test_nat_type_if_mode_changed(bool was_direct);
    // Starts the latency test of the rendezvous servers on a thread of its own. Default: not available.
    virtual void test_rendezvous_server();

    // Raises both rendezvous-mediator restart flags and logs "server restart".
    virtual void rendezvous_mediator_restart();
    // Raises the audio-service restart flag when it is not raised yet.
    virtual void raise_audio_restart();

    // Stores the voice-call input device; when it differs from the stored one, logs the audio
    // restart line and raises the audio flag.
    virtual void set_voice_call_input_device(std::string device);
    // The stored device; none until one is set.
    virtual std::optional<std::string> voice_call_input_device();

    // Records a switch-sides request of `peer_id` under `uuid`.
    virtual void insert_switch_sides_uuid(const std::string& peer_id, const Uuid& uuid);

    virtual bool server_sync_flag();
    // True when the application name is not the product's own.
    virtual bool is_custom_client();
    // The fingerprint text of a public key.
    virtual std::string format_key_fingerprint(const std::vector<uint8_t>& public_key);

    // Switches to the privacy-mode implementation of `key` when one is registered for it.
    virtual void set_privacy_mode_impl(const std::string& key);
    // The result of the installed implementation's switch-off, or the error that none is installed.
    virtual vorn_common::Status turn_off_privacy_mode(int32_t connection, PrivacyModeState state);

    // Whether the first command-line argument is "--server", and whether this is the main process
    // (no argument, or a first one shorter than 2 characters or not beginning with "--").
    // Default: read from /proc/self/cmdline.
    virtual bool is_server_process();
    virtual bool is_main_process();

    // Parses, holds and stores a codec record.
    virtual void set_hwcodec_config(const std::string& json);
    // The held record as its compact JSON text (the empty text when it cannot be written);
    // none while no record is held.
    virtual std::optional<std::string> hwcodec_config_json();
    // Starts the codec probe on a thread of its own unless disabled or already started.
    virtual void start_hwcodec_check();

    // Starts the desktop application again as a new instance; returns without waiting.
    virtual void relaunch_application();
    // Asks the application to terminate; the caller ends the process right afterwards.
    virtual void terminate_application();
    // Flushes the log and ends the process with `code` at once (-1 gives the status 255).
    virtual void exit_process(int code);
    // A pause on the calling coroutine's runtime (the close sequence waits 1.5 s and 0.3 s).
    // Default: the store's sleep_seconds.
    virtual asio::awaitable<void> sleep(float seconds);
};

}  // namespace quillmar::ipc

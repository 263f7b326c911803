/*
 * Supplies the default behaviour behind the IPC hooks, mostly by passing each call straight to the
 * privacy-mode, codec, audio, platform or configuration helper that does the work. The object
 * itself keeps no state: flags, devices and records live in the modules called. The two questions
 * about the process's role are answered from its command line, which is read again on each call.
 */
#include "src/ipc/service_hooks.h"

#include <cstdlib>
#include <fstream>
#include <iterator>

#include "libs/shotline/src/common/hwcodec/hwcodec_check.h"
#include "libs/shotline/src/common/hwcodec/hwcodec_json.h"
#include "libs/shotline/src/common/hwcodec/hwcodec_store.h"
#include "libs/vorn_common/src/config/names.h"
#include "libs/vorn_common/src/log/log.h"
#include "libs/vorn_common/src/sleep.h"
#include "src/common/custom_client.h"
#include "src/common/direct_mode.h"
#include "src/common/fingerprint.h"
#include "src/common/server_sync.h"
#include "src/ipc/log_target.h"
#include "src/platform/macos/application.h"
#include "src/platform/macos/user.h"
#include "src/privacy_mode/privacy_mode.h"
#include "src/rendezvous_mediator/rendezvous_mediator.h"
#include "src/server/audio_service.h"
#include "src/server/connection.h"

namespace quillmar::ipc {

namespace {

void not_available(std::string_view what) { VORN_DEBUG(kLogTarget, "{} is not available in this build", what); }

// The first command-line argument of this process, when there is one.
std::optional<std::string> first_argument() {
    std::ifstream in("/proc/self/cmdline", std::ios::binary);
    // Arguments are separated by NUL bytes, so the file is read whole as binary. If it cannot be
    // opened, the text is empty and the result is no argument.
    const std::string cmdline((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    const size_t end_of_program = cmdline.find('\0');
    // With "/q\0" the NUL is at 2 and the size is 3, so nothing follows the program name.
    if (end_of_program == std::string::npos || end_of_program + 1 >= cmdline.size()) return std::nullopt;
    const size_t start = end_of_program + 1;
    // For "/q\0--server\0" start is 3 and the next NUL is at 11, giving 8 characters. Without a
    // closing NUL the huge length is cut by substr to the rest of the text.
    return cmdline.substr(start, cmdline.find('\0', start) - start);
}

}  // namespace

std::string ServiceHooks::active_username() { return platform::macos::get_active_username(); }

bool ServiceHooks::is_direct_mode() { return common::is_direct_mode(); }

void ServiceHooks::test_nat_type_if_mode_changed(bool) { not_available("the NAT-type test"); }

void ServiceHooks::test_rendezvous_server() { not_available("the rendezvous-server latency test"); }

void ServiceHooks::rendezvous_mediator_restart() { rendezvous_mediator::rendezvous_mediator_restart(); }

void ServiceHooks::raise_audio_restart() {
    auto& flag = server::audio_restart_flag();
    // The check and the store are separate steps, but callers that overlap here can only store the
    // same true.
    if (!flag.load()) flag.store(true);
}

void ServiceHooks::set_voice_call_input_device(std::string device) {
    server::set_voice_call_input_device(std::move(device));
}

std::optional<std::string> ServiceHooks::voice_call_input_device() { return server::get_voice_call_input_device(); }

void ServiceHooks::insert_switch_sides_uuid(const std::string& peer_id, const Uuid& uuid) {
    server::insert_switch_sides_uuid(peer_id, uuid);
}

bool ServiceHooks::server_sync_flag() { return common::server_sync_flag(); }

bool ServiceHooks::is_custom_client() { return common::is_custom_client(); }

std::string ServiceHooks::format_key_fingerprint(const std::vector<uint8_t>& public_key) {
    return common::format_key_fingerprint(public_key);
}

void ServiceHooks::set_privacy_mode_impl(const std::string& key) { privacy_mode::set_privacy_mode_impl(key); }

vorn_common::Status ServiceHooks::turn_off_privacy_mode(int32_t connection, PrivacyModeState state) {
    // An empty optional means no implementation answered; a present result is returned as it is,
    // even when it holds an error.
    if (auto result = privacy_mode::turn_off_privacy_mode(connection, state)) return *result;
    return vorn_common::make_error(vorn_common::ErrorKind::Unsupported, "no privacy-mode implementation is installed");
}

// An empty optional never equals a string, so a process without arguments gives false.
bool ServiceHooks::is_server_process() { return first_argument() == "--server"; }

bool ServiceHooks::is_main_process() {
    const auto arg = first_argument();
    // "-h" and an empty argument still count as the main process; "--server" and a bare "--" do
    // not.
    return !arg || arg->size() < 2 || arg->compare(0, 2, "--") != 0;
}

void ServiceHooks::set_hwcodec_config(const std::string& json) { shotline::common::hwcodec::set_hwcodec_config(json); }

std::optional<std::string> ServiceHooks::hwcodec_config_json() {
    const auto record = shotline::common::hwcodec::get_hwcodec_config();
    if (!record) return std::nullopt;
    auto text = shotline::common::hwcodec::hwcodec_config_to_json(*record);
    return text ? std::move(*text) : std::string();
}

void ServiceHooks::start_hwcodec_check() { (void)shotline::common::hwcodec::start_hwcodec_check(); }

void ServiceHooks::relaunch_application() {
    platform::macos::relaunch_application(vorn_common::config::app_name_static().get());
}

void ServiceHooks::terminate_application() { (void)platform::macos::terminate_application(); }

void ServiceHooks::exit_process(int code) {
    vorn_common::log::flush();
    // _Exit runs no static destructors or atexit handlers, so the log has to be flushed before it.
    std::_Exit(code);
}

// Suspends only the calling coroutine, leaving the thread free for other connections.
asio::awaitable<void> ServiceHooks::sleep(float seconds) { co_await vorn_common::sleep_seconds(seconds); }

}  // namespace quillmar::ipc

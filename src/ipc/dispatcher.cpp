/*
 * Takes one decoded message and, by its variant, reads or changes the service's state and writes
 * the reply if there is one. `ipc_handle` first splits off `Close` and the filled forms of
 * `Options`, `Socks` and `SyncConfig`; the rest goes through `answer`, whose result becomes JSON
 * at once and is passed to `reply`. Several variants are question and command in one: an empty
 * payload asks, a filled one sets or is ignored. Stored settings are reached through `cfg`,
 * process-level work through `ServiceHooks`. The connection and the hooks are held by reference
 * and must outlive the returned awaitable.
 */
#include "src/ipc/dispatcher.h"

#include <unistd.h>

#include <atomic>
#include <mutex>
#include <version>
#if defined(__cpp_lib_source_location)
#include <source_location>
#endif
#include <vector>

#include <fmt/format.h>
#include <sodium.h>

#include "libs/vorn_common/src/config/config.h"
#include "libs/vorn_common/src/config/local_config.h"
#include "libs/vorn_common/src/config/names.h"
#include "libs/vorn_common/src/config/options.h"
#include "libs/vorn_common/src/config/passwords.h"
#include "libs/vorn_common/src/config/sync.h"
#include "libs/vorn_common/src/password_security/temporary_password.h"
#include "libs/vorn_common/src/config/servers.h"
#include "libs/vorn_common/src/config/socks.h"
#include "libs/vorn_common/src/config/trusted_devices.h"
#include "libs/vorn_common/src/json_text/json_text.h"
#include "libs/vorn_common/src/log/log.h"
#include "src/ipc/log_target.h"
#include "src/ipc/options_watcher.h"
#include "src/server/input_service.h"

namespace quillmar::ipc {

namespace cfg = vorn_common::config;

namespace {

// A compile-time index, which lets `answer` use variant types as case labels and makes a variant
// listed twice a compile error.
template <class A>
constexpr size_t index_of() {
    return variant_index_v<Data, A>;
}

// Written by no part of the service, so the replies that carry them carry 0.
std::atomic<int64_t> click_time{0};
std::atomic<int64_t> mouse_move_time{0};

// The video connections of the process, each with its flag; nothing in the service adds one.
struct VideoConnections {
    std::mutex mu;
    std::vector<bool> flags;
};

// Counts the entries whose flag is not set, so false, true, false gives 2 and an empty list gives
// 0.
uint64_t video_connection_count() {
    static VideoConnections list;
    std::lock_guard lock(list.mu);
    uint64_t count = 0;
    for (bool flag : list.flags)
        if (!flag) ++count;
    return count;
}

// Commas stand only between items: two items "a" and "b" give "a,b", one item stands alone, and an
// empty list gives the empty text.
std::string join(const std::vector<std::string>& items) {
    std::string out;
    for (size_t i = 0; i < items.size(); ++i) {
        if (i > 0) out += ',';
        out += items[i];
    }
    return out;
}

// A path as UTF-8 text, or the empty text when it is not valid UTF-8.
std::string path_text(const std::filesystem::path& p) {
    // The result ends up in a JSON reply, where bytes that are not UTF-8 must not appear.
    std::string s = p.string();
    return vorn_common::json_text::is_valid_utf8(s) ? s : std::string();
}

std::string_view kind_name(vorn_common::ErrorKind kind) {
    using vorn_common::ErrorKind;
    // There is no default label, so a compiler that checks enum switches can point out a kind that
    // was not listed. `Other` and any value without a case leave the switch and get the last
    // return.
    switch (kind) {
        case ErrorKind::InvalidInput:
            return "InvalidInput";
        case ErrorKind::InvalidData:
            return "InvalidData";
        case ErrorKind::NotFound:
            return "NotFound";
        case ErrorKind::PermissionDenied:
            return "PermissionDenied";
        case ErrorKind::ConnectionRefused:
            return "ConnectionRefused";
        case ErrorKind::ConnectionReset:
            return "ConnectionReset";
        case ErrorKind::AddrInUse:
            return "AddrInUse";
        case ErrorKind::TimedOut:
            return "TimedOut";
        case ErrorKind::UnexpectedEof:
            return "UnexpectedEof";
        case ErrorKind::WriteZero:
            return "WriteZero";
        case ErrorKind::Unsupported:
            return "Unsupported";
        case ErrorKind::Other:
            break;
    }
    return "Other";
}

#if defined(__cpp_lib_source_location)
using CallSite = std::source_location;
#else
// Clang 14 over this standard library (the fuzzing build) has no std::source_location; its builtins
// give the position of the default argument instead of the caller's.
struct CallSite {
    const char* file;
    unsigned line_number;
    unsigned column_number;
    static constexpr CallSite current(const char* file = __builtin_FILE(), unsigned line = __builtin_LINE(),
                                      unsigned column = __builtin_COLUMN()) {
        return {file, line, column};
    }
    // The accessors carry the names of `std::source_location`, so `reply` compiles unchanged with
    // either type.
    const char* file_name() const { return file; }
    unsigned line() const { return line_number; }
    unsigned column() const { return column_number; }
};
#endif

// Writes a reply, the JSON text of a `Data` value; one that cannot be written is logged with the
// position of the call. Only the text waits in the coroutine's frame, not the message it came
// from, so the frame is small enough for the runtime to reuse its memory.
asio::awaitable<void> reply(IpcConnection& connection, std::string json, CallSite where = CallSite::current()) {
    // `json` was taken by value and lives in this coroutine's frame, so the text stays valid while
    // the write is suspended.
    auto sent = co_await connection.send_text(json);
    // A failed write ends here and is not passed on, so the steps that callers run after their
    // reply still take place.
    if (!sent) {
        VORN_DEBUG(kLogTarget, "{} ({}), libquillmar::ipc:{}:{}:{}", sent.error().text, kind_name(sent.error().kind),
                   where.file_name(), where.line(), where.column());
    }
}

// The reply of every variant whose handling is a read: none for the variants that are not answered.
std::optional<Data> answer(const Data& message, ServiceHooks& hooks) {
    // Runs without suspending. The cases for `Options`, `Socks` and `SyncConfig` are reached only
    // with an empty payload, because `ipc_handle` has already taken the filled ones.
    switch (message.index()) {
        case index_of<data::SystemInfo>():
            return Data{
                data::SystemInfo{fmt::format("log_path: {}, config: {}, username: {}", path_text(cfg::log_dir()),
                                             path_text(cfg::config_file_path("")), hooks.active_username())}};
        case index_of<data::ClickTime>():
            return Data{data::ClickTime{click_time.load(std::memory_order_acquire)}};
        case index_of<data::MouseMoveTime>():
            return Data{data::MouseMoveTime{mouse_move_time.load(std::memory_order_acquire)}};
        case index_of<data::OnlineStatus>():
            return Data{data::OnlineStatus{std::pair{cfg::max_server_latency(), cfg::get_key_confirmed()}}};
        // Without a value this is a read, with one it is a set. A read is answered even for an
        // unknown name, with the name echoed and no value, while a set is never answered.
        case index_of<data::Config>(): {
            const auto& [name, value] = std::get<data::Config>(message).value;
            if (value) {
                // Only the name is logged: the value can be a password, since `permanent-password`
                // is set through here.
                if (config_set(name, *value, hooks)) VORN_INFO(kLogTarget, "{} updated", name);
                return std::nullopt;
            }
            return Data{data::Config{{name, config_value(name, hooks)}}};
        }
        case index_of<data::Options>():
            return Data{data::Options{cfg::get_options()}};
        case index_of<data::NatType>():
            return Data{data::NatType{cfg::get_nat_type()}};
        case index_of<data::ConfirmedKey>(): {
            // A message that already carries a key pair is not a question, so it is neither stored
            // nor answered.
            if (std::get<data::ConfirmedKey>(message).value) return std::nullopt;
            // Until the key is confirmed the answer is an empty payload, not silence, so the asker
            // does not wait in vain.
            if (!cfg::get_key_confirmed()) return Data{data::ConfirmedKey{}};
            auto pair = cfg::get_key_pair();
            // The secret key comes first and the public key second. Both have the same payload
            // kind, so only the order tells them apart.
            return Data{data::ConfirmedKey{std::pair{std::move(pair.secret_key), std::move(pair.public_key)}}};
        }
        case index_of<data::Socks>():
            return Data{data::Socks{cfg::get_socks()}};
        case index_of<data::SyncConfig>():
            return Data{data::SyncConfig{std::pair{cfg::get_config(), cfg::get_config2()}}};
        case index_of<data::TestRendezvousServer>():
            hooks.test_rendezvous_server();
            return std::nullopt;
        case index_of<data::SwitchSidesRequest>(): {
            const Uuid uuid = new_uuid_v4();
            // The UUID is registered before the reply is built, so it is already known when the
            // asker receives it. The reply reuses the request's variant, with the UUID in place of
            // the text that came in.
            hooks.insert_switch_sides_uuid(std::get<data::SwitchSidesRequest>(message).value, uuid);
            return Data{data::SwitchSidesRequest{uuid_text(uuid)}};
        }
        case index_of<data::CheckHwcodec>():
            hooks.start_hwcodec_check();
            return std::nullopt;
        case index_of<data::VideoConnCount>():
            // Only the empty form asks for the count; a message that carries a number is dropped.
            if (std::get<data::VideoConnCount>(message).value) return std::nullopt;
            return Data{data::VideoConnCount{video_connection_count()}};
        case index_of<data::WaylandScreencastRestoreToken>(): {
            // The second text is a command, not a value. "get" answers with the stored option,
            // "clear" empties it and answers with the empty text, and any other command is dropped
            // without a reply.
            const auto& [key, command] = std::get<data::WaylandScreencastRestoreToken>(message).value;
            if (command == "get") return Data{data::WaylandScreencastRestoreToken{{key, cfg::get_local_option(key)}}};
            if (command != "clear") return std::nullopt;
            cfg::set_local_option(key, "");
            return Data{data::WaylandScreencastRestoreToken{{key, ""}}};
        }
        case index_of<data::HwCodecConfig>():
            // A filled payload is handed over to be kept and gets no reply; an empty one asks for
            // the current text.
            if (const auto& text = std::get<data::HwCodecConfig>(message).value) {
                hooks.set_hwcodec_config(*text);
                return std::nullopt;
            }
            return Data{data::HwCodecConfig{hooks.hwcodec_config_json()}};
        case index_of<data::RemoveTrustedDevices>():
            cfg::remove_trusted_devices(std::get<data::RemoveTrustedDevices>(message).value);
            return std::nullopt;
        case index_of<data::ClearTrustedDevices>():
            cfg::set_trusted_devices({});
            return std::nullopt;
        case index_of<data::SocksWs>():
            // This variant can only be read here: a filled payload changes nothing. The answer
            // joins the proxy record, which may be absent, with the text of one option.
            if (std::get<data::SocksWs>(message).value) return std::nullopt;
            return Data{data::SocksWs{std::pair{cfg::get_socks(), cfg::get_option("allow-websocket")}}};
        default:
            // Every other variant is carried only: no action, no reply.
            return std::nullopt;
    }
}

// `ipc_handle` is not a coroutine and must return something that can be awaited even when no work
// is left; this one finishes at once.
asio::awaitable<void> nothing() { co_return; }

// Encodes the reply before returning, so the `Data` value is gone by the time the text is sent. An
// empty result means that nothing is to be written.
std::optional<std::string> answer_json(const Data& message, ServiceHooks& hooks) {
    auto response = answer(message, hooks);
    if (!response) return std::nullopt;
    return data_to_json(*response);
}

// Keeps a strict order: record the old state, apply, reply, then react to the difference. The
// options are moved into the coroutine, so they do not depend on the message they came in.
asio::awaitable<void> change_options(TextMap options, IpcConnection& connection, ServiceHooks& hooks) {
    // Both old values must be read before the store; afterwards the later steps would see only the
    // new state and could find no change.
    const OptionsSnapshot before = options_snapshot();
    const bool was_direct = hooks.is_direct_mode();
    // Has to come before the next line, which moves the options away.
    switch_privacy_mode_impl(options, hooks);
    cfg::set_options(std::move(options));
    // The empty `Options` tells the sender that the new options are stored. It goes out before the
    // follow-up steps, so the sender does not wait for them.
    co_await reply(connection, data_to_json(Data{data::Options{}}));
    hooks.test_nat_type_if_mode_changed(was_direct);
    on_options_changed(before, hooks);
}

// Needs no coroutine because it writes no reply. The whole change is done when the call returns.
void change_socks(cfg::Socks5Server socks, ServiceHooks& hooks) {
    const bool was_direct = hooks.is_direct_mode();
    // An empty proxy text means no proxy: the setting is removed instead of being stored as a
    // record without an address.
    if (socks.proxy.empty())
        cfg::set_socks(std::nullopt);
    else
        cfg::set_socks(std::move(socks));
    // Follows the store, so that the restart happens with the new proxy setting in place.
    hooks.rendezvous_mediator_restart();
    VORN_INFO(kLogTarget, "socks updated");
    hooks.test_nat_type_if_mode_changed(was_direct);
}

asio::awaitable<void> change_config(std::pair<cfg::Config, cfg::Config2> records, IpcConnection& connection,
                                    ServiceHooks& hooks) {
    // Taken before either record is stored, because both can affect what the last step compares
    // with.
    const OptionsSnapshot before = options_snapshot();
    cfg::set_config(std::move(records.first));
    cfg::set_config2(std::move(records.second));
    // Sent only after both records are stored, so the sender never gets the acknowledgement for
    // half a change.
    co_await reply(connection, data_to_json(Data{data::SyncConfig{}}));
    on_options_changed(before, hooks);
}

// Sends no reply. The steps depend on the role of the process, and a process that is neither
// server nor main goes straight from the key handling to the exit.
asio::awaitable<void> close_service(ServiceHooks& hooks) {
    VORN_INFO(kLogTarget, "Receive close message");
    quillmar::server::input_service::fix_key_down_timeout_at_exit();
    // The result is dropped on purpose: closing goes on whether or not privacy mode could be
    // turned off.
    if (hooks.is_server_process()) (void)hooks.turn_off_privacy_mode(0, PrivacyModeState::OffByPeer);
    // The socket's path is removed before the relaunch, so the new instance does not meet the old
    // one. The pauses of 1.5 and 0.3 seconds suspend the coroutine without blocking the thread.
    if (hooks.is_main_process()) {
        ::unlink(cfg::ipc_path("").c_str());
        co_await hooks.sleep(1.5f);
        hooks.relaunch_application();
        co_await hooks.sleep(0.3f);
        hooks.terminate_application();
    }
    hooks.exit_process(-1);
}

}  // namespace

// Names are compared exactly, with case and with `-` or `_` as written. An empty result stands
// both for an unknown name and for a value that is not available now, and the asker cannot tell
// the two apart.
std::optional<std::string> config_value(std::string_view name, ServiceHooks& hooks) {
    if (name == "id") return cfg::get_id();
    if (name == "salt") return cfg::get_salt();
    if (name == "hide_cm") {
        // The value is given only if at least one of the two conditions holds; otherwise the name
        // is answered as if it were unknown.
        if (!hooks.server_sync_flag() && !hooks.is_custom_client()) return std::nullopt;
        return cfg::hide_cm_allowed() ? "true" : "false";
    }
    if (name == "unlock-pin") return cfg::get_unlock_pin();
    if (name == "fingerprint") {
        // The same condition as for `ConfirmedKey`: an unconfirmed key has no fingerprint to show.
        if (!cfg::get_key_confirmed()) return std::nullopt;
        return hooks.format_key_fingerprint(cfg::get_key_pair().public_key);
    }
    if (name == "trusted-devices") return cfg::get_trusted_devices_json();
    if (name == "voice-call-input") return hooks.voice_call_input_device();
    // The server in use comes first, then the whole list: with "a" in use and the list "a", "b"
    // the text is "a,a,b". An empty list leaves the comma at the end, as in "a,".
    if (name == "rendezvous_server") return cfg::get_rendezvous_server() + "," + join(cfg::get_rendezvous_servers());
    if (name == "temporary-password") return vorn_common::password_security::get_temporary_password();
    if (name == "permanent-password") return cfg::get_permanent_password();
    if (name == "rendezvous_servers") return join(cfg::get_rendezvous_servers());
    return std::nullopt;
}

// Accepts fewer names than `config_value`; `hide_cm` and `fingerprint`, for example, can only be
// read. True means that the name was recognized, not that the value was checked or stored.
bool config_set(std::string_view name, const std::string& value, ServiceHooks& hooks) {
    if (name == "id") {
        // The confirmation belongs to the old id. It is cleared first, so the new id is never
        // paired with it, and reads of the key and its fingerprint stay empty until it is set
        // again.
        cfg::set_key_confirmed(false);
        cfg::set_id(value);
    } else if (name == "salt") {
        cfg::set_salt(value);
    } else if (name == "unlock-pin") {
        cfg::set_unlock_pin(value);
    } else if (name == "voice-call-input") {
        hooks.set_voice_call_input_device(value);
    } else if (name == "temporary-password") {
        // The given value is not used: the request only triggers an update of the temporary
        // password.
        vorn_common::password_security::update_temporary_password();
    } else if (name == "permanent-password") {
        cfg::set_permanent_password(value);
    } else {
        return false;
    }
    return true;
}

Uuid new_uuid_v4() {
    Uuid uuid{};
    randombytes_buf(uuid.data(), uuid.size());
    // Keeps the low four random bits and sets the high four to the version, so 0xB7 becomes 0x47.
    uuid[6] = static_cast<uint8_t>((uuid[6] & 0x0F) | 0x40);
    // Sets the top two bits to 10, the standard variant, and keeps the other six: 0xE5 becomes
    // 0xA5. With the version bits this leaves 122 random bits.
    uuid[8] = static_cast<uint8_t>((uuid[8] & 0x3F) | 0x80);
    return uuid;
}

// Lower-case hex in groups of 8, 4, 4, 4 and 12 digits. Each byte is padded to two digits, so 0x0A
// gives "0a" and the length never varies.
std::string uuid_text(const Uuid& u) {
    return fmt::format(
        "{:02x}{:02x}{:02x}{:02x}-{:02x}{:02x}-{:02x}{:02x}-{:02x}{:02x}-{:02x}{:02x}{:02x}{:02x}{:02x}{:02x}", u[0],
        u[1], u[2], u[3], u[4], u[5], u[6], u[7], u[8], u[9], u[10], u[11], u[12], u[13], u[14], u[15]);
}

// Not a coroutine itself: the message is taken apart at once and only what a step still needs
// waits in that step's coroutine, so no frame holds a whole message while a reply is written.
asio::awaitable<void> ipc_handle(Data message, IpcConnection& connection, ServiceHooks& hooks) {
    // An asio coroutine starts only when it is awaited, so this and the other returned steps have
    // not run yet when the function returns. What `answer` and `change_socks` do, by contrast,
    // happens during the call.
    if (std::holds_alternative<data::Close>(message)) return close_service(hooks);
    // An empty `Options` is a question and falls through to `answer_json`; the two tests below
    // treat `Socks` and `SyncConfig` the same way.
    if (auto* options = std::get_if<data::Options>(&message); options && options->value)
        return change_options(std::move(*options->value), connection, hooks);
    if (auto* socks = std::get_if<data::Socks>(&message); socks && socks->value) {
        change_socks(std::move(*socks->value), hooks);
        return nothing();
    }
    if (auto* sync = std::get_if<data::SyncConfig>(&message); sync && sync->value)
        return change_config(std::move(*sync->value), connection, hooks);
    if (auto text = answer_json(message, hooks)) return reply(connection, std::move(*text));
    return nothing();
}

}  // namespace quillmar::ipc

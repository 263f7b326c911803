// The test core's connection-manager operations and the controlled side's options.

#include <nlohmann/json.hpp>

#include "tests/ui/models/support/session_core.h"

namespace quillmar::testing {

namespace {

// Plays the connection manager and the option store for tests, with s as the only source of
// answers. Action calls log their name and arguments and succeed without changing the client list,
// so a test sees their effect in the log alone. The client list is held as JSON text and its
// length is worked out on demand. Options and voice-call devices are the exception: their setters
// write to s and their getters read it back. Booleans are logged as the words true and false.
std::string flag(bool value) { return value ? "true" : "false"; }

}  // namespace

// Replies with the client state only when the caller's length is out of date. With two clients,
// length 2 gets nullopt and length 1 gets the whole text.
void SessionCore::cmCheckClientsLength(core::Reply<std::optional<std::string>> reply, uint64_t length) {
    record("cm_check_clients_length", {std::to_string(length)});
    uint64_t count = 0;
    // A set clientsLength wins over the real count, so the reported length can disagree with the
    // text in clientsState.
    if (s.clientsLength) {
        count = *s.clientsLength;
    } else {
        // With exceptions turned off, malformed text yields a discarded value that is not an
        // array, so it counts as 0 instead of throwing.
        const nlohmann::json list = nlohmann::json::parse(s.clientsState, nullptr, false);
        count = list.is_array() ? list.size() : 0;
    }
    reply.ok(count == length ? std::nullopt : std::optional<std::string>(s.clientsState));
}

// The client stays in clientsState, so later length and state queries still include it until that
// text is replaced.
void SessionCore::cmCloseConnection(core::Reply<void> reply, int32_t connId) {
    record("cm_close_connection", {std::to_string(connId)});
    reply.ok();
}

// Counts the array in clientsState and ignores clientsLength, so it can differ from the count used
// by cmCheckClientsLength. This query leaves no entry in the log.
void SessionCore::cmGetClientsLength(core::Reply<uint64_t> reply) {
    const nlohmann::json list = nlohmann::json::parse(s.clientsState, nullptr, false);
    reply.ok(list.is_array() ? list.size() : 0);
}

void SessionCore::cmGetClientsState(core::Reply<std::string> reply) {
    record("cm_get_clients_state", {});
    reply.ok(s.clientsState);
}

void SessionCore::cmLoginRes(core::Reply<void> reply, int32_t connId, bool res) {
    record("cm_login_res", {std::to_string(connId), flag(res)});
    reply.ok();
}

void SessionCore::cmSendChat(core::Reply<void> reply, int32_t connId, std::string msg) {
    record("cm_send_chat", {std::to_string(connId), msg});
    reply.ok();
}

// Does not touch clickTime, so cmGetClickTime goes on returning the value already held in s.
void SessionCore::cmCheckClickTime(core::Reply<void> reply, int32_t connId) {
    record("cm_check_click_time", {std::to_string(connId)});
    reply.ok();
}

void SessionCore::cmGetClickTime(core::Reply<double> reply) {
    record("cm_get_click_time", {});
    reply.ok(s.clickTime);
}

void SessionCore::cmSwitchPermission(core::Reply<void> reply, int32_t connId, std::string name, bool enabled) {
    record("cm_switch_permission", {std::to_string(connId), name, flag(enabled)});
    reply.ok();
}

void SessionCore::cmElevatePortable(core::Reply<void> reply, int32_t connId) {
    record("cm_elevate_portable", {std::to_string(connId)});
    reply.ok();
}

void SessionCore::cmSwitchBack(core::Reply<void> reply, int32_t connId) {
    record("cm_switch_back", {std::to_string(connId)});
    reply.ok();
}

// Accepting and declining get the same successful reply; only the logged flag tells them apart.
void SessionCore::cmHandleIncomingVoiceCall(core::Reply<void> reply, int32_t id, bool accept) {
    record("cm_handle_incoming_voice_call", {std::to_string(id), flag(accept)});
    reply.ok();
}

void SessionCore::cmCloseVoiceCall(core::Reply<void> reply, int32_t id) {
    record("cm_close_voice_call", {std::to_string(id)});
    reply.ok();
}

void SessionCore::cmRemoveDisconnectedConnection(core::Reply<void> reply, int32_t connId) {
    record("cm_remove_disconnected_connection", {std::to_string(connId)});
    reply.ok();
}

// Looks up with find so that a query does not insert an entry. An unset device reads as an empty
// string, and the lookup is not logged.
void SessionCore::getVoiceCallInputDevice(core::Reply<std::string> reply, bool isCm) {
    auto it = s.voiceCallInputs.find(isCm);
    reply.ok(it == s.voiceCallInputs.end() ? std::string() : it->second);
}

void SessionCore::setVoiceCallInputDevice(core::Reply<void> reply, bool isCm, std::string device) {
    record("set_voice_call_input_device", {flag(isCm), device});
    // Keyed by isCm, so the two sides keep separate devices, and a repeated call overwrites the
    // earlier one.
    s.voiceCallInputs[isCm] = device;
    reply.ok();
}

// An absent key and a key stored with an empty value give the same reply. Unlike mainSetOption,
// reading is not logged.
void SessionCore::mainGetOption(core::Reply<std::string> reply, std::string key) {
    auto it = s.mainOptions.find(key);
    reply.ok(it == s.mainOptions.end() ? std::string() : it->second);
}

void SessionCore::mainSetOption(core::Reply<void> reply, std::string key, std::string value) {
    record("main_set_option", {key, value});
    s.mainOptions[key] = value;
    reply.ok();
}

void SessionCore::mainGetConnectStatus(core::Reply<std::string> reply) {
    record("main_get_connect_status", {});
    reply.ok(s.connectStatus);
}

void SessionCore::mainStartService(core::Reply<void> reply) {
    record("main_start_service", {});
    reply.ok();
}

// Only the request is logged; no password is generated or stored here.
void SessionCore::mainUpdateTemporaryPassword(core::Reply<void> reply) {
    record("main_update_temporary_password", {});
    reply.ok();
}

// The session is logged in its text form, so expected log entries must use sessionId.text().
void SessionCore::sessionSendChat(core::Reply<void> reply, core::SessionId sessionId, std::string text) {
    record("session_send_chat", {sessionId.text(), text});
    reply.ok();
}

void SessionCore::sessionRequestVoiceCall(core::Reply<void> reply, core::SessionId sessionId) {
    record("session_request_voice_call", {sessionId.text()});
    reply.ok();
}

void SessionCore::sessionCloseVoiceCall(core::Reply<void> reply, core::SessionId sessionId) {
    record("session_close_voice_call", {sessionId.text()});
    reply.ok();
}

}  // namespace quillmar::testing

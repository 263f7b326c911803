#pragma once

#include <array>
#include <cstdint>
#include <string>

#include <nlohmann/json.hpp>

namespace quillmar::core::cm {

// The permissions this machine's user can switch for a client, by the names of
// cm_switch_permission.
inline constexpr std::array<const char*, 6> kPermissionNames{"keyboard", "file",    "clipboard",
                                                             "audio",    "restart", "recording"};
bool isPermissionName(const std::string& name);

// One incoming connection as the connection manager's window reads it: the client object of
// cm_get_clients_state, "add_connection" and "update_voice_call_state".
struct ClientRecord {
    int32_t id = 0;
    bool authorized = false;
    bool isFileTransfer = false;
    bool isViewCamera = false;
    std::string portForward;
    std::string name;
    std::string peerId;
    bool keyboard = false;
    bool clipboard = false;
    bool audio = false;
    bool file = false;
    bool restart = false;
    bool recording = false;
    bool blockInput = false;
    bool disconnected = false;
    bool fromSwitch = false;
    bool inVoiceCall = false;
    bool incomingVoiceCall = false;

    // The permission flag of a name of kPermissionNames (none for any other).
    bool* permission(const std::string& name);
    // A remote-control client: neither file transfer, camera nor port forward.
    bool remote() const { return !isFileTransfer && !isViewCamera && portForward.empty(); }

    // The eighteen keys, in the order the window's reader lists them.
    nlohmann::ordered_json toJson() const;
};

}  // namespace quillmar::core::cm

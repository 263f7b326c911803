/*
 * Looks up a client's permission flags by name and writes the client record as JSON.
 */
#include "host/core/cm/client_record.h"

#include <algorithm>

namespace quillmar::core::cm {

bool isPermissionName(const std::string& name) {
    return std::any_of(kPermissionNames.begin(), kPermissionNames.end(), [&](const char* n) { return name == n; });
}

// The pointer leads into this record, so writing through it switches the flag, and it must not
// outlive the record. The names here have to match kPermissionNames: one added only there would
// pass isPermissionName and still give null.
bool* ClientRecord::permission(const std::string& name) {
    if (name == "keyboard") return &keyboard;
    if (name == "clipboard") return &clipboard;
    if (name == "audio") return &audio;
    if (name == "file") return &file;
    if (name == "restart") return &restart;
    if (name == "recording") return &recording;
    return nullptr;
}

nlohmann::ordered_json ClientRecord::toJson() const {
    // An ordered_json keeps the keys in the order of insertion, where a plain json would sort them
    // by name.
    nlohmann::ordered_json json;
    json["id"] = id;
    json["authorized"] = authorized;
    json["is_file_transfer"] = isFileTransfer;
    json["is_view_camera"] = isViewCamera;
    json["port_forward"] = portForward;
    json["name"] = name;
    json["peer_id"] = peerId;
    json["keyboard"] = keyboard;
    json["clipboard"] = clipboard;
    json["audio"] = audio;
    json["file"] = file;
    json["restart"] = restart;
    json["recording"] = recording;
    json["block_input"] = blockInput;
    json["disconnected"] = disconnected;
    json["from_switch"] = fromSwitch;
    json["in_voice_call"] = inVoiceCall;
    json["incoming_voice_call"] = incomingVoiceCall;
    return json;
}

}  // namespace quillmar::core::cm

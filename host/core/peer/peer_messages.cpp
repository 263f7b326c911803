/*
 * Turns a typed request into an operation name with JSON arguments, and tells user-interface input
 * apart from the other requests. Both entry points look only at which alternative the variant
 * holds and at its fields; they share no state, change nothing and can be called in any order.
 * Passwords and codes pass through one helper and long typed texts through another while the
 * arguments are being built, so a finished record never holds the full secret or the cut-off tail.
 * Callbacks, streams and frame buffers are left out, since they have no JSON form.
 */
#include "host/core/peer/peer_messages.h"

#include "host/core/runtime/overloaded.h"
#include "libs/redact/redact.h"

namespace quillmar::core::peer {
namespace {

// The most of a typed text a record keeps: a pasted text may be megabytes, and is often a
// password.
constexpr size_t kRecordedText = 256;

// An empty secret stays empty and any other becomes the same fixed mask. A record thus shows
// whether a secret was given, but neither its text nor its length.
std::string masked(const std::string& secret) { return secret.empty() ? std::string() : std::string(redact::kMask); }

// A typed text as recorded: whole when short, else its first characters and its length.
nlohmann::json typedText(const std::string& text) {
    // Sizes are in bytes, not characters, and exactly 256 still counts as short. The missing
    // "length" key tells a reader that the value is complete.
    if (text.size() <= kRecordedText) return {{"value", text}};
    // The text is longer than 256 bytes here, so reading the byte at index 256 is in range. In
    // UTF-8 a byte of the form 10xxxxxx continues a character, so the cut moves back to the byte
    // that starts it. Half a character would be invalid UTF-8, which the JSON library by default
    // refuses to serialise with an exception.
    size_t cut = kRecordedText;
    // Never end inside a character.
    while (cut > 0 && (static_cast<unsigned char>(text[cut]) & 0xc0) == 0x80) --cut;
    // With a three-byte character at bytes 255 to 257 of a 300-byte text, the cut goes from 256 to
    // 255: "value" gets the 255 bytes before that character and "length" is 300.
    return {{"value", text.substr(0, cut)}, {"length", text.size()}};
}

}  // namespace

// Takes the request by const reference because some alternatives own a frame buffer through a
// unique_ptr and can't be copied. The request is left intact, so the caller can still act on it
// after recording it.
CallRecord describe(const PeerRequest& request) {
    using nlohmann::json;
    // The visitor needs a handler for every alternative of the variant: a new kind of request
    // without one here doesn't compile. Each handler must return the same type, which is why all
    // of them name CallRecord.
    return std::visit(
        Overloaded{
            [](const request::Start& r) {
                return CallRecord{"session_start", {{"again", r.again}}};
            },
            [](const request::Reconnect& r) {
                return CallRecord{"session_reconnect", {{"forceRelay", r.forceRelay}}};
            },
            [](const request::Login& r) {
                // The two passwords are masked separately, so the record still shows which of them
                // the user filled in. The OS user name stays readable.
                return CallRecord{"session_login",
                                  {{"osUsername", r.osUsername},
                                   {"osPassword", masked(r.osPassword)},
                                   {"password", masked(r.password)},
                                   {"remember", r.remember}}};
            },
            [](const request::SendTwoFactor& r) {
                return CallRecord{"session_send2fa", {{"code", masked(r.code)}, {"trustThisDevice", r.trust}}};
            },
            [](const request::SelectWindowsSession& r) {
                return CallRecord{"session_send_selected_session_id", {{"sid", r.sid}}};
            },
            [](const request::WaitingShown&) {
                // The empty object is spelled out because empty braces in its place would make the
                // arguments null, and readers could no longer treat them as an object.
                return CallRecord{"session_on_waiting_for_image_dialog_show", json::object()};
            },
            [](const request::TypeOsPassword& r) {
                return CallRecord{"session_input_os_password", {{"value", masked(r.value)}}};
            },
            [](const request::Command& r) {
                // The name comes from the request itself, so one handler serves all the commands
                // without arguments, and a new one needs no change here.
                return CallRecord{r.op, json::object()};
            },
            [](const request::ElevateWithLogon& r) {
                return CallRecord{"session_elevate_with_logon",
                                  {{"username", r.username}, {"password", masked(r.password)}}};
            },
            [](const request::SendNote& r) {
                return CallRecord{"session_send_note", {{"note", r.note}}};
            },
            [](const request::SwitchDisplay& r) {
                // The displays are recorded as a JSON array, even when there is just one.
                return CallRecord{"session_switch_display", {{"value", r.displays}}};
            },
            [](const request::Refresh& r) {
                return CallRecord{"session_refresh", {{"display", r.display}}};
            },
            [](const request::ChangeResolution& r) {
                return CallRecord{"session_change_resolution",
                                  {{"display", r.display}, {"width", r.width}, {"height", r.height}}};
            },
            [](const request::SetViewSize& r) {
                // The arguments have the same shape as those of a resolution change, so only the
                // operation name tells the two apart.
                return CallRecord{"session_set_size",
                                  {{"display", r.display}, {"width", r.width}, {"height", r.height}}};
            },
            [](const request::ToggleVirtualDisplay& r) {
                return CallRecord{"session_toggle_virtual_display", {{"index", r.index}, {"on", r.on}}};
            },
            [](const request::TogglePrivacy& r) {
                // An empty key selects the plain option toggle, and is still recorded as an empty
                // "implKey". That operation name is shared with input blocking below, so a reader
                // must check the arguments too: "implKey" and "on" here, "value" there.
                return CallRecord{r.implKey.empty() ? "session_toggle_option" : "session_toggle_privacy_mode",
                                  {{"implKey", r.implKey}, {"on", r.on}}};
            },
            [](const request::BlockInput& r) {
                // The flag becomes part of the option's text: true gives "block-input" and false
                // "unblock-input", with no separate "on".
                return CallRecord{"session_toggle_option", {{"value", r.on ? "block-input" : "unblock-input"}}};
            },
            [](const request::SetCodec& r) {
                return CallRecord{"session_change_prefer_codec", {{"codec", r.codec}, {"i444", r.i444}}};
            },
            [](const request::SetImageQuality& r) {
                json args{{"value", r.quality}};
                // "custom" is added only when a number was given. Otherwise the key is absent
                // rather than null, so test for its presence before reading it.
                if (r.customQuality) args["custom"] = *r.customQuality;
                return CallRecord{"session_set_image_quality", args};
            },
            [](const request::SetFps& r) {
                return CallRecord{"session_set_custom_fps", {{"fps", r.fps}}};
            },
            [](const request::TakeScreenshot& r) {
                return CallRecord{"session_take_screenshot", {{"display", r.display}}};
            },
            [](const request::RequestDisplayInit& r) {
                return CallRecord{"session_request_new_display_init_msgs", {{"display", r.display}}};
            },
            [](const request::ReleaseFrame& r) {
                // Only the display is recorded. The frame buffer stays owned by the request, for
                // whoever handles it next.
                return CallRecord{"session_next_rgba", {{"display", r.display}}};
            },
            [](const request::Close&) {
                return CallRecord{"session_close", json::object()};
            },
            [](const request::EnterOrLeave& r) {
                return CallRecord{"session_enter_or_leave", {{"enter", r.enter}}};
            },
            [](const request::CurrentSession&) {
                // This name lacks the "session_" prefix of its neighbours, so a filter on that
                // prefix would miss it.
                return CallRecord{"set_cur_session_id", json::object()};
            },
            [](const request::KeyEvent& r) {
                return CallRecord{"session_handle_ui_key_event",
                                  {{"character", r.character},
                                   {"usbHid", r.usbHid},
                                   {"lockModes", r.lockModes},
                                   {"downOrUp", r.down}}};
            },
            [](const request::RawKeyEvent& r) {
                return CallRecord{"session_handle_ui_raw_key_event",
                                  {{"name", r.name},
                                   {"platformCode", r.platformCode},
                                   {"positionCode", r.positionCode},
                                   {"lockModes", r.lockModes},
                                   {"downOrUp", r.down}}};
            },
            [](const request::InputKey& r) {
                // "down" and "press" are kept as two flags because together they tell three cases
                // apart; with both false the record means the key went up.
                return CallRecord{"session_input_key",
                                  {{"name", r.name},
                                   {"down", r.down},
                                   {"press", r.press},
                                   {"alt", r.alt},
                                   {"ctrl", r.ctrl},
                                   {"shift", r.shift},
                                   {"command", r.command}}};
            },
            [](const request::InputString& r) {
                return CallRecord{"session_input_string", typedText(r.value)};
            },
            [](const request::Mouse& r) {
                // The message is stored as a string, not parsed: its JSON sits inside the record
                // as text, and a reader has to parse it a second time. A malformed message is
                // therefore recorded too.
                return CallRecord{"session_send_mouse", {{"msg", r.msg}}};
            },
            [](const request::Pointer& r) {
                return CallRecord{"session_send_pointer", {{"msg", r.msg}}};
            },
            [](const request::PrinterResponse& r) {
                return CallRecord{"session_printer_response",
                                  {{"id", r.id}, {"path", r.path}, {"printerName", r.printerName}}};
            },
            // A tunnel's bytes are the user's data: only where they go and how many are recorded.
            [](const request::OpenTunnel& r) {
                return CallRecord{
                    "session_open_tunnel",
                    {{"tunnel", r.tunnel}, {"localPort", r.localPort}, {"host", r.host}, {"port", r.port}}};
            },
            [](const request::CloseTunnel& r) {
                // Both byte counts are copied from the request, not measured here. The tunnel
                // number links this record to the one that opened the tunnel.
                return CallRecord{"session_close_tunnel",
                                  {{"tunnel", r.tunnel}, {"sent", r.sent}, {"received", r.received}}};
            },
            // A file's bytes are the user's data: the records keep paths and byte counts.
            [](const request::ReadDir& r) {
                // There is no job number to record for a plain listing, so the path is what
                // identifies it.
                return CallRecord{"session_read_remote_dir", {{"path", r.path}, {"includeHidden", r.includeHidden}}};
            },
            [](const request::ReadEmptyDirs& r) {
                return CallRecord{"session_read_remote_empty_dirs_recursive_sync",
                                  {{"path", r.path}, {"includeHidden", r.includeHidden}}};
            },
            [](const request::ReadDirToRemove& r) {
                // Two keys differ from the field names: the job is recorded as "actId" and the
                // hidden-files flag as "showHidden", while the plain listing above uses
                // "includeHidden".
                return CallRecord{"session_read_dir_to_remove_recursive",
                                  {{"actId", r.job}, {"path", r.path}, {"showHidden", r.includeHidden}}};
            },
            [](const request::RemoveFile& r) {
                return CallRecord{"session_remove_file", {{"actId", r.job}, {"path", r.path}, {"fileNum", r.fileNum}}};
            },
            [](const request::RemoveEmptyDirs& r) {
                return CallRecord{"session_remove_all_empty_dirs", {{"actId", r.job}, {"path", r.path}}};
            },
            [](const request::CreateDir& r) {
                return CallRecord{"session_create_dir", {{"actId", r.job}, {"path", r.path}}};
            },
            [](const request::RenameFile& r) {
                return CallRecord{"session_rename_file", {{"actId", r.job}, {"path", r.path}, {"newName", r.newName}}};
            },
            [](const request::ListFiles& r) {
                // Transfer calls record "job" under its own name, not as "actId", and add "call",
                // the number that pairs a record with its answer.
                return CallRecord{
                    "session_list_files",
                    {{"call", r.call}, {"job", r.job}, {"path", r.path}, {"includeHidden", r.includeHidden}}};
            },
            [](const request::ProbeFile& r) {
                return CallRecord{"session_probe_file", {{"call", r.call}, {"job", r.job}, {"path", r.path}}};
            },
            [](const request::InspectFile& r) {
                return CallRecord{"session_inspect_file",
                                  {{"call", r.call},
                                   {"job", r.job},
                                   {"path", r.path},
                                   {"temporary", r.temporary},
                                   {"length", r.length}}};
            },
            [](const request::ReadChunks& r) {
                return CallRecord{"session_read_chunks",
                                  {{"call", r.call}, {"job", r.job}, {"path", r.path}, {"offset", r.offset}}};
            },
            [](const request::WriteChunks& r) {
                // "keep" is a count of bytes here, but a true or false flag in the stop record
                // below. Neither record includes the bytes carried by the stream.
                return CallRecord{
                    "session_write_chunks",
                    {{"call", r.call}, {"job", r.job}, {"path", r.path}, {"keep", r.keep}, {"size", r.size}}};
            },
            [](const request::StopTransfer& r) {
                return CallRecord{"session_stop_transfer", {{"call", r.call}, {"keep", r.keep}}};
            },
            [](const request::SendChat& r) {
                return CallRecord{"session_send_chat", {{"text", r.text}}};
            },
            [](const request::RequestVoiceCall&) {
                return CallRecord{"session_request_voice_call", json::object()};
            },
            [](const request::CloseVoiceCall&) {
                // Ending a running call and withdrawing a request give the same record; only the
                // records before it show which one it was.
                return CallRecord{"session_close_voice_call", json::object()};
            },
        },
        request);
}

// Tests the kind of request and never its content. Unlike the visitor above, this list isn't
// checked by the compiler: a new input kind that isn't added here is silently counted among the
// other calls. A typed OS password isn't in the list, while the answer to a printer request is.
bool isInput(const PeerRequest& request) {
    // holds_alternative compiles only for a type that occurs exactly once in the variant, so a
    // removed or duplicated alternative shows up at build time.
    return std::holds_alternative<request::EnterOrLeave>(request) ||
           std::holds_alternative<request::CurrentSession>(request) ||
           std::holds_alternative<request::KeyEvent>(request) ||
           std::holds_alternative<request::RawKeyEvent>(request) ||
           std::holds_alternative<request::InputKey>(request) ||
           std::holds_alternative<request::InputString>(request) || std::holds_alternative<request::Mouse>(request) ||
           std::holds_alternative<request::Pointer>(request) ||
           std::holds_alternative<request::PrinterResponse>(request);
}

}  // namespace quillmar::core::peer

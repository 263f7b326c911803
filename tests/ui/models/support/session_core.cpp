/*
 * Plays the core for session tests. Calls are written to the shared script `s` as an operation
 * name with its arguments as text, and are answered from values the test put there; some plain
 * getters answer without a log entry. Starting a session stores its stream, through which the test
 * later posts events of its own. Setters mostly just log, but local options and port forwards are
 * also written back, so later reads return the change. Session ids are tied to peers through the
 * logged session_add_sync calls.
 */
#include "tests/ui/models/support/session_core.h"

#include <algorithm>
#include <sstream>

#include <nlohmann/json.hpp>

namespace quillmar::testing {

namespace {

// Logged arguments are compared as strings, so booleans get one fixed spelling.
std::string flag(bool value) { return value ? "true" : "false"; }

// Writes {0, 2} as "[0,2]" without spaces and an empty vector as "[]"; tests compare against this
// exact form.
std::string list(const std::vector<int32_t>& values) {
    std::string text = "[";
    for (size_t i = 0; i < values.size(); ++i) text += (i ? "," : "") + std::to_string(values[i]);
    return text + "]";
}

}  // namespace

// Returns copies in call order, so the result doesn't change when more calls are logged or the log
// is cleared.
std::vector<SessionScript::Call> SessionScript::callsOf(const std::string& op) const {
    std::vector<Call> out;
    for (const Call& call : calls)
        if (call.op == op) out.push_back(call);
    return out;
}

// Sends to the stream started last: with two sessions started, the item goes to the second.
// Without a started session it returns false, otherwise what the sink reports.
bool SessionScript::post(const core::SessionStreamItem& item) {
    if (streams.empty()) return false;
    return streams.back().sink.add(item);
}

// The methods below log before they answer, so code that runs on a reply already finds the call in
// the log, and a call that is made to fail is logged too.
void SessionCore::record(std::string op, std::vector<std::string> args) {
    s.calls.push_back({std::move(op), std::move(args)});
}

// The pointer leads straight into the scripted frame's buffer, without a copy. It holds only until
// the test replaces, resizes or removes that frame; a display without a frame gives null.
const uint8_t* SessionCore::sessionGetRgba(const std::string&, int32_t display) {
    auto it = s.frames.find(display);
    return it == s.frames.end() ? nullptr : it->second.data();
}

// The sink is not kept, so no global events can be sent through this core.
void SessionCore::startGlobalEventStream(core::StreamSink<std::string>, std::string) {}

core::SyncResult<int64_t> SessionCore::versionToNumber(std::string v) {
    // "1.2.3" -> 1002003.
    int64_t number = 0;
    std::stringstream parts(v);
    std::string part;
    int fields = 0;
    while (std::getline(parts, part, '.') && fields < 3) {
        // atoll reads leading digits only, so "3-beta" counts as 3 and a field without digits as
        // 0.
        number = number * 1000 + std::atoll(part.c_str());
        ++fields;
    }
    // Fills in absent fields as zeros, so that short and full versions compare on the same scale.
    // An empty text ends up as 0.
    for (; fields < 3; ++fields) number *= 1000;
    return number;
}

core::SyncResult<bool> SessionCore::isSupportMultiUiSession(std::string) { return s.multiUiSession; }

// The scripted count is the same for every peer and connection type; the log shows which were
// asked about.
core::SyncResult<uint64_t> SessionCore::peerGetSessionsCount(std::string id, int32_t connType) {
    record("peer_get_sessions_count", {id, std::to_string(connType)});
    return s.sessionsCount;
}

// The first call returns the scripted start value and each later one the next number, so keys
// don't repeat within a test unless it resets the value.
core::SyncResult<int32_t> SessionCore::getNextTextureKey() { return s.nextTextureKey++; }

void SessionCore::mainLoadRecentPeers(core::Reply<void> reply) {
    record("main_load_recent_peers", {});
    reply.ok();
}

// Here the peer id is logged before the session id, the reverse of session_add_sync. peerOf
// doesn't look at these entries.
core::SyncResult<std::string> SessionCore::sessionAddExistedSync(std::string id, core::SessionId sessionId,
                                                                 std::vector<int32_t> displays, bool isViewCamera) {
    record("session_add_existed_sync", {id, sessionId.text(), list(displays), flag(isViewCamera)});
    return s.addExistedResult;
}

// peerOf reads the first two arguments of this entry as session id and peer id, so their order
// must not change.
core::SyncResult<std::string> SessionCore::sessionAddSync(core::SessionId sessionId, std::string id,
                                                          bool isFileTransfer, bool isViewCamera, bool isPortForward,
                                                          bool isRdp, std::string switchUuid, bool forceRelay,
                                                          std::string password, bool isSharedPassword,
                                                          std::optional<std::string> connToken) {
    record("session_add_sync",
           {sessionId.text(), id, flag(isFileTransfer), flag(isViewCamera), flag(isPortForward), flag(isRdp),
            switchUuid, flag(forceRelay), password, flag(isSharedPassword), connToken.value_or("<none>")});
    return s.addResult;
}

// Keeps the sink with an empty display list. No event is sent from here: the session hears nothing
// until the test posts something.
void SessionCore::sessionStart(core::StreamSink<core::SessionStreamItem> sink, core::SessionId sessionId,
                               std::string id) {
    record("session_start", {sessionId.text(), id});
    s.streams.push_back({sessionId.text(), id, {}, sink});
}

// Same as sessionStart, but the displays are both logged and kept with the stream.
void SessionCore::sessionStartWithDisplays(core::StreamSink<core::SessionStreamItem> sink, core::SessionId sessionId,
                                           std::string id, std::vector<int32_t> displays) {
    record("session_start_with_displays", {sessionId.text(), id, list(displays)});
    s.streams.push_back({sessionId.text(), id, displays, sink});
}

// The stream stays in the script's list, so post still picks it if it was the last one started.
void SessionCore::sessionClose(core::Reply<void> reply, core::SessionId sessionId) {
    record("session_close", {sessionId.text()});
    reply.ok();
}

void SessionCore::sessionLogin(core::Reply<void> reply, core::SessionId sessionId, std::string osUsername,
                               std::string osPassword, std::string password, bool remember) {
    record("session_login", {sessionId.text(), osUsername, osPassword, password, flag(remember)});
    reply.ok();
}

void SessionCore::sessionSend2Fa(core::Reply<void> reply, core::SessionId sessionId, std::string code,
                                 bool trustThisDevice) {
    record("session_send2fa", {sessionId.text(), code, flag(trustThisDevice)});
    reply.ok();
}

void SessionCore::sessionReconnect(core::Reply<void> reply, core::SessionId sessionId, bool forceRelay) {
    record("session_reconnect", {sessionId.text(), flag(forceRelay)});
    reply.ok();
}

void SessionCore::sessionInputOsPassword(core::Reply<void> reply, core::SessionId sessionId, std::string value) {
    record("session_input_os_password", {sessionId.text(), value});
    reply.ok();
}

void SessionCore::sessionOnWaitingForImageDialogShow(core::Reply<void> reply, core::SessionId sessionId) {
    record("session_on_waiting_for_image_dialog_show", {sessionId.text()});
    reply.ok();
}

void SessionCore::sessionSwitchSides(core::Reply<void> reply, core::SessionId sessionId) {
    record("session_switch_sides", {sessionId.text()});
    reply.ok();
}

void SessionCore::sessionRequestNewDisplayInitMsgs(core::Reply<void> reply, core::SessionId sessionId,
                                                   uint64_t display) {
    record("session_request_new_display_init_msgs", {sessionId.text(), std::to_string(display)});
    reply.ok();
}

// With failRefresh set, a call for display 3 is still logged and then answered with
// "session_refresh: the peer has no display 3".
void SessionCore::sessionRefresh(core::Reply<void> reply, core::SessionId sessionId, uint64_t display) {
    record("session_refresh", {sessionId.text(), std::to_string(display)});
    // Returning with the error keeps the reply from being answered a second time below.
    if (s.failRefresh)
        return reply.error(core::kBadArgumentCode,
                           "session_refresh: the peer has no display " + std::to_string(display));
    reply.ok();
}

void SessionCore::sessionRecordScreen(core::Reply<void> reply, core::SessionId sessionId, bool start) {
    record("session_record_screen", {sessionId.text(), flag(start)});
    reply.ok();
}

// The answer is the same for every action; only the log tells which one was asked for.
void SessionCore::sessionHandleScreenshot(core::Reply<std::string> reply, core::SessionId sessionId,
                                          std::string action) {
    record("session_handle_screenshot", {sessionId.text(), action});
    reply.ok(s.screenshotAnswer);
}

void SessionCore::sessionSetSize(core::Reply<void> reply, core::SessionId sessionId, uint64_t display, uint64_t width,
                                 uint64_t height) {
    record("session_set_size",
           {sessionId.text(), std::to_string(display), std::to_string(width), std::to_string(height)});
    reply.ok();
}

// The desktop flag comes before the session id in the log, unlike in the neighbouring calls, so
// the id is argument 1 and the display list argument 2.
void SessionCore::sessionSwitchDisplay(core::Reply<void> reply, bool isDesktop, core::SessionId sessionId,
                                       std::vector<int32_t> value) {
    record("session_switch_display", {flag(isDesktop), sessionId.text(), list(value)});
    reply.ok();
}

// Only logged: the scripted options and toggles keep their values, so a later read doesn't show
// what was set here.
void SessionCore::sessionSetUiOption(core::Reply<void> reply, core::SessionId sessionId, std::string k, std::string v) {
    record("session_set_ui_option", {sessionId.text(), k, v});
    reply.ok();
}

void SessionCore::sessionGetViewStyle(core::Reply<std::optional<std::string>> reply, core::SessionId sessionId) {
    record("session_get_view_style", {sessionId.text()});
    reply.ok(s.viewStyle);
}

// Not logged, unlike the view style, so these reads don't show up when a test compares the whole
// call list.
void SessionCore::sessionGetScrollStyle(core::Reply<std::optional<std::string>> reply, core::SessionId) {
    reply.ok(s.scrollStyle);
}

void SessionCore::sessionGetKeyboardMode(core::Reply<std::optional<std::string>> reply, core::SessionId) {
    reply.ok(s.keyboardMode);
}

// Leaves the scripted keyboard mode as it is; a test that wants the new mode read back must set it
// itself.
void SessionCore::sessionSetKeyboardMode(core::Reply<void> reply, core::SessionId sessionId, std::string value) {
    record("session_set_keyboard_mode", {sessionId.text(), value});
    reply.ok();
}

core::SyncResult<bool> SessionCore::sessionIsKeyboardModeSupported(core::SessionId, std::string mode) {
    return std::find(s.supportedKeyboardModes.begin(), s.supportedKeyboardModes.end(), mode) !=
           s.supportedKeyboardModes.end();
}

void SessionCore::sessionGetTrackpadSpeed(core::Reply<std::optional<int32_t>> reply, core::SessionId) {
    reply.ok(s.trackpadSpeed);
}

// An option the test didn't script is answered with no value, which differs from one scripted as
// an empty string.
void SessionCore::sessionGetOption(core::Reply<std::optional<std::string>> reply, core::SessionId, std::string arg) {
    auto it = s.options.find(arg);
    reply.ok(it == s.options.end() ? std::nullopt : std::optional<std::string>(it->second));
}

// Has three outcomes: true, false, or no value for a toggle that isn't scripted.
void SessionCore::sessionGetToggleOption(core::Reply<std::optional<bool>> reply, core::SessionId, std::string arg) {
    auto it = s.toggles.find(arg);
    reply.ok(it == s.toggles.end() ? std::nullopt : std::optional<bool>(it->second));
}

// Has no way to say "not set", so an unscripted toggle reads as false here while
// sessionGetToggleOption gives no value for it.
core::SyncResult<bool> SessionCore::sessionGetToggleOptionSync(core::SessionId, std::string arg) {
    auto it = s.toggles.find(arg);
    return it != s.toggles.end() && it->second;
}

core::SyncResult<std::optional<std::string>> SessionCore::sessionGetUseAllMyDisplaysForTheRemoteSession(
    core::SessionId) {
    return s.useAllMyDisplays;
}

core::SyncResult<uint64_t> SessionCore::sessionGetRgbaSize(core::SessionId sessionId, uint64_t display) {
    record("session_get_rgba_size", {sessionId.text(), std::to_string(display)});
    // A scripted size wins over the real one: with a 16-byte frame and frameSize 64 the answer is
    // 64. This lets a test report a size that doesn't match the buffer sessionGetRgba returns.
    if (s.frameSize) return *s.frameSize;
    auto it = s.frames.find(static_cast<int64_t>(display));
    return it == s.frames.end() ? 0 : static_cast<uint64_t>(it->second.size());
}

// Only logged: the frame stays in the script, so asking again returns the same data until the test
// changes it.
vorn_common::Status SessionCore::sessionNextRgba(core::SessionId sessionId, uint64_t display) {
    record("session_next_rgba", {sessionId.text(), std::to_string(display)});
    return {};
}

vorn_common::Status SessionCore::sessionRegisterPixelbufferTexture(core::SessionId sessionId, uint64_t display,
                                                                   uint64_t ptr) {
    // A pointer's value differs from run to run, so the log only tells zero from non-zero and
    // stays comparable.
    record("session_register_pixelbuffer_texture",
           {sessionId.text(), std::to_string(display), ptr == 0 ? "0" : "address"});
    return {};
}

vorn_common::Status SessionCore::sessionRegisterGpuTexture(core::SessionId sessionId, uint64_t display, uint64_t ptr) {
    record("session_register_gpu_texture", {sessionId.text(), std::to_string(display), ptr == 0 ? "0" : "address"});
    return {};
}

void SessionCore::sessionSendMouse(core::Reply<void> reply, core::SessionId sessionId, std::string msg) {
    record("session_send_mouse", {sessionId.text(), msg});
    reply.ok();
}

void SessionCore::sessionSendPointer(core::Reply<void> reply, core::SessionId sessionId, std::string msg) {
    record("session_send_pointer", {sessionId.text(), msg});
    reply.ok();
}

void SessionCore::sessionHandleUiKeyEvent(core::Reply<void> reply, core::SessionId sessionId, std::string character,
                                          int32_t usbHid, int32_t lockModes, bool downOrUp) {
    record("session_handle_ui_key_event",
           {sessionId.text(), character, std::to_string(usbHid), std::to_string(lockModes), flag(downOrUp)});
    reply.ok();
}

void SessionCore::sessionHandleUiRawKeyEvent(core::Reply<void> reply, core::SessionId sessionId, std::string name,
                                             int32_t platformCode, int32_t positionCode, int32_t lockModes,
                                             bool downOrUp) {
    record("session_handle_ui_raw_key_event",
           {sessionId.text(), name, std::to_string(platformCode), std::to_string(positionCode),
            std::to_string(lockModes), flag(downOrUp)});
    reply.ok();
}

// The six flags follow the name in parameter order, which puts down at argument 2 and ctrl at
// argument 5.
void SessionCore::sessionInputKey(core::Reply<void> reply, core::SessionId sessionId, std::string name, bool down,
                                  bool press, bool alt, bool ctrl, bool shift, bool command) {
    record("session_input_key",
           {sessionId.text(), name, flag(down), flag(press), flag(alt), flag(ctrl), flag(shift), flag(command)});
    reply.ok();
}

// Fails through the returned status, as there is no reply object. The call is logged in both
// cases.
vorn_common::Status SessionCore::sessionEnterOrLeave(core::SessionId sessionId, bool enter) {
    record("session_enter_or_leave", {sessionId.text(), flag(enter)});
    if (s.failEnterOrLeave) return vorn_common::make_error(vorn_common::ErrorKind::Other, "no such session");
    return {};
}

void SessionCore::setCurSessionId(core::Reply<void> reply, core::SessionId sessionId) {
    record("set_cur_session_id", {sessionId.text()});
    reply.ok();
}

void SessionCore::hostStopSystemKeyPropagate(core::Reply<void> reply, bool stopped) {
    record("host_stop_system_key_propagate", {stopped ? "true" : "false"});
    reply.ok();
}

void SessionCore::pluginSyncUi(core::Reply<void> reply, std::string syncTo) {
    record("plugin_sync_ui", {syncTo});
    reply.ok();
}

// An unknown key and a key stored with an empty value both read as an empty string. Reads are not
// logged.
core::SyncResult<std::string> SessionCore::mainGetLocalOption(std::string key) {
    auto it = s.localOptions.find(key);
    return it == s.localOptions.end() ? std::string() : it->second;
}

// Stored before the reply, so code that runs on the answer and reads the option gets the new
// value.
void SessionCore::mainSetLocalOption(core::Reply<void> reply, std::string key, std::string value) {
    record("main_set_local_option", {key, value});
    s.localOptions[key] = value;
    reply.ok();
}

void SessionCore::sessionPrinterResponse(core::Reply<void> reply, core::SessionId sessionId, int32_t id,
                                         std::string path, std::string printerName) {
    record("session_printer_response", {sessionId.text(), std::to_string(id), path, printerName});
    reply.ok();
}

// Finds a session's peer by searching the log for the call that added it; the first match counts.
// If no such entry is there, for instance after the log was cleared, the result is an empty id.
std::string SessionCore::peerOf(const core::SessionId& sessionId) const {
    for (const SessionScript::Call& call : s.callsOf("session_add_sync"))
        if (call.args.at(0) == sessionId.text()) return call.args.at(1);
    return {};
}

// A peer without a record gives an empty string, not an empty JSON object.
core::SyncResult<std::string> SessionCore::mainGetPeerSync(std::string id) {
    record("main_get_peer_sync", {id});
    auto it = s.peerRecords.find(id);
    return it == s.peerRecords.end() ? std::string() : it->second;
}

// Every option of every peer reads as empty; the log shows which were asked for.
core::SyncResult<std::string> SessionCore::mainGetPeerOptionSync(std::string id, std::string key) {
    record("main_get_peer_option_sync", {id, key});
    return std::string();
}

// Edits the peer's JSON record so that a following mainGetPeerSync returns the new forward. The
// same local port may be added twice and then stands there twice.
void SessionCore::sessionAddPortForward(core::Reply<void> reply, core::SessionId sessionId, int32_t localPort,
                                        std::string remoteHost, int32_t remotePort) {
    record("session_add_port_forward",
           {sessionId.text(), std::to_string(localPort), remoteHost, std::to_string(remotePort)});
    // A scripted failure leaves the record untouched, and its text becomes the error message.
    if (s.addPortForwardFailure) return reply.error(core::kBadArgumentCode, *s.addPortForwardFailure);
    // A reference into the map, which creates an empty record for a peer that has none. The edited
    // JSON is written back through it.
    std::string& text = s.peerRecords[peerOf(sessionId)];
    // Empty text is not valid JSON and would make parse throw, so a new record starts as an empty
    // object.
    nlohmann::json record = text.empty() ? nlohmann::json::object() : nlohmann::json::parse(text);
    // A missing "port_forwards" member begins as null, and push_back turns it into an array.
    // Adding 8080, "h", 80 to an empty record gives {"port_forwards":[[8080,"h",80]]}.
    record["port_forwards"].push_back(nlohmann::json::array({localPort, remoteHost, remotePort}));
    text = record.dump();
    reply.ok();
}

// Removes every forward with this local port from the record and leaves the others in order. A
// port that isn't listed still counts as success.
void SessionCore::sessionRemovePortForward(core::Reply<void> reply, core::SessionId sessionId, int32_t localPort) {
    record("session_remove_port_forward", {sessionId.text(), std::to_string(localPort)});
    if (s.removePortForwardFailure) return reply.error(core::kBadArgumentCode, *s.removePortForwardFailure);
    std::string& text = s.peerRecords[peerOf(sessionId)];
    nlohmann::json record = text.empty() ? nlohmann::json::object() : nlohmann::json::parse(text);
    // Indexing creates the member as null when it is absent, so the text written back then
    // contains "port_forwards":null.
    nlohmann::json& forwards = record["port_forwards"];
    // Erasing needs an array: on the null of a record without forwards the JSON library would
    // throw. Entries are matched by their first element, the local port.
    if (forwards.is_array())
        forwards.erase(std::remove_if(forwards.begin(), forwards.end(),
                                      [&](const nlohmann::json& f) { return f.at(0) == localPort; }),
                       forwards.end());
    text = record.dump();
    reply.ok();
}

// Always answers with an error, after logging, so a test can follow how the caller handles a
// platform that lacks this call.
void SessionCore::sessionNewRdp(core::Reply<void> reply, core::SessionId sessionId) {
    record("session_new_rdp", {sessionId.text()});
    reply.error("NOT_SUPPORTED", "session_new_rdp: not supported on this platform");
}

}  // namespace quillmar::testing

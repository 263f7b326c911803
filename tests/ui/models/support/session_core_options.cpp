// The recording core's answers to the reads and requests of the toolbar's entries.

#include "tests/ui/models/support/session_core.h"

namespace quillmar::testing {

namespace {

// A missing key reads as an empty string, so a caller cannot tell an unset option from one set to
// empty. The lookup uses find, which leaves the map as it was.
std::string valueOr(const std::map<std::string, std::string>& map, const std::string& key) {
    auto it = map.find(key);
    return it == map.end() ? std::string() : it->second;
}

std::string flag(bool on) { return on ? "true" : "false"; }

}  // namespace

// Reads of local options are not recorded, while writes are. A test that counts calls therefore
// sees only the changes.
core::SyncResult<std::string> SessionCore::getLocalUiOption(std::string k) { return valueOr(s.localUiOptions, k); }

void SessionCore::setLocalUiOption(core::Reply<void> reply, std::string k, std::string v) {
    record("set_local_ui_option", {k, v});
    s.localUiOptions[k] = v;
    reply.ok();
}

core::SyncResult<std::string> SessionCore::mainGetUserDefaultOption(std::string key) {
    return valueOr(s.userDefaults, key);
}

core::SyncResult<std::string> SessionCore::sessionGetAuditServerSync(core::SessionId sessionId, std::string typ) {
    record("session_get_audit_server_sync", {sessionId.text(), typ});
    return s.auditServer;
}

// Just one key has an answer, and it comes as the text "true" or "false", not as a bool. Every
// other key gives an empty optional. The session and the last argument play no part in the result.
core::SyncResult<std::optional<std::string>> SessionCore::sessionGetCommonSync(core::SessionId, std::string key,
                                                                               std::string) {
    if (key == "is_screenshot_supported") return std::optional<std::string>(flag(s.screenshotSupported));
    return std::optional<std::string>();
}

void SessionCore::sessionAlternativeCodecs(core::Reply<std::string> reply, core::SessionId) {
    reply.ok(s.alternativeCodecs);
}

void SessionCore::sessionGetImageQuality(core::Reply<std::optional<std::string>> reply, core::SessionId) {
    reply.ok(s.imageQuality);
}

// The first toggle of an unknown name creates its entry as false and flips it to true, and the
// second brings it back to false. Toggles are kept by name alone, so two sessions that toggle the
// same name flip the same entry.
void SessionCore::sessionToggleOption(core::Reply<void> reply, core::SessionId sessionId, std::string value) {
    record("session_toggle_option", {sessionId.text(), value});
    s.toggles[value] = !s.toggles[value];
    reply.ok();
}

// The value is stored by option name only. The session ID appears in the record but does not
// separate the stored values of different sessions.
void SessionCore::sessionPeerOption(core::Reply<void> reply, core::SessionId sessionId, std::string name,
                                    std::string value) {
    record("session_peer_option", {sessionId.text(), name, value});
    s.options[name] = value;
    reply.ok();
}

// Nothing changes but the record, which is what a test has to look at to see that the request was
// made. The same holds for the other requests here that store nothing.
void SessionCore::sessionCtrlAltDel(core::Reply<void> reply, core::SessionId sessionId) {
    record("session_ctrl_alt_del", {sessionId.text()});
    reply.ok();
}

void SessionCore::sessionLockScreen(core::Reply<void> reply, core::SessionId sessionId) {
    record("session_lock_screen", {sessionId.text()});
    reply.ok();
}

// The display number is recorded as decimal text, because recorded arguments are strings.
void SessionCore::sessionTakeScreenshot(core::Reply<void> reply, core::SessionId sessionId, uint64_t display) {
    record("session_take_screenshot", {sessionId.text(), std::to_string(display)});
    reply.ok();
}

void SessionCore::sessionInputString(core::Reply<void> reply, core::SessionId sessionId, std::string value) {
    record("session_input_string", {sessionId.text(), value});
    reply.ok();
}

void SessionCore::sessionChangePreferCodec(core::Reply<void> reply, core::SessionId sessionId) {
    record("session_change_prefer_codec", {sessionId.text()});
    reply.ok();
}

// The stored value is what sessionGetImageQuality answers from now on, so a caller that writes and
// then reads sees its own change. The text is kept as given, without a check against known
// qualities.
void SessionCore::sessionSetImageQuality(core::Reply<void> reply, core::SessionId sessionId, std::string value) {
    record("session_set_image_quality", {sessionId.text(), value});
    s.imageQuality = value;
    reply.ok();
}

void SessionCore::sessionSetViewStyle(core::Reply<void> reply, core::SessionId sessionId, std::string value) {
    record("session_set_view_style", {sessionId.text(), value});
    s.viewStyle = value;
    reply.ok();
}

// The requested state is recorded as "true" or "false" but kept nowhere else. Turning the mode on
// therefore changes no later answer of this core by itself.
void SessionCore::sessionTogglePrivacyMode(core::Reply<void> reply, core::SessionId sessionId, std::string implKey,
                                           bool on) {
    record("session_toggle_privacy_mode", {sessionId.text(), implKey, flag(on)});
    reply.ok();
}

// A negative index keeps its sign in the record: -1 with `on` false gives "-1" and "false" after
// the session ID.
void SessionCore::sessionToggleVirtualDisplay(core::Reply<void> reply, core::SessionId sessionId, int32_t index,
                                              bool on) {
    record("session_toggle_virtual_display", {sessionId.text(), std::to_string(index), flag(on)});
    reply.ok();
}

void SessionCore::sessionSetReverseMouseWheel(core::Reply<void> reply, core::SessionId sessionId, std::string value) {
    record("session_set_reverse_mouse_wheel", {sessionId.text(), value});
    s.reverseMouseWheel = value;
    reply.ok();
}

// The value is kept as text exactly as passed, so the spelling of on and off is up to the caller.
void SessionCore::sessionSetDisplaysAsIndividualWindows(core::Reply<void> reply, core::SessionId sessionId,
                                                        std::string value) {
    record("session_set_displays_as_individual_windows", {sessionId.text(), value});
    s.displaysAsIndividualWindows = value;
    reply.ok();
}

void SessionCore::sessionSetUseAllMyDisplaysForTheRemoteSession(core::Reply<void> reply, core::SessionId sessionId,
                                                                std::string value) {
    record("session_set_use_all_my_displays_for_the_remote_session", {sessionId.text(), value});
    s.useAllMyDisplays = value;
    reply.ok();
}

void SessionCore::setLocalKbLayoutType(core::Reply<void> reply, std::string kbLayoutType) {
    record("set_local_kb_layout_type", {kbLayoutType});
    // With a fixed type the request is still recorded and answered with success, but the stored
    // type stays as it was. A caller has to read the type back to learn whether its choice was
    // taken.
    if (!s.kbLayoutTypeFixed) s.kbLayoutType = kbLayoutType;
    reply.ok();
}

void SessionCore::sessionChangeResolution(core::Reply<void> reply, core::SessionId sessionId, int32_t display,
                                          int32_t width, int32_t height) {
    // The order is session, display, width, height. A change of display 0 to 1920 by 1080 is
    // recorded as the session ID, "0", "1920", "1080". No stored display size follows the request.
    record("session_change_resolution",
           {sessionId.text(), std::to_string(display), std::to_string(width), std::to_string(height)});
    reply.ok();
}

}  // namespace quillmar::testing

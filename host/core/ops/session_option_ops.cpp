// The session operations of QuillmarCore that read and write the per-peer options and toggles of
// a session and its keyboard mode.

#include <algorithm>
#include <charconv>

#include "host/core/ops/core_support.h"
#include "host/core/ops/quillmar_core.h"

namespace quillmar::core {
namespace {

using Table = session::PeerOptionStore::Table;

// Reads and changes the choices kept for a session's peer. They are stored by peer ID, so sessions
// to the same peer share them. Most values go through m_settings, often by way of storeSetting and
// answerSetting; m_peerOptions is read directly where the peer's own entry is wanted. Writes to
// either store are answered when the store reports back. Privacy mode and input blocking are not
// stored here but sent to the peer as requests.
constexpr int32_t kTrackpadLow = 10;
constexpr int32_t kTrackpadHigh = 1000;

vorn_common::Error noSession(const char* operation) {
    return vorn_common::Error{vorn_common::ErrorKind::InvalidInput, std::string(operation) + ": no such session"};
}

// The same three names stand in the list of allowed values in sessionSetKeyboardMode; a new mode
// has to go into both.
bool isKeyboardMode(const std::string& mode) { return mode == "legacy" || mode == "map" || mode == "translate"; }

}  // namespace

void QuillmarCore::sessionGetOption(Reply<std::optional<std::string>> reply, SessionId sessionId, std::string arg) {
    answerSetting(std::move(reply), sessionId, arg);
}

// The empty list at the end lets any value through, so readers such as sessionGetTrackpadSpeed
// have to check what they find.
void QuillmarCore::sessionPeerOption(Reply<void> reply, SessionId sessionId, std::string name, std::string value) {
    if (name.empty()) return reply.error(kBadArgumentCode, "session_peer_option: the name is empty");
    storeSetting(std::move(reply), sessionId, name, std::move(value), {});
}

void QuillmarCore::sessionGetPeerOption(Reply<std::string> reply, SessionId sessionId, std::string name) {
    auto s = session(sessionId);
    if (!live(reply, s)) return;
    later(std::move(reply), [this, s, name](Reply<std::string>& r) {
        // A missing entry and a stored empty text look the same to this caller;
        // sessionGetKeyboardMode keeps them apart by passing on the optional.
        r.ok(m_peerOptions.get(Table::Options, s->peerId(), name).value_or(std::string()));
    });
}

void QuillmarCore::sessionGetToggleOption(Reply<std::optional<bool>> reply, SessionId sessionId, std::string arg) {
    auto result = sessionGetToggleOptionSync(sessionId, arg);
    if (!result.ok()) return reply.error(kBadArgumentCode, result.error().text);
    reply.ok(std::optional<bool>(result.value()));
}

SyncResult<bool> QuillmarCore::sessionGetToggleOptionSync(SessionId sessionId, std::string arg) {
    auto s = session(sessionId);
    if (!s) return noSession("session_get_toggle_option");
    // Privacy mode is the peer's state, not a stored choice.
    if (arg == "privacy-mode") return s->privacyOn();
    return m_settings.toggle(s->peerId(), arg);
}

void QuillmarCore::sessionToggleOption(Reply<void> reply, SessionId sessionId, std::string value) {
    auto s = session(sessionId);
    if (!live(reply, s)) return;
    if (value.empty()) return reply.error(kBadArgumentCode, "session_toggle_option: the name is empty");
    if (value == "block-input" || value == "unblock-input") {
        bool on = value == "block-input";
        return requestAnswered(std::move(reply), sessionId, [on](peer::Done done) {
            return peer::request::BlockInput{on, std::move(done)};
        });
    }
    if (value == "privacy-mode") {
        // There is no stored value to flip, so the request asks for the opposite of the session's
        // present state: with privacy on, it says off.
        bool on = !s->privacyOn();
        return requestAnswered(std::move(reply), sessionId, [on](peer::Done done) {
            return peer::request::TogglePrivacy{"", on, std::move(done)};
        });
    }
    // The store answers through a callback that may run after this method has returned, so the
    // reply has to live on inside it.
    auto shared = std::make_shared<Reply<void>>(std::move(reply));
    m_settings.flip(s->peerId(), value, [shared](const vorn_common::Status& stored) { answer(*shared, stored); });
}

void QuillmarCore::sessionGetKeyboardMode(Reply<std::optional<std::string>> reply, SessionId sessionId) {
    auto s = session(sessionId);
    if (!live(reply, s)) return;
    later(std::move(reply), [this, s](Reply<std::optional<std::string>>& r) {
        r.ok(m_peerOptions.get(Table::Options, s->peerId(), "keyboard_mode"));
    });
}

void QuillmarCore::sessionSetKeyboardMode(Reply<void> reply, SessionId sessionId, std::string value) {
    // An error here means there is no such session and is left to storeSetting, which looks the
    // session up again. A false also covers an unknown name and a session without a peer, so a
    // mode can be set only while a peer is there.
    auto supported = sessionIsKeyboardModeSupported(sessionId, value);
    if (supported.ok() && !supported.value())
        return reply.error(kBadArgumentCode, "session_set_keyboard_mode: the peer does not support \"" + value + "\"");
    storeSetting(std::move(reply), sessionId, "keyboard_mode", std::move(value), {"legacy", "map", "translate"});
}

SyncResult<bool> QuillmarCore::sessionIsKeyboardModeSupported(SessionId sessionId, std::string mode) {
    auto s = session(sessionId);
    if (!s) return noSession("session_is_keyboard_mode_supported");
    auto peer = peerOf(*s);
    // A name outside the three is refused even if the peer lists it.
    if (!peer || !isKeyboardMode(mode)) return false;
    const auto& modes = peer->fixture().keyboardModes;
    return std::find(modes.begin(), modes.end(), mode) != modes.end();
}

SyncResult<std::optional<std::string>> QuillmarCore::sessionGetReverseMouseWheelSync(SessionId sessionId) {
    auto s = session(sessionId);
    if (!s) return noSession("session_get_reverse_mouse_wheel_sync");
    // No fallback here: the user interface falls back to the user default itself.
    return m_peerOptions.get(Table::Options, s->peerId(), "reverse_mouse_wheel");
}

void QuillmarCore::sessionSetReverseMouseWheel(Reply<void> reply, SessionId sessionId, std::string value) {
    storeSetting(std::move(reply), sessionId, "reverse_mouse_wheel", std::move(value), {"Y", "N"});
}

void QuillmarCore::sessionGetTrackpadSpeed(Reply<std::optional<int32_t>> reply, SessionId sessionId) {
    auto s = session(sessionId);
    if (!live(reply, s)) return;
    later(std::move(reply), [this, s](Reply<std::optional<int32_t>>& r) {
        auto text = m_settings.setting(s->peerId(), "trackpad-speed");
        int32_t speed = 0;
        // The stored text may be anything. "250" gives 250; "fast", " 250" with its leading space
        // and a number too large for int32_t do not parse, and "5" lies below the lower limit.
        // These answer with an empty optional, just as a missing value does.
        bool parsed = text && std::from_chars(text->data(), text->data() + text->size(), speed).ec == std::errc{} &&
                      speed >= kTrackpadLow && speed <= kTrackpadHigh;
        r.ok(parsed ? std::optional(speed) : std::nullopt);
    });
}

// Both limits are allowed values: 10 and 1000 pass, 9 and 1001 do not.
void QuillmarCore::sessionSetTrackpadSpeed(Reply<void> reply, SessionId sessionId, int32_t value) {
    if (value < kTrackpadLow || value > kTrackpadHigh)
        return reply.error(kBadArgumentCode, "session_set_trackpad_speed: the speed is out of range");
    storeSetting(std::move(reply), sessionId, "trackpad-speed", std::to_string(value), {});
}

void QuillmarCore::sessionSetUiOption(Reply<void> reply, SessionId sessionId, std::string k, std::string v) {
    auto s = session(sessionId);
    if (!live(reply, s)) return;
    if (k.empty()) return reply.error(kBadArgumentCode, "session_set_ui_option: the key is empty");
    auto shared = std::make_shared<Reply<void>>(std::move(reply));
    // UiOptions is a table apart from Options, so a key set here is not what sessionGetPeerOption
    // reads under the same name.
    m_peerOptions.set(Table::UiOptions, s->peerId(), k, std::move(v),
                      [shared](const vorn_common::Status& stored) { answer(*shared, stored); });
}

}  // namespace quillmar::core

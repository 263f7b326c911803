// The session operations of QuillmarCore for displays, frames and textures, views, quality,
// recording and screenshots.

#include <algorithm>

#include <nlohmann/json.hpp>

#include "host/core/ops/core_support.h"
#include "host/core/ops/quillmar_core.h"
#include "host/core/session/png_encoder.h"

namespace quillmar::core {
namespace {

using nlohmann::json;

// Serves what a user sees of a session: it hands out frames, passes display changes to the peer,
// keeps the view settings and handles recording and screenshots. A frame is read by its size and
// bytes and then given back with sessionNextRgba. Display changes go through requestAnswered, so
// their reply waits for the outcome. Settings go through storeSetting and answerSetting; the
// quality and frame rate setters also tell the peer at once. A screenshot takes two calls:
// sessionTakeScreenshot asks for the picture, and sessionHandleScreenshot later saves, copies or
// drops it.
vorn_common::Error noSession(const char* operation) {
    return vorn_common::Error{vorn_common::ErrorKind::InvalidInput, std::string(operation) + ": no such session"};
}

// The largest side of a display the peer can be asked for.
constexpr int32_t kMaxSide = 16384;

}  // namespace

// The pointer carries no length, which comes from sessionGetRgbaSize, and the caller must be done
// with the bytes before sessionNextRgba releases the frame. A negative display or an unknown
// session gives a null pointer.
const uint8_t* QuillmarCore::sessionGetRgba(const std::string& sessionId, int32_t display) {
    if (display < 0) return nullptr;
    auto s = m_sessions.find(sessionId);
    return s ? s->frameBytes(display) : nullptr;
}

SyncResult<uint64_t> QuillmarCore::sessionGetRgbaSize(SessionId sessionId, uint64_t display) {
    auto s = session(sessionId);
    if (!s) return noSession("session_get_rgba_size");
    // A display above INT32_MAX has size 0. The check has to come before the cast, which would
    // turn the largest uint64_t into -1.
    return display > uint64_t(INT32_MAX) ? 0 : s->frameSize(int64_t(display));
}

vorn_common::Status QuillmarCore::sessionNextRgba(SessionId sessionId, uint64_t display) {
    auto s = session(sessionId);
    if (!s) return noSession("session_next_rgba");
    // A display number that is too large has no frame to release, and that is not treated as an
    // error.
    if (display <= uint64_t(INT32_MAX)) s->releaseFrame(int64_t(display));
    return {};
}

vorn_common::Status QuillmarCore::sessionRegisterPixelbufferTexture(SessionId sessionId, uint64_t display,
                                                                    uint64_t ptr) {
    auto s = session(sessionId);
    if (!s) return noSession("session_register_pixelbuffer_texture");
    // The range check comes first, so registerTexture() is not called with a display number that
    // the cast would have changed.
    if (display > uint64_t(INT32_MAX) || !s->registerTexture(int64_t(display), uintptr_t(ptr)))
        return vorn_common::Error{vorn_common::ErrorKind::InvalidInput,
                                  "session_register_pixelbuffer_texture: the texture is of another version"};
    return {};
}

vorn_common::Status QuillmarCore::sessionRegisterGpuTexture(SessionId sessionId, uint64_t, uint64_t ptr) {
    // The session is looked up first, so an unknown one is an error even when the texture is only
    // withdrawn.
    if (!session(sessionId)) return noSession("session_register_gpu_texture");
    // Withdrawing is always fine; this platform has no GPU texture to render into.
    if (ptr == 0) return {};
    return notSupportedError("session_register_gpu_texture");
}

void QuillmarCore::sessionSwitchDisplay(Reply<void> reply, bool, SessionId sessionId, std::vector<int32_t> value) {
    // requestAnswered calls this lambda before it returns, so value can be captured by reference
    // and moved into the request.
    requestAnswered(std::move(reply), sessionId, [&](peer::Done done) {
        return peer::request::SwitchDisplay{std::move(value), std::move(done)};
    });
}

void QuillmarCore::sessionSetSize(Reply<void> reply, SessionId sessionId, uint64_t display, uint64_t width,
                                  uint64_t height) {
    // A view may be larger than a display: the limit is 16384 * 16 = 262144 for each side. Within
    // these bounds the casts to int64_t below keep the values.
    if (display > uint64_t(INT32_MAX) || width > uint64_t(kMaxSide) * 16 || height > uint64_t(kMaxSide) * 16)
        return reply.error(kBadArgumentCode, "session_set_size: the size is out of range");
    requestAnswered(std::move(reply), sessionId, [&](peer::Done done) {
        return peer::request::SetViewSize{int64_t(display), int64_t(width), int64_t(height), std::move(done)};
    });
}

void QuillmarCore::sessionRefresh(Reply<void> reply, SessionId sessionId, uint64_t display) {
    requestAnswered(std::move(reply), sessionId, [&](peer::Done done) {
        // The number is clamped rather than refused: 5000000000 becomes 2147483647, so the request
        // does not carry a negative display.
        return peer::request::Refresh{int64_t(std::min<uint64_t>(display, uint64_t(INT32_MAX))), std::move(done)};
    });
}

void QuillmarCore::sessionRequestNewDisplayInitMsgs(Reply<void> reply, SessionId sessionId, uint64_t display) {
    requestAnswered(std::move(reply), sessionId, [&](peer::Done done) {
        return peer::request::RequestDisplayInit{int64_t(std::min<uint64_t>(display, uint64_t(INT32_MAX))),
                                                 std::move(done)};
    });
}

void QuillmarCore::sessionChangeResolution(Reply<void> reply, SessionId sessionId, int32_t display, int32_t width,
                                           int32_t height) {
    // Both ends are allowed: 1 and 16384 pass, while 0 and 16385 are refused before the peer is
    // asked.
    if (width < 1 || height < 1 || width > kMaxSide || height > kMaxSide)
        return reply.error(kBadArgumentCode, "session_change_resolution: the size " + std::to_string(width) + "x" +
                                                 std::to_string(height) + " is out of range");
    requestAnswered(std::move(reply), sessionId, [&](peer::Done done) {
        return peer::request::ChangeResolution{display, width, height, std::move(done)};
    });
}

void QuillmarCore::sessionToggleVirtualDisplay(Reply<void> reply, SessionId sessionId, int32_t index, bool on) {
    requestAnswered(std::move(reply), sessionId, [&](peer::Done done) {
        return peer::request::ToggleVirtualDisplay{index, on, std::move(done)};
    });
}

void QuillmarCore::sessionTogglePrivacyMode(Reply<void> reply, SessionId sessionId, std::string implKey, bool on) {
    if (implKey.empty()) return reply.error(kBadArgumentCode, "session_toggle_privacy_mode: no implementation given");
    auto s = session(sessionId);
    if (!live(reply, s)) return;
    // The implementation in force is what the user interface reads back as an option.
    if (on) m_peerOptions.set(session::PeerOptionStore::Table::Options, s->peerId(), "privacy-mode-impl-key", implKey);
    // implKey is moved into the request here, so it had to be handed to the store before.
    // Switching off writes nothing, which leaves the last implementation in the option.
    requestAnswered(std::move(reply), sessionId, [&](peer::Done done) {
        return peer::request::TogglePrivacy{std::move(implKey), on, std::move(done)};
    });
}

void QuillmarCore::sessionAlternativeCodecs(Reply<std::string> reply, SessionId sessionId) {
    auto s = session(sessionId);
    if (!live(reply, s)) return;
    // The four names are in the answer even without a peer, then all false. A peer whose list
    // holds only h264 as true gives {"av1":false,"h264":true,"h265":false,"vp8":false}; names
    // beyond the four are added.
    json codecs{{"vp8", false}, {"av1", false}, {"h264", false}, {"h265", false}};
    if (auto peer = peerOf(*s))
        for (const auto& [name, offered] : peer->fixture().codecs) codecs[name] = offered;
    reply.ok(codecs.dump());
}

void QuillmarCore::sessionChangePreferCodec(Reply<void> reply, SessionId sessionId) {
    auto s = session(sessionId);
    if (!live(reply, s)) return;
    // Sends the choice that is stored now, so a new preference must be stored before this is
    // called. Without a stored codec the request says "auto".
    later(std::move(reply), [this, s](Reply<void>& r) {
        std::string codec = m_settings.setting(s->peerId(), "codec-preference").value_or("auto");
        bool i444 = m_settings.toggle(s->peerId(), "i444");
        if (!s->request(peer::request::SetCodec{codec, i444}))
            return r.error(kBadArgumentCode, std::string(r.operation()) + ": the session is not connected to a peer");
        r.ok();
    });
}

// The common path for setters that keep one text per peer. An empty list of allowed values accepts
// any text. A refused value is answered before the store is touched, so the old one stays.
void QuillmarCore::storeSetting(Reply<void> reply, const SessionId& id, const std::string& key, std::string value,
                                std::initializer_list<std::string_view> allowed) {
    auto s = session(id);
    if (!live(reply, s)) return;
    // allowed points into a list owned by the caller, so it is used up here and must not be
    // captured by the callback below, which may run after that list is gone.
    if (allowed.size() && std::find(allowed.begin(), allowed.end(), value) == allowed.end())
        return reply.error(kBadArgumentCode,
                           std::string(reply.operation()) + ": \"" + value + "\" is not a value of " + key);
    auto shared = std::make_shared<Reply<void>>(std::move(reply));
    m_settings.set(s->peerId(), key, std::move(value),
                   [shared](const vorn_common::Status& stored) { answer(*shared, stored); });
}

// The counterpart of storeSetting for reading. An empty optional from m_settings is passed on as
// it is, so a missing setting is not an error.
void QuillmarCore::answerSetting(Reply<std::optional<std::string>> reply, const SessionId& id, const std::string& key) {
    auto s = session(id);
    if (!live(reply, s)) return;
    later(std::move(reply),
          [this, s, key](Reply<std::optional<std::string>>& r) { r.ok(m_settings.setting(s->peerId(), key)); });
}

void QuillmarCore::sessionGetViewStyle(Reply<std::optional<std::string>> reply, SessionId sessionId) {
    answerSetting(std::move(reply), sessionId, "view_style");
}

void QuillmarCore::sessionSetViewStyle(Reply<void> reply, SessionId sessionId, std::string value) {
    storeSetting(std::move(reply), sessionId, "view_style", std::move(value), {"original", "adaptive"});
}

void QuillmarCore::sessionGetScrollStyle(Reply<std::optional<std::string>> reply, SessionId sessionId) {
    answerSetting(std::move(reply), sessionId, "scroll_style");
}

void QuillmarCore::sessionSetScrollStyle(Reply<void> reply, SessionId sessionId, std::string value) {
    storeSetting(std::move(reply), sessionId, "scroll_style", std::move(value), {"scrollbar", "scrollauto"});
}

void QuillmarCore::sessionGetImageQuality(Reply<std::optional<std::string>> reply, SessionId sessionId) {
    answerSetting(std::move(reply), sessionId, "image_quality");
}

void QuillmarCore::sessionSetImageQuality(Reply<void> reply, SessionId sessionId, std::string value) {
    // The list is named because it is used twice: to decide whether the peer is told, and again as
    // the allowed values of storeSetting.
    const std::initializer_list<std::string_view> kQualities{"best", "balanced", "low", "custom"};
    auto s = session(sessionId);
    // Only a known quality goes to the peer. The result of request() is not looked at, since the
    // choice is stored without a connection too. value is copied into the request because
    // storeSetting still needs it.
    if (s && std::find(kQualities.begin(), kQualities.end(), value) != kQualities.end())
        s->request(peer::request::SetImageQuality{value, std::nullopt});
    storeSetting(std::move(reply), sessionId, "image_quality", std::move(value), kQualities);
}

void QuillmarCore::sessionGetCustomImageQuality(Reply<std::optional<std::vector<int32_t>>> reply, SessionId sessionId) {
    auto s = session(sessionId);
    if (!live(reply, s)) return;
    later(std::move(reply), [this, s](Reply<std::optional<std::vector<int32_t>>>& r) {
        auto text = m_settings.setting(s->peerId(), "custom_image_quality");
        // The user default is written as a real number ("50.0"); the quality is its whole part.
        double value = 0;
        // "50.0" gives 50 and "75.9" gives 75, while "0.5" is below the lower bound and gives an
        // empty optional. The bounds also keep the cast to int32_t in range.
        bool parsed = text && std::sscanf(text->c_str(), "%lf", &value) == 1 && value >= 1 && value <= 10000;
        r.ok(parsed ? std::optional(std::vector<int32_t>{int32_t(value)}) : std::nullopt);
    });
}

void QuillmarCore::sessionSetCustomImageQuality(Reply<void> reply, SessionId sessionId, int32_t value) {
    if (value < 10 || value > 2000)
        return reply.error(kBadArgumentCode, "session_set_custom_image_quality: the quality is out of range");
    // The peer gets the name "custom" together with the number, but only the number is stored
    // here; the name is stored by sessionSetImageQuality.
    if (auto s = session(sessionId)) s->request(peer::request::SetImageQuality{"custom", value});
    storeSetting(std::move(reply), sessionId, "custom_image_quality", std::to_string(value), {});
}

void QuillmarCore::sessionSetCustomFps(Reply<void> reply, SessionId sessionId, int32_t fps) {
    // 5 and 120 are both allowed. The check comes before the request, so a rate out of range
    // reaches neither the peer nor the store.
    if (fps < 5 || fps > 120) return reply.error(kBadArgumentCode, "session_set_custom_fps: the rate is out of range");
    if (auto s = session(sessionId)) s->request(peer::request::SetFps{fps});
    storeSetting(std::move(reply), sessionId, "custom-fps", std::to_string(fps), {});
}

SyncResult<std::optional<std::string>> QuillmarCore::sessionGetDisplaysAsIndividualWindows(SessionId sessionId) {
    auto s = session(sessionId);
    if (!s) return noSession("session_get_displays_as_individual_windows");
    return m_settings.setting(s->peerId(), "displays_as_individual_windows");
}

void QuillmarCore::sessionSetDisplaysAsIndividualWindows(Reply<void> reply, SessionId sessionId, std::string value) {
    storeSetting(std::move(reply), sessionId, "displays_as_individual_windows", std::move(value), {"Y", "N"});
}

SyncResult<std::optional<std::string>> QuillmarCore::sessionGetUseAllMyDisplaysForTheRemoteSession(
    SessionId sessionId) {
    auto s = session(sessionId);
    if (!s) return noSession("session_get_use_all_my_displays_for_the_remote_session");
    return m_settings.setting(s->peerId(), "use_all_my_displays_for_the_remote_session");
}

void QuillmarCore::sessionSetUseAllMyDisplaysForTheRemoteSession(Reply<void> reply, SessionId sessionId,
                                                                 std::string value) {
    storeSetting(std::move(reply), sessionId, "use_all_my_displays_for_the_remote_session", std::move(value),
                 {"Y", "N"});
}

SyncResult<bool> QuillmarCore::sessionIsMultiUiSession(SessionId sessionId) {
    auto s = session(sessionId);
    if (!s) return noSession("session_is_multi_ui_session");
    // A session alone in its group counts 1 and gives false. Once sessionAddExistedSync has
    // attached a second one, the group counts 2 and both give true.
    return m_sessions.groupSize(s->group()) > 1;
}

SyncResult<bool> QuillmarCore::sessionGetIsRecording(SessionId sessionId) {
    auto s = session(sessionId);
    if (!s) return noSession("session_get_is_recording");
    return s->recording();
}

void QuillmarCore::sessionRecordScreen(Reply<void> reply, SessionId sessionId, bool start) {
    auto s = session(sessionId);
    if (!live(reply, s)) return;
    // Stopping is done at once and answered with ok. Starting goes through later(), and its reply
    // carries the status of startRecording().
    if (!start) {
        s->stopRecording();
        return reply.ok();
    }
    std::string directory = mainVideoSaveDirectory(false).value();
    later(std::move(reply), [s, directory](Reply<void>& r) { answer(r, s->startRecording(directory)); });
}

void QuillmarCore::sessionTakeScreenshot(Reply<void> reply, SessionId sessionId, uint64_t display) {
    // The ok means that the request was taken, not that a picture is there;
    // sessionHandleScreenshot has to cope with none. The display is clamped as in sessionRefresh.
    requestPlain(std::move(reply), sessionId,
                 peer::request::TakeScreenshot{int64_t(std::min<uint64_t>(display, uint64_t(INT32_MAX)))});
}

// The action "0:" with a path saves the picture, "1" copies it to the clipboard and "2" drops it.
// What goes wrong in the task is told as a text in an ok reply and success as an empty text, so
// the caller has to look at the text.
void QuillmarCore::sessionHandleScreenshot(Reply<std::string> reply, SessionId sessionId, std::string action) {
    auto s = session(sessionId);
    if (!live(reply, s)) return;
    later(std::move(reply), [this, s, action](Reply<std::string>& r) {
        // The picture is fetched before the action is looked at, so dropping goes through here
        // too. "2" then answers with success even if there was no picture.
        auto picture = s->takeScreenshot();
        if (action == "2") return r.ok(std::string());
        if (!picture) return r.ok(std::string("No screenshot was taken"));
        // "0:/tmp/a.png" saves to /tmp/a.png, as substr(2) below cuts off the two leading
        // characters. A bare "0" is an unknown action.
        bool save = action.starts_with("0:");
        if (!save && action != "1") return r.ok(std::string("Unknown screenshot action"));
        auto png = session::encodePng(picture->bytes, picture->width, picture->height);
        if (!png.ok()) return r.ok(png.error().text);
        // Encoding comes before this choice because the clipboard and the file both take the same
        // PNG bytes.
        if (!save) return r.ok(copyImage(png.value()) ? std::string() : std::string("No clipboard is available"));
        auto written = session::writeFile(action.substr(2), png.value(), 0666);
        r.ok(written.ok() ? std::string() : written.error().text);
    });
}

}  // namespace quillmar::core

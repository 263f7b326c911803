#pragma once

#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include <nlohmann/json.hpp>

#include "host/core/peer/peer_displays.h"
#include "host/core/peer/peer_input.h"
#include "host/core/peer/peer_link.h"

namespace quillmar::core::peer {

// The pictures of a peer: each connection's displays in view, shown as numbered test patterns
// one frame of a display at a time (the next only after the last came back), at the fixture's
// rate or as fast as frames come back, with the quality reported each second; the requests
// that change what is shown (the display in view, resolutions, virtual displays, the codec and
// quality); the cursor's shapes and the moves of the peer's own user.
class PeerFrames {
  public:
    PeerFrames(PeerContext& context, PeerDisplays& displays, PeerInput& input);

    // The pictures of a connection start afresh, or stop.
    void start(Link& link);
    void stop(Link& link);
    // A full picture of every display the connection views.
    void refreshViewed(Link& link);
    void sendCursors(Link& link);
    void setTextures(Link& link, bool on);

    // Requests of a session.
    void release(Link& link, request::ReleaseFrame& r);
    void refresh(Link& link, request::Refresh& r);
    void requestDisplayInit(Link& link, request::RequestDisplayInit& r);
    void switchDisplay(Link& link, request::SwitchDisplay& r);
    void changeResolution(request::ChangeResolution& r);
    void toggleVirtualDisplay(request::ToggleVirtualDisplay& r);
    void setViewSize(request::SetViewSize& r);
    void setCodec(request::SetCodec& r);
    void setImageQuality(request::SetImageQuality& r);
    void setFps(Link& link, request::SetFps& r);
    void screenshot(Link& link, request::TakeScreenshot& r);

    // Actions of a step or of the test control.
    void replaceDisplays(const nlohmann::json& displays);
    void followDisplay(int64_t display);
    void textureMode(bool on);
    void pause(bool paused);
    void placeCursor(const nlohmann::json& position);
    void showCursor(const std::string& id);
    void setUnthrottled(bool on) { m_unthrottled = on; }

    void writeState(nlohmann::json& state) const;
    nlohmann::json linkState(const Link& link) const;

  private:
    // Whether the peer has the display; refuses `done` with "the peer has no display N" if not.
    bool hasDisplay(int64_t display, const Done& done) const;
    void tick(Link& link, int64_t display, uint64_t generation);
    bool sendFrame(Link& link, int64_t display);
    // A full picture of a display in view, sent when a buffer comes back if none is free.
    void refreshDisplay(Link& link, int64_t display);
    void reportQuality(Link& link, uint64_t generation);
    void scheduleQuality(Link& link);
    void displaysChanged();
    // The cursor's position on a display, none when it is on another.
    std::optional<std::pair<int64_t, int64_t>> cursorOn(int64_t display) const;

    PeerContext& m_context;
    PeerDisplays& m_displays;
    PeerInput& m_input;
    std::string m_cursorId;
    bool m_paused = false;
    bool m_unthrottled = false;
    std::string m_codec = "VP9";
    bool m_i444 = false;
    std::string m_quality = "balanced";
    int64_t m_customQuality = 50;
    std::map<int64_t, std::pair<int64_t, int64_t>> m_viewSizes;
};

}  // namespace quillmar::core::peer

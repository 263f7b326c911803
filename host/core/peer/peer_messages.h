#pragma once

// What a session and its simulated peer tell each other over their connection: typed requests
// from the session, typed events from the peer. New kinds of requests join the variants here.

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <variant>
#include <vector>

#include <nlohmann/json.hpp>

#include "host/core/peer/frame_pattern.h"

namespace quillmar::core::peer {

// The kind of a session, numbered as the user interface numbers its connection types.
enum class SessionKind : int32_t { Desktop = 0, FileTransfer = 1, PortForward = 2, Camera = 3 };

inline bool showsPictures(SessionKind kind) { return kind == SessionKind::Desktop || kind == SessionKind::Camera; }

// How a connection to a peer begins.
struct ConnectParams {
    std::string sessionId;
    SessionKind kind = SessionKind::Desktop;
    std::string password;  // given in advance or stored for the peer; empty when none
    bool forceRelay = false;
    std::string switchUuid;
    // Admitted without any login: the connection token of a live session to the same peer.
    bool preauthorised = false;
    // A further user-interface session of a live connection, showing only `displays`.
    bool attached = false;
    std::vector<int32_t> displays;
    // The OS account the user stored for the peer, tried before asking.
    std::optional<std::pair<std::string, std::string>> osAccount;
    // Whether the picture starts in texture mode (the local option the user interface reads).
    bool textures = false;
};

// Answers a request that can be refused: an empty text for success, else the reason.
using Done = std::function<void(const std::string& error)>;

namespace request {
struct Start {
    bool again = false;  // a second start under a live session ID (a new stream)
};
struct Reconnect {
    bool forceRelay = false;
};
struct Login {
    std::string osUsername, osPassword, password;
    bool remember = false;
};
struct SendTwoFactor {
    std::string code;
    bool trust = false;
};
struct SelectWindowsSession {
    std::string sid;
};
struct WaitingShown {};
struct TypeOsPassword {
    std::string value;
};
// The one-shot commands without arguments: "session_restart_remote_device",
// "session_lock_screen", "session_ctrl_alt_del", "session_switch_sides", "session_elevate_direct".
struct Command {
    std::string op;
    Done done;
};
struct ElevateWithLogon {
    std::string username, password;
};
struct SendNote {
    std::string note;
};
struct SwitchDisplay {
    std::vector<int32_t> displays;
    Done done;
};
struct Refresh {
    int64_t display = 0;
};
struct ChangeResolution {
    int64_t display = 0, width = 0, height = 0;
    Done done;
};
struct SetViewSize {
    int64_t display = 0, width = 0, height = 0;
};
struct ToggleVirtualDisplay {
    int64_t index = 0;
    bool on = false;
    Done done;
};
struct TogglePrivacy {
    std::string implKey;  // empty: the privacy-mode toggle of a peer without implementations
    bool on = false;
    Done done;
};
struct BlockInput {
    bool on = false;
    Done done;
};
struct SetCodec {
    std::string codec;  // "auto", "vp8", "vp9", "av1", "h264", "h265" or empty
    bool i444 = false;
};
struct SetImageQuality {
    std::string quality;
    std::optional<int64_t> customQuality;
};
struct SetFps {
    int64_t fps = 30;
};
struct TakeScreenshot {
    int64_t display = 0;
};
struct RequestDisplayInit {
    int64_t display = 0;
};
// A frame the session is done with, handed back for the peer to draw into again.
struct ReleaseFrame {
    int64_t display = 0;
    std::unique_ptr<FrameBuffer> frame;
};
struct Close {};
}  // namespace request

using PeerRequest =
    std::variant<request::Start, request::Reconnect, request::Login, request::SendTwoFactor,
                 request::SelectWindowsSession, request::WaitingShown, request::TypeOsPassword, request::Command,
                 request::ElevateWithLogon, request::SendNote, request::SwitchDisplay, request::Refresh,
                 request::ChangeResolution, request::SetViewSize, request::ToggleVirtualDisplay, request::TogglePrivacy,
                 request::BlockInput, request::SetCodec, request::SetImageQuality, request::SetFps,
                 request::TakeScreenshot, request::RequestDisplayInit, request::ReleaseFrame, request::Close>;

// The operation a request stands for and its arguments, with secrets masked, as the peer records
// it in its list of received calls.
struct CallRecord {
    std::string op;
    nlohmann::json args = nlohmann::json::object();
};
CallRecord describe(const PeerRequest& request);

namespace event {
// A session event for the user interface: the JSON text of an object with "name".
struct Ui {
    std::string json;
};
// The next picture of a display, to be shown and handed back with ReleaseFrame.
struct Frame {
    int64_t display = 0;
    std::unique_ptr<FrameBuffer> frame;
};
// The login succeeded.
struct Connected {
    std::string hostname, username, platform;
    std::string password;  // the password that was accepted (empty when none was asked)
    enum class Remember { Keep, Store, Forget } remember = Remember::Keep;
};
// The connection ended (failed, dropped or restarted): no more frames until the next attempt.
struct Disconnected {};
// A display's size changed: frames of another size are stale.
struct DisplaySize {
    int64_t display = 0, width = 0, height = 0;
};
struct TextureMode {
    bool on = false;
};
struct Privacy {
    bool on = false;
    std::string implKey;
};
// The picture of a screenshot, held for session_handle_screenshot.
struct Screenshot {
    std::unique_ptr<FrameBuffer> picture;
};
}  // namespace event

using PeerEvent = std::variant<event::Ui, event::Frame, event::Connected, event::Disconnected, event::DisplaySize,
                               event::TextureMode, event::Privacy, event::Screenshot>;

}  // namespace quillmar::core::peer

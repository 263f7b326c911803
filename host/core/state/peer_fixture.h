#pragma once

#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include <nlohmann/json.hpp>

#include "libs/vorn_common/src/result.h"

namespace quillmar::core::state {

// The simulated peers of a core fixture: the member "peers" of the file QUILLMAR_CORE_FIXTURE
// names, an object from peer ID to the peer below. A session to an ID listed here talks to a
// simulated peer built from its entry; every other ID does not exist. Every member is optional
// and has the default given. Passwords and codes in here are test data: a fixture is the only
// place a peer's password is written down.
//
//   "peers": {"<id>": {
//     -- logging in, in this order --
//     "password": "pw" | null            the connection password; absent or null: none is asked
//     "os_login": {"username", "password"}   the peer's OS account, asked after the password
//     "two_factor": "123456"             a two-factor code, asked after the logins
//     "trusted_devices": false           the 2FA dialog offers "Trust this device"
//     "windows_sessions": [{"sid", "name"}]  the user picks one of these OS sessions after the logins
//     "accept_after_ms": int             the peer's user accepts after this long (a waiting box till then)
//     -- what the peer says about itself --
//     "platform": "Linux", "version": "1.3.0", "hostname": "peer-<id>", "username": "user",
//     "sas_enabled": false, "secure": true, "direct": false,
//     "displays": [{"x": 0, "y": 0, "width": 640, "height": 360, "scale": 100,
//                   "cursor_embedded": false, "original_width": width, "original_height": height,
//                   "resolutions": [{"width", "height"}] (default: its own size),
//                   "colour": "#rrggbb" (default: the peer's)}]       default: one 640 x 360 display
//     "current_display": 0
//     "permissions": {"<name>": bool}    on top of keyboard, clipboard, audio, file, restart,
//                                        recording and block_input, all true
//     "keyboard_modes": ["legacy", "map", "translate"]
//     "privacy_mode": false              privacy mode without implementations (the toggle)
//     "privacy_mode_impls": [["<key>", "<name>"]]
//     "idd_impl": "quillmar_idd" | "counted_idd"   the virtual display driver, if any
//     "virtual_displays": [1, ..] (quillmar_idd: the numbered ones plugged in) | int (counted_idd)
//     "platform_additions": {...}        further keys of "platform_additions"
//     "codecs": {"vp8": true, "av1": true, "h264": false, "h265": false}
//     "audit_server": ""                 non-empty: the toolbar offers a note
//     "screenshot_supported": true
//     "screenshot": {"delay_ms": 0, "error": "<text>", "never": false}
//     "elevation": {"ok": true, "username", "password", "error": "<text>"}
//     -- pictures --
//     "colour": "#3366cc", "fps": 30 (1..120), "unthrottled": false (the next frame as soon as
//     the last one is released), "texture_mode": false (switch a connected session to textures),
//     "cursors": [{"id": "1", "hotx": 0, "hoty": 0, "width": 16, "height": 16,
//                  "colour": "#rrggbbaa" | "colors": [r, g, b, a, ...]}]   default: one 12 x 12 cursor
//     "cursor_id": the first cursor's
//     -- scripted behaviour --
//     "steps": [{"on": "connected", "after_ms": 0, "times": 1, <actions>}]
//   }}
//   "peer_time": "manual"                the peers' clock moves only through the test control
//
// The simulated clients: the member "clients", an object from client ID to the client below,
// each a machine that connects to this one from outside when the test control says so
// ("client_connect"), through what accepts incoming clients here. Every member is optional.
//
//   "clients": {"<id>": {
//     "name": "client-<id>"              the client's user name
//     "platform": "Linux"
//     "password": "pw"                   what it logs in with as soon as it is accepted (default:
//                                        an empty password)
//   }}
//
// A step runs its actions `after_ms` after its trigger, for the first `times` triggers (0: every
// one). Triggers: "connect" (every connection attempt begins), "connected" (it succeeded), or
// the name of an operation the peer receives ("session_login", "session_lock_screen", ...).
// Actions, applied in this order:
//   "fail": {"type": "error", "title": "Connection Error", "text": "Connection failed",
//            "link": "", "retry": true}    the attempt (or the connection) ends with this box
//   "drop": true                          the connection ends with "Connection reset by peer"
//   "box": {"type", "title", "text", "link", "hasRetry"}     a message box
//   "emit": {"name": "<event>", ...}      any session event, as given
//   "permissions": {"<name>": bool}       changes permissions (sends "permission")
//   "displays": [display objects]         replaces the displays (sends "sync_peer_info")
//   "follow_display": int                 the peer's user moves to that display
//   "texture_mode": bool, "pause_frames": bool, "block_input": bool, "privacy_mode": bool
//   "cursor_position": {"x", "y"}         the peer's user moves the mouse
//   "cursor_id": "<id>"                   the peer shows another of its cursors
//   "printer_request": {"id": int, "data": "<text>"}   the peer sends a print job (the data of
//                                         its file); without "id" the peer numbers its jobs from 1
struct PeerDisplayFixture {
    double x = 0;
    double y = 0;
    int64_t width = 640;
    int64_t height = 360;
    int64_t scale = 100;
    bool cursorEmbedded = false;
    std::optional<int64_t> originalWidth;
    std::optional<int64_t> originalHeight;
    std::vector<std::pair<int64_t, int64_t>> resolutions;
    std::optional<uint32_t> colour;  // 0xRRGGBB
    bool operator==(const PeerDisplayFixture&) const = default;
};

struct PeerCursorFixture {
    std::string id;
    double hotx = 0;
    double hoty = 0;
    int64_t width = 12;
    int64_t height = 12;
    uint32_t colour = 0x000000ff;                // 0xRRGGBBAA
    std::optional<std::vector<int64_t>> colors;  // given as is, whatever its length
};

struct PeerStepFixture {
    std::string on = "connected";
    int64_t afterMs = 0;
    int64_t times = 1;
    nlohmann::json actions = nlohmann::json::object();
};

struct PeerFixture {
    std::optional<std::string> password;
    std::optional<std::pair<std::string, std::string>> osLogin;
    std::optional<std::string> twoFactor;
    bool trustedDevices = false;
    std::vector<std::pair<std::string, std::string>> windowsSessions;
    std::optional<int64_t> acceptAfterMs;

    std::string platform = "Linux";
    std::string version = "1.3.0";
    std::string hostname;
    std::string username = "user";
    bool sasEnabled = false;
    bool secure = true;
    bool direct = false;
    std::vector<PeerDisplayFixture> displays;
    int64_t currentDisplay = 0;
    std::map<std::string, bool> permissions;
    std::vector<std::string> keyboardModes{"legacy", "map", "translate"};
    bool privacyMode = false;
    std::vector<std::pair<std::string, std::string>> privacyImpls;
    std::string iddImpl;
    std::vector<int64_t> virtualDisplays;
    int64_t countedVirtualDisplays = 0;
    nlohmann::json platformAdditions = nlohmann::json::object();
    std::map<std::string, bool> codecs{{"vp8", true}, {"av1", true}, {"h264", false}, {"h265", false}};
    std::string auditServer;
    bool screenshotSupported = true;
    int64_t screenshotDelayMs = 0;
    std::string screenshotError;
    bool screenshotNever = false;
    bool elevationOk = true;
    std::optional<std::pair<std::string, std::string>> elevationLogon;
    std::string elevationError = "Failed to elevate";

    uint32_t colour = 0x3366cc;
    int64_t fps = 30;
    bool unthrottled = false;
    bool textureMode = false;
    std::vector<PeerCursorFixture> cursors;
    std::string cursorId;
    std::vector<PeerStepFixture> steps;
};

struct ClientFixture {
    std::string name;
    std::string platform = "Linux";
    std::string password;
};

struct PeerFixtures {
    std::map<std::string, PeerFixture> peers;
    std::map<std::string, ClientFixture> clients;
    bool manualTime = false;
};

// The permissions every peer grants unless its fixture says otherwise.
const std::map<std::string, bool>& defaultPeerPermissions();

// Reads the "peers", "clients" and "peer_time" members of a fixture; a member of the wrong type or an
// unknown step action is refused with its name.
vorn_common::Result<PeerFixtures> parsePeerFixtures(const nlohmann::json& root);
// Checks the actions of a step (or of a test-control command) as a step's are checked.
vorn_common::Status checkStepActions(const nlohmann::json& actions, const std::string& where);
// One display object (of "displays" or of a step's "displays").
vorn_common::Result<PeerDisplayFixture> parsePeerDisplay(const nlohmann::json& value, const std::string& where);
// "#rrggbb" (or "#rrggbbaa" when `withAlpha`) as a number.
std::optional<uint32_t> parseColour(const std::string& text, bool withAlpha);

}  // namespace quillmar::core::state

#include "host/core/peer/sim_peer.h"

#include <algorithm>
#include <cctype>
#include <cmath>
#include <cstdio>
#include <future>
#include <set>

#include "host/core/runtime/overloaded.h"
#include "libs/vorn_common/src/log/log.h"

namespace quillmar::core::peer {
namespace {

using nlohmann::json;
using nlohmann::ordered_json;
using std::chrono::milliseconds;

constexpr const char* kLogTarget = "quillmar_core::peer";
// Frames a stream keeps in flight: one with the user interface, one ready behind it.
constexpr int kBuffersPerStream = 2;
// The rate of texture frames when pictures come as fast as they are taken back: textures are
// not taken back, so they are paced.
constexpr int64_t kTextureUnthrottledFps = 60;
constexpr int64_t kVirtualWidth = 1920;
constexpr int64_t kVirtualHeight = 1080;
constexpr int64_t kMaxVirtualDisplays = 4;
// The received calls kept for the test control, the oldest dropped first.
constexpr size_t kMaxCalls = 10000;

void answer(const Done& done, const std::string& error) {
    if (done) done(error);
}

const char* tf(bool value) { return value ? "true" : "false"; }

// A number as the peer writes it into a text: whole numbers without a fraction.
std::string numberText(double value) {
    if (std::isfinite(value) && value == std::floor(value) && std::fabs(value) < 1e15)
        return std::to_string(static_cast<int64_t>(value));
    char buffer[32];
    std::snprintf(buffer, sizeof buffer, "%g", value);
    return buffer;
}

ordered_json eventNamed(const char* name) {
    ordered_json event;
    event["name"] = name;
    return event;
}

const char* phaseName(int phase) {
    static const char* kNames[] = {"idle",       "connecting",      "accepting", "password", "os_login",
                                   "two_factor", "windows_session", "connected", "ended"};
    return kNames[phase];
}

}  // namespace

SimPeer::SimPeer(std::string id, state::PeerFixture fixture, Clock& clock)
    : m_id(std::move(id)), m_fixture(std::move(fixture)), m_loop(clock, "peer " + m_id) {
    for (const auto& display : m_fixture.displays) m_displays.push_back(displayFrom(display));
    if (m_fixture.iddImpl == "quillmar_idd") {
        for (int64_t index : m_fixture.virtualDisplays) m_displays.push_back(virtualDisplay(m_displays, index));
    } else if (m_fixture.iddImpl == "counted_idd") {
        m_countedVirtual = m_fixture.countedVirtualDisplays;
        for (int64_t i = 0; i < m_countedVirtual; ++i) m_displays.push_back(virtualDisplay(m_displays, i + 1));
    }
    m_currentDisplay = std::min<int64_t>(m_fixture.currentDisplay, std::max<size_t>(m_displays.size(), 1) - 1);
    m_permissions = state::defaultPeerPermissions();
    for (const auto& [name, granted] : m_fixture.permissions) m_permissions[name] = granted;
    m_cursorId = m_fixture.cursorId;
    m_unthrottled = m_fixture.unthrottled;
}

SimPeer::~SimPeer() {
    // The thread goes before the state its tasks use.
    m_loop.stop();
}

SimPeer::DisplayState SimPeer::virtualDisplay(const std::vector<DisplayState>& beside, int64_t index) const {
    // A virtual display sits right of every display there is.
    double right = 0;
    for (const auto& d : beside) right = std::max(right, d.x + double(d.width));
    return DisplayState{.x = right,
                        .width = kVirtualWidth,
                        .height = kVirtualHeight,
                        .resolutions = {{kVirtualWidth, kVirtualHeight}, {1280, 720}},
                        .colour = m_fixture.colour,
                        .virtualIndex = index};
}

SimPeer::DisplayState SimPeer::displayFrom(const state::PeerDisplayFixture& f) const {
    return DisplayState{.x = f.x,
                        .y = f.y,
                        .width = f.width,
                        .height = f.height,
                        .scale = f.scale,
                        .cursorEmbedded = f.cursorEmbedded,
                        .originalWidth = f.originalWidth.value_or(f.width),
                        .originalHeight = f.originalHeight.value_or(f.height),
                        .resolutions = f.resolutions,
                        .colour = f.colour.value_or(m_fixture.colour),
                        .virtualIndex = 0};
}

std::shared_ptr<PeerConnection> SimPeer::connect(ConnectParams params) {
    auto conn = std::make_shared<PeerConnection>(weak_from_this(), params);
    m_loop.post([this, conn, params = std::move(params)] {
        auto link = std::make_unique<Link>();
        link->conn = conn;
        link->params = params;
        link->password = params.password;
        link->osAccount = params.osAccount;
        link->textures = params.textures;
        link->fps = m_fixture.fps;
        m_links.push_back(std::move(link));
    });
    return conn;
}

void SimPeer::receive(std::shared_ptr<PeerConnection> from, PeerRequest request) {
    auto shared = std::make_shared<PeerRequest>(std::move(request));
    m_loop.post([this, from = std::move(from), shared] {
        Link* link = linkOf(from);
        if (!link) return;
        if (!std::holds_alternative<request::ReleaseFrame>(*shared)) {
            auto& list = isInput(*shared) ? m_inputRecords : m_calls;
            if (list.size() >= kMaxCalls) list.pop_front();
            list.push_back(ReceivedCall{describe(*shared), link->params.sessionId});
        }
        handle(*link, *shared);
    });
}

SimPeer::Link* SimPeer::linkOf(const std::shared_ptr<PeerConnection>& conn) {
    for (auto& link : m_links)
        if (link->conn == conn) return link.get();
    return nullptr;
}

void SimPeer::removeLink(Link& link) {
    stopFrames(link);
    std::erase_if(m_links, [&](const std::unique_ptr<Link>& l) { return l.get() == &link; });
}

void SimPeer::handle(Link& link, PeerRequest& request) {
    if (auto* released = std::get_if<request::ReleaseFrame>(&request)) return release(link, *released);
    std::string op = describe(request).op;
    std::visit(
        Overloaded{
            [&](request::Start& r) {
                if (!r.again || link.phase == Phase::Idle) return startAttempt(link);
                if (trigger(link, op)) return;
                // A new stream of a live session: the pictures start afresh, a prompt comes again.
                if (link.phase == Phase::Connected) {
                    for (int64_t d : link.viewed) refresh(link, d);
                } else {
                    announcePrompt(link);
                }
            },
            [&](request::Reconnect&) {
                if (!trigger(link, op)) startAttempt(link);
            },
            [&](request::Login& r) {
                if (!trigger(link, op)) login(link, r);
            },
            [&](request::SendTwoFactor& r) {
                if (!trigger(link, op)) twoFactor(link, r);
            },
            [&](request::SelectWindowsSession& r) {
                if (trigger(link, op) || link.phase != Phase::WindowsSession) return;
                bool listed = std::any_of(m_fixture.windowsSessions.begin(), m_fixture.windowsSessions.end(),
                                          [&](const auto& s) { return s.first == r.sid; });
                link.sessionChosen = listed;
                authenticate(link);
            },
            [&](request::WaitingShown&) {
                if (trigger(link, op)) return;
                // The user waits for a picture: send a full one of every display in view.
                if (link.phase == Phase::Connected)
                    for (int64_t d : link.viewed) refresh(link, d);
            },
            [&](request::TypeOsPassword& r) {
                if (trigger(link, op) || r.value.empty()) return;
                ++m_osPasswordsTyped;
                m_osPasswordMatched = m_fixture.osLogin && r.value == m_fixture.osLogin->second;
            },
            [&](request::Command& r) {
                if (trigger(link, op)) return answer(r.done, "the connection to the peer ended");
                command(link, r);
            },
            [&](request::ElevateWithLogon& r) {
                if (trigger(link, op)) return;
                bool accepted =
                    m_fixture.elevationOk &&
                    (!m_fixture.elevationLogon || *m_fixture.elevationLogon == std::pair(r.username, r.password));
                if (!accepted) return box(link, "elevation-error", "Elevation Error", m_fixture.elevationError);
                elevate(link);
            },
            [&](request::SendNote& r) {
                if (!trigger(link, op)) m_notes.push_back(r.note);
            },
            [&](request::SwitchDisplay& r) {
                if (trigger(link, op)) return answer(r.done, "the connection to the peer ended");
                switchDisplay(link, r);
            },
            [&](request::Refresh& r) {
                if (!trigger(link, op)) refresh(link, r.display);
            },
            [&](request::ChangeResolution& r) {
                if (trigger(link, op)) return answer(r.done, "the connection to the peer ended");
                changeResolution(r);
            },
            [&](request::SetViewSize& r) {
                if (!trigger(link, op)) m_viewSizes[r.display] = {r.width, r.height};
            },
            [&](request::ToggleVirtualDisplay& r) {
                if (trigger(link, op)) return answer(r.done, "the connection to the peer ended");
                toggleVirtualDisplay(r);
            },
            [&](request::TogglePrivacy& r) {
                if (trigger(link, op)) return answer(r.done, "the connection to the peer ended");
                if (r.implKey.empty() ? !m_fixture.privacyMode
                                      : std::none_of(m_fixture.privacyImpls.begin(), m_fixture.privacyImpls.end(),
                                                     [&](const auto& impl) { return impl.first == r.implKey; }))
                    return answer(r.done, "the peer does not offer this privacy mode");
                answer(r.done, "");
                m_privacyImpl = r.on ? r.implKey : std::string();
                apply(nullptr, json{{"privacy_mode", r.on}});
            },
            [&](request::BlockInput& r) {
                if (trigger(link, op)) return answer(r.done, "the connection to the peer ended");
                if (!m_permissions["block_input"]) {
                    answer(r.done, "the peer does not allow blocking its input");
                    // The toolbar flipped its state already: tell it the state that holds.
                    auto state = eventNamed("update_block_input_state");
                    state["input_state"] = m_inputBlocked ? "on" : "off";
                    return send(link, state);
                }
                answer(r.done, "");
                apply(nullptr, json{{"block_input", r.on}});
            },
            [&](request::SetCodec& r) {
                if (trigger(link, op)) return;
                std::string codec = r.codec;
                bool offered = codec == "vp9" || (m_fixture.codecs.contains(codec) && m_fixture.codecs.at(codec));
                m_codec = offered ? codec : "vp9";
                std::transform(m_codec.begin(), m_codec.end(), m_codec.begin(), ::toupper);
                m_i444 = r.i444;
            },
            [&](request::SetImageQuality& r) {
                if (trigger(link, op)) return;
                m_quality = r.quality;
                if (r.customQuality) m_customQuality = *r.customQuality;
            },
            [&](request::SetFps& r) {
                if (trigger(link, op)) return;
                link.fps = r.fps;
            },
            [&](request::TakeScreenshot& r) {
                if (!trigger(link, op)) screenshot(link, r.display);
            },
            [&](request::RequestDisplayInit& r) {
                if (trigger(link, op) || r.display < 0 || r.display >= int64_t(m_displays.size())) return;
                send(link, switchDisplayEvent(r.display));
                sendCursors(link);
                refresh(link, r.display);
            },
            [&](request::ReleaseFrame&) {},
            [&](request::Close&) {
                trigger(link, op);
                removeLink(link);
            },
            // Recorded only: the core's own business (the view's focus, the current session, the
            // printer of a job).
            [&](request::EnterOrLeave&) { trigger(link, op); },
            [&](request::CurrentSession&) { trigger(link, op); },
            [&](request::PrinterResponse&) { trigger(link, op); },
            [&](request::KeyEvent& r) {
                if (!trigger(link, op) && takesInput(link)) m_input.key(r);
            },
            [&](request::RawKeyEvent& r) {
                if (!trigger(link, op) && takesInput(link)) m_input.rawKey(r);
            },
            [&](request::InputKey& r) {
                if (!trigger(link, op) && takesInput(link)) m_input.inputKey(r);
            },
            [&](request::InputString& r) {
                if (!trigger(link, op) && takesInput(link)) m_input.typeText(r.value);
            },
            [&](request::Mouse& r) {
                if (trigger(link, op) || !takesInput(link)) return;
                if (!m_input.mouse(r.msg, desktop()))
                    VORN_DEBUG(kLogTarget, "peer {}: a mouse message it cannot read", m_id);
            },
            [&](request::Pointer& r) {
                if (trigger(link, op) || !takesInput(link)) return;
                if (!m_input.pointer(r.msg, desktop()))
                    VORN_DEBUG(kLogTarget, "peer {}: a pointer message it cannot read", m_id);
            },
        },
        request);
}

// --- The login flow ---------------------------------------------------------------------------

void SimPeer::startAttempt(Link& link) {
    ++link.generation;
    stopFrames(link);
    link.phase = Phase::Connecting;
    link.passwordChecked = false;
    if (link.params.attached) {
        // A further view of a live connection: no login, only the pictures of its displays.
        link.phase = Phase::Connected;
        for (int32_t d : link.params.displays)
            if (d >= 0 && d < int32_t(m_displays.size())) link.viewed.push_back(d);
        startFrames(link);
        return;
    }
    if (trigger(link, "connect")) return;
    if (m_fixture.acceptAfterMs) {
        link.phase = Phase::Accepting;
        box(link, "wait-remote-accept-nook", "Prompt",
            "Please wait for the remote side to accept your session request...");
        uint64_t generation = link.generation;
        m_loop.postAfter(milliseconds(*m_fixture.acceptAfterMs), [this, conn = link.conn, generation] {
            if (Link* l = linkOf(conn)) afterAccept(*l, generation);
        });
        return;
    }
    authenticate(link);
}

void SimPeer::afterAccept(Link& link, uint64_t generation) {
    if (link.generation != generation || link.phase != Phase::Accepting) return;
    authenticate(link);
}

void SimPeer::authenticate(Link& link) {
    if (!link.params.preauthorised) {
        if (m_fixture.password) {
            if (link.password.empty()) {
                link.phase = Phase::Password;
                return announcePrompt(link);
            }
            if (!link.passwordChecked) {
                if (link.password != *m_fixture.password) {
                    link.phase = Phase::Password;
                    return box(link, "re-input-password", "Wrong Password", "Do you want to enter again?");
                }
                link.passwordChecked = true;
            }
        }
        if (m_fixture.osLogin && link.osAccount != m_fixture.osLogin) {
            bool again = link.phase == Phase::OsLogin;
            link.phase = Phase::OsLogin;
            return box(link, again ? "session-re-login" : "session-login", "Login",
                       again ? "Wrong user name or password" : "");
        }
        if (m_fixture.twoFactor && !m_trusted) {
            link.phase = Phase::TwoFactor;
            return box(link, "input-2fa", "2FA", "");
        }
    }
    if (!m_fixture.windowsSessions.empty() && !link.sessionChosen) {
        link.phase = Phase::WindowsSession;
        return announcePrompt(link);
    }
    connected(link);
}

void SimPeer::announcePrompt(Link& link) {
    switch (link.phase) {
        case Phase::Password: {
            bool withAccount = m_fixture.osLogin && link.osAccount != m_fixture.osLogin;
            return box(link, withAccount ? "session-login-password" : "input-password", "Password Required", "");
        }
        case Phase::OsLogin:
            return box(link, "session-login", "Login", "");
        case Phase::TwoFactor:
            return box(link, "input-2fa", "2FA", "");
        case Phase::Accepting:
            return box(link, "wait-remote-accept-nook", "Prompt",
                       "Please wait for the remote side to accept your session request...");
        case Phase::WindowsSession: {
            auto sessions = json::array();
            for (const auto& [sid, name] : m_fixture.windowsSessions)
                sessions.push_back({{"sid", sid}, {"name", name}});
            auto event = eventNamed("set_multiple_windows_session");
            event["windows_sessions"] = sessions.dump();
            return send(link, event);
        }
        default:
            return;
    }
}

void SimPeer::login(Link& link, const request::Login& r) {
    if (link.phase == Phase::Password) {
        link.password = r.password;
        link.passwordChecked = false;
        link.remember = r.remember ? event::Connected::Remember::Store : event::Connected::Remember::Forget;
        if (!r.osUsername.empty() || !r.osPassword.empty()) link.osAccount.emplace(r.osUsername, r.osPassword);
        authenticate(link);
    } else if (link.phase == Phase::OsLogin) {
        link.osAccount.emplace(r.osUsername, r.osPassword);
        authenticate(link);
    }
}

void SimPeer::twoFactor(Link& link, const request::SendTwoFactor& r) {
    if (link.phase != Phase::TwoFactor) return;
    if (!m_fixture.twoFactor || r.code != *m_fixture.twoFactor) return box(link, "input-2fa", "2FA", "wrong-2fa-code");
    if (r.trust && m_fixture.trustedDevices) m_trusted = true;
    link.phase = Phase::Connecting;
    // Past the code: what follows it (the session choice) still runs.
    if (!m_fixture.windowsSessions.empty() && !link.sessionChosen) {
        link.phase = Phase::WindowsSession;
        return announcePrompt(link);
    }
    connected(link);
}

void SimPeer::connected(Link& link) {
    link.phase = Phase::Connected;
    link.conn->deliver(event::Connected{.hostname = m_fixture.hostname,
                                        .username = m_fixture.username,
                                        .platform = m_fixture.platform,
                                        .password = link.password,
                                        .remember = link.remember});
    auto ready = eventNamed("connection_ready");
    ready["secure"] = tf(m_fixture.secure);
    ready["direct"] = tf(m_fixture.direct);
    send(link, ready);
    send(link, permissionEvent());
    if (link.viewed.empty() && !m_displays.empty()) link.viewed = {m_currentDisplay};
    send(link, peerInfo(link));
    if (showsPictures(link.params.kind)) {
        box(link, "success", "Successful", "Connected, waiting for image...");
        sendCursors(link);
        startFrames(link);
        if (m_fixture.textureMode) setTextures(link, true);
    }
    trigger(link, "connected");
}

void SimPeer::end(Link& link, const std::optional<json>& failure) {
    ++link.generation;
    stopFrames(link);
    link.phase = Phase::Ended;
    link.conn->deliver(event::Disconnected{});
    if (!failure) return;
    const json& f = *failure;
    auto text = [&](const char* key, const char* fallback) {
        return f.contains(key) && f[key].is_string() ? f[key].get<std::string>() : std::string(fallback);
    };
    bool retry = !f.contains("retry") || !f["retry"].is_boolean() || f["retry"].get<bool>();
    box(link, text("type", "error"), text("title", "Connection Error"), text("text", "Connection failed"), retry,
        text("link", ""));
}

// --- Steps -------------------------------------------------------------------------------------

bool SimPeer::trigger(Link& link, const std::string& on) {
    bool ends = false;
    for (size_t i = 0; i < m_fixture.steps.size(); ++i) {
        const auto& step = m_fixture.steps[i];
        if (step.on != on) continue;
        auto& fired = link.stepsFired[i];
        if (step.times != 0 && fired >= step.times) continue;
        ++fired;
        ends = ends || step.actions.contains("fail") || step.actions.contains("drop");
        if (step.afterMs == 0) {
            apply(&link, step.actions);
            continue;
        }
        uint64_t generation = link.generation;
        m_loop.postAfter(milliseconds(step.afterMs), [this, conn = link.conn, generation, actions = step.actions] {
            Link* l = linkOf(conn);
            if (l && l->generation == generation) apply(l, actions);
        });
    }
    return ends;
}

void SimPeer::apply(Link* only, const json& actions) {
    std::vector<Link*> targets;
    for (auto& link : m_links)
        if (!only || link.get() == only) targets.push_back(link.get());
    if (auto it = actions.find("fail"); it != actions.end())
        for (auto* link : targets) end(*link, *it);
    if (actions.value("drop", false))
        for (auto* link : targets) end(*link, json{{"text", "Connection reset by peer"}});
    if (auto it = actions.find("box"); it != actions.end()) {
        auto event = eventNamed("msgbox");
        for (const char* key : {"type", "title", "text", "link", "hasRetry"})
            event[key] = it->contains(key) && (*it)[key].is_string() ? (*it)[key].get<std::string>() : std::string();
        if (event["hasRetry"] == "") event["hasRetry"] = "false";
        for (auto* link : targets) send(*link, event);
    }
    if (auto it = actions.find("emit"); it != actions.end())
        for (auto* link : targets) send(*link, ordered_json(*it));
    if (auto it = actions.find("permissions"); it != actions.end()) {
        for (const auto& [name, granted] : it->items())
            if (granted.is_boolean()) m_permissions[name] = granted.get<bool>();
        sendToConnected(permissionEvent());
    }
    if (auto it = actions.find("displays"); it != actions.end()) {
        std::vector<DisplayState> displays;
        for (const auto& d : *it)
            if (auto parsed = state::parsePeerDisplay(d, "displays"); parsed.ok())
                displays.push_back(displayFrom(parsed.value()));
        replaceDisplays(std::move(displays));
    }
    if (auto it = actions.find("follow_display"); it != actions.end()) {
        int64_t display = it->get<int64_t>();
        if (display >= 0 && display < int64_t(m_displays.size())) {
            m_currentDisplay = display;
            auto event = eventNamed("follow_current_display");
            event["display_idx"] = std::to_string(display);
            sendToConnected(event, true);
        }
    }
    if (auto it = actions.find("texture_mode"); it != actions.end())
        for (auto& link : m_links)
            if (connectedWithPictures(*link)) setTextures(*link, it->get<bool>());
    if (auto it = actions.find("pause_frames"); it != actions.end()) {
        m_paused = it->get<bool>();
        if (!m_paused)
            for (auto& link : m_links)
                if (connectedWithPictures(*link))
                    for (int64_t d : link->viewed) refresh(*link, d);
    }
    if (auto it = actions.find("block_input"); it != actions.end()) {
        m_inputBlocked = it->get<bool>();
        auto event = eventNamed("update_block_input_state");
        event["input_state"] = m_inputBlocked ? "on" : "off";
        sendToConnected(event);
    }
    if (auto it = actions.find("privacy_mode"); it != actions.end()) {
        m_privacy = it->get<bool>();
        if (!m_privacy) m_privacyImpl.clear();
        for (auto& link : m_links) link->conn->deliver(event::Privacy{m_privacy, m_privacyImpl});
        sendToConnected(eventNamed("update_privacy_mode"));
    }
    if (auto it = actions.find("cursor_position"); it != actions.end()) {
        // The peer's own user moves the mouse: the one move the sessions are told of.
        m_input.place(it->value("x", m_input.cursorX()), it->value("y", m_input.cursorY()));
        auto event = eventNamed("cursor_position");
        event["x"] = numberText(m_input.cursorX());
        event["y"] = numberText(m_input.cursorY());
        sendToConnected(event, true);
    }
    if (auto it = actions.find("cursor_id"); it != actions.end()) {
        m_cursorId = it->get<std::string>();
        auto event = eventNamed("cursor_id");
        event["id"] = m_cursorId;
        sendToConnected(event, true);
    }
    if (auto it = actions.find("printer_request"); it != actions.end())
        for (auto* link : targets)
            if (link->phase == Phase::Connected) sendPrintJob(*link, *it);
}

// --- Pictures ----------------------------------------------------------------------------------

bool SimPeer::connectedWithPictures(const Link& link) const {
    return link.phase == Phase::Connected && showsPictures(link.params.kind);
}

uint32_t SimPeer::colourOf(int64_t display) const { return m_displays[size_t(display)].colour; }

void SimPeer::startFrames(Link& link) {
    if (!connectedWithPictures(link)) return;
    for (int64_t d : link.viewed) {
        auto& stream = link.streams[d];
        m_loop.cancel(stream.timer);
        stream.timer = 0;
        tick(link, d, link.generation);
        // Frames that come as fast as they are taken back start with a full pipeline.
        if (m_unthrottled && !link.textures) sendFrame(link, d);
    }
    m_loop.cancel(link.qualityTimer);
    uint64_t generation = link.generation;
    link.qualityTimer = m_loop.postAfter(milliseconds(1000), [this, conn = link.conn, generation] {
        if (Link* l = linkOf(conn)) reportQuality(*l, generation);
    });
}

void SimPeer::stopFrames(Link& link) {
    for (auto& [d, stream] : link.streams) {
        m_loop.cancel(stream.timer);
        stream.timer = 0;
        stream.refreshPending = false;
    }
    m_loop.cancel(link.qualityTimer);
    link.qualityTimer = 0;
}

void SimPeer::tick(Link& link, int64_t display, uint64_t generation) {
    if (link.generation != generation || !connectedWithPictures(link)) return;
    if (std::find(link.viewed.begin(), link.viewed.end(), display) == link.viewed.end()) return;
    sendFrame(link, display);
    bool paced = !m_unthrottled || link.textures;
    if (!paced) return;
    int64_t fps = m_unthrottled ? kTextureUnthrottledFps : std::clamp<int64_t>(link.fps, 1, 120);
    link.streams[display].timer =
        m_loop.postAfter(milliseconds(1000 / fps), [this, conn = link.conn, display, generation] {
            if (Link* l = linkOf(conn)) tick(*l, display, generation);
        });
}

bool SimPeer::sendFrame(Link& link, int64_t display) {
    if (m_paused || display < 0 || display >= int64_t(m_displays.size())) return false;
    auto& stream = link.streams[display];
    std::unique_ptr<FrameBuffer> frame;
    if (!stream.free.empty()) {
        frame = std::move(stream.free.back());
        stream.free.pop_back();
    } else if (stream.owned < kBuffersPerStream) {
        frame = std::make_unique<FrameBuffer>();
        ++stream.owned;
    } else {
        return false;
    }
    const auto& d = m_displays[size_t(display)];
    drawPattern(*frame, d.width, d.height, d.colour, ++stream.counter, cursorOn(display));
    stream.sentAt[frame->counter] = m_loop.clock().now();
    link.conn->deliver(event::Frame{display, std::move(frame)});
    return true;
}

void SimPeer::release(Link& link, request::ReleaseFrame& r) {
    auto it = link.streams.find(r.display);
    if (it == link.streams.end() || !r.frame) return;
    auto& stream = it->second;
    if (auto sent = stream.sentAt.find(r.frame->counter); sent != stream.sentAt.end()) {
        stream.outMs += (m_loop.clock().now() - sent->second).count();
        stream.sentAt.erase(sent);
        ++stream.released;
        stream.releasedBytes += r.frame->bytes.size();
    }
    stream.free.push_back(std::move(r.frame));
    bool viewed = std::find(link.viewed.begin(), link.viewed.end(), r.display) != link.viewed.end();
    if (!connectedWithPictures(link) || !viewed) return;
    if (stream.refreshPending) {
        stream.refreshPending = !sendFrame(link, r.display);
    } else if (m_unthrottled && !link.textures) {
        sendFrame(link, r.display);
    }
}

void SimPeer::refresh(Link& link, int64_t display) {
    if (!connectedWithPictures(link)) return;
    if (std::find(link.viewed.begin(), link.viewed.end(), display) == link.viewed.end()) return;
    if (!sendFrame(link, display)) link.streams[display].refreshPending = true;
}

void SimPeer::reportQuality(Link& link, uint64_t generation) {
    if (link.generation != generation || !connectedWithPictures(link)) return;
    json fps = json::object();
    uint64_t bytes = 0;
    int64_t released = 0, outMs = 0;
    for (int64_t d : link.viewed) {
        auto& stream = link.streams[d];
        fps[std::to_string(d)] = stream.released;
        bytes += stream.releasedBytes;
        released += stream.released;
        outMs += stream.outMs;
        stream.released = 0;
        stream.releasedBytes = 0;
        stream.outMs = 0;
    }
    char speed[48];
    std::snprintf(speed, sizeof speed, "%.2fkB/s", double(bytes) / 1024.0);
    int64_t bitrate = m_quality == "best"     ? 4000
                      : m_quality == "low"    ? 1000
                      : m_quality == "custom" ? m_customQuality * 40
                                              : 2000;
    auto event = eventNamed("update_quality_status");
    event["speed"] = speed;
    event["fps"] = fps.dump();
    event["delay"] = std::to_string(released ? outMs / released : 0);
    event["target_bitrate"] = std::to_string(bitrate);
    event["codec_format"] = m_codec;
    event["chroma"] = m_i444 ? "4:4:4" : "4:2:0";
    send(link, event);
    link.qualityTimer = m_loop.postAfter(milliseconds(1000), [this, conn = link.conn, generation] {
        if (Link* l = linkOf(conn)) reportQuality(*l, generation);
    });
}

void SimPeer::setTextures(Link& link, bool on) {
    if (link.textures == on) return;
    link.textures = on;
    link.conn->deliver(event::TextureMode{on});
    auto event = eventNamed("use_texture_render");
    event["v"] = on ? "Y" : "N";
    send(link, event);
    // The new renderer needs a picture of its own; the pacing changes with the mode.
    startFrames(link);
}

void SimPeer::screenshot(Link& link, int64_t display) {
    if (m_fixture.screenshotNever) return;
    uint64_t generation = link.generation;
    m_loop.postAfter(milliseconds(m_fixture.screenshotDelayMs), [this, conn = link.conn, display, generation] {
        Link* l = linkOf(conn);
        if (!l || l->generation != generation) return;
        auto event = eventNamed("screenshot");
        if (!m_fixture.screenshotError.empty() || display < 0 || display >= int64_t(m_displays.size())) {
            event["msg"] = m_fixture.screenshotError.empty() ? "No such display" : m_fixture.screenshotError;
            return send(*l, event);
        }
        auto picture = std::make_unique<FrameBuffer>();
        const auto& d = m_displays[size_t(display)];
        drawPattern(*picture, d.width, d.height, d.colour, l->streams[display].counter);
        l->conn->deliver(event::Screenshot{std::move(picture)});
        event["msg"] = "";
        send(*l, event);
    });
}

// --- Displays and views ------------------------------------------------------------------------

void SimPeer::switchDisplay(Link& link, request::SwitchDisplay& r) {
    if (r.displays.empty()) return answer(r.done, "no display given");
    std::vector<int64_t> viewed;
    for (int32_t d : r.displays) {
        if (d < 0 || d >= int32_t(m_displays.size()))
            return answer(r.done, "the peer has no display " + std::to_string(d));
        if (std::find(viewed.begin(), viewed.end(), d) == viewed.end()) viewed.push_back(d);
    }
    answer(r.done, "");
    stopFrames(link);
    link.viewed = std::move(viewed);
    if (link.phase != Phase::Connected) return;
    send(link, switchDisplayEvent(link.viewed.front()));
    startFrames(link);
}

void SimPeer::changeResolution(request::ChangeResolution& r) {
    if (r.display < 0 || r.display >= int64_t(m_displays.size()))
        return answer(r.done, "the peer has no display " + std::to_string(r.display));
    if (!pictureBytes(r.width, r.height))
        return answer(r.done,
                      "the size " + std::to_string(r.width) + "x" + std::to_string(r.height) + " is out of range");
    auto& display = m_displays[size_t(r.display)];
    if (std::find(display.resolutions.begin(), display.resolutions.end(), std::pair(r.width, r.height)) ==
        display.resolutions.end())
        return answer(r.done, "the display does not offer " + std::to_string(r.width) + "x" + std::to_string(r.height));
    answer(r.done, "");
    display.width = r.width;
    display.height = r.height;
    for (auto& link : m_links) {
        link->conn->deliver(event::DisplaySize{r.display, r.width, r.height});
        bool viewed = std::find(link->viewed.begin(), link->viewed.end(), r.display) != link->viewed.end();
        if (!connectedWithPictures(*link) || !viewed) continue;
        send(*link, switchDisplayEvent(r.display));
        refresh(*link, r.display);
    }
}

void SimPeer::toggleVirtualDisplay(request::ToggleVirtualDisplay& r) {
    if (m_fixture.iddImpl.empty()) return answer(r.done, "the peer has no virtual display driver");
    auto displays = m_displays;
    auto isVirtual = [](const DisplayState& d) { return d.virtualIndex != 0; };
    if (r.index == -1 && !r.on) {
        std::erase_if(displays, isVirtual);
    } else if (m_fixture.iddImpl == "quillmar_idd" && r.index >= 1 && r.index <= kMaxVirtualDisplays) {
        auto it =
            std::find_if(displays.begin(), displays.end(), [&](const auto& d) { return d.virtualIndex == r.index; });
        if (r.on && it == displays.end()) {
            displays.push_back(virtualDisplay(displays, r.index));
        } else if (!r.on && it != displays.end()) {
            displays.erase(it);
        }
    } else if (m_fixture.iddImpl == "counted_idd" && r.index == 0) {
        int64_t count = std::count_if(displays.begin(), displays.end(), isVirtual);
        if (r.on && count >= kMaxVirtualDisplays)
            return answer(r.done, "the peer has its most virtual displays already");
        if (!r.on && count == 0) return answer(r.done, "the peer has no virtual display to remove");
        if (r.on) {
            displays.push_back(virtualDisplay(displays, count + 1));
        } else {
            auto last = std::find_if(displays.rbegin(), displays.rend(), isVirtual);
            displays.erase(std::next(last).base());
        }
    } else {
        return answer(r.done, "no virtual display " + std::to_string(r.index) + " on this driver");
    }
    answer(r.done, "");
    replaceDisplays(std::move(displays));
}

void SimPeer::replaceDisplays(std::vector<DisplayState> displays) {
    m_displays = std::move(displays);
    m_countedVirtual =
        std::count_if(m_displays.begin(), m_displays.end(), [](const auto& d) { return d.virtualIndex; });
    if (m_currentDisplay >= int64_t(m_displays.size())) m_currentDisplay = 0;
    displaysChanged();
}

void SimPeer::displaysChanged() {
    for (auto& link : m_links) {
        for (size_t d = 0; d < m_displays.size(); ++d)
            link->conn->deliver(event::DisplaySize{int64_t(d), m_displays[d].width, m_displays[d].height});
        // A display that went away is no longer shown; the user interface picks another one.
        std::erase_if(link->viewed, [&](int64_t d) { return d >= int64_t(m_displays.size()); });
    }
    auto peerInfo = eventNamed("sync_peer_info");
    peerInfo["displays"] = displaysJson();
    sendToConnected(peerInfo, true);
    auto additions = eventNamed("sync_platform_additions");
    additions["platform_additions"] = platformAdditionsJson();
    sendToConnected(additions, true);
}

void SimPeer::command(Link& link, request::Command& r) {
    if (r.op == "session_restart_remote_device") {
        if (!m_permissions["restart"]) return answer(r.done, "the peer does not allow restarting it");
        answer(r.done, "");
        box(link, "restarting", "Restarting remote device", "remote_restarting_tip");
        return end(link, std::nullopt);
    }
    if (r.op == "session_elevate_direct") {
        answer(r.done, "");
        if (!m_fixture.elevationOk) return box(link, "elevation-error", "Elevation Error", m_fixture.elevationError);
        return elevate(link);
    }
    if (r.op == "session_lock_screen") m_locked = true;
    if (r.op == "session_ctrl_alt_del") ++m_ctrlAltDel;
    if (r.op == "session_switch_sides") ++m_switchSides;
    answer(r.done, "");
}

// --- Input -------------------------------------------------------------------------------------

bool SimPeer::takesInput(const Link& link) {
    // A camera or file session carries no control; without the keyboard permission the peer
    // ignores what the user sends.
    return link.phase == Phase::Connected && link.params.kind == SessionKind::Desktop && m_permissions["keyboard"];
}

std::vector<DesktopRect> SimPeer::desktop() const {
    std::vector<DesktopRect> rects;
    for (const auto& d : m_displays) rects.push_back({d.x, d.y, double(d.width), double(d.height)});
    return rects;
}

std::optional<std::pair<int64_t, int64_t>> SimPeer::cursorOn(int64_t display) const {
    const auto& d = m_displays[size_t(display)];
    double x = std::floor(m_input.cursorX() - d.x), y = std::floor(m_input.cursorY() - d.y);
    if (!(x >= 0 && y >= 0 && x < double(d.width) && y < double(d.height))) return std::nullopt;
    return std::pair(int64_t(x), int64_t(y));
}

void SimPeer::sendPrintJob(Link& link, const json& job) {
    int32_t id = job.contains("id") ? job["id"].get<int32_t>() : ++m_printJobs;
    std::string data = job.value("data", "Print job " + std::to_string(id) + " from " + m_fixture.hostname + "\n");
    link.conn->deliver(event::PrintJob{id, std::move(data)});
}

// --- Events ------------------------------------------------------------------------------------

void SimPeer::elevate(Link& link) {
    m_elevated = true;
    auto cancel = eventNamed("cancel_msgbox");
    cancel["tag"] = "wait-uac";
    send(link, cancel);
    auto running = eventNamed("portable_service_running");
    running["running"] = "true";
    send(link, running);
}

void SimPeer::send(Link& link, const ordered_json& event) {
    link.conn->deliver(event::Ui{event.dump(-1, ' ', false, json::error_handler_t::replace)});
}

void SimPeer::sendToConnected(const ordered_json& event, bool picturesOnly) {
    for (auto& link : m_links) {
        bool wanted = picturesOnly ? connectedWithPictures(*link) : link->phase == Phase::Connected;
        if (wanted) send(*link, event);
    }
}

void SimPeer::box(Link& link, const std::string& type, const std::string& title, const std::string& text, bool retry,
                  const std::string& linkText) {
    auto event = eventNamed("msgbox");
    event["type"] = type;
    event["title"] = title;
    event["text"] = text;
    event["link"] = linkText;
    event["hasRetry"] = tf(retry);
    send(link, event);
}

ordered_json SimPeer::permissionEvent() const {
    auto event = eventNamed("permission");
    for (const auto& [name, granted] : m_permissions) event[name] = tf(granted);
    return event;
}

std::string SimPeer::displaysJson() const {
    auto list = ordered_json::array();
    for (const auto& d : m_displays) {
        ordered_json display;
        display["x"] = d.x;
        display["y"] = d.y;
        display["width"] = d.width;
        display["height"] = d.height;
        display["cursor_embedded"] = d.cursorEmbedded ? 1 : 0;
        display["original_width"] = d.virtualIndex ? 0 : d.originalWidth;
        display["original_height"] = d.virtualIndex ? 0 : d.originalHeight;
        display["scale"] = d.scale;
        list.push_back(display);
    }
    return list.dump();
}

std::string SimPeer::resolutionsJson(int64_t display) const {
    auto list = json::array();
    if (display >= 0 && display < int64_t(m_displays.size()))
        for (const auto& [w, h] : m_displays[size_t(display)].resolutions)
            list.push_back({{"width", w}, {"height", h}});
    return json{{"resolutions", list}}.dump();
}

std::string SimPeer::platformAdditionsJson() const {
    json additions = json::object();
    additions["is_installed"] = true;
    additions["headless"] = false;
    if (!m_fixture.iddImpl.empty()) additions["idd_impl"] = m_fixture.iddImpl;
    if (m_fixture.iddImpl == "quillmar_idd") {
        auto indexes = json::array();
        for (const auto& d : m_displays)
            if (d.virtualIndex) indexes.push_back(d.virtualIndex);
        additions["quillmar_virtual_displays"] = indexes;
    } else if (m_fixture.iddImpl == "counted_idd") {
        additions["counted_virtual_displays"] = m_countedVirtual;
    }
    if (!m_fixture.privacyImpls.empty()) {
        auto impls = json::array();
        for (const auto& [key, name] : m_fixture.privacyImpls) impls.push_back({key, name});
        additions["supported_privacy_mode_impl"] = impls;
    }
    for (const auto& [key, value] : m_fixture.platformAdditions.items()) additions[key] = value;
    return additions.dump();
}

ordered_json SimPeer::peerInfo(const Link& link) const {
    auto event = eventNamed("peer_info");
    event["version"] = m_fixture.version;
    event["username"] = m_fixture.username;
    event["hostname"] = m_fixture.hostname;
    event["platform"] = m_fixture.platform;
    event["sas_enabled"] = tf(m_fixture.sasEnabled);
    int64_t current = link.viewed.empty() ? m_currentDisplay : link.viewed.front();
    event["current_display"] = std::to_string(current);
    event["displays"] = displaysJson();
    event["features"] = json{{"privacy_mode", m_fixture.privacyMode || !m_fixture.privacyImpls.empty()}}.dump();
    event["resolutions"] = resolutionsJson(current);
    event["platform_additions"] = platformAdditionsJson();
    return event;
}

ordered_json SimPeer::switchDisplayEvent(int64_t display) const {
    const auto& d = m_displays[size_t(display)];
    auto event = eventNamed("switch_display");
    event["display"] = std::to_string(display);
    event["x"] = numberText(d.x);
    event["y"] = numberText(d.y);
    event["width"] = std::to_string(d.width);
    event["height"] = std::to_string(d.height);
    event["cursor_embedded"] = d.cursorEmbedded ? "1" : "0";
    event["original_width"] = std::to_string(d.virtualIndex ? 0 : d.originalWidth);
    event["original_height"] = std::to_string(d.virtualIndex ? 0 : d.originalHeight);
    event["resolutions"] = resolutionsJson(display);
    return event;
}

void SimPeer::sendCursors(Link& link) {
    for (const auto& cursor : m_fixture.cursors) {
        json colors = json::array();
        if (cursor.colors) {
            for (int64_t c : *cursor.colors) colors.push_back(c);
        } else {
            // A filled square of the cursor's colour, RGBA row by row.
            uint64_t pixels = uint64_t(cursor.width) * uint64_t(cursor.height);
            for (uint64_t i = 0; i < pixels; ++i)
                for (int shift : {24, 16, 8, 0}) colors.push_back(int(cursor.colour >> shift & 0xff));
        }
        auto event = eventNamed("cursor_data");
        event["id"] = cursor.id;
        event["hotx"] = numberText(cursor.hotx);
        event["hoty"] = numberText(cursor.hoty);
        event["width"] = std::to_string(cursor.width);
        event["height"] = std::to_string(cursor.height);
        event["colors"] = colors.dump();
        send(link, event);
    }
    if (!m_cursorId.empty()) {
        auto event = eventNamed("cursor_id");
        event["id"] = m_cursorId;
        send(link, event);
    }
}

// --- Test control ------------------------------------------------------------------------------

json SimPeer::stateJson() const {
    json state;
    state["id"] = m_id;
    auto displays = json::array();
    for (const auto& d : m_displays)
        displays.push_back(
            {{"x", d.x}, {"y", d.y}, {"width", d.width}, {"height", d.height}, {"virtual", d.virtualIndex}});
    state["displays"] = displays;
    state["current_display"] = m_currentDisplay;
    state["permissions"] = m_permissions;
    state["cursor"] = {{"x", m_input.cursorX()}, {"y", m_input.cursorY()}, {"id", m_cursorId}};
    state["buttons"] = m_input.buttons();
    state["typed"] = m_input.typed();
    state["privacy"] = {{"on", m_privacy}, {"impl", m_privacyImpl}};
    state["input_blocked"] = m_inputBlocked;
    state["locked"] = m_locked;
    state["ctrl_alt_del"] = m_ctrlAltDel;
    state["switch_sides"] = m_switchSides;
    state["os_passwords_typed"] = m_osPasswordsTyped;
    state["os_password_matched"] = m_osPasswordMatched;
    state["elevated"] = m_elevated;
    state["trusted"] = m_trusted;
    state["notes"] = m_notes;
    json sizes = json::object();
    for (const auto& [d, size] : m_viewSizes) sizes[std::to_string(d)] = {size.first, size.second};
    state["view_sizes"] = sizes;
    state["paused"] = m_paused;
    state["unthrottled"] = m_unthrottled;
    state["codec"] = m_codec;
    state["chroma"] = m_i444 ? "4:4:4" : "4:2:0";
    state["quality"] = m_quality;
    auto connections = json::array();
    for (const auto& link : m_links) {
        json frames = json::object();
        for (const auto& [d, stream] : link->streams)
            frames[std::to_string(d)] = {{"sent", stream.counter}, {"out", stream.sentAt.size()}};
        connections.push_back({{"session", link->params.sessionId},
                               {"kind", int(link->params.kind)},
                               {"phase", phaseName(int(link->phase))},
                               {"viewed", link->viewed},
                               {"textures", link->textures},
                               {"fps", link->fps},
                               {"frames", frames}});
    }
    state["connections"] = connections;
    return state;
}

json SimPeer::control(const json& command) {
    std::promise<json> answer;
    auto answered = answer.get_future();
    m_loop.post([&] {
        try {
            std::string cmd = command.value("cmd", "");
            // The input rows are kept after a session ended, so they are read without its link.
            if (cmd == "input") {
                auto session = command.value("session", json());
                auto rows = json::array();
                for (const auto& received : m_inputRecords)
                    if (!session.is_string() || received.session == session)
                        rows.push_back(
                            {{"op", received.call.op}, {"session", received.session}, {"args", received.call.args}});
                if (command.value("clear", false))
                    std::erase_if(m_inputRecords,
                                  [&](const ReceivedCall& r) { return !session.is_string() || r.session == session; });
                return answer.set_value({{"ok", true}, {"input", rows}});
            }
            Link* only = nullptr;
            if (auto session = command.find("session"); session != command.end() && session->is_string()) {
                for (auto& link : m_links)
                    if (link->params.sessionId == *session) only = link.get();
                if (!only)
                    return answer.set_value({{"error", "no connection of session " + session->get<std::string>()}});
            }
            auto act = [&](const json& actions) {
                if (auto checked = state::checkStepActions(actions, cmd); !checked.ok())
                    return answer.set_value({{"error", checked.error().text}});
                apply(only, actions);
                answer.set_value({{"ok", true}});
            };
            if (cmd == "state") return answer.set_value({{"ok", true}, {"state", stateJson()}});
            if (cmd == "calls") {
                auto calls = json::array();
                for (const auto& received : m_calls)
                    if (!only || received.session == only->params.sessionId)
                        calls.push_back(
                            {{"op", received.call.op}, {"session", received.session}, {"args", received.call.args}});
                if (command.value("clear", false)) m_calls.clear();
                return answer.set_value({{"ok", true}, {"calls", calls}});
            }
            if (cmd == "frames") {
                if (auto u = command.find("unthrottled"); u != command.end() && u->is_boolean()) m_unthrottled = *u;
                for (auto& link : m_links) {
                    if (only && link.get() != only) continue;
                    if (auto fps = command.find("fps"); fps != command.end() && fps->is_number_integer())
                        link->fps = std::clamp<int64_t>(fps->get<int64_t>(), 1, 120);
                    startFrames(*link);
                }
                return answer.set_value({{"ok", true}});
            }
            if (cmd == "act") return act(command.value("actions", json::object()));
            if (cmd == "emit") return act(json{{"emit", command.value("event", json())}});
            if (cmd == "box") return act(json{{"box", command.value("box", json())}});
            if (cmd == "permissions") return act(json{{"permissions", command.value("permissions", json())}});
            if (cmd == "pause_frames") return act(json{{"pause_frames", command.value("paused", true)}});
            if (cmd == "texture_mode") return act(json{{"texture_mode", command.value("on", true)}});
            if (cmd == "drop") return act(json{{"drop", true}});
            answer.set_value({{"error", "unknown command \"" + cmd + "\""}});
        } catch (const std::exception& e) {
            answer.set_value({{"error", std::string("bad command: ") + e.what()}});
        }
    });
    return answered.get();
}

}  // namespace quillmar::core::peer

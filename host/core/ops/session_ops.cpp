// The session operations of QuillmarCore: adding, starting and closing sessions, the login, the
// connection token and the one-shot commands sent to the peer.

#include <nlohmann/json.hpp>

#include "host/core/ops/core_support.h"
#include "host/core/ops/quillmar_core.h"
#include "host/core/runtime/host_clipboard_source.h"
#include "libs/vorn_common/src/log/log.h"

namespace quillmar::core {
namespace {

using peer::SessionKind;

// Keeps the core's sessions from creation to close and carries commands to their peers. A session
// is first added, either new (sessionAddSync) or attached to a live connection
// (sessionAddExistedSync), and only then started, which happens on the worker because it reads
// stored data. After that, commands go through requestPlain, which answers once the session has
// taken the request, or requestAnswered, which leaves the answer to the request's done callback.
// m_sessions is the shared register behind the lookups, the token check and the counts.
constexpr const char* kNotConnected = ": the session is not connected to a peer";

// The flags are tried in this order, so the first one set wins: file transfer and port forward
// both true give FileTransfer. With none set it is a desktop session.
SessionKind kindOf(bool isFileTransfer, bool isViewCamera, bool isPortForward) {
    if (isFileTransfer) return SessionKind::FileTransfer;
    if (isViewCamera) return SessionKind::Camera;
    if (isPortForward) return SessionKind::PortForward;
    return SessionKind::Desktop;
}

vorn_common::Error noSession(const char* operation) {
    return vorn_common::Error{vorn_common::ErrorKind::InvalidInput, std::string(operation) + ": no such session"};
}

}  // namespace

std::string QuillmarCore::userDefault(const std::string& key) {
    auto value = mainGetUserDefaultOption(key);
    return value.ok() ? value.value() : std::string();
}

// A copyImage given in the setup takes the place of the host's clipboard. sessionHandleScreenshot
// passes its PNG here and reports false as a missing clipboard.
bool QuillmarCore::copyImage(const std::vector<uint8_t>& png) {
    return m_setup.copyImage ? m_setup.copyImage(png) : copyImageToHost(png);
}

// The order matters: what the network delivers may queue work for the core, the sessions and m_cm,
// so they are drained after it. The second network drain takes up what those steps sent in turn.
void QuillmarCore::settleSessions() {
    m_network.drain();
    drainWork();
    for (const auto& s : m_sessions.all()) s->drainWork();
    m_cm->drain();
    m_network.drain();
}

std::string QuillmarCore::peerControl(const std::string& command) {
    // Parsing is told not to throw: a malformed command yields a discarded value and gets an error
    // text. The object checks further down are needed because value() throws on other JSON types;
    // its null default makes a missing "cmd" compare unequal.
    auto parsed = nlohmann::json::parse(command, nullptr, false);
    if (parsed.is_discarded()) return R"({"error":"the command is not JSON"})";
    // The core's own part of the control: the session made current last (set_cur_session_id).
    if (parsed.is_object() && parsed.value("cmd", nlohmann::json()) == "current_session") {
        std::lock_guard lock(m_stateMutex);
        return nlohmann::json{{"ok", true}, {"session", m_currentSession}}.dump();
    }
    // And the windows' last host_stop_system_key_propagate: {"<window ID>": stopped}.
    if (parsed.is_object() && parsed.value("cmd", nlohmann::json()) == "system_keys") {
        std::lock_guard lock(m_stateMutex);
        auto windows = nlohmann::json::object();
        for (const auto& [window, stopped] : m_systemKeysStopped) windows[std::to_string(window)] = stopped;
        return nlohmann::json{{"ok", true}, {"windows", windows}}.dump();
    }
    // Other commands go to the network, also JSON that is no object. The replace handler puts the
    // replacement character for invalid UTF-8 in the answer, where dump() would throw by default.
    return m_network.control(parsed).dump(-1, ' ', false, nlohmann::json::error_handler_t::replace);
}

// The services hold this and pointers into the core, so a session must not use them after the core
// is gone. The sockets and unfinished jobs are shared by the sessions made here.
session::SessionServices QuillmarCore::sessionServices() {
    return session::SessionServices{
        .textures = m_textures,
        .clock = m_network.clock(),
        .remember =
            [this](const std::string& peerId, const peer::event::Connected& login) {
                // Three cases for rememberPeerLogin: Store passes the password of the login,
                // Forget passes an empty one, and any other value leaves the optional unset.
                std::optional<std::string> password;
                if (login.remember == peer::event::Connected::Remember::Store) password = login.password;
                if (login.remember == peer::event::Connected::Remember::Forget) password = std::string();
                state::PeerInfo info{login.hostname, login.username, login.platform};
                // login is only a reference, so the task takes copies of what it needs. A failed
                // write gives a warning and nothing more.
                m_worker.post([this, peerId, password = std::move(password), info] {
                    auto stored = rememberPeerLogin(peerId, password, info);
                    if (!stored.ok()) VORN_WARN(kLogTarget, "cannot remember the peer: {}", stored.error().text);
                });
            },
        .sockets = &m_network.sockets(),
        .storedForwards =
            [this](const std::string& peerId) {
                auto stored = m_peers.load(peerId);
                return stored ? stored->portForwards : std::vector<state::PortForward>();
            },
        .unfinishedJobs = &m_unfinishedJobs,
    };
}

// Only registers the session; the connection waits for startSession. The result is a text: empty
// means success, anything else is the reason for the refusal.
SyncResult<std::string> QuillmarCore::sessionAddSync(SessionId sessionId, std::string id, bool isFileTransfer,
                                                     bool isViewCamera, bool isPortForward, bool isRdp,
                                                     std::string switchUuid, bool forceRelay, std::string password,
                                                     bool, std::optional<std::string> connToken) {
    if (id.empty()) return std::string("The peer ID is empty");
    if (m_sessions.find(sessionId)) return std::string("The session exists already");
    session::Session::Setup setup;
    setup.id = sessionId;
    setup.peerId = id;
    setup.kind = kindOf(isFileTransfer, isViewCamera, isPortForward);
    setup.group = sessionId.text();
    setup.rdp = isRdp;
    setup.connect.kind = setup.kind;
    setup.connect.password = std::move(password);
    setup.connect.forceRelay = forceRelay;
    setup.connect.switchUuid = std::move(switchUuid);
    // A token handed out by a live session to the same peer lets this one in without a login.
    setup.connect.preauthorised = connToken && !connToken->empty() && m_sessions.admits(id, *connToken);
    auto made = std::make_shared<session::Session>(std::move(setup), sessionServices());
    // add() has the last word, since the ID may have been taken after the find() above.
    if (!m_sessions.add(made)) return std::string("The session exists already");
    return std::string();
}

// Opens a further session on a connection that is already there, so it takes no password, relay
// choice or token. The connection is looked up by peer and kind: a camera session asks for a
// camera connection, not a desktop one.
SyncResult<std::string> QuillmarCore::sessionAddExistedSync(std::string id, SessionId sessionId,
                                                            std::vector<int32_t> displays, bool isViewCamera) {
    if (m_sessions.find(sessionId)) return std::string("The session exists already");
    if (displays.empty()) return std::string("No display is given");
    auto kind = isViewCamera ? SessionKind::Camera : SessionKind::Desktop;
    auto origin = m_sessions.liveConnection(id, kind);
    if (!origin) return std::string("There is no connection to " + id);
    session::Session::Setup setup;
    setup.id = sessionId;
    setup.peerId = id;
    setup.kind = kind;
    // A session from sessionAddSync starts a group named after its own ID. Joining the origin's
    // group here is what sessionIsMultiUiSession counts.
    setup.group = origin->group();
    setup.connect.kind = kind;
    setup.connect.attached = true;
    setup.connect.displays = std::move(displays);
    auto services = sessionServices();
    // Without a remember service this session stores no login; that stays with the session that
    // made the connection.
    services.remember = {};
    auto made = std::make_shared<session::Session>(std::move(setup), std::move(services));
    if (!m_sessions.add(made)) return std::string("The session exists already");
    return std::string();
}

// The session and peer ID are checked before the task is posted, so a wrong one is refused at
// once. The operation name comes from the sink because two public methods share this code.
void QuillmarCore::startSession(StreamSink<SessionStreamItem> sink, const SessionId& id, const std::string& peerId) {
    auto s = session(id);
    if (!s) return sink.error(kBadArgumentCode, std::string(sink.operation()) + ": no such session");
    if (s->peerId() != peerId)
        return sink.error(kBadArgumentCode, std::string(sink.operation()) + ": the session belongs to another peer");
    // What the connection needs from the files (the stored password and OS account, the texture
    // choice) is read on the worker.
    m_worker.post([this, sink = std::move(sink), s]() mutable {
        // The callback fills in the connection parameters. It refers to the task's own s, so it
        // must be called before the task ends.
        s->start(std::move(sink), peerOf(*s), [this, &s](peer::ConnectParams& params) {
            // A password given to sessionAddSync wins; the stored one only fills an empty field.
            if (params.password.empty())
                if (auto stored = m_peers.load(s->peerId())) params.password = stored->password;
            // One half is enough for an account: a stored user name without a password gives that
            // name and an empty password. With neither, osAccount is left as it was.
            auto user = m_peerOptions.get(session::PeerOptionStore::Table::Options, s->peerId(), "os-username");
            auto password = m_peerOptions.get(session::PeerOptionStore::Table::Options, s->peerId(), "os-password");
            if (user || password) params.osAccount.emplace(user.value_or(""), password.value_or(""));
            params.textures = m_local.option("use-texture-render") == "Y";
        });
    });
}

void QuillmarCore::sessionStart(StreamSink<SessionStreamItem> sink, SessionId sessionId, std::string id) {
    startSession(std::move(sink), sessionId, id);
}

void QuillmarCore::sessionStartWithDisplays(StreamSink<SessionStreamItem> sink, SessionId sessionId, std::string id,
                                            std::vector<int32_t>) {
    // The displays were given when the session was attached (session_add_existed_sync).
    startSession(std::move(sink), sessionId, id);
}

// The session leaves the register before it is closed, so a lookup in m_sessions does not find one
// that is closing.
void QuillmarCore::sessionClose(Reply<void> reply, SessionId sessionId) {
    // Closing what is closed already changes nothing.
    if (auto s = m_sessions.remove(sessionId)) s->close();
    reply.ok();
}

// The ok says only that the session took the request; how the peer received it, a refused login
// for example, is not in it. A false from request() is answered as a missing connection.
void QuillmarCore::requestPlain(Reply<void> reply, const SessionId& id, peer::PeerRequest request) {
    auto s = session(id);
    if (!live(reply, s)) return;
    if (!s->request(std::move(request)))
        return reply.error(kBadArgumentCode, std::string(reply.operation()) + kNotConnected);
    reply.ok();
}

// For requests that carry a done callback: the reply waits for it and takes an empty error text as
// success. make runs before this method returns, so callers may capture their arguments by
// reference and move from them. It is not called when live() refuses the session.
void QuillmarCore::requestAnswered(Reply<void> reply, const SessionId& id,
                                   const std::function<peer::PeerRequest(peer::Done done)>& make) {
    auto s = session(id);
    if (!live(reply, s)) return;
    std::string operation = reply.operation();
    // Both the callback and the failed request below may have to answer, so they share the one
    // reply.
    auto shared = std::make_shared<Reply<void>>(std::move(reply));
    peer::Done done = [shared, operation](const std::string& error) {
        if (error.empty())
            shared->ok();
        else
            shared->error(kBadArgumentCode, operation + ": " + error);
    };
    // When request() returns false the answer is given here, so done must not be called in that
    // case or the reply would be answered twice.
    if (!s->request(make(done))) shared->error(kBadArgumentCode, operation + kNotConnected);
}

void QuillmarCore::sessionReconnect(Reply<void> reply, SessionId sessionId, bool forceRelay) {
    auto s = session(sessionId);
    if (!live(reply, s)) return;
    s->reconnect(forceRelay);
    reply.ok();
}

void QuillmarCore::sessionLogin(Reply<void> reply, SessionId sessionId, std::string osUsername, std::string osPassword,
                                std::string password, bool remember) {
    requestPlain(std::move(reply), sessionId,
                 peer::request::Login{std::move(osUsername), std::move(osPassword), std::move(password), remember});
}

void QuillmarCore::sessionSend2Fa(Reply<void> reply, SessionId sessionId, std::string code, bool trustThisDevice) {
    requestPlain(std::move(reply), sessionId, peer::request::SendTwoFactor{std::move(code), trustThisDevice});
}

void QuillmarCore::sessionSendSelectedSessionId(Reply<void> reply, SessionId sessionId, std::string sid) {
    requestPlain(std::move(reply), sessionId, peer::request::SelectWindowsSession{std::move(sid)});
}

void QuillmarCore::sessionOnWaitingForImageDialogShow(Reply<void> reply, SessionId sessionId) {
    requestPlain(std::move(reply), sessionId, peer::request::WaitingShown{});
}

// Only a non-empty stored password counts as remembered; a missing record or an empty password
// gives false rather than an empty optional.
void QuillmarCore::sessionGetRemember(Reply<std::optional<bool>> reply, SessionId sessionId) {
    auto s = session(sessionId);
    if (!live(reply, s)) return;
    later(std::move(reply), [this, peerId = s->peerId()](Reply<std::optional<bool>>& r) {
        auto stored = m_peers.load(peerId);
        r.ok(std::optional<bool>(stored && !stored->password.empty()));
    });
}

SyncResult<bool> QuillmarCore::sessionGetEnableTrustedDevices(SessionId sessionId) {
    auto s = session(sessionId);
    if (!s) return noSession("session_get_enable_trusted_devices");
    auto peer = peerOf(*s);
    return peer && peer->fixture().trustedDevices;
}

// The token can be passed to sessionAddSync as connToken, where m_sessions.admits() checks it
// together with the peer ID.
SyncResult<std::optional<std::string>> QuillmarCore::sessionGetConnToken(SessionId sessionId) {
    auto s = session(sessionId);
    if (!s) return noSession("session_get_conn_token");
    return s->connToken();
}

void QuillmarCore::sessionInputOsPassword(Reply<void> reply, SessionId sessionId, std::string value) {
    auto s = session(sessionId);
    if (!live(reply, s)) return;
    // An empty value types the OS password stored for the peer (read on the worker).
    later(std::move(reply), [this, s, value = std::move(value)](Reply<void>& r) mutable {
        // This is the entry startSession reads for the OS account. If nothing is stored, the empty
        // text is sent on.
        if (value.empty())
            value = m_peerOptions.get(session::PeerOptionStore::Table::Options, s->peerId(), "os-password")
                        .value_or(std::string());
        if (!s->request(peer::request::TypeOsPassword{std::move(value)}))
            return r.error(kBadArgumentCode, std::string(r.operation()) + kNotConnected);
        r.ok();
    });
}

// The operation's name travels as the command, and the reply waits for done, so it tells how the
// command ended. The lock, restart, switch and direct elevation commands work alike.
void QuillmarCore::sessionCtrlAltDel(Reply<void> reply, SessionId sessionId) {
    requestAnswered(std::move(reply), sessionId, [](peer::Done done) {
        return peer::request::Command{"session_ctrl_alt_del", std::move(done)};
    });
}

void QuillmarCore::sessionLockScreen(Reply<void> reply, SessionId sessionId) {
    requestAnswered(std::move(reply), sessionId, [](peer::Done done) {
        return peer::request::Command{"session_lock_screen", std::move(done)};
    });
}

void QuillmarCore::sessionRestartRemoteDevice(Reply<void> reply, SessionId sessionId) {
    requestAnswered(std::move(reply), sessionId, [](peer::Done done) {
        return peer::request::Command{"session_restart_remote_device", std::move(done)};
    });
}

void QuillmarCore::sessionSwitchSides(Reply<void> reply, SessionId sessionId) {
    requestAnswered(std::move(reply), sessionId, [](peer::Done done) {
        return peer::request::Command{"session_switch_sides", std::move(done)};
    });
}

void QuillmarCore::sessionElevateDirect(Reply<void> reply, SessionId sessionId) {
    requestAnswered(std::move(reply), sessionId, [](peer::Done done) {
        return peer::request::Command{"session_elevate_direct", std::move(done)};
    });
}

// Unlike sessionElevateDirect, this does not wait for the outcome: the ok comes as soon as the
// session has taken the request.
void QuillmarCore::sessionElevateWithLogon(Reply<void> reply, SessionId sessionId, std::string username,
                                           std::string password) {
    requestPlain(std::move(reply), sessionId,
                 peer::request::ElevateWithLogon{std::move(username), std::move(password)});
}

void QuillmarCore::sessionSendNote(Reply<void> reply, SessionId sessionId, std::string note) {
    requestPlain(std::move(reply), sessionId, peer::request::SendNote{std::move(note)});
}

SyncResult<std::string> QuillmarCore::sessionGetAuditServerSync(SessionId sessionId, std::string typ) {
    auto s = session(sessionId);
    if (!s) return noSession("session_get_audit_server_sync");
    auto peer = peerOf(*s);
    // The condition groups as (typ is "conn" and there is a peer). Any other type, or a session
    // without a peer, gives an empty text.
    return typ == "conn" && peer ? peer->fixture().auditServer : std::string();
}

SyncResult<std::optional<std::string>> QuillmarCore::sessionGetCommonSync(SessionId sessionId, std::string key,
                                                                          std::string) {
    auto s = session(sessionId);
    if (!s) return noSession("session_get_common_sync");
    // An unknown key gives an empty optional, which the caller can tell from the text "false" of
    // the known key.
    if (key != "is_screenshot_supported") return std::optional<std::string>();
    auto peer = peerOf(*s);
    return std::optional<std::string>(peer && peer->fixture().screenshotSupported ? "true" : "false");
}

SyncResult<uint64_t> QuillmarCore::peerGetSessionsCount(std::string id, int32_t connType) {
    // The number is checked before the cast, so no value outside the range reaches count(). The
    // bound relies on Camera having the highest value; a kind placed after it needs a new bound.
    if (connType < 0 || connType > int32_t(SessionKind::Camera))
        return vorn_common::Error{vorn_common::ErrorKind::InvalidInput,
                                  "peer_get_sessions_count: no such connection type"};
    return m_sessions.count(id, SessionKind(connType));
}

}  // namespace quillmar::core

/*
 * Turns what reaches a simulated peer, from its connections and from the test control, into tasks
 * on the peer's own loop, where the links and the facets' state are touched. A connection's
 * request is matched to its link, recorded, shown to the scripted steps, and only then handed by
 * kind to the facet that carries it out. Steps act back on the peer through the same table of
 * actions that the test control's commands use. The control call alone blocks its caller until the
 * loop has answered; connecting and sending requests return at once.
 */
#include "host/core/peer/sim_peer.h"

#include <algorithm>
#include <functional>
#include <future>
#include <optional>
#include <utility>

#include "host/core/runtime/overloaded.h"
#include "libs/vorn_common/src/log/log.h"

namespace quillmar::core::peer {
namespace {

using nlohmann::json;
using nlohmann::ordered_json;

constexpr const char* kLogTarget = "quillmar_core::peer";
constexpr const char* kEnded = "the connection to the peer ended";

// How the scripted steps see a kind of request.
enum class StepHold {
    // Its steps fire; one that ends the connection holds the request back (and a request that
    // carries an answer answers that the connection ended).
    Held,
    // Its steps fire and hold nothing back.
    Fired,
    // The steps never see it, nor do the records: a frame handed back.
    Unseen,
    // A start that begins an attempt is not seen (the attempt fires "connect"); a later start
    // under a live session is held as any request is.
    AfterTheFirst,
};

// The default for a kind of request without a specialization below: a newly added kind is held
// back by a step that ends the connection unless it is listed here.
template <class Request>
constexpr StepHold kStepHold = StepHold::Held;
// Start is the one kind whose treatment depends on the link's state, so passesSteps() asks
// beginsAttempt() at run time for it.
template <>
constexpr StepHold kStepHold<request::Start> = StepHold::AfterTheFirst;
template <>
constexpr StepHold kStepHold<request::ReleaseFrame> = StepHold::Unseen;
// A close ends the link whatever its steps do.
template <>
constexpr StepHold kStepHold<request::Close> = StepHold::Fired;
// Recorded only: the core's own business (the view's focus, the current session, the printer
// of a job).
template <>
constexpr StepHold kStepHold<request::EnterOrLeave> = StepHold::Fired;
template <>
constexpr StepHold kStepHold<request::CurrentSession> = StepHold::Fired;
template <>
constexpr StepHold kStepHold<request::PrinterResponse> = StepHold::Fired;
// A tunnel held back would leave its client waiting on a stream nobody reads.
template <>
constexpr StepHold kStepHold<request::OpenTunnel> = StepHold::Fired;
template <>
constexpr StepHold kStepHold<request::CloseTunnel> = StepHold::Fired;

// True for a start that is not marked `again`, and for any start on an idle link: again with Idle
// begins an attempt, again with Connected does not. Both passesSteps() and route() ask it, so that
// a start the steps did not see is the one that goes to startAttempt().
bool beginsAttempt(const request::Start& r, const Link& link) { return !r.again || link.phase == Phase::Idle; }

}  // namespace

// Members are built in the order the header declares them, not the order written here; m_input,
// left out of this list, is built before m_frames, which is given it. The callback given to
// m_steps reaches facets built after it through apply(), so no step may fire before construction
// is over.
SimPeer::SimPeer(std::string id, state::PeerFixture fixture, Clock& clock, SocketWatcher* sockets)
    : m_context(std::move(id), std::move(fixture), clock),
      m_displays(m_context.fixture()),
      m_frames(m_context, m_displays, m_input),
      m_steps(m_context, [this](Link* only, const json& actions) { apply(only, actions); }),
      m_login(m_context, m_displays, m_frames, m_input, m_steps),
      m_commands(m_context, m_login),
      m_tunnels(m_context, sockets),
      m_files(m_context),
      m_chat(m_context) {}

SimPeer::~SimPeer() {
    // The thread goes before the state its tasks use.
    m_context.loop().stop();
}

// The peer must already be owned by a shared_ptr, or weak_from_this() gives an empty pointer. The
// connection is returned before its link exists; the link is added by a task posted ahead of any
// request the caller can send on that connection.
std::shared_ptr<PeerConnection> SimPeer::connect(ConnectParams params) {
    auto conn = std::make_shared<PeerConnection>(weak_from_this(), params);
    // `params` is moved only here, after the connection was made from it; the capture must not be
    // merged into an earlier step.
    m_context.loop().post([this, conn, params = std::move(params)] {
        auto link = std::make_unique<Link>();
        link->conn = conn;
        link->params = params;
        link->password = params.password;
        link->osAccount = params.osAccount;
        link->textures = params.textures;
        // The frame rate starts from the fixture for every new link and can then differ from link
        // to link, as the "frames" command changes it on the link.
        link->fps = m_context.fixture().fps;
        m_context.addLink(std::move(link));
    });
    return conn;
}

void SimPeer::receive(std::shared_ptr<PeerConnection> from, PeerRequest request) {
    // Behind a shared_ptr the request can still be changed by the task, whose own captures are
    // const, and the task can be copied even if a kind of request can only be moved.
    auto shared = std::make_shared<PeerRequest>(std::move(request));
    m_context.loop().post([this, from = std::move(from), shared] {
        Link* link = m_context.linkOf(from);
        // A link already removed gets nothing more: when a Close is followed by a hang-up of the
        // same connection, the second finds no link and ends here.
        if (!link) return;
        auto& request = *shared;
        std::string op;
        // `op` stays empty for a returned frame, which is fine only because passesSteps() lets
        // that kind through before it looks at `op`.
        if (!std::holds_alternative<request::ReleaseFrame>(request)) {
            auto call = describe(request);
            // Recorded before the steps run, so a request that a step holds back still shows among
            // the calls. It also has to come before the next line, which moves the name out of
            // `call`.
            m_records.record(call, isInput(request), link->params.sessionId);
            op = std::move(call.op);
        }
        if (std::visit([&](auto& r) { return passesSteps(*link, r, op); }, request)) route(*link, request);
    });
}

void SimPeer::hungUp(std::shared_ptr<PeerConnection> from) { receive(std::move(from), request::Close{}); }

// The treatment is chosen at compile time for each kind of request; only the branch that applies
// is built for it. True means that the caller goes on to route().
template <class Request>
bool SimPeer::passesSteps(Link& link, Request& r, const std::string& op) {
    constexpr StepHold hold = kStepHold<Request>;
    if constexpr (hold == StepHold::Unseen) {
        return true;
    } else if constexpr (hold == StepHold::Fired) {
        m_steps.trigger(link, op);
        return true;
    } else {
        // A start that begins an attempt leaves here without firing its steps; any other start
        // falls through to the same test as a held request.
        if constexpr (hold == StepHold::AfterTheFirst)
            if (beginsAttempt(r, link)) return true;
        // trigger() answers true when a step ended the connection, and the request then goes no
        // further.
        if (!m_steps.trigger(link, op)) return true;
        // Only some kinds carry a `done` to answer; the test lets this compile for the others,
        // which are dropped in silence. Without the answer, whoever waits on `done` would hear
        // nothing of a request that was held back.
        if constexpr (requires { r.done; }) answer(r.done, kEnded);
        return false;
    }
}

// The visit has no catch-all handler, so a new kind of request does not compile until it is given
// a line here, even if that line does nothing.
void SimPeer::route(Link& link, PeerRequest& request) {
    auto unreadable = [&](const char* what) { VORN_DEBUG(kLogTarget, "peer {}: a {} it cannot read", id(), what); };
    std::visit(
        Overloaded{
            [&](request::Start& r) { beginsAttempt(r, link) ? m_login.startAttempt(link) : m_login.startAgain(link); },
            [&](request::Reconnect&) { m_login.startAttempt(link); },
            [&](request::Login& r) { m_login.login(link, r); },
            [&](request::SendTwoFactor& r) { m_login.twoFactor(link, r); },
            [&](request::SelectWindowsSession& r) { m_login.selectWindowsSession(link, r); },
            [&](request::TypeOsPassword& r) { m_login.typeOsPassword(r); },
            [&](request::WaitingShown&) {
                // The user waits for a picture: a full one of every display in view.
                if (link.phase == Phase::Connected) m_frames.refreshViewed(link);
            },
            [&](request::SwitchDisplay& r) { m_frames.switchDisplay(link, r); },
            [&](request::Refresh& r) { m_frames.refresh(link, r); },
            [&](request::ChangeResolution& r) { m_frames.changeResolution(r); },
            [&](request::SetViewSize& r) { m_frames.setViewSize(r); },
            [&](request::ToggleVirtualDisplay& r) { m_frames.toggleVirtualDisplay(r); },
            [&](request::SetCodec& r) { m_frames.setCodec(r); },
            [&](request::SetImageQuality& r) { m_frames.setImageQuality(r); },
            [&](request::SetFps& r) { m_frames.setFps(link, r); },
            [&](request::TakeScreenshot& r) { m_frames.screenshot(link, r); },
            [&](request::RequestDisplayInit& r) { m_frames.requestDisplayInit(link, r); },
            [&](request::ReleaseFrame& r) { m_frames.release(link, r); },
            [&](request::Command& r) { m_commands.command(link, r); },
            [&](request::ElevateWithLogon& r) { m_commands.elevateWithLogon(link, r); },
            [&](request::SendNote& r) { m_commands.note(r); },
            [&](request::TogglePrivacy& r) { m_commands.togglePrivacy(r); },
            [&](request::BlockInput& r) { m_commands.blockInput(link, r); },
            [&](request::Close&) { removeLink(link); },
            [&](request::EnterOrLeave&) {},
            [&](request::CurrentSession&) {},
            [&](request::PrinterResponse&) {},
            [&](request::OpenTunnel& r) { m_tunnels.open(link, r); },
            [&](request::CloseTunnel& r) { m_tunnels.close(link, r); },
            [&](request::ReadDir& r) { m_files.readDir(link, r); },
            [&](request::ReadEmptyDirs& r) { m_files.readEmptyDirs(link, r); },
            [&](request::ReadDirToRemove& r) { m_files.readDirToRemove(link, r); },
            [&](request::RemoveFile& r) { m_files.removeFile(link, r); },
            [&](request::RemoveEmptyDirs& r) { m_files.removeEmptyDirs(link, r); },
            [&](request::CreateDir& r) { m_files.createDir(link, r); },
            [&](request::RenameFile& r) { m_files.renameFile(link, r); },
            [&](request::ListFiles& r) { m_files.listFiles(link, r); },
            [&](request::ProbeFile& r) { m_files.probeFile(link, r); },
            [&](request::InspectFile& r) { m_files.inspectFile(link, r); },
            [&](request::ReadChunks& r) { m_files.readChunks(link, r); },
            [&](request::WriteChunks& r) { m_files.writeChunks(link, r); },
            [&](request::StopTransfer& r) { m_files.stopTransfer(link, r); },
            [&](request::SendChat& r) { m_chat.receive(link, r); },
            [&](request::RequestVoiceCall&) { m_chat.requestCall(link); },
            [&](request::CloseVoiceCall&) { m_chat.closeCall(link); },
            [&](request::KeyEvent& r) {
                // Input that the link may not give is dropped without an answer, though receive()
                // has recorded it by then. The link's id goes along so that removeLink() can
                // release input by link.
                if (m_context.takesInput(link)) m_input.key(r, link.id);
            },
            [&](request::RawKeyEvent& r) {
                if (m_context.takesInput(link)) m_input.rawKey(r, link.id);
            },
            [&](request::InputKey& r) {
                if (m_context.takesInput(link)) m_input.inputKey(r, link.id);
            },
            [&](request::InputString& r) {
                if (m_context.takesInput(link)) m_input.typeText(r.value);
            },
            [&](request::Mouse& r) {
                // The message is read only if input is taken from this link, so an unreadable one
                // is logged only in that case. Positions are handled against the desktop as the
                // displays stand now.
                if (m_context.takesInput(link) && !m_input.mouse(r.msg, m_displays.desktop(), link.id))
                    unreadable("mouse message");
            },
            [&](request::Pointer& r) {
                if (m_context.takesInput(link) && !m_input.pointer(r.msg, m_displays.desktop()))
                    unreadable("pointer message");
            },
        },
        request);
}

// Every facet lets go of the link before the context does. The context owns it, so `link` must not
// be used after the last call.
void SimPeer::removeLink(Link& link) {
    m_frames.stop(link);
    m_input.release(link.id);
    m_tunnels.closeLink(link);
    m_files.closeLink(link);
    m_chat.closeLink(link);
    m_context.removeLink(link);
}

void SimPeer::apply(Link* only, const json& actions) {
    // Chosen once, before any action runs, so all the actions that go to `targets` address the
    // same links.
    auto targets = m_context.linksOf(only);
    auto toTargets = [&](const ordered_json& event) {
        for (auto* link : targets) m_context.send(*link, event);
    };
    // The order of this table is the order in which actions are carried out. With both "chat" and
    // "drop" given, the drop comes first, although a json object would list "chat" before it.
    const std::pair<const char*, std::function<void(const json&)>> kActions[] = {
        {"fail",
         [&](const json& box) {
             for (auto* link : targets) m_login.end(*link, box);
         }},
        {"drop",
         [&](const json& drop) {
             // A "drop" is a "fail" with a fixed text; false does nothing.
             if (drop.is_boolean() && drop.get<bool>())
                 for (auto* link : targets) m_login.end(*link, json{{"text", "Connection reset by peer"}});
         }},
        {"box",
         [&](const json& box) {
             auto event = eventNamed("msgbox");
             // Each of the five fields is always sent, as a string. A box of just {"text": "Hi"}
             // goes out with empty type, title and link, and with hasRetry "false" from the line
             // below.
             for (const char* key : {"type", "title", "text", "link", "hasRetry"})
                 event[key] = box.contains(key) && box[key].is_string() ? box[key].get<std::string>() : std::string();
             if (event["hasRetry"] == "") event["hasRetry"] = "false";
             toTargets(event);
         }},
        {"emit", [&](const json& event) { toTargets(ordered_json(event)); }},
        {"permissions",
         [&](const json& permissions) {
             // Merges into the permissions held so far: names not mentioned keep their value.
             for (const auto& [name, granted] : permissions.items())
                 if (granted.is_boolean()) m_context.permissions()[name] = granted.get<bool>();
             // Permissions belong to the peer and not to a link, so the connected links are told
             // even when the action was aimed at one session.
             m_context.sendToConnected(m_context.permissionEvent());
         }},
        {"displays", [&](const json& displays) { m_frames.replaceDisplays(displays); }},
        {"follow_display", [&](const json& display) { m_frames.followDisplay(display.get<int64_t>()); }},
        {"texture_mode", [&](const json& on) { m_frames.textureMode(on.get<bool>()); }},
        {"pause_frames", [&](const json& paused) { m_frames.pause(paused.get<bool>()); }},
        {"block_input", [&](const json& on) { m_commands.setInputBlocked(on.get<bool>()); }},
        {"privacy_mode", [&](const json& on) { m_commands.setPrivacy(on.get<bool>()); }},
        {"cursor_position", [&](const json& position) { m_frames.placeCursor(position); }},
        {"cursor_id", [&](const json& cursor) { m_frames.showCursor(cursor.get<std::string>()); }},
        {"printer_request",
         [&](const json& job) {
             for (auto* link : targets) m_commands.sendPrintJob(*link, job);
         }},
        {"chat",
         [&](const json& chat) {
             for (auto* link : targets)
                 if (link->phase == Phase::Connected) m_chat.say(*link, chat["text"].get<std::string>());
         }},
    };
    // Keys missing from the table are passed over here; commands of the test control have had
    // their actions checked before they get this far.
    for (const auto& [key, act] : kActions)
        if (auto it = actions.find(key); it != actions.end()) act(*it);
}

// Each facet writes its own keys into one shared object, so key names must not clash between
// facets. Reads their state without a lock and therefore has to run on the loop.
json SimPeer::stateJson() const {
    json state;
    state["id"] = id();
    m_frames.writeState(state);
    state["permissions"] = m_context.permissions();
    state["buttons"] = m_input.buttons();
    state["keys"] = m_input.keys();
    state["typed"] = m_input.typed();
    m_commands.writeState(state);
    m_login.writeState(state);
    m_tunnels.writeState(state);
    m_files.writeState(state);
    m_chat.writeState(state);
    auto connections = json::array();
    for (const auto& link : m_context.links()) {
        json connection = m_frames.linkState(*link);
        connection["session"] = link->params.sessionId;
        connection["kind"] = int(link->params.kind);
        connection["phase"] = phaseName(link->phase);
        connections.push_back(std::move(connection));
    }
    state["connections"] = connections;
    return state;
}

// Must not be called from the peer's own thread: it would wait for a task that only that thread
// can run. The wait is also what lets the task hold `command` and `answer` by reference.
json SimPeer::control(const json& command) {
    std::promise<json> answer;
    auto answered = answer.get_future();
    m_context.loop().post([&] {
        try {
            answer.set_value(controlOnLoop(command));
        } catch (const std::exception& e) {
            // A wrongly typed field makes the json library throw; caught here, it becomes an error
            // answer instead of leaving the caller waiting for a promise nobody fulfils.
            answer.set_value({{"error", std::string("bad command: ") + e.what()}});
        }
    });
    return answered.get();
}

json SimPeer::controlOnLoop(const json& command) {
    std::string cmd = command.value("cmd", "");
    std::optional<std::string> session;
    if (auto s = command.find("session"); s != command.end() && s->is_string()) session = s->get<std::string>();
    // The input rows are kept after a session ended, so they are read without its link.
    if (cmd == "input") return {{"ok", true}, {"input", m_records.input(session, command.value("clear", false))}};
    // Stays null when no session is named. A named session needs a live link from here on, so
    // "calls" for an ended session is an error where "input" is not.
    Link* only = nullptr;
    if (session) {
        // The scan does not stop at a match: if several links share a session id, the last one is
        // taken.
        for (const auto& link : m_context.links())
            if (link->params.sessionId == *session) only = link.get();
        if (!only) return {{"error", "no connection of session " + *session}};
    }
    // Everything is checked before apply() starts, so refused actions change nothing.
    auto act = [&](const json& actions) -> json {
        if (auto checked = state::checkStepActions(actions, cmd); !checked.ok())
            return {{"error", checked.error().text}};
        // Checked here because apply() has no way to answer with an error.
        if (auto follow = actions.find("follow_display");
            follow != actions.end() && !m_displays.has(follow->get<int64_t>()))
            return {{"error", noDisplay(follow->get<int64_t>())}};
        apply(only, actions);
        return {{"ok", true}};
    };
    if (cmd == "state") return {{"ok", true}, {"state", stateJson()}};
    if (cmd == "calls") return {{"ok", true}, {"calls", m_records.calls(session, command.value("clear", false))}};
    if (cmd == "frames") {
        auto fps = command.find("fps");
        auto unthrottled = command.find("unthrottled");
        // Both options are checked before either is used, so a bad "unthrottled" does not leave a
        // new frame rate behind.
        if (fps != command.end() && !fps->is_number_integer())
            return {{"error", "\"fps\" is a whole number of frames a second"}};
        if (unthrottled != command.end() && !unthrottled->is_boolean())
            return {{"error", "\"unthrottled\" is true or false"}};
        if (unthrottled != command.end()) m_frames.setUnthrottled(*unthrottled);
        for (auto* link : m_context.linksOf(only)) {
            // Out-of-range rates are pulled to the nearest limit and not refused: 0 becomes 1, and
            // 500 becomes 120.
            if (fps != command.end()) link->fps = std::clamp<int64_t>(fps->get<int64_t>(), 1, 120);
            // Called for every chosen link even without "fps", so a bare "frames" command starts
            // them at the rate they have.
            m_frames.start(*link);
        }
        return {{"ok", true}};
    }
    if (cmd == "act") return act(command.value("actions", json::object()));
    // The shorthand commands wrap their field as a single action and so pass the same check as
    // "act"; a missing field goes in as null.
    if (cmd == "emit") return act(json{{"emit", command.value("event", json())}});
    if (cmd == "box") return act(json{{"box", command.value("box", json())}});
    if (cmd == "permissions") return act(json{{"permissions", command.value("permissions", json())}});
    // Leaving out "paused" means true, so resuming takes an explicit false.
    if (cmd == "pause_frames") return act(json{{"pause_frames", command.value("paused", true)}});
    if (cmd == "texture_mode") return act(json{{"texture_mode", command.value("on", true)}});
    if (cmd == "drop") return act(json{{"drop", true}});
    if (cmd == "pause_transfers") {
        auto paused = command.find("paused");
        // Unlike "pause_frames", this has no default: the command must say true or false.
        if (paused == command.end() || !paused->is_boolean()) return {{"error", "\"paused\" is true or false"}};
        m_files.pause(paused->get<bool>());
        return {{"ok", true}};
    }
    return {{"error", "unknown command \"" + cmd + "\""}};
}

}  // namespace quillmar::core::peer

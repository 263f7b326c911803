/*
 * Plays a client that dials into this machine and acts out the steps of its fixture. While m_loop
 * runs, the client's state is handled there: public calls post their work to it, and so does the
 * connection's listener. An event goes through heard(), which updates the state, notes the event
 * and fires the steps it triggers; these end in apply(), as do the actions given to act().
 * connect(), close(), act() and state() wait for the loop, so a call from the loop's own thread
 * would block it for good.
 */
#include "host/core/peer/sim_client.h"

#include <algorithm>
#include <future>

#include "host/core/runtime/overloaded.h"

namespace quillmar::core::peer {
namespace {

using nlohmann::json;

// The credit window of a sent file's stream.
constexpr size_t kSendWindow = 1024 * 1024;
constexpr size_t kSendChunk = 64 * 1024;

// What a client asks for by default; dialIn() lays the choices of its options over a copy.
const std::map<std::string, bool>& wishedPermissions() {
    static const std::map<std::string, bool> kWished{{"keyboard", true}, {"clipboard", true}, {"audio", true},
                                                     {"file", true},     {"restart", true},   {"recording", true}};
    return kWished;
}

incoming::Kind kindNamed(const std::string& name) {
    if (name == "file") return incoming::Kind::FileTransfer;
    if (name == "camera") return incoming::Kind::Camera;
    if (name == "port_forward") return incoming::Kind::PortForward;
    return incoming::Kind::Remote;
}

// What a client writes down of an event it hears, and the trigger of its steps that the event
// fires (the connection manager's operation behind it).
struct HeardEvent {
    json record;
    const char* trigger;
};

// There is no catch-all here: a new kind of event does not compile until it is given a record and
// a trigger.
HeardEvent describeHeard(const IncomingEvent& event) {
    return std::visit(
        Overloaded{
            [](const incoming::LoginAnswer& e) {
                return HeardEvent{{{"event", "login"}, {"error", e.error}}, "cm_login_res"};
            },
            [](const incoming::Permission& e) {
                return HeardEvent{{{"event", "permission"}, {"name", e.name}, {"enabled", e.enabled}},
                                  "cm_switch_permission"};
            },
            [](const incoming::ChatText& e) {
                return HeardEvent{{{"event", "chat"}, {"text", e.text}}, "cm_send_chat"};
            },
            [](const incoming::VoiceCallAnswer& e) {
                return HeardEvent{{{"event", "voice_call"}, {"accepted", e.accepted}}, "cm_handle_incoming_voice_call"};
            },
            [](const incoming::VoiceCallEnded&) {
                return HeardEvent{{{"event", "voice_call_ended"}}, "cm_close_voice_call"};
            },
            [](const incoming::Elevated&) {
                return HeardEvent{{{"event", "elevated"}}, "cm_elevate_portable"};
            },
            [](const incoming::SwitchBack&) {
                return HeardEvent{{{"event", "switch_back"}}, "cm_switch_back"};
            },
            [](const incoming::FileDone& e) {
                return HeardEvent{{{"event", "file"}, {"id", e.job}, {"error", e.error}}, "cm_file"};
            },
        },
        event);
}

}  // namespace

// A file on its way to this machine: the connection it goes over, its stream, how much of it
// goes (`size`, or less for a client that stalls) and how much went.
struct SimClient::Outgoing {
    std::shared_ptr<IncomingConnection> conn;
    std::shared_ptr<ByteStream> stream;
    uint64_t size = 0;
    uint64_t stallAt = 0;
    uint64_t sent = 0;
};

// The loop's name is made from m_id, as `id` has been moved from by then; m_id has to be
// initialized before m_loop.
SimClient::SimClient(std::string id, state::ClientFixture fixture, Clock& clock, AcceptorOf acceptorOf)
    : m_id(std::move(id)),
      m_fixture(std::move(fixture)),
      m_acceptorOf(std::move(acceptorOf)),
      m_loop(clock, "client " + m_id) {}

SimClient::~SimClient() {
    m_loop.stop();
    // A reader woken later must not reach this client.
    for (auto& out : m_sending) out->stream->whenWritable([] {});
    if (m_conn) m_conn->close();
}

// Runs on the loop. An empty answer means that the login was sent; whether it is accepted comes
// later as a LoginAnswer. What is known of the last connection is reset, but the step counts and
// the last job number carry on, so a step with `times` 1 that has fired does not fire again after
// a second dial.
std::string SimClient::dial(const std::shared_ptr<IncomingAcceptor>& acceptor, incoming::Login login) {
    if (connected()) return "the client " + m_id + " is connected already";
    m_conn = std::make_shared<IncomingConnection>(
        std::weak_ptr<IncomingAcceptor>(acceptor),
        incoming::Hello{.clientId = m_id, .name = m_fixture.name, .platform = m_fixture.platform});
    m_endedBy.clear();
    m_heard.clear();
    m_authorized = false;
    m_voiceCall = "none";
    m_permissions = login.permissions;
    // What the acceptor says arrives on its thread and is kept on the client's.
    m_conn->setListener(
        [this](IncomingEvent&& event) {
            m_loop.post(
                [this, shared = std::make_shared<IncomingEvent>(std::move(event))] { heard(std::move(*shared)); });
        },
        [this, conn = std::weak_ptr(m_conn)] {
            m_loop.post([this, conn] {
                // The end of an earlier connection may be handled after a new dial; it no longer
                // matches m_conn then and changes nothing.
                if (conn.lock() == m_conn) m_endedBy = "acceptor";
            });
        });
    // The listener is set before the acceptor learns of the connection, so that it is in place for
    // the first event.
    acceptor->accepted(m_conn);
    m_conn->request(std::move(login));
    return "";
}

std::string SimClient::connect(const std::shared_ptr<IncomingAcceptor>& acceptor) {
    std::promise<std::string> answer;
    // The lambda refers to locals of this function, which stay alive because get() waits for the
    // answer.
    m_loop.post([&] {
        incoming::Login login;
        login.password = m_fixture.password;
        login.permissions = wishedPermissions();
        answer.set_value(dial(acceptor, std::move(login)));
    });
    return answer.get_future().get();
}

void SimClient::close() {
    std::promise<void> done;
    m_loop.post([&] {
        hangUp(false);
        done.set_value();
    });
    done.get_future().get();
}

// `close` only decides whether a Leave goes out first; the connection is closed either way.
void SimClient::hangUp(bool close) {
    if (!connected()) return;
    if (close) m_conn->request(incoming::Leave{.close = true});
    m_conn->close();
    m_endedBy = "client";
}

void SimClient::trigger(const std::string& on) {
    m_loop.post([this, on] { fire(on); });
}

void SimClient::fire(const std::string& on) {
    const auto& steps = m_fixture.steps;
    for (size_t i = 0; i < steps.size(); ++i) {
        const auto& step = steps[i];
        if (step.on != on) continue;
        // The count rises at the trigger, so one that comes during the delay finds it raised: with
        // `times` 1 and `afterMs` 500, a second trigger after 100 ms does nothing.
        auto& fired = m_stepsFired[i];
        if (step.times != 0 && fired >= step.times) continue;
        ++fired;
        if (step.afterMs == 0) {
            apply(step.actions);
            continue;
        }
        m_loop.postAfter(std::chrono::milliseconds(step.afterMs), [this, actions = step.actions] { apply(actions); });
    }
}

std::string SimClient::act(const json& actions) {
    // apply() reads fields such as the chat's text without looking whether they are there, so the
    // actions are checked first. An action that fails for want of a connection is not answered
    // here but noted.
    if (auto checked = state::checkClientActions(actions, "act"); !checked.ok()) return checked.error().text;
    std::promise<void> done;
    m_loop.post([&] {
        apply(actions);
        done.set_value();
    });
    done.get_future().wait();
    return "";
}

// The order is fixed here, whatever the order in the JSON: dialing comes first and hanging up
// last, so one object with "hang_up", "chat" and "dial_in" dials, sends the chat and then leaves.
void SimClient::apply(const json& actions) {
    auto has = [&](const char* key) { return actions.contains(key); };
    if (has("dial_in")) dialIn(actions["dial_in"]);
    auto live = [&](const char* action) {
        if (connected()) return true;
        note({{"event", action}, {"error", "the client is not connected"}});
        return false;
    };
    if (has("chat") && live("chat")) m_conn->request(incoming::Chat{actions["chat"]["text"].get<std::string>()});
    if (has("voice_call") && live("voice_call")) {
        // A new call stays "waiting" until its VoiceCallAnswer comes; ending one counts at once.
        bool end = actions["voice_call"].value("end", false);
        m_voiceCall = end ? "none" : "waiting";
        m_conn->request(incoming::VoiceCall{.end = end});
    }
    if (has("click") && live("click")) m_conn->request(incoming::Click{});
    if (has("move") && live("move")) m_conn->request(incoming::Move{});
    if (has("file") && live("file")) {
        const json& file = actions["file"];
        if (file.is_array())
            for (const auto& action : file) fileAction(action);
        else
            fileAction(file);
    }
    if (has("elevation") && live("elevation"))
        m_conn->request(incoming::AskElevation{.can = actions["elevation"].value("can", false),
                                               .offer = actions["elevation"].value("offer", true)});
    if (has("hang_up")) hangUp(actions["hang_up"].value("close", true));
}

void SimClient::dialIn(const json& options) {
    auto acceptor = m_acceptorOf ? m_acceptorOf() : nullptr;
    if (!acceptor) return note({{"event", "dial_in"}, {"error", "nothing here accepts incoming clients"}});
    incoming::Login login{.password = m_fixture.password,
                          .kind = kindNamed(options.value("kind", "remote")),
                          .name = options.value("name", ""),
                          .portForward = options.value("port_forward", ""),
                          .permissions = wishedPermissions(),
                          .fromSwitch = options.value("from_switch", false),
                          .authorized = options.value("authorized", false)};
    // Only the names given change: {"audio": false} leaves the other five defaults on.
    if (auto wished = options.find("permissions"); wished != options.end())
        for (const auto& [name, on] : wished->items()) login.permissions[name] = on.get<bool>();
    if (auto error = dial(acceptor, std::move(login)); !error.empty()) note({{"event", "dial_in"}, {"error", error}});
}

void SimClient::fileAction(const json& action) {
    const std::string op = action["op"];
    const std::string path = action["path"];
    // A given ID can raise the last number but not lower it: after 3, an action with ID 10 makes
    // it 10, the next one without an ID takes 11, and a later ID 5 leaves it at 11.
    int32_t job = action.contains("id") ? action["id"].get<int32_t>() : m_lastJob + 1;
    m_lastJob = std::max(m_lastJob, job);
    if (op == "remove") return m_conn->request(incoming::RemovePath{job, path});
    if (op == "create_dir") return m_conn->request(incoming::CreateDir{job, path});
    if (op == "rename") return m_conn->request(incoming::Rename{job, path, action["new_name"].get<std::string>()});
    auto out = std::make_shared<Outgoing>();
    out->conn = m_conn;
    out->stream = std::make_shared<ByteStream>(kSendWindow);
    out->size = action["size"].get<uint64_t>();
    // A "sent" below the size makes the client stall: with a size of 1000 and 300 sent, pump()
    // stops at 300 and does not finish the stream. A value above the size is cut to it.
    out->stallAt = std::min(out->size, action.value("sent", out->size));
    // Kept here so that the destructor can replace the callback waiting on its stream.
    m_sending.push_back(out);
    m_conn->request(incoming::SendFile{.job = job,
                                       .path = path,
                                       .size = out->size,
                                       .overwrite = action.value("overwrite", true),
                                       .stream = out->stream});
    pump(out);
}

void SimClient::pump(const std::shared_ptr<Outgoing>& out) {
    // Once its connection has ended no more of the file comes, nor its end: what this machine
    // read so far is all it gets.
    if (out->conn->closed()) {
        std::erase(m_sending, out);
        return;
    }
    std::string chunk;
    // `sent` keeps the position between calls, so a stream that was full is taken up where it
    // stopped. With room for it all, 100000 bytes go as 65536 and 34464; an empty file skips the
    // loop and is finished at once.
    while (out->sent < out->stallAt && !out->stream->cancelled()) {
        chunk.resize(size_t(std::min<uint64_t>(kSendChunk, out->stallAt - out->sent)));
        // Each byte is made from its offset in the file, so nothing has to be stored of what a
        // full stream did not take.
        for (size_t i = 0; i < chunk.size(); ++i) chunk[i] = sentByte(out->sent + i);
        size_t taken = out->stream->write(chunk);
        out->sent += taken;
        if (taken < chunk.size()) {
            // Full: on again once this machine has read some.
            return out->stream->whenWritable([this, out] { m_loop.post([this, out] { pump(out); }); });
        }
    }
    // A stalled client sends no end either.
    if (out->sent == out->size && !out->stream->cancelled()) out->stream->finish();
    std::erase(m_sending, out);
}

void SimClient::heard(IncomingEvent&& event) {
    auto described = describeHeard(event);
    // The handlers take non-const references: with const ones the catch-all at the end would be
    // the better match and take the events meant for them.
    std::visit(Overloaded{
                   [&](incoming::LoginAnswer& e) { m_authorized = e.error.empty(); },
                   [&](incoming::Permission& e) { m_permissions[e.name] = e.enabled; },
                   [&](incoming::VoiceCallAnswer& e) { m_voiceCall = e.accepted ? "running" : "none"; },
                   [&](incoming::VoiceCallEnded&) { m_voiceCall = "none"; },
                   [](auto&) {},
               },
               event);
    // The state is updated before the steps fire, so a step acts on what its event left: one on
    // "cm_login_res" already finds m_authorized set.
    note(std::move(described.record));
    fire(described.trigger);
}

json SimClient::state() {
    std::promise<json> answer;
    // Gathered in one task on the loop, so the values belong to the same moment.
    m_loop.post([&] {
        answer.set_value({{"connected", connected()},
                          {"ended_by", m_endedBy},
                          {"authorized", m_authorized},
                          {"permissions", m_permissions},
                          {"voice_call", m_voiceCall},
                          {"heard", m_heard}});
    });
    return answer.get_future().get();
}

}  // namespace quillmar::core::peer

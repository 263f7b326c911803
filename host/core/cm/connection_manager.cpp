/*
 * Keeps the list of clients connected to this machine and passes word between them and the window.
 * A connection waits in m_pending until its login turns it into an entry; from then on its
 * requests find that entry by connection pointer, while the window's calls find it by ID. Methods
 * that have something to tell change the state under m_mutex and collect their events and
 * deliveries in an After list, which they run once the lock is let go. That order matters because
 * the mutex is not recursive: a callback that came back into the manager under the lock would
 * deadlock. File work goes to m_files, which answers the client's connection directly.
 */
#include "host/core/cm/connection_manager.h"

#include <algorithm>
#include <utility>

#include "host/core/runtime/overloaded.h"

namespace quillmar::core::cm {
namespace {

using nlohmann::json;
using nlohmann::ordered_json;
using vorn_common::Error;
using vorn_common::ErrorKind;
namespace incoming = peer::incoming;

// Client names and chat may hold bytes that are not UTF-8; the replace handler puts a substitute
// character there, where the default one would throw.
std::string dump(const ordered_json& value) { return value.dump(-1, ' ', false, json::error_handler_t::replace); }

Error unknown(int32_t id) { return Error{ErrorKind::InvalidInput, "no connection " + std::to_string(id)}; }

// Runs the steps in the order they were collected, so a delivery queued before an event also goes
// out before it. Call it without m_mutex.
void runAll(const std::vector<std::function<void()>>& after) {
    for (const auto& step : after) step();
}

}  // namespace

ConnectionManager::ConnectionManager(Setup setup)
    : m_setup(std::move(setup)), m_files(m_setup.clock, m_setup.filesRoot, m_setup.post) {}

ConnectionManager::~ConnectionManager() { shutdown(); }

// Taking each connection out of its entry before ending it keeps the window uninformed: a hungUp
// that follows finds no entry for that connection and posts nothing. A second run, as when the
// destructor follows an explicit call, has no connection left to end.
void ConnectionManager::shutdown() {
    m_files.stop();
    std::vector<std::shared_ptr<peer::IncomingConnection>> ending;
    {
        std::lock_guard lock(m_mutex);
        ending = std::exchange(m_pending, {});
        for (auto& entry : m_entries)
            if (entry.conn) ending.push_back(std::exchange(entry.conn, nullptr));
    }
    // Runs without the lock, since an ending connection may report back through hungUp, which
    // takes it.
    for (auto& conn : ending) conn->end();
}

// The caller holds m_mutex. The pointer goes into the m_entries vector, so adding or erasing an
// entry makes it invalid.
ConnectionManager::Entry* ConnectionManager::find(int32_t id) {
    auto it = std::find_if(m_entries.begin(), m_entries.end(), [&](const Entry& e) { return e.record.id == id; });
    return it == m_entries.end() ? nullptr : &*it;
}

// An ended entry holds a null connection, so a client that has hung up is no longer found this way
// although its ID still is.
ConnectionManager::Entry* ConnectionManager::find(const std::shared_ptr<peer::IncomingConnection>& conn) {
    auto it = std::find_if(m_entries.begin(), m_entries.end(), [&](const Entry& e) { return e.conn == conn; });
    return it == m_entries.end() ? nullptr : &*it;
}

// Tells an ID that is not in the list from one kept after its client hung up. With id 4 and "the
// chat", the second case reads "the chat: connection 4 has ended". The caller holds m_mutex for as
// long as it uses the entry.
vorn_common::Result<ConnectionManager::Entry*> ConnectionManager::live(int32_t id, const char* what) {
    Entry* entry = find(id);
    if (!entry) return unknown(id);
    if (!entry->conn)
        return Error{ErrorKind::InvalidInput, std::string(what) + ": connection " + std::to_string(id) + " has ended"};
    return entry;
}

// The text is made now, under the lock, so the event shows the state at this moment even if the
// entry changes or goes before the step runs. The name is set first because ordered_json keeps
// insertion order.
void ConnectionManager::postEvent(After& after, const char* name, ordered_json fields) {
    ordered_json event;
    event["name"] = name;
    for (auto& [key, value] : fields.items()) event[key] = value;
    after.push_back([post = m_setup.post, text = dump(event)] { post(text); });
}

// The client travels as JSON text inside a string field, so the reader parses twice: first the
// event, then its "client" value.
void ConnectionManager::postClient(After& after, const char* name, const Entry& entry) {
    postEvent(after, name, {{"client", dump(entry.record.toJson())}});
}

// The new call state goes out ahead of the named event, so the window has the client's flags when
// it handles that event.
void ConnectionManager::postCall(After& after, const Entry& entry, const char* event) {
    postClient(after, "update_voice_call_state", entry);
    postEvent(after, event, ordered_json::object());
}

// The step holds its own reference to the connection, so it still works after the entry is erased,
// as on a refused login. std::function needs a copyable closure, hence the shared pointer around
// the event; the event is moved out when the step runs, so a step may run once. For an ended
// client nothing is queued.
void ConnectionManager::deliver(After& after, const Entry& entry, peer::IncomingEvent event) {
    if (!entry.conn) return;
    after.push_back([conn = entry.conn, shared = std::make_shared<peer::IncomingEvent>(std::move(event))] {
        conn->deliver(std::move(*shared));
    });
}

// Captures the connection and not the entry, because the entry may move or be erased before the
// file work is done.
CmFiles::Done ConnectionManager::answerFile(const Entry& entry, int32_t job) {
    return [conn = entry.conn, job](const std::string& error) { conn->deliver(incoming::FileDone{job, error}); };
}

void ConnectionManager::accepted(std::shared_ptr<peer::IncomingConnection> conn) {
    std::lock_guard lock(m_mutex);
    m_pending.push_back(std::move(conn));
}

// A login counts once: it must come from a pending connection, and a repeated one is dropped
// because the first took the connection out of m_pending. Other requests sent before the login
// find no entry and are dropped too.
void ConnectionManager::receive(std::shared_ptr<peer::IncomingConnection> from, peer::IncomingRequest request) {
    After after;
    {
        std::lock_guard lock(m_mutex);
        if (auto* login = std::get_if<incoming::Login>(&request)) {
            auto pending = std::find(m_pending.begin(), m_pending.end(), from);
            if (pending == m_pending.end()) return;
            m_pending.erase(pending);
            this->login(from, *login, after);
        } else if (Entry* entry = find(from)) {
            act(*entry, request, after);
        }
    }
    runAll(after);
}

// Builds the client's entry from the login and the connection's opening parameters, and announces
// it. The caller holds m_mutex and has already taken the connection out of m_pending.
void ConnectionManager::login(const std::shared_ptr<peer::IncomingConnection>& conn, incoming::Login& login,
                              After& after) {
    const auto& hello = conn->params();
    Entry entry;
    entry.conn = conn;
    ClientRecord& r = entry.record;
    // The counter goes up and is not given back, so the ID of a removed client does not pass to a
    // later one.
    r.id = ++m_lastId;
    r.authorized = login.authorized;
    r.isFileTransfer = login.kind == incoming::Kind::FileTransfer;
    r.isViewCamera = login.kind == incoming::Kind::Camera;
    r.portForward = login.kind == incoming::Kind::PortForward ? login.portForward : std::string();
    r.name = login.name.empty() ? hello.name : login.name;
    r.peerId = hello.clientId;
    // Every known permission gets a definite value: one the login does not mention is off, and a
    // name in the login that is not in kPermissionNames is ignored.
    for (const char* name : kPermissionNames) {
        auto wished = login.permissions.find(name);
        *r.permission(name) = wished != login.permissions.end() && wished->second;
    }
    r.fromSwitch = login.fromSwitch;
    // A new connection of a peer replaces its connection that ended.
    std::erase_if(m_entries, [&](const Entry& e) { return e.record.disconnected && e.record.peerId == r.peerId; });
    m_entries.push_back(std::move(entry));
    // Taken after the push, which may have moved the whole vector.
    const Entry& added = m_entries.back();
    postClient(after, "add_connection", added);
    // The window hears of an unapproved client as well, so that its user can decide; that client
    // gets its LoginAnswer later, from loginResponse.
    if (added.record.authorized) deliver(after, added, incoming::LoginAnswer{});
}

// Applies one request of a logged-in client to its record, under m_mutex. Requests that the record
// does not allow change nothing; refused file work is still answered with an error, so the
// client's job does not wait.
void ConnectionManager::act(Entry& entry, peer::IncomingRequest& request, After& after) {
    ClientRecord& r = entry.record;
    // Input of the client's user on this machine: only what its permissions let through.
    auto controls = [&] { return r.authorized && r.remote() && r.keyboard; };
    auto fileClient = [&](int32_t job) {
        if (r.authorized && r.isFileTransfer) return true;
        deliver(after, entry, incoming::FileDone{job, "not a file-transfer connection admitted here"});
        return false;
    };
    std::visit(Overloaded{
                   [&](incoming::Login&) {},
                   [&](incoming::Chat& c) {
                       if (r.authorized)
                           postEvent(after, "chat_server_mode", {{"id", std::to_string(r.id)}, {"text", c.text}});
                   },
                   [&](incoming::VoiceCall& c) {
                       if (!r.authorized) return;
                       // Ends a ringing call as well as a running one. Without either there is
                       // nothing to close, and no event goes out.
                       if (c.end) {
                           if (!r.inVoiceCall && !r.incomingVoiceCall) return;
                           r.inVoiceCall = r.incomingVoiceCall = false;
                           return postCall(after, entry, "on_voice_call_closed");
                       }
                       // A repeated request while a call rings or runs is dropped, so the window
                       // is not asked twice.
                       if (r.inVoiceCall || r.incomingVoiceCall) return;
                       r.incomingVoiceCall = true;
                       postCall(after, entry, "on_voice_call_incoming");
                   },
                   [&](incoming::Click&) {
                       if (controls()) entry.lastClick = m_setup.wallMs();
                   },
                   [&](incoming::Move&) {
                       // One time is shared by all clients, unlike the click time, which each
                       // entry keeps for itself.
                       if (controls()) m_lastMove = m_setup.wallMs();
                   },
                   [&](incoming::SendFile& f) {
                       // A refused transfer has its stream cancelled besides the error answer that
                       // fileClient queued.
                       if (!fileClient(f.job)) return f.stream->cancel();
                       // Made ahead of the call because the order in which arguments are evaluated
                       // is not fixed, and the same call gives f away.
                       auto done = answerFile(entry, f.job);
                       m_files.send(r.id, std::move(f), std::move(done));
                   },
                   [&](incoming::RemovePath& f) {
                       if (fileClient(f.job)) m_files.remove(r.id, f.job, f.path, answerFile(entry, f.job));
                   },
                   [&](incoming::CreateDir& f) {
                       if (fileClient(f.job)) m_files.createDir(r.id, f.job, f.path, answerFile(entry, f.job));
                   },
                   [&](incoming::Rename& f) {
                       if (fileClient(f.job)) m_files.rename(r.id, f.path, f.newName, answerFile(entry, f.job));
                   },
                   [&](incoming::AskElevation& e) {
                       if (!r.authorized) return;
                       // Kept for the manager as a whole: the latest authorised client to ask
                       // decides the value, and it stays when that client leaves.
                       m_canElevate = e.can;
                       postEvent(after, "show_elevation", {{"show", e.offer ? "true" : "false"}});
                   },
                   [&](incoming::Leave& l) { entry.leavingForGood = l.close; },
               },
               request);
}

// Forgets a connection that never logged in without an event. An entry that closeConnection or
// loginResponse already erased is not found either, so the window does not hear of the same end
// twice.
void ConnectionManager::hungUp(std::shared_ptr<peer::IncomingConnection> from) {
    After after;
    {
        std::lock_guard lock(m_mutex);
        std::erase(m_pending, from);
        Entry* entry = find(from);
        if (!entry) return;
        m_files.endConnection(entry->record.id);
        // Copied because the erase below leaves the entry pointer invalid.
        const int32_t id = entry->record.id;
        if (entry->leavingForGood) {
            std::erase_if(m_entries, [&](const Entry& e) { return e.record.id == id; });
        } else {
            // The null connection is what makes live() refuse later decisions and deliver() skip
            // this client.
            entry->conn = nullptr;
            entry->record.disconnected = true;
            entry->record.inVoiceCall = entry->record.incomingVoiceCall = false;
        }
        // "close" tells whether the entry is gone. For client 3 that left for good, find(3) is
        // null and the event says "true"; if it merely dropped off, the entry is still there and
        // it says "false".
        postEvent(after, "on_client_remove", {{"id", std::to_string(id)}, {"close", find(id) ? "false" : "true"}});
    }
    runAll(after);
}

std::string ConnectionManager::clientsJson() {
    std::lock_guard lock(m_mutex);
    auto list = ordered_json::array();
    for (const auto& entry : m_entries) list.push_back(entry.record.toJson());
    return dump(list);
}

size_t ConnectionManager::count() {
    std::lock_guard lock(m_mutex);
    return m_entries.size();
}

// Refusing also works on a client that is already authorised: it is told, removed and ended. A
// refusal posts no on_client_remove.
vorn_common::Status ConnectionManager::loginResponse(int32_t id, bool accept) {
    After after;
    std::shared_ptr<peer::IncomingConnection> refused;
    {
        std::lock_guard lock(m_mutex);
        auto entry = live(id, "the login");
        if (!entry.ok()) return entry.error();
        Entry& e = *entry.value();
        if (accept) {
            // A repeated approval ends here, so the client does not get a second LoginAnswer.
            if (e.record.authorized) return {};
            e.record.authorized = true;
            deliver(after, e, incoming::LoginAnswer{});
            // Posted a second time with the same ID, now with the client authorised.
            postClient(after, "add_connection", e);
        } else {
            deliver(after, e, incoming::LoginAnswer{"this machine's user refused the connection"});
            // Holds the connection past the erase of its entry, so it can be ended below.
            refused = e.conn;
            m_files.endConnection(id);
            std::erase_if(m_entries, [&](const Entry& x) { return x.record.id == id; });
        }
    }
    runAll(after);
    // Comes after runAll so the reason for the refusal is handed over before the connection ends.
    if (refused) refused->end();
    return {};
}

vorn_common::Status ConnectionManager::switchPermission(int32_t id, const std::string& name, bool enabled) {
    // Checked first because the pointer that permission() gives for the name is dereferenced
    // below.
    if (!isPermissionName(name)) return Error{ErrorKind::InvalidInput, "no permission named " + name};
    After after;
    {
        std::lock_guard lock(m_mutex);
        Entry* entry = find(id);
        if (!entry) return unknown(id);
        *entry->record.permission(name) = enabled;
        // An ended client's record takes the change too; deliver() then has no connection to tell.
        deliver(after, *entry, incoming::Permission{name, enabled});
    }
    runAll(after);
    return {};
}

// Works on live and ended clients alike; for an ended one there is no connection to end.
vorn_common::Status ConnectionManager::closeConnection(int32_t id) {
    After after;
    std::shared_ptr<peer::IncomingConnection> closing;
    {
        std::lock_guard lock(m_mutex);
        Entry* entry = find(id);
        if (!entry) return unknown(id);
        closing = entry->conn;
        m_files.endConnection(id);
        std::erase_if(m_entries, [&](const Entry& e) { return e.record.id == id; });
        // Posted here because the entry is already erased: the hungUp that may follow finds
        // nothing and stays silent.
        postEvent(after, "on_client_remove", {{"id", std::to_string(id)}, {"close", "true"}});
    }
    if (closing) closing->end();
    runAll(after);
    return {};
}

vorn_common::Status ConnectionManager::removeDisconnected(int32_t id) {
    std::lock_guard lock(m_mutex);
    Entry* entry = find(id);
    if (!entry) return unknown(id);
    // A live client has to go through closeConnection, which also ends its connection and file
    // work.
    if (entry->conn) return Error{ErrorKind::InvalidInput, "connection " + std::to_string(id) + " has not ended"};
    std::erase_if(m_entries, [&](const Entry& e) { return e.record.id == id; });
    return {};
}

vorn_common::Status ConnectionManager::sendChat(int32_t id, const std::string& text) {
    After after;
    {
        std::lock_guard lock(m_mutex);
        auto entry = live(id, "the chat");
        if (!entry.ok()) return entry.error();
        deliver(after, *entry.value(), incoming::ChatText{text});
    }
    runAll(after);
    return {};
}

// Valid while a call is ringing. Accepting moves (incoming, in call) from (true, false) to (false,
// true), refusing moves it to (false, false), so a second answer gets the error.
vorn_common::Status ConnectionManager::answerVoiceCall(int32_t id, bool accept) {
    After after;
    {
        std::lock_guard lock(m_mutex);
        auto entry = live(id, "the voice call");
        if (!entry.ok()) return entry.error();
        Entry& e = *entry.value();
        if (!e.record.incomingVoiceCall)
            return Error{ErrorKind::InvalidInput, "connection " + std::to_string(id) + " asks for no voice call"};
        e.record.incomingVoiceCall = false;
        e.record.inVoiceCall = accept;
        deliver(after, e, incoming::VoiceCallAnswer{accept});
        postCall(after, e, accept ? "on_voice_call_started" : "on_voice_call_closed");
    }
    runAll(after);
    return {};
}

vorn_common::Status ConnectionManager::closeVoiceCall(int32_t id) {
    After after;
    {
        std::lock_guard lock(m_mutex);
        Entry* entry = find(id);
        if (!entry) return unknown(id);
        // Having no call is not an error. hungUp clears both flags, so a client that hung up also
        // returns here.
        if (!entry->record.inVoiceCall && !entry->record.incomingVoiceCall) return {};
        entry->record.inVoiceCall = entry->record.incomingVoiceCall = false;
        deliver(after, *entry, incoming::VoiceCallEnded{});
        postCall(after, *entry, "on_voice_call_closed");
    }
    runAll(after);
    return {};
}

vorn_common::Status ConnectionManager::elevate(int32_t id) {
    After after;
    {
        std::lock_guard lock(m_mutex);
        auto entry = live(id, "the elevation");
        if (!entry.ok()) return entry.error();
        deliver(after, *entry.value(), incoming::Elevated{});
    }
    runAll(after);
    return {};
}

vorn_common::Status ConnectionManager::switchBack(int32_t id) {
    After after;
    {
        std::lock_guard lock(m_mutex);
        auto entry = live(id, "switching back");
        if (!entry.ok()) return entry.error();
        deliver(after, *entry.value(), incoming::SwitchBack{});
    }
    runAll(after);
    return {};
}

// Also answers for an ended client as long as its entry is kept.
vorn_common::Result<int64_t> ConnectionManager::clickTime(int32_t id) {
    std::lock_guard lock(m_mutex);
    Entry* entry = find(id);
    if (!entry) return unknown(id);
    return entry->lastClick;
}

int64_t ConnectionManager::moveTime() {
    std::lock_guard lock(m_mutex);
    return m_lastMove;
}

bool ConnectionManager::canElevate() {
    std::lock_guard lock(m_mutex);
    return m_canElevate;
}

}  // namespace quillmar::core::cm

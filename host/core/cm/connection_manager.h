#pragma once

#include <cstdint>
#include <filesystem>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include "host/core/cm/client_record.h"
#include "host/core/cm/cm_files.h"
#include "host/core/peer/incoming_connection.h"
#include "host/core/peer/task_loop.h"
#include "libs/vorn_common/src/result.h"

namespace quillmar::core::cm {

// The connection manager's side of the core: it takes the clients that connect to this machine
// (the answering end of every incoming connection) and keeps them, in arrival order, as the
// connection manager's window reads them, with connection IDs from 1. It tells the window what
// changed through `post` ("add_connection", "on_client_remove", "update_voice_call_state",
// "on_voice_call_incoming", "on_voice_call_started", "on_voice_call_closed", "chat_server_mode",
// "show_elevation", "cm_file_transfer_log") and carries the window's decisions to the clients.
//
// A client is seen before it acts: until it is authorised (its login needed no approval, or
// this machine's user approved it) its chat, calls, input and file work are ignored. A remote
// client's clicks and moves count only while it has the keyboard permission. A client that
// hangs up is removed when it said so, else kept as disconnected until the window removes it; a
// new connection of the same peer replaces a disconnected one.
//
// Called from the clients' threads (the acceptor's side) and the window's calls; `post` and the
// deliveries to the clients run outside the lock.
class ConnectionManager : public peer::IncomingAcceptor, public std::enable_shared_from_this<ConnectionManager> {
  public:
    struct Setup {
        peer::Clock& clock;  // paces the reports of the file transfers
        std::function<void(const std::string& eventJson)> post;
        // The directory whose files the file-transfer clients reach (none: no files).
        std::optional<std::filesystem::path> filesRoot;
        // Milliseconds since the epoch: the time of a client's click or move.
        std::function<int64_t()> wallMs;
    };

    explicit ConnectionManager(Setup setup);
    ~ConnectionManager() override;

    void accepted(std::shared_ptr<peer::IncomingConnection> conn) override;
    void receive(std::shared_ptr<peer::IncomingConnection> from, peer::IncomingRequest request) override;
    void hungUp(std::shared_ptr<peer::IncomingConnection> from) override;

    // The clients as the JSON text of an array of client objects, and their number.
    std::string clientsJson();
    size_t count();

    // The window's decisions. Each answers an error naming the connection ID it does not know.
    vorn_common::Status loginResponse(int32_t id, bool accept);
    vorn_common::Status switchPermission(int32_t id, const std::string& name, bool enabled);
    vorn_common::Status closeConnection(int32_t id);
    vorn_common::Status removeDisconnected(int32_t id);
    vorn_common::Status sendChat(int32_t id, const std::string& text);
    vorn_common::Status answerVoiceCall(int32_t id, bool accept);
    vorn_common::Status closeVoiceCall(int32_t id);
    vorn_common::Status elevate(int32_t id);
    vorn_common::Status switchBack(int32_t id);

    // The time of the client's latest click on this machine (0: none yet), and of the latest
    // move of any client, in milliseconds since the epoch.
    vorn_common::Result<int64_t> clickTime(int32_t id);
    int64_t moveTime();
    // Whether this machine could elevate, as the clients' requests say (false until one asks).
    bool canElevate();

    // Blocks until the file work asked so far has run (tests).
    void drain() { m_files.drain(); }
    // Ends every connection and the file work, without a word to the window.
    void shutdown();

  private:
    struct Entry {
        ClientRecord record;
        std::shared_ptr<peer::IncomingConnection> conn;  // none once it ended
        bool leavingForGood = false;
        int64_t lastClick = 0;
    };
    // What runs after the lock is let go: events and deliveries.
    using After = std::vector<std::function<void()>>;

    Entry* find(int32_t id);
    Entry* find(const std::shared_ptr<peer::IncomingConnection>& conn);
    // The entry of `id` with a live connection; the error naming the ID otherwise.
    vorn_common::Result<Entry*> live(int32_t id, const char* what);
    void login(const std::shared_ptr<peer::IncomingConnection>& conn, peer::incoming::Login& login, After& after);
    void act(Entry& entry, peer::IncomingRequest& request, After& after);
    void postEvent(After& after, const char* name, nlohmann::ordered_json fields);
    void postClient(After& after, const char* name, const Entry& entry);
    void postCall(After& after, const Entry& entry, const char* event);
    void deliver(After& after, const Entry& entry, peer::IncomingEvent event);
    CmFiles::Done answerFile(const Entry& entry, int32_t job);

    Setup m_setup;
    std::mutex m_mutex;                                                // guards the members below
    std::vector<std::shared_ptr<peer::IncomingConnection>> m_pending;  // accepted, not logged in yet
    std::vector<Entry> m_entries;
    int32_t m_lastId = 0;
    int64_t m_lastMove = 0;
    bool m_canElevate = false;

    CmFiles m_files;
};

}  // namespace quillmar::core::cm

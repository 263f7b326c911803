#pragma once

#include <cstdint>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "host/core/peer/peer_messages.h"
#include "host/core/session/session.h"

namespace quillmar::core::session {

// The live sessions of the core, by session ID (from session_add_sync or
// session_add_existed_sync until session_close). Thread-safe.
class SessionRegistry {
  public:
    // Adds a session; false when its ID is live already.
    bool add(std::shared_ptr<Session> session);
    std::shared_ptr<Session> find(const SessionId& id) const;
    // By the 36-character text of the ID (the direct frame reader's form).
    std::shared_ptr<Session> find(const std::string& idText) const;
    std::shared_ptr<Session> remove(const SessionId& id);
    std::vector<std::shared_ptr<Session>> all() const;

    // The live sessions to a peer of one kind.
    uint64_t count(const std::string& peerId, peer::SessionKind kind) const;
    // The sessions that share the connection of `group`.
    uint64_t groupSize(const std::string& group) const;
    // A logged-in session to the peer of the given kinds, to attach a further view to.
    std::shared_ptr<Session> liveConnection(const std::string& peerId, peer::SessionKind kind) const;
    // Whether `token` is the connection token of a live session to the peer.
    bool admits(const std::string& peerId, const std::string& token) const;

  private:
    mutable std::mutex m_mutex;
    std::map<std::string, std::shared_ptr<Session>> m_sessions;
};

}  // namespace quillmar::core::session

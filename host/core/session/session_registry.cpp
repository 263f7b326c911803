/*
 * Keeps the live sessions in one map keyed by ID text, behind one mutex. Callers get shared
 * pointers, so a session taken from here stays usable after the lock is released or the entry is
 * removed. The queries walk the whole map and call into the sessions while the mutex is held, so
 * those session methods must not call back into the registry.
 */
#include "host/core/session/session_registry.h"

namespace quillmar::core::session {

bool SessionRegistry::add(std::shared_ptr<Session> session) {
    std::lock_guard lock(m_mutex);
    // emplace() leaves an existing entry untouched, so a duplicate ID answers false and the first
    // session stays registered.
    return m_sessions.emplace(session->idText(), session).second;
}

std::shared_ptr<Session> SessionRegistry::find(const SessionId& id) const { return find(id.text()); }

std::shared_ptr<Session> SessionRegistry::find(const std::string& idText) const {
    std::lock_guard lock(m_mutex);
    auto it = m_sessions.find(idText);
    return it == m_sessions.end() ? nullptr : it->second;
}

std::shared_ptr<Session> SessionRegistry::remove(const SessionId& id) {
    std::lock_guard lock(m_mutex);
    auto it = m_sessions.find(id.text());
    if (it == m_sessions.end()) return nullptr;
    // The pointer is moved out before the erase, so the map's reference passes to the caller and a
    // last release happens outside the lock.
    auto session = std::move(it->second);
    m_sessions.erase(it);
    return session;
}

// Answers a snapshot: the caller can work on the sessions without the lock, though some may have
// been removed since.
std::vector<std::shared_ptr<Session>> SessionRegistry::all() const {
    std::lock_guard lock(m_mutex);
    std::vector<std::shared_ptr<Session>> out;
    for (const auto& [id, session] : m_sessions) out.push_back(session);
    return out;
}

uint64_t SessionRegistry::count(const std::string& peerId, peer::SessionKind kind) const {
    std::lock_guard lock(m_mutex);
    uint64_t n = 0;
    for (const auto& [id, session] : m_sessions) n += session->peerId() == peerId && session->kind() == kind;
    return n;
}

uint64_t SessionRegistry::groupSize(const std::string& group) const {
    std::lock_guard lock(m_mutex);
    uint64_t n = 0;
    for (const auto& [id, session] : m_sessions) n += session->group() == group;
    return n;
}

std::shared_ptr<Session> SessionRegistry::liveConnection(const std::string& peerId, peer::SessionKind kind) const {
    std::lock_guard lock(m_mutex);
    // The map is ordered by ID text, so of several matches the lowest ID wins, not the oldest
    // session.
    for (const auto& [id, session] : m_sessions)
        if (session->peerId() == peerId && session->kind() == kind && !session->attached() && session->loggedIn())
            return session;
    return nullptr;
}

bool SessionRegistry::admits(const std::string& peerId, const std::string& token) const {
    std::lock_guard lock(m_mutex);
    bool admitted = false;
    // Every session is asked, so the time taken does not tell which one (if any) matched.
    for (const auto& [id, session] : m_sessions) admitted |= session->peerId() == peerId && session->admits(token);
    return admitted;
}

}  // namespace quillmar::core::session

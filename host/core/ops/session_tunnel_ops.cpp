// The forwarded ports of QuillmarCore's port-forward sessions, their RDP button, and the system
// keys of a session view.

#include <algorithm>
#include <string>

#include <nlohmann/json.hpp>

#include "host/core/ops/core_support.h"
#include "host/core/ops/quillmar_core.h"
#include "libs/vorn_common/src/log/log.h"

namespace quillmar::core {
namespace {

// The text of a port outside 1-65535, or empty when it is one.
std::string badPort(const char* which, int32_t port) {
    if (port >= 1 && port <= 65535) return {};
    return std::string(which) + " port " + std::to_string(port) + " is not a port number (1-65535)";
}

std::string trimmed(const std::string& text) {
    auto first = text.find_first_not_of(" \t\r\n");
    // A blank text has to end here, because substr() throws when it starts at npos.
    if (first == std::string::npos) return {};
    // For "  host " the first character kept is at 2 and the last at 5, so the length is 5 - 2 + 1
    // = 4.
    return text.substr(first, text.find_last_not_of(" \t\r\n") - first + 1);
}

}  // namespace

// The listener is opened before the forward is stored, so a port that cannot be opened never gets
// into the peer's record. A local port can be forwarded once per peer.
void QuillmarCore::sessionAddPortForward(Reply<void> reply, SessionId sessionId, int32_t localPort,
                                         std::string remoteHost, int32_t remotePort) {
    auto s = session(sessionId);
    if (!live(reply, s)) return;
    for (const auto& error : {badPort("local", localPort), badPort("remote", remotePort)})
        if (!error.empty()) return reply.error(kBadArgumentCode, std::string(reply.operation()) + ": " + error);
    state::PortForward forward{localPort, trimmed(remoteHost), remotePort};
    // A host of nothing but white space was trimmed to an empty text above and becomes localhost
    // as well.
    if (forward.remoteHost.empty()) forward.remoteHost = "localhost";
    later(std::move(reply), [this, s, forward](Reply<void>& r) {
        auto stored = m_peers.load(s->peerId());
        if (stored && std::any_of(stored->portForwards.begin(), stored->portForwards.end(),
                                  [&](const state::PortForward& f) { return f.localPort == forward.localPort; }))
            return r.error(kBadArgumentCode, std::string(r.operation()) + ": local port " +
                                                 std::to_string(forward.localPort) + " is forwarded already");
        if (auto listened = s->listen(forward); !listened.ok()) return fail(r, listened.error());
        auto updated = m_peers.update(
            s->peerId(), [&](state::PeerRecord& peer) { peer.portForwards.push_back(forward); }, true);
        // The forward was not stored, so its listener is closed again; otherwise a port would stay
        // open that the peer's record does not show.
        if (!updated.ok()) s->stopListening(forward.localPort);
        answer(r, updated);
    });
}

void QuillmarCore::sessionRemovePortForward(Reply<void> reply, SessionId sessionId, int32_t localPort) {
    auto s = session(sessionId);
    if (!live(reply, s)) return;
    later(std::move(reply), [this, s, localPort](Reply<void>& r) {
        // Set by the callback and read after update() returns, so the callback has to run within
        // that call.
        bool found = false;
        auto updated = m_peers.update(s->peerId(), [&](state::PeerRecord& peer) {
            found = std::erase_if(peer.portForwards,
                                  [&](const state::PortForward& f) { return f.localPort == localPort; }) > 0;
        });
        // The listener is stopped whether or not the record held the port, so one that is open
        // without a stored entry ends too.
        s->stopListening(localPort);
        // A failed update is reported with its own error; that the port was not forwarded is known
        // only when the update succeeded.
        if (updated.ok() && !found)
            return r.error(kBadArgumentCode, std::string(r.operation()) + ": local port " + std::to_string(localPort) +
                                                 " is not forwarded");
        answer(r, updated);
    });
}

void QuillmarCore::sessionNewRdp(Reply<void> reply, SessionId sessionId) {
    auto s = session(sessionId);
    if (!live(reply, s)) return;
    // No RDP client is on this machine: the page waits for nothing, so the text reaches the user
    // through the session's toast as well as the error reply.
    s->postToast("error", notSupportedError(reply.operation()).text);
    notSupported(reply);
}

void QuillmarCore::hostStopSystemKeyPropagate(Reply<void> reply, bool stopped) {
    {
        // The inner block frees the mutex before the reply is sent. A window keeps only its latest
        // value, which peerControl reads for "system_keys".
        std::lock_guard lock(m_stateMutex);
        m_systemKeysStopped[reply.windowId()] = stopped;
    }
    reply.ok();
}

void QuillmarCore::seedPortForwards() {
    if (!m_setup.fixture.peers) return;
    for (const auto& [id, peer] : m_setup.fixture.peers->peers) {
        if (peer.portForwards.empty()) continue;
        // The ID by value: clang 14 lets no lambda capture a structured binding by name.
        m_worker.post([this, id = id, forwards = peer.portForwards] {
            // Forwards already in the record win over those of the fixture, so changes made in
            // earlier runs are not overwritten. An empty stored list does not count as such and is
            // filled.
            auto stored = m_peers.load(id);
            if (stored && !stored->portForwards.empty()) return;
            auto seeded = m_peers.update(
                id, [&](state::PeerRecord& record) { record.portForwards = forwards; }, true);
            if (!seeded.ok())
                VORN_WARN(kLogTarget, "cannot store the forwards of peer {}: {}", id, seeded.error().text);
        });
    }
}

}  // namespace quillmar::core

/*
 * Links a session to its peer through a weak reference, so requests made after the peer is gone
 * are dropped, and close() turns off both directions before it tells the peer.
 */
#include "host/core/peer/peer_connection.h"

#include "host/core/peer/sim_peer.h"

namespace quillmar::core::peer {

PeerConnection::PeerConnection(std::weak_ptr<SimPeer> peer, ConnectParams params)
    : m_peer(std::move(peer)), m_params(std::move(params)) {}

void PeerConnection::setListener(Listener listener) {
    std::lock_guard lock(m_mutex);
    m_listener = std::make_shared<Listener>(std::move(listener));
}

void PeerConnection::request(PeerRequest request) {
    if (closed()) return;
    if (auto peer = m_peer.lock()) peer->receive(shared_from_this(), std::move(request));
}

void PeerConnection::close() {
    {
        std::lock_guard lock(m_mutex);
        if (m_closed) return;
        m_closed = true;
        m_listener.reset();
    }
    if (auto peer = m_peer.lock()) peer->receive(shared_from_this(), request::Close{});
}

bool PeerConnection::closed() const {
    std::lock_guard lock(m_mutex);
    return m_closed;
}

void PeerConnection::deliver(PeerEvent event) {
    std::shared_ptr<Listener> listener;
    {
        std::lock_guard lock(m_mutex);
        // The copy keeps the listener alive while it runs outside the lock, so it may call close()
        // or setListener() from within without a deadlock.
        listener = m_listener;
    }
    if (listener) (*listener)(std::move(event));
}

}  // namespace quillmar::core::peer

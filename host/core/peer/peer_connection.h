#pragma once

#include <functional>
#include <memory>
#include <mutex>

#include "host/core/peer/peer_messages.h"

namespace quillmar::core::peer {

class SimPeer;

// The link between one session and its simulated peer, the only way they reach each other:
// requests go to the peer's thread, events come back on it to the session's listener. Either
// side may end it; after close() no request reaches the peer and no event the session.
class PeerConnection : public std::enable_shared_from_this<PeerConnection> {
  public:
    using Listener = std::function<void(PeerEvent&&)>;

    PeerConnection(std::weak_ptr<SimPeer> peer, ConnectParams params);

    const ConnectParams& params() const { return m_params; }

    // Session side. The listener is called on the peer's thread, one event at a time.
    void setListener(Listener listener);
    void request(PeerRequest request);
    void close();
    bool closed() const;

    // Peer side: hands one event to the session (dropped once the connection is closed).
    void deliver(PeerEvent event);

  private:
    std::weak_ptr<SimPeer> m_peer;
    ConnectParams m_params;
    mutable std::mutex m_mutex;
    std::shared_ptr<Listener> m_listener;
    bool m_closed = false;
};

}  // namespace quillmar::core::peer

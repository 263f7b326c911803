#pragma once

#include "host/core/peer/connection.h"
#include "host/core/peer/peer_messages.h"

namespace quillmar::core::peer {

// A session's connection to a simulated peer: the session dials with ConnectParams, sends
// PeerRequest and hears PeerEvent; the peer answers.
struct PeerProtocol {
    using Hello = ConnectParams;
    using Up = PeerRequest;
    using Down = PeerEvent;
};

using PeerConnection = Connection<PeerProtocol>;

}  // namespace quillmar::core::peer

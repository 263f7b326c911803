#pragma once

// A simulated peer driven directly through one connection, in virtual time: what it delivers is
// kept, its state read through its test control.

#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "host/core/peer/peer_connection.h"
#include "host/core/peer/sim_peer.h"
#include "host/core/peer/task_loop.h"

namespace quillmar::core::peer::testing {

// What a connection heard from its peer.
struct PeerHeard {
    std::mutex mutex;
    std::vector<std::string> names;  // the names of the user-interface events, in order
    int frames = 0;
    int disconnected = 0;
    int screenshots = 0;
};

class PeerRig {
  public:
    // `peer` is the JSON text of the peer's fixture entry.
    explicit PeerRig(const std::string& peer);
    ~PeerRig();

    // A new connection of session `session`, listened to by a PeerHeard of its own.
    std::shared_ptr<PeerConnection> connect(const std::string& session, ConnectParams params = {});
    PeerHeard& heard(const std::shared_ptr<PeerConnection>& conn);
    // Sends a request and waits until the peer has done with it.
    void send(const std::shared_ptr<PeerConnection>& conn, PeerRequest request);
    void advance(std::chrono::milliseconds by);
    void drain() { peer->drain(); }
    nlohmann::json state();
    // The connection of a session in the state ("connections"), null when there is none.
    nlohmann::json connection(const std::string& session);

    ManualClock clock;
    std::shared_ptr<SimPeer> peer;

  private:
    std::vector<std::pair<std::shared_ptr<PeerConnection>, std::unique_ptr<PeerHeard>>> m_heard;
};

// A Done that keeps its answer: "" for success, the reason otherwise, "unanswered" before.
struct Answer {
    std::shared_ptr<std::string> text = std::make_shared<std::string>("unanswered");
    Done done() const {
        return [text = text](const std::string& error) { *text = error; };
    }
};

}  // namespace quillmar::core::peer::testing

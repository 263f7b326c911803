#pragma once

#include <map>
#include <memory>
#include <optional>
#include <string>

#include <nlohmann/json.hpp>

#include "host/core/peer/sim_peer.h"
#include "host/core/peer/task_loop.h"
#include "host/core/state/peer_fixture.h"

namespace quillmar::core::peer {

// The simulated peers of a core: one SimPeer per peer ID of the fixture, on the fixture's clock
// (or the one a test gives). Without "peers" in the fixture there are none and the test control
// refuses every command.
class PeerNetwork {
  public:
    PeerNetwork(const std::optional<state::PeerFixtures>& fixtures, Clock* clock = nullptr);
    ~PeerNetwork();

    bool declared() const { return m_declared; }
    // The peer of an ID, none when the fixture has no such peer.
    std::shared_ptr<SimPeer> find(const std::string& id) const;
    Clock& clock() { return *m_clock; }

    // One command of the test control (see peer_control.h of the tests): {"cmd": ..., "peer": id,
    // ...} in, a JSON object with "ok" or "error" out.
    nlohmann::json control(const nlohmann::json& command);
    // Waits until no peer has anything left to do now.
    void drain();

  private:
    bool m_declared = false;
    std::unique_ptr<ManualClock> m_ownClock;
    Clock* m_clock;
    std::map<std::string, std::shared_ptr<SimPeer>> m_peers;
};

}  // namespace quillmar::core::peer

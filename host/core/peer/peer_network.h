#pragma once

#include <map>
#include <mutex>
#include <memory>
#include <optional>
#include <string>

#include <nlohmann/json.hpp>

#include "host/core/peer/incoming_connection.h"
#include "host/core/peer/sim_client.h"
#include "host/core/peer/sim_peer.h"
#include "host/core/peer/socket_watcher.h"
#include "host/core/peer/task_loop.h"
#include "host/core/state/fixtures/peer_fixture.h"

namespace quillmar::core::peer {

// The simulated peers of a core: one SimPeer per peer ID of the fixture, which sessions call, and
// one SimClient per client ID, which calls this machine through the acceptor set here; all on
// the fixture's clock (or the one a test gives), with one socket watcher for whichever of them
// relays sockets. Without "peers", "clients" or "peer_time" in the fixture there are none and the
// test control refuses every command.
class PeerNetwork {
  public:
    PeerNetwork(const std::optional<state::PeerFixtures>& fixtures, Clock* clock = nullptr);
    ~PeerNetwork();

    bool declared() const { return m_declared; }
    // The peer of an ID, none when the fixture has no such peer.
    std::shared_ptr<SimPeer> find(const std::string& id) const;
    Clock& clock() { return *m_clock; }
    SocketWatcher& sockets() { return m_sockets; }
    // What takes the simulated clients that connect in (none: "client_connect" is refused).
    void setAcceptor(std::weak_ptr<IncomingAcceptor> acceptor);
    // Fires the clients' scripted steps on `on` ("cm_init").
    void triggerClients(const std::string& on);
    bool hasClients() const { return !m_clients.empty(); }

    // One command of the test control (see peer_control.h of the tests): {"cmd": ..., "peer": id,
    // ...} in, a JSON object with "ok" or "error" out.
    nlohmann::json control(const nlohmann::json& command);
    // Waits until no peer has anything left to do now.
    void drain();

  private:
    nlohmann::json clientControl(const std::string& cmd, const nlohmann::json& command);
    std::shared_ptr<IncomingAcceptor> acceptor();

    bool m_declared = false;
    std::unique_ptr<ManualClock> m_ownClock;
    Clock* m_clock;
    // Declared before the peers and clients: it outlives their watches.
    SocketWatcher m_sockets;
    std::map<std::string, std::shared_ptr<SimPeer>> m_peers;
    std::map<std::string, std::unique_ptr<SimClient>> m_clients;
    std::mutex m_acceptorMutex;
    std::weak_ptr<IncomingAcceptor> m_acceptor;
};

}  // namespace quillmar::core::peer

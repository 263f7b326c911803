/*
 * Turns a fixture into simulated peers and clients on one clock and answers JSON commands about
 * them. The constructor settles the clock first, as each peer and client is built with a reference
 * to it. control() checks a command, carries out those for the whole network itself, hands client
 * commands to clientControl() and passes the rest to the peer they name. The acceptor is looked up
 * at each dial, so it can be set after construction and may be gone again by then.
 */
#include "host/core/peer/peer_network.h"

namespace quillmar::core::peer {

using nlohmann::json;

PeerNetwork::PeerNetwork(const std::optional<state::PeerFixtures>& fixtures, Clock* clock) {
    m_declared = fixtures.has_value();
    // A clock passed in wins over the fixture's manual time, which in turn wins over the real
    // clock.
    if (!clock && fixtures && fixtures->manualTime) {
        m_ownClock = std::make_unique<ManualClock>();
        clock = m_ownClock.get();
    }
    m_clock = clock ? clock : &realClock();
    if (!fixtures) return;
    for (const auto& [id, fixture] : fixtures->peers)
        m_peers.emplace(id, std::make_shared<SimPeer>(id, fixture, *m_clock, &m_sockets));
    for (const auto& [id, fixture] : fixtures->clients)
        m_clients.emplace(id, std::make_unique<SimClient>(id, fixture, *m_clock, [this] { return acceptor(); }));
}

// The caller gets a strong reference, so the acceptor lives on while it is used after the mutex is
// released. Null when none was set or it has gone.
std::shared_ptr<IncomingAcceptor> PeerNetwork::acceptor() {
    std::lock_guard lock(m_acceptorMutex);
    return m_acceptor.lock();
}

void PeerNetwork::triggerClients(const std::string& on) {
    for (auto& [id, client] : m_clients) client->trigger(on);
}

void PeerNetwork::setAcceptor(std::weak_ptr<IncomingAcceptor> acceptor) {
    std::lock_guard lock(m_acceptorMutex);
    m_acceptor = std::move(acceptor);
}

PeerNetwork::~PeerNetwork() {
    // The clients' threads ask for the acceptor: they end before its members go.
    m_clients.clear();
}

std::shared_ptr<SimPeer> PeerNetwork::find(const std::string& id) const {
    auto it = m_peers.find(id);
    return it == m_peers.end() ? nullptr : it->second;
}

void PeerNetwork::drain() {
    for (auto& [id, peer] : m_peers) peer->drain();
    for (auto& [id, client] : m_clients) client->drain();
}

json PeerNetwork::clientControl(const std::string& cmd, const json& command) {
    if (cmd == "clients") {
        auto ids = json::array();
        for (const auto& [id, client] : m_clients) ids.push_back(id);
        return {{"ok", true}, {"clients", ids}};
    }
    if (!command.contains("client") || !command["client"].is_string())
        return {{"error", "\"" + cmd + "\" needs \"client\""}};
    auto id = command["client"].get<std::string>();
    auto it = m_clients.find(id);
    if (it == m_clients.end()) return {{"error", "the fixture has no client " + id}};
    SimClient& client = *it->second;
    if (cmd == "client") return {{"ok", true}, {"client", client.state()}};
    if (cmd == "client_close") {
        client.close();
        return {{"ok", true}};
    }
    if (cmd == "act") {
        if (auto error = client.act(command.value("actions", json::object())); !error.empty())
            return {{"error", error}};
        return {{"ok", true}};
    }
    // Only "client_connect" comes this far. Its "ok" means that the login was sent, not that it
    // was accepted.
    auto accepting = acceptor();
    if (!accepting) return {{"error", "nothing here accepts incoming clients"}};
    if (auto error = client.connect(accepting); !error.empty()) return {{"error", error}};
    return {{"ok", true}};
}

json PeerNetwork::control(const json& command) {
    if (!m_declared) return {{"error", "the core fixture declares no peers"}};
    if (!command.is_object() || !command.contains("cmd") || !command["cmd"].is_string())
        return {{"error", "a command is an object with \"cmd\""}};
    std::string cmd = command["cmd"].get<std::string>();
    if (cmd == "peers") {
        auto ids = json::array();
        for (const auto& [id, peer] : m_peers) ids.push_back(id);
        return {{"ok", true}, {"peers", ids}};
    }
    // "act" exists for both sides: with "client" it goes to a client, without it to the peer named
    // in "peer".
    if (cmd == "clients" || cmd == "client" || cmd == "client_connect" || cmd == "client_close" ||
        (cmd == "act" && command.contains("client")))
        return clientControl(cmd, command);
    if (cmd == "drain") {
        drain();
        return {{"ok", true}};
    }
    if (cmd == "advance") {
        auto* manual = dynamic_cast<ManualClock*>(m_clock);
        if (!manual) return {{"error", "the peers run in real time (\"peer_time\": \"manual\" moves them by hand)"}};
        if (!command.contains("ms") || !command["ms"].is_number_integer() || command["ms"].get<int64_t>() < 0)
            return {{"error", "\"advance\" needs \"ms\""}};
        // Work that is already due runs before the time moves, so timers it sets count from the
        // old time; the second drain waits for what the move made due. With "ms" 250, a timer of
        // 200 ms set during the first drain has come due by the second.
        drain();
        manual->advance(std::chrono::milliseconds(command["ms"].get<int64_t>()));
        drain();
        return {{"ok", true}, {"now_ms", manual->now().count()}};
    }
    if (!command.contains("peer") || !command["peer"].is_string()) return {{"error", "\"" + cmd + "\" needs \"peer\""}};
    auto peer = find(command["peer"].get<std::string>());
    if (!peer) return {{"error", "the fixture has no peer " + command["peer"].get<std::string>()}};
    return peer->control(command);
}

}  // namespace quillmar::core::peer

/*
 * Builds a SimPeer on a manual clock and keeps what its connections deliver. Requests and time
 * steps are followed by a drain of the peer, so a test can look at the results as soon as send()
 * or advance() returns. State is read back as JSON through the peer's own control command.
 */
#include "tests/host/core/peer/sim_peer_test_support.h"

#include <stdexcept>

#include "host/core/runtime/overloaded.h"
#include "host/core/state/fixtures/peer_fixture.h"

namespace quillmar::core::peer::testing {

using nlohmann::json;

PeerRig::PeerRig(const std::string& peerJson) {
    auto fixtures = state::parsePeerFixtures(json{{"peers", {{"p", json::parse(peerJson)}}}});
    if (!fixtures.ok()) throw std::runtime_error(fixtures.error().text);
    peer = std::make_shared<SimPeer>("p", fixtures.value().peers.at("p"), clock);
}

PeerRig::~PeerRig() {
    // The listeners hold bare pointers into m_heard, so the connections are closed and the peer
    // drained here, before the members are destroyed.
    for (auto& [conn, heard] : m_heard) conn->close();
    peer->drain();
}

std::shared_ptr<PeerConnection> PeerRig::connect(const std::string& session, ConnectParams params) {
    params.sessionId = session;
    auto conn = peer->connect(std::move(params));
    auto heard = std::make_unique<PeerHeard>();
    conn->setListener([h = heard.get()](PeerEvent&& event) {
        std::lock_guard lock(h->mutex);
        std::visit(Overloaded{
                       [&](event::Ui& e) { h->names.push_back(json::parse(e.json).value("name", "")); },
                       [&](event::Frame&) { ++h->frames; },
                       [&](event::Disconnected&) { ++h->disconnected; },
                       [&](event::Screenshot&) { ++h->screenshots; },
                       [](auto&) {},
                   },
                   event);
    });
    m_heard.emplace_back(conn, std::move(heard));
    return conn;
}

PeerHeard& PeerRig::heard(const std::shared_ptr<PeerConnection>& conn) {
    for (auto& [c, h] : m_heard)
        if (c == conn) return *h;
    throw std::logic_error("not a connection of this rig");
}

void PeerRig::send(const std::shared_ptr<PeerConnection>& conn, PeerRequest request) {
    conn->request(std::move(request));
    peer->drain();
}

void PeerRig::advance(std::chrono::milliseconds by) {
    // The first drain lets queued work set its timers from the old time; the second runs what the
    // new time made due. Without the first, a 1000 ms timer still to be set would start counting
    // after the step.
    peer->drain();
    clock.advance(by);
    peer->drain();
}

json PeerRig::state() { return peer->control(json{{"cmd", "state"}})["state"]; }

json PeerRig::connection(const std::string& session) {
    auto now = state();
    for (const auto& c : now["connections"])
        if (c["session"] == session) return c;
    return nullptr;
}

}  // namespace quillmar::core::peer::testing

#pragma once

#include <memory>
#include <string>

#include <nlohmann/json.hpp>

#include "host/core/peer/peer_chat.h"
#include "host/core/peer/peer_commands.h"
#include "host/core/peer/peer_connection.h"
#include "host/core/peer/peer_displays.h"
#include "host/core/peer/peer_files.h"
#include "host/core/peer/peer_frames.h"
#include "host/core/peer/peer_input.h"
#include "host/core/peer/peer_link.h"
#include "host/core/peer/peer_login.h"
#include "host/core/peer/peer_messages.h"
#include "host/core/peer/peer_records.h"
#include "host/core/peer/peer_steps.h"
#include "host/core/peer/peer_tunnels.h"
#include "host/core/peer/socket_watcher.h"
#include "host/core/peer/task_loop.h"
#include "host/core/state/fixtures/peer_fixture.h"

namespace quillmar::core::peer {

// One simulated peer: a machine with displays, a cursor, permissions and a user, built from its
// fixture entry, that sessions connect to. All of its state lives on its own thread; connections
// reach it with requests, and every event it sends is made from that state when it is sent.
//
// The peer is made of facets, one per concern, each with its own part of the state: the
// displays (PeerDisplays) and their frames (PeerFrames), the login (PeerLogin), the scripted
// steps (PeerSteps), the input (PeerInput), the remote machine's commands (PeerCommands), the
// tunnels of forwarded ports (PeerTunnels), its files (PeerFiles), its user's chat and voice
// calls (PeerChat) and the records of what arrived (PeerRecords).
// SimPeer itself only routes: each kind of request to its facet, each action of a step to its
// facet, each command of the test control.
class SimPeer : public Endpoint<PeerProtocol>, public std::enable_shared_from_this<SimPeer> {
  public:
    // `sockets` waits on the sockets of the peer's tunnels (none: every tunnel is refused).
    SimPeer(std::string id, state::PeerFixture fixture, Clock& clock, SocketWatcher* sockets = nullptr);
    ~SimPeer();

    const std::string& id() const { return m_context.id(); }
    const state::PeerFixture& fixture() const { return m_context.fixture(); }
    // The peer's thread. The near ends of its tunnels (a session's listeners and their clients)
    // are served on it too, so a tunnel's bytes change threads only between the sockets' waits
    // and this loop.
    TaskLoop& loop() { return m_context.loop(); }

    // A new connection (not yet started: the session starts it with request::Start).
    std::shared_ptr<PeerConnection> connect(ConnectParams params);

    // From PeerConnection: queues a request for the peer's thread; a hang-up is a request::Close.
    void receive(std::shared_ptr<PeerConnection> from, PeerRequest request) override;
    void hungUp(std::shared_ptr<PeerConnection> from) override;

    // One command of the test control, run on the peer's thread; the answer is a JSON object.
    nlohmann::json control(const nlohmann::json& command);

    // Waits until the peer has nothing left to do now.
    void drain() { m_context.loop().drain(); }

  private:
    // Whether the scripted steps let a request of this kind through to its facet.
    template <class Request>
    bool passesSteps(Link& link, Request& request, const std::string& op);
    // The facet that carries out a request of each kind.
    void route(Link& link, PeerRequest& request);
    void removeLink(Link& link);
    // Carries out a step's actions (see peer_fixture.h), each by its facet, in the order given
    // there.
    void apply(Link* only, const nlohmann::json& actions);
    nlohmann::json controlOnLoop(const nlohmann::json& command);
    nlohmann::json stateJson() const;

    PeerContext m_context;
    PeerDisplays m_displays;
    PeerInput m_input;
    PeerFrames m_frames;
    PeerSteps m_steps;
    PeerLogin m_login;
    PeerCommands m_commands;
    PeerTunnels m_tunnels;
    PeerFiles m_files;
    PeerChat m_chat;
    PeerRecords m_records;
};

}  // namespace quillmar::core::peer

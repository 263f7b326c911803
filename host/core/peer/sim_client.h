#pragma once

#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "host/core/peer/incoming_connection.h"
#include "host/core/peer/task_loop.h"
#include "host/core/state/fixtures/peer_fixture.h"

namespace quillmar::core::peer {

// A simulated client: a machine that connects to this one from outside, built from its fixture
// entry. It dials in when the test control or one of its scripted steps says so (see
// peer_fixture.h for the steps and their actions), logs in, and then does what its actions say:
// chats, asks for voice calls, clicks and moves on this machine, works with this machine's files,
// hangs up. It keeps what it hears, and its steps fire on what it hears. Its state lives on its
// own thread, as a simulated peer's does.
class SimClient {
  public:
    // What accepts incoming clients here, asked at each dial (none: nothing does).
    using AcceptorOf = std::function<std::shared_ptr<IncomingAcceptor>()>;

    SimClient(std::string id, state::ClientFixture fixture, Clock& clock, AcceptorOf acceptorOf);
    ~SimClient();

    // Connects in through `acceptor` and logs in as a remote-control client that waits for
    // approval. An error text when it cannot (it is connected already).
    std::string connect(const std::shared_ptr<IncomingAcceptor>& acceptor);
    // The client hangs up (without a word: this machine keeps it as disconnected).
    void close();
    // Fires the client's steps on `on` ("cm_init", ...).
    void trigger(const std::string& on);
    // Carries out actions of a step now; an error text when they are not a client's actions.
    std::string act(const nlohmann::json& actions);
    // {"connected": bool, "ended_by": "" | "client" | "acceptor", "authorized": bool,
    //  "permissions": {...} (as this machine granted them), "voice_call": "none" | "waiting" |
    //  "running", "heard": [events]}.
    nlohmann::json state();
    void drain() { m_loop.drain(); }

    // The bytes a client sends as the file of a "send": byte i is i mod 251.
    static char sentByte(uint64_t index) { return char(index % 251); }

  private:
    struct Outgoing;

    void heard(IncomingEvent&& event);
    void fire(const std::string& on);
    void apply(const nlohmann::json& actions);
    std::string dial(const std::shared_ptr<IncomingAcceptor>& acceptor, incoming::Login login);
    void dialIn(const nlohmann::json& options);
    void fileAction(const nlohmann::json& action);
    void pump(const std::shared_ptr<Outgoing>& out);
    void hangUp(bool close);
    bool connected() const { return m_conn && !m_conn->closed(); }
    void note(nlohmann::json entry) { m_heard.push_back(std::move(entry)); }

    std::string m_id;
    state::ClientFixture m_fixture;
    AcceptorOf m_acceptorOf;
    TaskLoop m_loop;

    // Everything below lives on the loop's thread.
    std::shared_ptr<IncomingConnection> m_conn;
    std::string m_endedBy;
    bool m_authorized = false;
    std::map<std::string, bool> m_permissions;
    std::string m_voiceCall = "none";
    std::vector<nlohmann::json> m_heard;
    std::map<size_t, int64_t> m_stepsFired;
    int32_t m_lastJob = 0;
    std::vector<std::shared_ptr<Outgoing>> m_sending;
};

}  // namespace quillmar::core::peer

#pragma once

#include <memory>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "host/core/peer/incoming_connection.h"
#include "host/core/peer/task_loop.h"
#include "host/core/state/fixtures/peer_fixture.h"

namespace quillmar::core::peer {

// A simulated client: a machine that connects to this one from outside, built from its fixture
// entry. Once accepted it logs in with its password; it keeps what it hears. Its state lives on
// its own thread, as a simulated peer's does.
class SimClient {
  public:
    SimClient(std::string id, state::ClientFixture fixture, Clock& clock);
    ~SimClient();

    // Connects in through `acceptor` and logs in. An error text when it cannot (it is connected
    // already).
    std::string connect(const std::shared_ptr<IncomingAcceptor>& acceptor);
    // The client hangs up.
    void close();
    // {"connected": bool, "ended_by": "" | "client" | "acceptor", "heard": [events]}.
    nlohmann::json state();
    void drain() { m_loop.drain(); }

  private:
    void heard(IncomingEvent&& event);

    std::string m_id;
    state::ClientFixture m_fixture;
    TaskLoop m_loop;

    // Everything below lives on the loop's thread.
    std::shared_ptr<IncomingConnection> m_conn;
    std::string m_endedBy;
    std::vector<nlohmann::json> m_heard;
};

}  // namespace quillmar::core::peer

#pragma once

#include <deque>
#include <optional>
#include <string>

#include <nlohmann/json.hpp>

#include "host/core/peer/peer_messages.h"

namespace quillmar::core::peer {

// What a peer received, for the test control: the calls, and apart from them the input rows,
// which are kept after their session ended. Each list keeps its newest entries.
class PeerRecords {
  public:
    void record(const CallRecord& call, bool input, const std::string& session);

    // The calls, of one session when given; `clear` empties the list.
    nlohmann::json calls(const std::optional<std::string>& session, bool clear);
    // The input rows, of one session when given; `clear` empties what is answered.
    nlohmann::json input(const std::optional<std::string>& session, bool clear);

  private:
    struct Received {
        CallRecord call;
        std::string session;
    };

    std::deque<Received> m_calls;
    std::deque<Received> m_input;
};

}  // namespace quillmar::core::peer

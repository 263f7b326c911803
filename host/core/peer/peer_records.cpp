/*
 * Keeps what a peer received in two bounded queues and turns them into JSON rows, oldest first,
 * for one session or for all.
 */
#include "host/core/peer/peer_records.h"

namespace quillmar::core::peer {
namespace {

using nlohmann::json;

// The entries each list keeps, the oldest dropped first.
constexpr size_t kMaxCalls = 10000;

}  // namespace

void PeerRecords::record(const CallRecord& call, bool input, const std::string& session) {
    auto& list = input ? m_input : m_calls;
    // At 10000 entries the oldest goes before the new one is added, so neither list grows past
    // that.
    if (list.size() >= kMaxCalls) list.pop_front();
    list.push_back(Received{call, session});
}

json PeerRecords::calls(const std::optional<std::string>& session, bool clear) {
    auto rows = json::array();
    for (const auto& received : m_calls)
        if (!session || received.session == *session)
            rows.push_back({{"op", received.call.op}, {"session", received.session}, {"args", received.call.args}});
    // Clears the calls of every session, even when only one session's were answered.
    if (clear) m_calls.clear();
    return rows;
}

json PeerRecords::input(const std::optional<std::string>& session, bool clear) {
    auto rows = json::array();
    for (const auto& received : m_input)
        if (!session || received.session == *session)
            rows.push_back({{"op", received.call.op}, {"session", received.session}, {"args", received.call.args}});
    // Here a given session limits the clearing too, so other sessions' rows stay for a later
    // command.
    if (clear) std::erase_if(m_input, [&](const Received& r) { return !session || r.session == *session; });
    return rows;
}

}  // namespace quillmar::core::peer

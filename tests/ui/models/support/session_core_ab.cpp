// The recording core's address-book cache, kept as the text it was given, and its recent sessions.

#include <algorithm>

#include <nlohmann/json.hpp>

#include "tests/ui/models/support/session_core.h"

namespace quillmar::testing {

// Answers the address-book calls from the shared state s, logging each one through record before
// touching that state. The address-book cache is opaque text: saving replaces it, loading returns
// it unparsed, and clearing empties it. New stored peers are handed out once, while recent peers
// are filtered per call and stay in place.
void SessionCore::mainSaveAb(core::Reply<void> reply, std::string json) {
    record("main_save_ab", {json});
    s.abCache = std::move(json);
    reply.ok();
}

void SessionCore::mainLoadAb(core::Reply<std::string> reply) {
    record("main_load_ab", {});
    reply.ok(s.abCache);
}

void SessionCore::mainClearAb(core::Reply<void> reply) {
    record("main_clear_ab", {});
    s.abCache.clear();
    reply.ok();
}

void SessionCore::mainGetNewStoredPeers(core::Reply<std::string> reply) {
    record("main_get_new_stored_peers", {});
    if (s.newStoredPeers.empty()) {
        reply.ok(std::string());
        return;
    }
    const nlohmann::json ids = s.newStoredPeers;
    // The ids must be copied before this clear, which makes the list one-shot: a second call
    // replies with an empty string, not [].
    s.newStoredPeers.clear();
    reply.ok(ids.dump());
}

void SessionCore::mainLoadRecentPeersForAb(core::Reply<std::string> reply, std::string filter) {
    record("main_load_recent_peers_for_ab", {filter});
    // The filter has to be valid JSON, because parse throws on malformed text before any reply is
    // sent.
    const nlohmann::json ids = nlohmann::json::parse(filter);
    nlohmann::ordered_json peers = nlohmann::ordered_json::array();
    for (const std::string& text : s.recentPeers) {
        nlohmann::ordered_json peer = nlohmann::ordered_json::parse(text);
        // An empty filter array admits every peer; ["7"] keeps only the peers whose id is the
        // string 7, in their stored order.
        if (ids.empty() || std::find(ids.begin(), ids.end(), peer["id"]) != ids.end()) peers.push_back(std::move(peer));
    }
    reply.ok(peers.dump());
}

void SessionCore::mainPeerExists(core::Reply<bool> reply, std::string id) {
    record("main_peer_exists", {id});
    reply.ok(s.storedPeers.contains(id));
}

}  // namespace quillmar::testing

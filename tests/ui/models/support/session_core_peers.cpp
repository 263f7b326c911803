// The recording core's peer lists, peer options and favourites, as the cards and menus use them.

#include <algorithm>

#include "tests/ui/models/support/session_core.h"

namespace quillmar::testing {

namespace {

// Folds a list into one recorded argument: {"1", "2"} becomes "1,2", and an empty list becomes an
// empty string. The comma goes in front of a value once there is text before it, so none trails.
std::string joined(const std::vector<std::string>& values) {
    std::string text;
    for (const std::string& value : values) text += (text.empty() ? "" : ",") + value;
    return text;
}

}  // namespace

core::SyncResult<std::string> SessionCore::mainGetBuildinOption(std::string key) {
    auto it = s.buildinOptions.find(key);
    return it == s.buildinOptions.end() ? std::string() : it->second;
}

void SessionCore::mainGetPeerOption(core::Reply<std::string> reply, std::string id, std::string key) {
    record("main_get_peer_option", {id, key});
    std::string value;
    // Both levels are searched with find, so asking about an unknown peer does not create an entry
    // for it. An unknown peer and an unknown key both answer with an empty string.
    if (auto peer = s.peerOptions.find(id); peer != s.peerOptions.end()) {
        if (auto it = peer->second.find(key); it != peer->second.end()) value = it->second;
    }
    reply.ok(value);
}

void SessionCore::mainSetPeerAlias(core::Reply<void> reply, std::string id, std::string alias) {
    record("main_set_peer_alias", {id, alias});
    // The alias is an ordinary peer option under the key "alias", so mainGetPeerOption returns it,
    // and mainSetPeerOption with that key overwrites it.
    s.peerOptions[id]["alias"] = alias;
    reply.ok();
}

void SessionCore::mainSetPeerOption(core::Reply<void> reply, std::string id, std::string key, std::string value) {
    record("main_set_peer_option", {id, key, value});
    s.peerOptions[id][key] = value;
    reply.ok();
}

// The ID comes back unchanged, whatever its form.
void SessionCore::mainHandleRelayId(core::Reply<std::string> reply, std::string id) {
    record("main_handle_relay_id", {id});
    reply.ok(id);
}

void SessionCore::mainIsUsingPublicServer(core::Reply<bool> reply) {
    record("main_is_using_public_server", {});
    reply.ok(s.publicServer);
}

// The reply says only that the query was accepted. It carries no online states.
void SessionCore::queryOnlines(core::Reply<void> reply, std::vector<std::string> ids) {
    record("query_onlines", {joined(ids)});
    reply.ok();
}

void SessionCore::mainLoadFavPeers(core::Reply<void> reply) {
    record("main_load_fav_peers", {});
    reply.ok();
}

void SessionCore::mainLoadLanPeers(core::Reply<void> reply) {
    record("main_load_lan_peers", {});
    reply.ok();
}

void SessionCore::mainDiscover(core::Reply<void> reply) {
    record("main_discover", {});
    reply.ok();
}

void SessionCore::mainGetFav(core::Reply<std::vector<std::string>> reply) {
    record("main_get_fav", {});
    reply.ok(s.favs);
}

void SessionCore::mainStoreFav(core::Reply<void> reply, std::vector<std::string> favs) {
    // The list has to be recorded before the next line moves it away. The new list replaces the
    // old one as a whole, and mainGetFav then returns it in the same order.
    record("main_store_fav", {joined(favs)});
    s.favs = std::move(favs);
    reply.ok();
}

void SessionCore::mainPeerHasPassword(core::Reply<bool> reply, std::string id) {
    record("main_peer_has_password", {id});
    reply.ok(s.passwordPeers.count(id) > 0);
}

void SessionCore::mainForgetPassword(core::Reply<void> reply, std::string id) {
    record("main_forget_password", {id});
    // Afterwards mainPeerHasPassword answers false for this ID. Forgetting an ID that has no
    // password changes nothing and still succeeds.
    s.passwordPeers.erase(id);
    reply.ok();
}

// Removal is only recorded: the peer's options, password mark and place among the favourites all
// stay.
void SessionCore::mainRemovePeer(core::Reply<void> reply, std::string id) {
    record("main_remove_peer", {id});
    reply.ok();
}

void SessionCore::mainRemoveDiscovered(core::Reply<void> reply, std::string id) {
    record("main_remove_discovered", {id});
    reply.ok();
}

void SessionCore::mainWol(core::Reply<void> reply, std::string id) {
    record("main_wol", {id});
    reply.ok();
}

}  // namespace quillmar::testing

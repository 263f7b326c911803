#pragma once

#include <filesystem>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "host/core/stand_in_core.h"
#include "host/core/state/event_router.h"
#include "host/core/state/http_client.h"
#include "host/core/state/job_counter.h"
#include "host/core/state/local_settings.h"
#include "host/core/state/peer_store.h"
#include "host/core/state/sealed_cache.h"
#include "host/core/state/secret_store.h"
#include "host/core/state/shared_json_file.h"
#include "host/core/state/stored_secret_codec.h"
#include "libs/vorn_common/src/config/store.h"

namespace quillmar::core {

// The stand-in core with real state: local and user-default options, peers, favourites, caches,
// the common channel's job numbers, translations, the relay-ID rule, HTTP through libcurl and
// the global event streams of every window of the process. All files live in the user's
// configuration directory, mode 0600, shared with the other core processes under locks. What is
// not overridden here still answers the error reply naming the operation.
class QuillmarCore : public StandInCore {
  public:
    explicit QuillmarCore(vorn_common::config::Store& store = vorn_common::config::Store::global());
    ~QuillmarCore() override;

    // The window's global event stream, routed by window (see state::EventRouter).
    void startGlobalEventStream(StreamSink<std::string> sink, std::string appType) override;

    SyncResult<std::string> translate(std::string name, std::string locale) override;
    void mainGetLangs(Reply<std::string> reply) override;
    void mainChangeLanguage(Reply<void> reply, std::string lang) override;
    void mainChangeTheme(Reply<void> reply, std::string dark) override;

    SyncResult<std::string> mainGetLocalOption(std::string key) override;
    void mainSetLocalOption(Reply<void> reply, std::string key, std::string value) override;
    SyncResult<std::string> getLocalUiOption(std::string k) override;
    void setLocalUiOption(Reply<void> reply, std::string k, std::string v) override;
    SyncResult<std::string> mainGetUserDefaultOption(std::string key) override;
    void mainSetUserDefaultOption(Reply<void> reply, std::string key, std::string value) override;
    SyncResult<std::string> getLocalKbLayoutType() override;
    void setLocalKbLayoutType(Reply<void> reply, std::string kbLayoutType) override;
    SyncResult<std::string> mainGetEnv(std::string key) override;

    SyncResult<std::string> mainGetCommonSync(std::string key) override;

    void mainGetFav(Reply<std::vector<std::string>> reply) override;
    void mainStoreFav(Reply<void> reply, std::vector<std::string> favs) override;
    void mainGetLastRemoteId(Reply<std::string> reply) override;
    void mainLoadRecentPeers(Reply<void> reply) override;
    void mainLoadFavPeers(Reply<void> reply) override;
    void mainLoadRecentPeersForAb(Reply<std::string> reply, std::string filter) override;
    void mainGetNewStoredPeers(Reply<std::string> reply) override;
    void mainPeerExists(Reply<bool> reply, std::string id) override;
    void mainPeerHasPassword(Reply<bool> reply, std::string id) override;
    void mainForgetPassword(Reply<void> reply, std::string id) override;
    void mainRemovePeer(Reply<void> reply, std::string id) override;
    void mainSetPeerAlias(Reply<void> reply, std::string id, std::string alias) override;
    void mainGetPeerOption(Reply<std::string> reply, std::string id, std::string key) override;
    SyncResult<std::string> mainGetPeerOptionSync(std::string id, std::string key) override;
    void mainSetPeerOption(Reply<void> reply, std::string id, std::string key, std::string value) override;
    SyncResult<std::string> mainGetPeerUiOptionSync(std::string id, std::string k) override;
    vorn_common::Status mainSetPeerUiOptionSync(std::string id, std::string k, std::string v) override;
    SyncResult<std::string> mainGetPeerSync(std::string id) override;
    void mainHandleRelayId(Reply<std::string> reply, std::string id) override;

    void mainSaveAb(Reply<void> reply, std::string json) override;
    void mainLoadAb(Reply<std::string> reply) override;
    void mainClearAb(Reply<void> reply) override;
    void mainSaveGroup(Reply<void> reply, std::string json) override;
    void mainLoadGroup(Reply<std::string> reply) override;
    void mainClearGroup(Reply<void> reply) override;

    void mainHttpRequest(Reply<void> reply, std::string url, std::string method, std::optional<std::string> body,
                         std::string header) override;
    void mainGetHttpStatus(Reply<std::optional<std::string>> reply, std::string url) override;

    SyncResult<int64_t> versionToNumber(std::string v) override;

    // The peer-store function of a successful login: remembers the peer (its password only when
    // `password` is given) and lists it among the new stored peers.
    vorn_common::Status rememberPeerLogin(const std::string& id, std::optional<std::string> password,
                                          const state::PeerInfo& info);

  private:
    std::string peerListEvent(const char* name, const std::vector<state::PeerRecord>& peers);

    vorn_common::config::Store& m_store;
    std::filesystem::path m_dir;
    state::StoredSecretCodec m_codec;
    state::LocalSettings m_local;
    state::SharedJsonFile m_userDefaults;
    state::SecretStore m_secrets;
    state::PeerStore m_peers;
    state::SealedCache m_abCache;
    state::SealedCache m_groupCache;
    state::JobCounter m_jobs;
    state::EventRouter m_events;
    std::unique_ptr<state::HttpRequests> m_http;
};

// Dotted versions as numbers that order like the versions: each of up to four parts takes three
// decimal digits (so "1.2.10" is 1002010000 and later than "1.2.9").
int64_t versionNumber(const std::string& version);

}  // namespace quillmar::core

/*
 * Implements the part of the core that answers the windows' calls from local state: options,
 * languages, favourites, stored peers, cached lists and HTTP requests. Construction binds the
 * stores to files under one configuration directory and then seeds them from the fixture;
 * destruction takes sessions, peers, queued work and downloads apart in a fixed order. Calls that
 * return a SyncResult answer at once, while calls given a Reply answer through it, and peer lists
 * travel as events sent after that reply. Absent values read as empty text, and the option setters
 * treat empty text as a request to erase, so the two sides agree.
 */
#include "host/core/ops/quillmar_core.h"

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <future>
#include <sstream>

#include <nlohmann/json.hpp>

#include "host/core/ops/core_support.h"
#include "host/core/state/translations.h"
#include "libs/vorn_common/src/config/names.h"
#include "libs/vorn_common/src/log/log.h"
#include "src/common/custom_client.h"

namespace quillmar::core {
namespace {

using nlohmann::json;
using nlohmann::ordered_json;

// The user's cache directory of the application, where the peers' seeded sandboxes go.
std::filesystem::path cacheDir(vorn_common::config::Store& store) {
    // Without a known home directory the cache goes under the system's temporary directory, with
    // the same Library/Caches/<application> tail.
    auto home = vorn_common::config::home_dir(store);
    auto base = home ? std::filesystem::path(*home) : std::filesystem::temp_directory_path();
    return base / "Library" / "Caches" / store.app_name().get();
}

}  // namespace

int64_t versionNumber(const std::string& version) {
    int64_t number = 0;
    std::istringstream in(version);
    std::string part;
    int parts = 0;
    while (parts < 4 && std::getline(in, part, '.')) {
        int64_t value = 0;
        for (char c : part) {
            // Only the leading digits of a part count: "2-beta" gives 2, and a part that starts
            // with a letter gives 0.
            if (c < '0' || c > '9') break;
            // The cap is applied at each digit, so a long part can neither overflow nor spill into
            // the three digits of the part before it: "12345" goes 1, 12, 123, 999, 999.
            value = std::min<int64_t>(value * 10 + (c - '0'), 999);
        }
        number = number * 1000 + value;
        ++parts;
    }
    for (; parts < 4; ++parts) number *= 1000;
    return number;
}

// Members are initialised in the order the class declares them, whatever the order of this list.
// That is why m_setup, m_dir and m_codec are declared ahead of the members built from them, and
// why m_setup is read from then on instead of the moved-from parameter. m_worker is declared last,
// so m_peerOptions receives a reference to a worker that does not exist yet and must not use it
// while being constructed. The service link is dereferenced here, so the setup must carry one;
// NoServiceLink stands for having none.
QuillmarCore::QuillmarCore(vorn_common::config::Store& store, CoreSetup setup)
    : m_store(store),
      m_setup(std::move(setup)),
      m_dir(vorn_common::config::config_file_path("", store).parent_path()),
      m_codec(store),
      m_local(store),
      m_userDefaults(m_dir / (store.app_name().get() + "_user_default.json")),
      m_secrets(m_dir / (store.app_name().get() + "_core_secrets.json"), m_codec),
      m_peers(m_dir / "peers", m_codec, &nowMs),
      m_abCache(m_dir / "cache" / "ab", m_codec),
      m_groupCache(m_dir / "cache" / "group", m_codec),
      m_jobs(m_dir / ".job-id"),
      m_profile(store, common::override_display_settings(), common::default_display_settings()),
      m_facts(m_setup.fixture, m_setup.hostFacts),
      m_plugins(m_setup.fixture.plugins, m_dir / (store.app_name().get() + "_plugins.json")),
      m_service(*m_setup.service),
      m_unfinishedJobs(m_dir / "transfers"),
      m_sandboxes(m_setup.fixture.peers, cacheDir(store)),
      m_network(m_setup.fixture.peers, m_setup.peerClock),
      m_peerOptions(m_peers, m_worker),
      m_settings(m_peerOptions, [this](const std::string& key) { return userDefault(key); }),
      m_cm(std::make_shared<cm::ConnectionManager>(
          cm::ConnectionManager::Setup{.clock = m_network.clock(),
                                       .post = [this](const std::string& event) { m_events.toAppType("cm", event); },
                                       .filesRoot = m_setup.fixture.cmFilesRoot,
                                       .wallMs = &nowMs})),
      m_nativeUiTimeline(m_setup.fixture.nativeUi, m_nativeUiCallbacks, m_network.clock(),
                         [this](const std::string& event) { m_events.toMain(event); }),
      m_options(m_service, m_dir / ".options.lock"),
      m_providerLogin(&nowMs, [this](const std::string& token) { return m_secrets.set(kAccessToken, token); }),
      m_http(std::make_unique<state::HttpRequests>([this] { return proxy(); }, m_setup.httpTimeout)),
      m_accountLogin(std::make_unique<state::AccountLogin>(
          m_providerLogin,
          state::AccountLogin::Sources{[this] { return apiServer(); }, [this] { return proxy(); },
                                       [this] { return loginIdentity(); }},
          m_setup.loginPoll)) {
    // Seeding waits for the constructor's body because by then every member exists, including the
    // worker that stores the port forwards.
    seedPortForwards();
    seedRecentPeers();
    seedAccount();
}

QuillmarCore::~QuillmarCore() {
    // Incoming connections end before anything they reach.
    m_cm->shutdown();
    // Sessions end before the peers and the files they use.
    for (const auto& s : m_sessions.all()) {
        // The session leaves the registry before it closes, so a lookup by its ID no longer finds
        // it while it is being taken down.
        m_sessions.remove(s->id());
        s->close();
    }
    // No event of a peer is on its way into a session after this.
    m_network.drain();
    // Tasks queued earlier still run here, while the members they were posted to use are alive.
    drainWork();
    // The downloads' threads read the proxy under the state mutex: they stop before the
    // directory they wrote into goes.
    m_downloads.reset();
    // The path stays empty until a download directory has been made. The error_code form keeps a
    // failed removal from throwing out of the destructor; what is left behind is ignored.
    if (!m_downloadDir.empty()) {
        std::error_code ec;
        std::filesystem::remove_all(m_downloadDir, ec);
    }
}

// Posts a marker task and waits for it. The worker is a single thread that runs tasks in order, so
// everything posted earlier has finished when the marker runs. Calling this from a task on the
// worker would block forever, since the marker could not start.
void QuillmarCore::drainWork() {
    std::promise<void> done;
    auto drained = done.get_future();
    m_worker.post([&done] { done.set_value(); });
    drained.wait();
}

void QuillmarCore::startGlobalEventStream(StreamSink<std::string> sink, std::string appType) {
    int64_t window = sink.windowId();
    // Worked out before addStream, because appType is moved into that call.
    const bool main = state::EventRouter::isMainAppType(appType);
    m_events.addStream(window, std::move(appType), [sink](const std::string& e) mutable { return sink.add(e); });
    // The plugins' requests go to the main window, from the time it listens.
    if (main) m_nativeUiTimeline.start();
}

// The local option "lang" is looked up on each call and combined with the window's locale, so no
// language is remembered here between calls.
SyncResult<std::string> QuillmarCore::translate(std::string name, std::string locale) {
    auto language = state::Translations::effectiveLanguage(m_local.option("lang"), locale);
    return state::Translations::builtIn().translate(name, language);
}

// A language list in the fixture replaces the built-in one entirely, even when it is empty, which
// then answers "[]". Each entry is a pair of code and name, such as ["en","English"].
void QuillmarCore::mainGetLangs(Reply<std::string> reply) {
    if (const auto& languages = m_facts.fixture().languages) {
        auto list = json::array();
        for (const auto& [code, name] : *languages) list.push_back(json::array({code, name}));
        return reply.ok(list.dump());
    }
    reply.ok(state::Translations::builtIn().languagesJson());
}

// Stores nothing: translate follows the local option "lang", which has to be set separately. This
// call only tells the windows other than the main one to switch.
void QuillmarCore::mainChangeLanguage(Reply<void> reply, std::string lang) {
    reply.ok();
    m_events.toAllButMain(eventJson("language", {{"lang", lang}}));
}

void QuillmarCore::mainChangeTheme(Reply<void> reply, std::string dark) {
    reply.ok();
    m_events.toAllButMain(eventJson("theme", {{"dark", dark}}));
}

// The access token is kept in the secret store, not among the plain local options. This branch
// must match the one in mainSetLocalOption, and it also finds the token that a provider login
// saved.
SyncResult<std::string> QuillmarCore::mainGetLocalOption(std::string key) {
    if (key == kAccessToken) return m_secrets.get(key);
    return m_local.option(key);
}

void QuillmarCore::mainSetLocalOption(Reply<void> reply, std::string key, std::string value) {
    if (key == kAccessToken) return answer(reply, m_secrets.set(key, value));
    m_local.setOption(key, value);
    reply.ok();
}

// An option that was never set and one that was erased both read as empty text.
SyncResult<std::string> QuillmarCore::getLocalUiOption(std::string k) {
    auto record = m_local.record();
    auto it = record.ui_options.find(k);
    return it == record.ui_options.end() ? std::string() : it->second;
}

void QuillmarCore::setLocalUiOption(Reply<void> reply, std::string k, std::string v) {
    // The change is made inside the update callback instead of on a copy from record(), because
    // other core processes share this file and a copy written back could undo their changes.
    m_local.update([&](vorn_common::config::LocalConfig& c) {
        if (v.empty())
            c.ui_options.erase(k);
        else
            c.ui_options[k] = v;
    });
    reply.ok();
}

SyncResult<std::string> QuillmarCore::mainGetUserDefaultOption(std::string key) {
    auto object = m_userDefaults.read();
    auto it = object.find(key);
    std::optional<std::string> stored;
    // A stored value that is not a string counts as not stored, and the build profile then decides
    // without it.
    if (it != object.end() && it->is_string()) stored = it->get<std::string>();
    return m_profile.sessionDefault(key, stored);
}

void QuillmarCore::mainSetUserDefaultOption(Reply<void> reply, std::string key, std::string value) {
    // A default that the customised client fixes is never stored, as with the other scopes.
    if (m_profile.sessionDefaultFixed(key)) return reply.ok();
    // Empty text erases the entry, so the next read hands the profile no stored value rather than
    // an empty one.
    answer(reply, m_userDefaults.update([&](json& object) {
        if (value.empty())
            object.erase(key);
        else
            object[key] = value;
    }));
}

SyncResult<std::string> QuillmarCore::getLocalKbLayoutType() { return m_local.record().kb_layout_type; }

void QuillmarCore::setLocalKbLayoutType(Reply<void> reply, std::string kbLayoutType) {
    m_local.update([&](vorn_common::config::LocalConfig& c) { c.kb_layout_type = kbLayoutType; });
    reply.ok();
}

SyncResult<std::string> QuillmarCore::mainGetEnv(std::string key) {
    const char* value = std::getenv(key.c_str());
    // getenv gives null for an unset variable, from which a string must not be built; unset and
    // empty therefore look the same to the caller.
    return std::string(value ? value : "");
}

void QuillmarCore::mainGetFav(Reply<std::vector<std::string>> reply) { reply.ok(m_local.record().fav); }

// Replaces the whole list. Its order matters, since mainLoadFavPeers lists the peers in the order
// stored.
void QuillmarCore::mainStoreFav(Reply<void> reply, std::vector<std::string> favs) {
    m_local.update([&](vorn_common::config::LocalConfig& c) { c.fav = favs; });
    reply.ok();
}

// This is the peer that rememberPeerLogin recorded last.
void QuillmarCore::mainGetLastRemoteId(Reply<std::string> reply) { reply.ok(m_local.record().remote_id); }

// The list is placed in the event as JSON text, so a receiver parses twice: first the event, then
// its "peers" field. "ids" names the same peers in the same order, for example "111,222"; with no
// peers the fields are "[]" and empty text.
std::string QuillmarCore::peerListEvent(const char* name, const std::vector<state::PeerRecord>& peers) {
    auto list = ordered_json::array();
    std::string ids;
    for (const auto& peer : peers) {
        list.push_back(state::PeerStore::listForm(peer));
        ids += (ids.empty() ? "" : ",") + peer.id;
    }
    return eventJson(name, {{"peers", list.dump()}, {"ids", ids}});
}

void QuillmarCore::mainLoadRecentPeers(Reply<void> reply) {
    // The reply carries no list, only success; the peers follow as an event, for which the calling
    // window is noted before the reply is sent. The main window gets this list too, unlike the
    // favourites, which go to the caller alone.
    int64_t window = reply.windowId();
    reply.ok();
    m_events.toWindowAndMain(window, peerListEvent("load_recent_peers", m_peers.recent()));
}

void QuillmarCore::mainLoadFavPeers(Reply<void> reply) {
    int64_t window = reply.windowId();
    auto favs = m_local.record().fav;
    std::vector<state::PeerRecord> peers;
    for (const auto& id : favs) {
        // A favourite without a stored record is still listed, as an empty record. The ID is set
        // afterwards because such a record has none of its own.
        auto& peer = peers.emplace_back(m_peers.load(id).value_or(state::PeerRecord()));
        peer.id = id;
    }
    reply.ok();
    m_events.toWindow(window, peerListEvent("load_fav_peers", peers));
}

void QuillmarCore::mainLoadRecentPeersForAb(Reply<std::string> reply, std::string filter) {
    // Parsing with exceptions switched off turns malformed text into a discarded value, which is
    // not an array and so meets the same error as any other wrong type.
    auto wanted = json::parse(filter, nullptr, false);
    if (!wanted.is_array()) return reply.error(kBadArgumentCode, "main_load_recent_peers_for_ab: filter is not a list");
    auto list = ordered_json::array();
    for (const auto& peer : m_peers.recent()) {
        // An empty filter lets every recent peer through. IDs are compared as JSON strings, so a
        // filter of [123] does not match the peer "123", while ["123"] does.
        bool listed = wanted.empty() || std::find(wanted.begin(), wanted.end(), json(peer.id)) != wanted.end();
        if (listed) list.push_back(state::PeerStore::listForm(peer));
    }
    // No match answers empty text, not "[]".
    reply.ok(list.empty() ? std::string() : list.dump());
}

void QuillmarCore::mainGetNewStoredPeers(Reply<std::string> reply) {
    auto ids = m_peers.takeNewStored();
    reply.ok(ids.empty() ? std::string() : json(ids).dump());
}

void QuillmarCore::mainPeerExists(Reply<bool> reply, std::string id) { reply.ok(m_peers.exists(id)); }

// Looks at the stored password alone, so a peer with only a hash answers false, as does an unknown
// peer.
void QuillmarCore::mainPeerHasPassword(Reply<bool> reply, std::string id) {
    auto peer = m_peers.load(id);
    reply.ok(peer && !peer->password.empty());
}

void QuillmarCore::mainForgetPassword(Reply<void> reply, std::string id) {
    // Forgetting the password of an unknown peer succeeds without writing a record.
    if (!m_peers.exists(id)) return reply.ok();
    answer(reply, m_peers.update(id, [](state::PeerRecord& p) {
        p.password.clear();
        p.hash.clear();
    }));
}

void QuillmarCore::mainRemovePeer(Reply<void> reply, std::string id) { answer(reply, m_peers.remove(id)); }

// The alias is an ordinary peer option under the key "alias", so mainGetPeerOption reads it and
// mainSetPeerOption can change it too.
void QuillmarCore::mainSetPeerAlias(Reply<void> reply, std::string id, std::string alias) {
    answer(reply, m_peers.update(
                      id,
                      [&](state::PeerRecord& p) {
                          if (alias.empty())
                              p.options.erase("alias");
                          else
                              p.options["alias"] = alias;
                      },
                      true));
}

// Goes through the synchronous form, so both give the same answer for the same key.
void QuillmarCore::mainGetPeerOption(Reply<std::string> reply, std::string id, std::string key) {
    reply.ok(mainGetPeerOptionSync(id, key).value());
}

// An unknown peer and an absent option both answer empty text; use mainPeerExists to tell them
// apart.
SyncResult<std::string> QuillmarCore::mainGetPeerOptionSync(std::string id, std::string key) {
    auto peer = m_peers.load(id);
    if (!peer) return std::string();
    auto it = peer->options.find(key);
    return it == peer->options.end() ? std::string() : it->second;
}

void QuillmarCore::mainSetPeerOption(Reply<void> reply, std::string id, std::string key, std::string value) {
    answer(reply, m_peers.update(
                      id,
                      [&](state::PeerRecord& p) {
                          if (value.empty())
                              p.options.erase(key);
                          else
                              p.options[key] = value;
                      },
                      true));
}

// User-interface options have a map of their own in the peer's record, so a key here does not
// clash with the same key in mainGetPeerOptionSync.
SyncResult<std::string> QuillmarCore::mainGetPeerUiOptionSync(std::string id, std::string k) {
    auto peer = m_peers.load(id);
    if (!peer) return std::string();
    auto it = peer->uiOptions.find(k);
    return it == peer->uiOptions.end() ? std::string() : it->second;
}

// The outcome of the write is returned directly instead of through a reply, so the caller waits
// for the store.
vorn_common::Status QuillmarCore::mainSetPeerUiOptionSync(std::string id, std::string k, std::string v) {
    return m_peers.update(
        id,
        [&](state::PeerRecord& p) {
            if (v.empty())
                p.uiOptions.erase(k);
            else
                p.uiOptions[k] = v;
        },
        true);
}

SyncResult<std::string> QuillmarCore::mainGetPeerSync(std::string id) {
    auto peer = m_peers.load(id);
    if (!peer) return std::string();
    return state::PeerStore::detailForm(*peer).dump();
}

void QuillmarCore::mainHandleRelayId(Reply<std::string> reply, std::string id) { reply.ok(state::handleRelayId(id)); }

// The address book and the group list are two separate caches, and clearing one leaves the other.
// The text is handed over without being parsed here; inside the two save methods the name json
// means this parameter, not the library type.
void QuillmarCore::mainSaveAb(Reply<void> reply, std::string json) { answer(reply, m_abCache.save(json)); }
void QuillmarCore::mainLoadAb(Reply<std::string> reply) { reply.ok(m_abCache.load()); }
void QuillmarCore::mainClearAb(Reply<void> reply) { answer(reply, m_abCache.clear()); }
void QuillmarCore::mainSaveGroup(Reply<void> reply, std::string json) { answer(reply, m_groupCache.save(json)); }
void QuillmarCore::mainLoadGroup(Reply<std::string> reply) { reply.ok(m_groupCache.load()); }
void QuillmarCore::mainClearGroup(Reply<void> reply) { answer(reply, m_groupCache.clear()); }

// Success says only that the request was started. Its outcome is fetched later with
// mainGetHttpStatus, which knows a request by its URL alone.
void QuillmarCore::mainHttpRequest(Reply<void> reply, std::string url, std::string method,
                                   std::optional<std::string> body, std::string header) {
    auto started = m_http->start(url, method, std::move(body), header);
    if (!started.ok()) return reply.error(kBadArgumentCode, "main_http_request: " + started.error().text);
    reply.ok();
}

void QuillmarCore::mainGetHttpStatus(Reply<std::optional<std::string>> reply, std::string url) {
    reply.ok(m_http->status(url));
}

SyncResult<int64_t> QuillmarCore::versionToNumber(std::string v) { return versionNumber(v); }

void QuillmarCore::seedRecentPeers() {
    const auto& recent = m_setup.fixture.recentPeers;
    // The clock is read once, so all the seeded times are spaced from the same instant.
    int64_t start = nowMs();
    for (size_t i = 0; i < recent.size(); ++i) {
        const auto& peer = recent[i];
        // A record already in the store wins, so a later start does not overwrite what the user
        // has changed since.
        if (m_peers.exists(peer.id)) continue;
        // An empty password in the fixture means that none is remembered, which is passed on as no
        // value.
        std::optional<std::string> password;
        if (!peer.password.empty()) password = peer.password;
        // Uses the store directly rather than rememberPeerLogin: seeding must neither change the
        // last remote ID nor post a password hash to the main window. A peer that cannot be stored
        // is logged and the rest still follow.
        auto stored = m_peers.rememberLogin(peer.id, password, peer.info, saltOf(peer.id));
        if (!stored.ok()) {
            VORN_WARN(kLogTarget, "cannot store the recent peer {}: {}", peer.id, stored.error().text);
            continue;
        }
        // Earlier in the list is more recent, whatever the clock's resolution.
        auto placed = m_peers.update(peer.id, [&](state::PeerRecord& record) {
            record.options = peer.options;
            // Each position is one millisecond older: with a start of 5000 the first three peers
            // get 5000, 4999 and 4998. Skipped peers still use up their position, which leaves
            // gaps but keeps the order.
            record.lastUseMs = start - static_cast<int64_t>(i);
        });
        if (!placed.ok()) VORN_WARN(kLogTarget, "cannot store the recent peer {}: {}", peer.id, placed.error().text);
    }
}

// Seeding and real logins both take the salt from here, so the same password of a peer is hashed
// with the same salt either way.
std::string QuillmarCore::saltOf(const std::string& peerId) const {
    if (const auto& peers = m_setup.fixture.peers)
        if (auto it = peers->peers.find(peerId); it != peers->peers.end()) return it->second.salt;
    return peerId;
}

vorn_common::Status QuillmarCore::rememberPeerLogin(const std::string& id, std::optional<std::string> password,
                                                    const state::PeerInfo& info) {
    // Noted now because the password is moved into the store on the next line.
    bool storesPassword = password && !password->empty();
    auto stored = m_peers.rememberLogin(id, std::move(password), info, saltOf(id));
    // A failed store ends here, leaving the last remote ID unchanged and posting no hash for a
    // password that was not kept.
    if (!stored.ok()) return stored.error();
    m_local.update([&](vorn_common::config::LocalConfig& c) { c.remote_id = id; });
    // The main window's personal address book keeps the hash of every password remembered.
    if (storesPassword)
        m_events.toMain(eventJson("sync_peer_hash_password_to_personal_ab", {{"id", id}, {"hash", stored->hash}}));
    return {};
}

}  // namespace quillmar::core

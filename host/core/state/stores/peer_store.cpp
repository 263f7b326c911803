/*
 * Keeps each peer as a JSON file, with its secrets sealed on the way out and opened on the way in.
 * Changes go through update, which holds the mutex and the file lock while it reads the current
 * record, lets a callback alter it and writes it back if it differs. A login uses that path and
 * then adds the ID to a separate cursor file, which takeNewStored empties. The two static form
 * functions turn a record into JSON for display and touch no store state.
 */
#include "host/core/state/stores/peer_store.h"

#include <algorithm>
#include <cctype>
#include <string_view>
#include <utility>
#include <vector>
#include <system_error>

#include "host/core/state/stores/locked_file.h"
#include "host/core/state/stores/peer_hash.h"
#include "libs/vorn_common/src/json_object/unique_members.h"
#include "libs/vorn_common/src/log/log.h"

namespace quillmar::core::state {
namespace {

using nlohmann::json;
using vorn_common::Error;
using vorn_common::ErrorKind;

constexpr const char* kLogTarget = "quillmar_core::peers";
constexpr const char* kSuffix = ".json";

// A missing member and one of another type both read as empty, so one odd field does not spoil the
// whole record.
std::string text(const json& object, const char* key) {
    auto it = object.find(key);
    return it != object.end() && it->is_string() ? it->get<std::string>() : std::string();
}

std::map<std::string, std::string> textMap(const json& object, const char* key) {
    std::map<std::string, std::string> out;
    auto it = object.find(key);
    if (it == object.end() || !it->is_object()) return out;
    for (const auto& [k, v] : it->items())
        if (v.is_string()) out[k] = v.get<std::string>();
    return out;
}

std::string optionOf(const PeerRecord& peer, const std::string& key) {
    auto it = peer.options.find(key);
    return it == peer.options.end() ? std::string() : it->second;
}

// Peer options that are secrets (the OS password of the peer's account) are kept sealed.
bool sealedOption(const std::string& key) { return key.find("password") != std::string::npos; }

// Each forward becomes a triple, such as [8080, "host", 80], the same shape that read accepts.
json portForwardsJson(const PeerRecord& peer) {
    auto list = json::array();
    for (const auto& pf : peer.portForwards) list.push_back(json::array({pf.localPort, pf.remoteHost, pf.remotePort}));
    return list;
}

}  // namespace

// The other paths are built from m_dir, which must therefore stay declared before them. The lock
// and cursor names start with a dot, which fileNameOf cannot produce because it escapes dots.
PeerStore::PeerStore(std::filesystem::path dir, SecretCodec& secrets, Clock nowMs)
    : m_dir(std::move(dir)),
      m_lockPath(m_dir / ".lock"),
      m_secrets(secrets),
      m_now(std::move(nowMs)),
      m_newStored(m_dir / ".new_stored") {}

std::string PeerStore::fileNameOf(std::string_view id) {
    static constexpr char kHex[] = "0123456789ABCDEF";
    std::string out;
    // Taken as unsigned because isalnum is undefined for negative values and the shift below needs
    // an index from 0 to 15.
    for (unsigned char c : id) {
        if (std::isalnum(c) || c == '-' || c == '_') {
            out += static_cast<char>(c);
        } else {
            // The byte's two halves pick the digits: "/" is 0x2F, so "a/b" becomes "a%2Fb.json".
            // "%" is escaped too, which keeps an ID that already contains "%2F" apart from one
            // with a slash.
            out += '%';
            out += kHex[c >> 4];
            out += kHex[c & 15];
        }
    }
    return out + kSuffix;
}

std::filesystem::path PeerStore::pathOf(std::string_view id) const { return m_dir / fileNameOf(id); }

// A secret that does not open is logged and read as empty, so the rest of the peer stays usable;
// the log names the kind of secret, not its content.
std::string PeerStore::openedMember(const json& object, const char* key, const char* what) {
    auto stored = text(object, key);
    if (stored.empty()) return {};
    auto opened = m_secrets.openSecret(stored);
    if (!opened) VORN_WARN(kLogTarget, "the stored {} of a peer does not open on this machine", what);
    return opened.value_or(std::string());
}

// Answers nothing for a file that is missing, unreadable, not a JSON object or without an ID. It
// takes no lock itself; load, update and recent call it with m_mutex held.
std::optional<PeerRecord> PeerStore::read(const std::filesystem::path& path) {
    auto content = readWholeFile(path);
    if (!content.ok() || !content.value()) return std::nullopt;
    // With exceptions turned off, bad JSON gives a discarded value, which the object test below
    // rejects.
    auto object = json::parse(*content.value(), nullptr, false);
    if (!object.is_object()) {
        VORN_WARN(kLogTarget, "ignoring the damaged peer file {}", path.filename().string());
        return std::nullopt;
    }
    PeerRecord peer;
    peer.id = text(object, "id");
    if (peer.id.empty()) return std::nullopt;
    peer.password = openedMember(object, "password", "password");
    peer.hash = openedMember(object, "hash", "password hash");
    peer.options = textMap(object, "options");
    // The iterator moves by hand because erasing an entry invalidates it; erase returns the next
    // one to visit.
    for (auto it = peer.options.begin(); it != peer.options.end();) {
        if (!sealedOption(it->first)) {
            ++it;
            continue;
        }
        auto opened = m_secrets.openSecret(it->second);
        if (!opened) VORN_WARN(kLogTarget, "a sealed option of a peer does not open on this machine");
        // A sealed option that does not open, or opens to nothing, is dropped, so its sealed text
        // is not mistaken for the plain value.
        if (opened && !opened->empty()) {
            it->second = std::move(*opened);
            ++it;
        } else {
            it = peer.options.erase(it);
        }
    }
    peer.uiOptions = textMap(object, "ui_options");
    if (auto info = object.find("info"); info != object.end() && info->is_object())
        peer.info = PeerInfo{text(*info, "hostname"), text(*info, "username"), text(*info, "platform")};
    if (auto pfs = object.find("port_forwards"); pfs != object.end() && pfs->is_array()) {
        for (const auto& pf : *pfs) {
            // Types are checked before the values are taken out; an entry of another shape is
            // skipped and the others are kept.
            if (pf.is_array() && pf.size() == 3 && pf[0].is_number_integer() && pf[1].is_string() &&
                pf[2].is_number_integer())
                peer.portForwards.push_back({pf[0].get<int>(), pf[1].get<std::string>(), pf[2].get<int>()});
        }
    }
    if (auto last = object.find("last_use"); last != object.end() && last->is_number_integer())
        peer.lastUseMs = last->get<int64_t>();
    return peer;
}

// Expects the caller to hold both locks, as update does, so that the record it stores is based on
// the latest file.
vorn_common::Status PeerStore::write(const PeerRecord& peer) {
    json object;
    object["id"] = peer.id;
    object["password"] = peer.password.empty() ? std::string() : m_secrets.sealSecret(peer.password);
    object["hash"] = peer.hash.empty() ? std::string() : m_secrets.sealSecret(peer.hash);
    // Seals a copy, since the caller's record must keep its plain values.
    auto options = peer.options;
    for (auto& [key, value] : options)
        if (sealedOption(key) && !value.empty()) value = m_secrets.sealSecret(value);
    object["options"] = options;
    object["ui_options"] = peer.uiOptions;
    object["info"] = {
        {"hostname", peer.info.hostname}, {"username", peer.info.username}, {"platform", peer.info.platform}};
    object["port_forwards"] = portForwardsJson(peer);
    object["last_use"] = peer.lastUseMs;
    // Bytes that are not valid UTF-8, for instance in a host name, are replaced instead of making
    // dump throw.
    return replaceFile(pathOf(peer.id), object.dump(-1, ' ', false, json::error_handler_t::replace));
}

// The mutex is enough here: files are replaced whole, so a write by another process shows either
// its old or its new content.
std::optional<PeerRecord> PeerStore::load(std::string_view id) {
    std::lock_guard lock(m_mutex);
    return read(pathOf(id));
}

bool PeerStore::exists(std::string_view id) { return load(id).has_value(); }

// The callback runs with m_mutex held, so it must not call load, update or another locking method
// of this store: the mutex is not recursive and the call would deadlock.
vorn_common::Status PeerStore::update(std::string_view id, const std::function<void(PeerRecord&)>& change,
                                      bool create) {
    if (id.empty()) return Error{ErrorKind::InvalidInput, "empty peer ID"};
    std::lock_guard lock(m_mutex);
    auto fileLock = FileLock::acquire(m_lockPath);
    if (!fileLock.ok()) return fileLock.error();
    // Read only after the file lock is held; an earlier copy could overwrite what another process
    // has just stored.
    auto peer = read(pathOf(id));
    if (!peer) {
        if (!create) return Error{ErrorKind::NotFound, "no stored peer with this ID"};
        peer = PeerRecord{};
        peer->id = std::string(id);
    }
    auto before = *peer;
    change(*peer);
    // The file name comes from the ID, so the record keeps the requested ID whatever the callback
    // did to it.
    peer->id = std::string(id);
    // An unchanged record counts as success without a write. This includes a new one that the
    // callback left alone, so no file appears for it.
    if (*peer == before) return {};
    return write(*peer);
}

vorn_common::Result<PeerRecord> PeerStore::rememberLogin(std::string_view id, std::optional<std::string> password,
                                                         const PeerInfo& info, std::optional<std::string> salt) {
    PeerRecord remembered;
    // The callback also copies the record out, because update itself returns only a status.
    auto stored = update(
        id,
        [&](PeerRecord& peer) {
            // No password leaves the stored password and hash as they are, an empty one clears
            // both, and any other replaces both together so they stay in agreement.
            if (password) {
                peer.password = *password;
                peer.hash = password->empty() ? std::string() : peerPasswordHash(*password, salt.value_or(peer.id));
            }
            peer.info = info;
            peer.lastUseMs = m_now();
            remembered = peer;
        },
        true);
    if (!stored.ok()) return stored.error();
    // Done after the peer is stored, so a listed ID had a file when it was added. If this step
    // fails, the caller gets an error although the peer itself is already stored.
    auto listed = m_newStored.update([&](json& cursor) {
        auto& ids = cursor["ids"];
        if (!ids.is_array()) ids = json::array();
        // An ID still waiting in the list keeps its first position and is not added again.
        if (std::find(ids.begin(), ids.end(), json(std::string(id))) == ids.end()) ids.push_back(std::string(id));
    });
    if (!listed.ok()) return listed.error();
    return remembered;
}

vorn_common::Status PeerStore::remove(std::string_view id) {
    std::lock_guard lock(m_mutex);
    auto fileLock = FileLock::acquire(m_lockPath);
    if (!fileLock.ok()) return fileLock.error();
    std::error_code ec;
    // Removing a peer that has no file is not an error, so the call can be repeated.
    std::filesystem::remove(pathOf(id), ec);
    if (ec) return Error{ErrorKind::Other, "cannot remove the peer: " + ec.message()};
    return {};
}

std::vector<PeerRecord> PeerStore::recent() {
    std::vector<PeerRecord> peers;
    {
        std::lock_guard lock(m_mutex);
        std::error_code ec;
        // With the error code passed in, a directory that does not exist or cannot be opened gives
        // an empty list.
        for (const auto& entry : std::filesystem::directory_iterator(m_dir, ec)) {
            auto name = entry.path().filename().string();
            // Passes over the lock, the cursor and temporary files left by replaceFile, whose
            // names do not end in ".json". The suffix test comes first, so front is not called on
            // an empty name.
            if (!name.ends_with(kSuffix) || name.front() == '.') continue;
            if (auto peer = read(entry.path())) peers.push_back(std::move(*peer));
        }
    }
    // Equal times fall back to the ID, which gives the same order however the directory lists its
    // files.
    std::stable_sort(peers.begin(), peers.end(), [](const PeerRecord& a, const PeerRecord& b) {
        return a.lastUseMs != b.lastUseMs ? a.lastUseMs > b.lastUseMs : a.id < b.id;
    });
    return peers;
}

std::vector<std::string> PeerStore::takeNewStored() {
    std::vector<std::string> taken;
    // Collecting and clearing happen in one update of the file, so an ID added by another login is
    // not cleared unread between the two.
    auto consumed = m_newStored.update([&](json& cursor) {
        if (auto ids = cursor.find("ids"); ids != cursor.end() && ids->is_array())
            for (const auto& id : *ids)
                if (id.is_string()) taken.push_back(id.get<std::string>());
        cursor["ids"] = json::array();
    });
    if (!consumed.ok()) {
        // Without moving the cursor the same IDs come again next time; report none now.
        VORN_WARN(kLogTarget, "cannot move the new-peer cursor: {}", consumed.error().text);
        return {};
    }
    return taken;
}

nlohmann::ordered_json PeerStore::listForm(const PeerRecord& peer) {
    nlohmann::ordered_json out;
    out["id"] = peer.id;
    out["hash"] = peer.hash;
    out["password"] = "";
    out["username"] = peer.info.username;
    out["hostname"] = peer.info.hostname;
    out["platform"] = peer.info.platform;
    out["alias"] = optionOf(peer, "alias");
    out["tags"] = nlohmann::ordered_json::array();
    // The option counts only when it is exactly "Y"; unset or anything else gives "false". Both
    // answers are strings, not JSON booleans.
    out["forceAlwaysRelay"] = optionOf(peer, "force-always-relay") == "Y" ? "true" : "false";
    out["rdpPort"] = optionOf(peer, "rdp_port");
    out["rdpUsername"] = optionOf(peer, "rdp_username");
    out["loginName"] = "";
    out["device_group_name"] = "";
    out["same_server"] = nullptr;
    return out;
}

nlohmann::ordered_json PeerStore::detailForm(const PeerRecord& peer) {
    nlohmann::ordered_json out;
    out["id"] = peer.id;
    out["info"] = {
        {"hostname", peer.info.hostname}, {"username", peer.info.username}, {"platform", peer.info.platform}};
    out["port_forwards"] = portForwardsJson(peer);
    std::vector<std::pair<std::string_view, std::string_view>> shown;
    // Uses the same name test as sealedOption, so the options that are sealed on disk are the ones
    // left out here. The views point into peer.options, which outlives them.
    for (const auto& [name, value] : peer.options)
        if (name.find("password") == std::string::npos) shown.emplace_back(name, value);
    out["options"] = vorn_common::json_object::from_unique_members(shown);
    out["last_use"] = peer.lastUseMs;
    return out;
}

std::string handleRelayId(std::string_view id) {
    // Both endings are two characters, the second being a backslash and an "r". One is removed at
    // most: "12/r" gives "12", and "12/r/r" gives "12/r".
    if (id.ends_with("/r") || id.ends_with("\\r")) id.remove_suffix(2);
    return std::string(id);
}

}  // namespace quillmar::core::state

#pragma once

#include <cstdint>
#include <filesystem>
#include <functional>
#include <map>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include <nlohmann/json.hpp>

#include "host/core/state/stores/secret_codec.h"
#include "host/core/state/stores/shared_json_file.h"
#include "libs/vorn_common/src/result.h"

namespace quillmar::core::state {

struct PeerInfo {
    std::string hostname;
    std::string username;
    std::string platform;
    bool operator==(const PeerInfo&) const = default;
};

struct PortForward {
    int localPort = 0;
    std::string remoteHost;
    int remotePort = 0;
    bool operator==(const PortForward&) const = default;
};

// One peer this machine connected to. The password, its hash and the options whose names hold
// "password" (the peer's OS password) are plain in memory only; its file holds their
// stored-secret form.
struct PeerRecord {
    std::string id;
    std::string password;
    std::map<std::string, std::string> options;    // "alias", "force-always-relay", session options
    std::map<std::string, std::string> uiOptions;  // window frames of the peer's session windows
    PeerInfo info;
    std::vector<PortForward> portForwards;
    int64_t lastUseMs = 0;
    // peerPasswordHash of the password and the peer's salt, made when a login stores the
    // password; empty without one.
    std::string hash;
    bool operator==(const PeerRecord&) const = default;
};

// The stored peers: one file per peer under `dir` (mode 0600, replaced whole, written under one
// lock shared by every process of the user), the recent list ordered by last use, and the IDs
// stored since the last time someone asked (a cursor file consumed when read).
class PeerStore {
  public:
    using Clock = std::function<int64_t()>;  // milliseconds since the epoch

    PeerStore(std::filesystem::path dir, SecretCodec& secrets, Clock nowMs);

    std::optional<PeerRecord> load(std::string_view id);
    bool exists(std::string_view id);

    // Stores the peer of a successful login: its password when the user asked to remember it
    // (an empty one forgets it; none keeps the stored one) with its hash made with `salt` (the
    // peer's salt; none: its ID), its info, and now as its last use. The ID joins the new stored
    // peers. Answers the record as stored.
    vorn_common::Result<PeerRecord> rememberLogin(std::string_view id, std::optional<std::string> password,
                                                  const PeerInfo& info, std::optional<std::string> salt = std::nullopt);

    // Changes a stored peer (or, with `create`, a peer not stored yet) through `change`.
    vorn_common::Status update(std::string_view id, const std::function<void(PeerRecord&)>& change,
                               bool create = false);
    vorn_common::Status remove(std::string_view id);

    // Every stored peer, the most recently used first.
    std::vector<PeerRecord> recent();
    // The IDs stored since the previous call, in the order they were stored; the cursor moves on.
    std::vector<std::string> takeNewStored();

    // The peer in the list form the user interface reads ("id", "hash", "password", "username",
    // "hostname", "platform", "alias", "tags", "forceAlwaysRelay", "rdpPort", "rdpUsername",
    // "loginName", "device_group_name", "same_server"). "hash" is the stored hash (what the
    // personal address book keeps); the password never leaves the store: "password" is empty.
    static nlohmann::ordered_json listForm(const PeerRecord& peer);
    // The stored peer as `main_get_peer_sync` answers it: "id", "info", "port_forwards",
    // "options" (without secrets) and "last_use".
    static nlohmann::ordered_json detailForm(const PeerRecord& peer);

    // The file name of a peer ID: letters, digits, "-" and "_" kept, every other byte as "%XX",
    // so no ID can name a path outside the store.
    static std::string fileNameOf(std::string_view id);

  private:
    std::filesystem::path pathOf(std::string_view id) const;
    std::optional<PeerRecord> read(const std::filesystem::path& path);
    // The plain text of a sealed member of a peer file; empty when absent or when it does not open.
    std::string openedMember(const nlohmann::json& object, const char* key, const char* what);
    vorn_common::Status write(const PeerRecord& peer);

    std::filesystem::path m_dir;
    std::filesystem::path m_lockPath;
    SecretCodec& m_secrets;
    Clock m_now;
    SharedJsonFile m_newStored;
    std::mutex m_mutex;
};

// Turns the ID the user entered into the ID to connect to: a trailing "/r" (or "\r") asks for a
// connection through the relay, and the ID without it is answered.
std::string handleRelayId(std::string_view id);

}  // namespace quillmar::core::state

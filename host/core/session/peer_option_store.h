#pragma once

#include <cstdint>
#include <functional>
#include <map>
#include <mutex>
#include <optional>
#include <string>
#include <tuple>

#include "host/core/state/stores/peer_store.h"
#include "host/core/state/worker.h"
#include "libs/vorn_common/src/result.h"

namespace quillmar::core::session {

// The options that sessions keep per peer, in the peer's file of the peer store: "options" (the
// session options and toggles) and "ui_options" (the view saved when a session closes). A write
// is seen by every read at once and reaches the file through the worker, in the order written,
// so a window never waits for the disk; what no write is pending for is read from the file, so
// changes made elsewhere show.
class PeerOptionStore {
  public:
    enum class Table { Options, UiOptions };
    using Stored = std::function<void(const vorn_common::Status&)>;

    PeerOptionStore(state::PeerStore& peers, state::Worker& worker) : m_peers(peers), m_worker(worker) {}

    // The value, none when unset (an empty value counts as unset).
    std::optional<std::string> get(Table table, const std::string& peer, const std::string& key);
    // Sets the value (the empty text removes it); `stored` runs on the worker once it is written.
    void set(Table table, const std::string& peer, const std::string& key, std::string value, Stored stored = {});

  private:
    using Key = std::tuple<Table, std::string, std::string>;
    struct Pending {
        uint64_t serial;
        std::string value;
    };

    state::PeerStore& m_peers;
    state::Worker& m_worker;
    std::mutex m_mutex;
    std::map<Key, Pending> m_pending;
    uint64_t m_serial = 0;
};

}  // namespace quillmar::core::session

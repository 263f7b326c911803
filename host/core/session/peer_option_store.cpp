/*
 * Reads and writes per-peer options through an in-memory layer of writes that have not reached the
 * peer store yet. set() records the value in m_pending and posts the file update to the worker,
 * while get() looks in m_pending first and then loads the peer's record. The mutex guards the
 * pending values and the serial counter, and is not held while the store is read or updated.
 */
#include "host/core/session/peer_option_store.h"

namespace quillmar::core::session {

std::optional<std::string> PeerOptionStore::get(Table table, const std::string& peer, const std::string& key) {
    {
        std::lock_guard lock(m_mutex);
        if (auto it = m_pending.find(Key{table, peer, key}); it != m_pending.end()) {
            // A pending empty text is a removal on its way; falling through would return the old
            // value still in the file.
            if (it->second.value.empty()) return std::nullopt;
            return it->second.value;
        }
    }
    auto record = m_peers.load(peer);
    if (!record) return std::nullopt;
    const auto& values = table == Table::Options ? record->options : record->uiOptions;
    auto it = values.find(key);
    if (it == values.end() || it->second.empty()) return std::nullopt;
    return it->second;
}

void PeerOptionStore::set(Table table, const std::string& peer, const std::string& key, std::string value,
                          Stored stored) {
    uint64_t serial;
    {
        std::lock_guard lock(m_mutex);
        serial = ++m_serial;
        m_pending[Key{table, peer, key}] = Pending{serial, value};
    }
    m_worker.post([this, table, peer, key, value = std::move(value), serial, stored = std::move(stored)] {
        auto written = m_peers.update(
            peer,
            [&](state::PeerRecord& record) {
                auto& values = table == Table::Options ? record.options : record.uiOptions;
                if (value.empty())
                    values.erase(key);
                else
                    values[key] = value;
            },
            true);
        {
            std::lock_guard lock(m_mutex);
            // After two quick writes of one key with serials 1 and 2, the job of 1 finds serial 2
            // here and leaves the entry, so get() goes on returning the newer value.
            auto it = m_pending.find(Key{table, peer, key});
            // A failed write stays visible in memory, as the user made it, for this process.
            if (written.ok() && it != m_pending.end() && it->second.serial == serial) m_pending.erase(it);
        }
        if (stored) stored(written);
    });
}

}  // namespace quillmar::core::session

/*
 * Remembers the latest switch-sides request of each id in one mutex-guarded map. A lookup leaves
 * the entry in place and returns a copy, which stays valid after the lock is released.
 */
#include "src/server/connection.h"

#include <map>
#include <mutex>

namespace quillmar::server {
namespace {

struct SwitchSidesMap {
    std::mutex mu;
    std::map<std::string, SwitchSidesEntry, std::less<>> entries;
};

SwitchSidesMap& switch_sides_map() {
    static SwitchSidesMap m;
    return m;
}

}  // namespace

void insert_switch_sides_uuid(std::string_view id, const Uuid& uuid) {
    auto& m = switch_sides_map();
    // Read before locking, so time spent waiting for the mutex counts towards the entry's age.
    const auto now = std::chrono::steady_clock::now();
    std::lock_guard lock(m.mu);
    m.entries.insert_or_assign(std::string(id), SwitchSidesEntry{now, uuid});
}

std::optional<SwitchSidesEntry> find_switch_sides_uuid(std::string_view id) {
    auto& m = switch_sides_map();
    std::lock_guard lock(m.mu);
    auto it = m.entries.find(id);
    if (it == m.entries.end()) return std::nullopt;
    return it->second;
}

}  // namespace quillmar::server

#include "src/privacy_mode/privacy_mode.h"

#include <map>
#include <mutex>

namespace quillmar::privacy_mode {
namespace {

struct Registry {
    std::mutex mu;
    std::map<std::string, PrivacyModeConstructor, std::less<>> constructors;
};

Registry& registry() {
    static Registry r;
    return r;
}

// Created on first use from the registry's entry for the default key, if any. The registry's lock is
// taken here before any slot lock exists, so the order slot-then-registry holds everywhere else.
struct Slot {
    Slot() {
        auto& r = registry();
        std::lock_guard lock(r.mu);
        if (auto it = r.constructors.find(DEFAULT_PRIVACY_MODE_KEY); it != r.constructors.end())
            impl = it->second(DEFAULT_PRIVACY_MODE_KEY);
    }
    std::mutex mu;
    std::unique_ptr<PrivacyModeImpl> impl;
};

Slot& slot() {
    static Slot s;
    return s;
}

}  // namespace

void register_privacy_mode_impl(std::string key, PrivacyModeConstructor constructor) {
    auto& r = registry();
    std::lock_guard lock(r.mu);
    r.constructors.insert_or_assign(std::move(key), std::move(constructor));
}

void set_privacy_mode_impl(std::string_view key) {
    auto& s = slot();
    std::unique_lock slot_lock(s.mu);
    if (s.impl && s.impl->implementation_key() == key) return;
    auto& r = registry();
    std::unique_lock registry_lock(r.mu);
    if (auto it = r.constructors.find(key); it != r.constructors.end()) s.impl = it->second(key);
    slot_lock.unlock();
    registry_lock.unlock();
}

std::optional<vorn_common::Status> turn_off_privacy_mode(int32_t conn, PrivacyModeState state) {
    auto& s = slot();
    std::lock_guard lock(s.mu);
    if (!s.impl) return std::nullopt;
    return s.impl->switch_off(conn, state);
}

}  // namespace quillmar::privacy_mode

/*
 * Serves option lookups from a snapshot that the first lookup builds. The holder's mutex guards
 * which snapshot is current, and the snapshot's own mutex guards reading it.
 */
#include "src/ui_interface/ui_interface.h"

#include <memory>
#include <mutex>

#include "libs/vorn_common/src/config/options.h"

namespace quillmar::ui_interface {
namespace {

struct OptionCache {
    std::mutex mu;
    vorn_common::config::OptionMap options = vorn_common::config::get_options();
};

struct CacheHolder {
    std::mutex mu;
    std::shared_ptr<OptionCache> cache;
};

CacheHolder& holder() {
    static CacheHolder h;
    return h;
}

std::shared_ptr<OptionCache> option_cache() {
    auto& h = holder();
    std::lock_guard lock(h.mu);
    if (!h.cache) h.cache = std::make_shared<OptionCache>();
    return h.cache;
}

}  // namespace

void reset_interface_option_cache() {
    auto& h = holder();
    std::lock_guard lock(h.mu);
    h.cache.reset();
}

std::string get_interface_option(std::string_view key) {
    // This reference keeps the snapshot alive if a reset drops it meanwhile. Declared before the
    // lock, it also outlives the lock on that snapshot's mutex.
    const auto cache = option_cache();
    std::lock_guard lock(cache->mu);
    auto it = cache->options.find(key);
    return it == cache->options.end() ? std::string() : it->second;
}

}  // namespace quillmar::ui_interface

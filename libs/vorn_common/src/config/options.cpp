/*
 * Resolves options through the override, stored and default layers, and changes the stored layer
 * inside Config2. The lookup and update helpers take their maps as arguments, so the local options
 * use them too. Setters check the layers first, then compare and change the stored map within the
 * Config2 write callback, and call store_config2 only when the map changed.
 */
#include "libs/vorn_common/src/config/options.h"

#include "libs/vorn_common/src/config/config2.h"

namespace vorn_common::config {

LayerMap& default_settings(Store& store) { return store.default_settings(); }
LayerMap& override_settings(Store& store) { return store.override_settings(); }

std::optional<std::string> lookup_layered_option(const LayerMap& overrides, const OptionMap& stored,
                                                 const LayerMap& defaults, std::string_view key) {
    return overrides.read([&](const OptionMap& over) -> std::optional<std::string> {
        // Presence decides, not content: an override or stored entry with an empty value ends the
        // search and hides the layers below it.
        if (auto it = over.find(key); it != over.end()) return it->second;
        if (auto it = stored.find(key); it != stored.end()) return it->second;
        return defaults.find(key);
    });
}

bool option_may_be_stored(const LayerMap& overrides, std::string_view key, const LayerMap& defaults,
                          std::string_view value) {
    if (overrides.contains(key)) return false;
    return !defaults.holds(key, value);
}

// With {"a": "1"} stored, setting "a" to "1" returns false, setting it to "" erases the entry and
// returns true, and a second "" returns false because nothing is left to erase.
bool update_stored_option(OptionMap& stored, std::string_view key, std::string_view value, bool is_default) {
    auto it = stored.find(key);
    if (value.empty() || is_default) {
        if (it == stored.end()) return false;
        stored.erase(it);
        return true;
    }
    if (it != stored.end() && it->second == value) return false;
    stored.insert_or_assign(std::string(key), std::string(value));
    return true;
}

std::string get_option(std::string_view key, Store& store) {
    return store.config2().read([&](const Config2& c) {
        return lookup_layered_option(store.override_settings(), c.options, store.default_settings(), key)
            .value_or(std::string());
    });
}

void config_set_option(std::string_view key, std::string_view value, Store& store) {
    if (store.override_settings().contains(key)) return;
    const bool is_default = store.default_settings().holds(key, value);
    store.config2().write([&](Config2& c) {
        if (update_stored_option(c.options, key, value, is_default)) store_config2(c, store);
    });
}

OptionMap get_options(Store& store) {
    // Layers are applied from weakest to strongest, each overwriting the last: default "1", stored
    // "2" and override "3" for one key give "3".
    OptionMap merged = store.default_settings().copy();
    store.config2().read([&](const Config2& c) {
        for (const auto& [k, v] : c.options) merged.insert_or_assign(k, v);
    });
    store.override_settings().read([&](const OptionMap& over) {
        for (const auto& [k, v] : over) merged.insert_or_assign(k, v);
    });
    return merged;
}

void set_options(OptionMap options, Store& store) {
    // Filtering comes before the comparison so that a merged view can be handed back. With default
    // a=1, stored c=3 and override b=2, get_options gives all three entries; only c=3 survives
    // here, equals the stored map, and nothing is written.
    std::erase_if(options, [&](const auto& entry) {
        return !option_may_be_stored(store.override_settings(), entry.first, store.default_settings(), entry.second);
    });
    store.config2().write([&](Config2& c) {
        if (c.options == options) return;
        c.options = std::move(options);
        store_config2(c, store);
    });
}

}  // namespace vorn_common::config

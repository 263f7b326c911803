/*
 * Resolves the proxy settings over three sources and stores the user's own choice in `Config2`.
 * Reading asks the override layer, the record and the default layer in turn and stops at the first
 * that supplies settings. Writing compares with what is in force below the override and touches
 * the file only for a real change.
 */
#include "libs/vorn_common/src/config/socks.h"

#include "libs/vorn_common/src/config/config2.h"
#include "libs/vorn_common/src/config/secret_fields.h"

namespace vorn_common::config {
namespace {

constexpr std::string_view kProxyUrl = "proxy-url";
constexpr std::string_view kProxyUsername = "proxy-username";
constexpr std::string_view kProxyPassword = "proxy-password";

std::string value_or_empty(const OptionMap& map, std::string_view key) {
    auto it = map.find(key);
    return it == map.end() ? std::string() : it->second;
}

}  // namespace

std::optional<Socks5Server> socks_from_option_map(const OptionMap& map) {
    auto url = map.find(kProxyUrl);
    // The URL key alone decides whether a layer supplies settings; a missing name or password then
    // reads as empty.
    if (url == map.end()) return std::nullopt;
    return Socks5Server{url->second, value_or_empty(map, kProxyUsername), value_or_empty(map, kProxyPassword)};
}

// One lock at a time: the option readers take the record's lock before a layer's, so holding a
// layer's lock while waiting for the record's would order them the other way round.
std::optional<Socks5Server> get_socks(Store& store) {
    if (auto over = store.override_settings().read(socks_from_option_map)) return over;
    if (auto held = store.config2().read([](const Config2& c) { return c.socks; })) return held;
    return store.default_settings().read(socks_from_option_map);
}

bool equals_default_option(std::string_view key, std::string_view value, Store& store) {
    return store.default_settings().holds(key, value);
}

void set_socks(std::optional<Socks5Server> socks, Store& store) {
    if (store.override_settings().contains(kProxyUrl)) return;
    store.config2().write([&](Config2& c) {
        if (c.socks) {
            // A password that did not open is empty in memory, so equal records can still hide a
            // kept stored form. Storing the same empty password must then go through, to drop that
            // form.
            const bool kept_password = c.unopened.contains(kSocksPasswordField);
            if (socks && *socks == *c.socks && !kept_password) return;
        } else {
            if (!socks) return;
            // Layer locks are taken here inside the record's lock, which is the order get_socks
            // must not reverse.
            if (store.default_settings().contains(kProxyUrl) && equals_default_option(kProxyUrl, socks->proxy, store) &&
                equals_default_option(kProxyUsername, socks->username, store) &&
                equals_default_option(kProxyPassword, socks->password, store))
                return;
        }
        // Erased before the store, since seal_secret_field returns a kept form whenever the new
        // password is empty.
        c.unopened.erase(std::string(kSocksPasswordField));
        c.socks = std::move(socks);
        store_config2(c, store);
    });
}

}  // namespace vorn_common::config

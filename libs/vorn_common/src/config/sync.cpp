/*
 * Copies the two settings records out of the store, replaces them as a whole and turns the pair
 * into JSON and back. A replacement runs entirely inside the write callback of the record's
 * holder, so comparing, carrying over unopened secrets, assigning and storing are one step for
 * other threads. A new key pair makes `set_config` take the lock of `Config2` while it holds that
 * of `Config`; code that needs both must keep this order or it can deadlock. The mutexes of the
 * key-pair and trusted-device caches are taken inside those locks.
 */
#include "libs/vorn_common/src/config/sync.h"

#include "libs/vorn_common/src/config/config.h"
#include "libs/vorn_common/src/config/config2.h"
#include "libs/vorn_common/src/password_security/stored_secret.h"

namespace vorn_common::config {
namespace {

namespace ps = password_security;

// Keeps the stored form of a secret that did not open here while the new record leaves that
// field empty, as the held one has it: the field is not being set anew.
void keep_unopened(std::string_view field, bool still_empty, const UnopenedSecrets& held, UnopenedSecrets& next) {
    if (!still_empty) return;
    // The held entry wins over one of the same name that came with the new record.
    if (auto it = held.find(field); it != held.end()) next.insert_or_assign(it->first, it->second);
}

// Stores `held`, after making its new key pair the cached one. With the public key as machine
// key, `Config2` is sealed again under the new key, its trusted-device list included.
void store_with_new_key_pair(Config& held, Store& store) {
    auto replace_cache = [&] {
        KeyPairCache& cache = store.key_pair_cache();
        std::lock_guard lock(cache.mu);
        cache.pair = held.key_pair;
    };
    if (store.facts()->machine_id()) {
        replace_cache();
        store_config(held, store);
        return;
    }
    store.config2().write([&](Config2& c2) {
        // The list must be opened before the cache is replaced: it was sealed under the old pair,
        // which the cache no longer holds afterwards.
        ps::DecryptedValue trusted = ps::decrypt_stored_value(c2.trusted_devices, store);
        replace_cache();
        store_config(held, store);
        // A list that did not open keeps its stored text. The record is stored either way, because
        // its other secrets are in clear in memory and need sealing under the new key.
        if (trusted.decrypted)
            c2.trusted_devices = ps::encrypt_stored_value(trusted.text, ps::kMaxTrustedDevicesChars, store);
        store_config2(c2, store);
    });
}

}  // namespace

Config get_config(Store& store) { return store.config().copy(); }

Config2 get_config2(Store& store) { return store.config2().copy(); }

bool set_config(Config c, Store& store) {
    return store.config().write([&](Config& held) {
        if (held == c) return false;
        keep_unopened(kPasswordField, c.password.empty() && held.password.empty(), held.unopened, c.unopened);
        // Compared before the move below, which overwrites the old pair.
        const bool key_pair_changed = held.key_pair != c.key_pair;
        held = std::move(c);
        if (!key_pair_changed) {
            store_config(held, store);
            return true;
        }
        // An empty pair in the new record therefore leads to a freshly generated pair, not back to
        // the held one. An unusable pair equal to the held one counts as unchanged and does not
        // get here.
        if (!is_usable_key_pair(held.key_pair)) held.key_pair = generate_key_pair(held.id);
        store_with_new_key_pair(held, store);
        return true;
    });
}

bool set_config2(Config2 c, Store& store) {
    return store.config2().write([&](Config2& held) {
        if (held == c) return false;
        keep_unopened(kUnlockPinField, c.unlock_pin.empty() && held.unlock_pin.empty(), held.unopened, c.unopened);
        // The proxy password is carried over only when both records have a proxy; adding or
        // removing the proxy counts as setting it anew.
        keep_unopened(kSocksPasswordField,
                      c.socks && held.socks && c.socks->password.empty() && held.socks->password.empty(), held.unopened,
                      c.unopened);
        const bool trusted_changed = held.trusted_devices != c.trusted_devices;
        held = std::move(c);
        store_config2(held, store);
        if (trusted_changed) {
            TrustedDeviceCache& cache = store.trusted_device_cache();
            std::unique_lock lock(cache.mu);
            cache.devices.clear();
            cache.loaded = false;
        }
        return true;
    });
}

void config_pair_to_json(const ConfigPair& pair, std::string& out) {
    out += '[';
    out += compact_json(config_to_json(pair.config));
    out += ',';
    out += compact_json(config2_to_json(pair.config2));
    out += ']';
}

Result<ConfigPair> config_pair_from_json(json_text::TextReader& reader) { return read_config_pair(reader); }

// Shares the template with the text reader, so both forms follow the same rules: an array of one
// record or of three is refused with a length error.
Result<ConfigPair> config_pair_from_content(json_text::Content content) {
    json_text::ContentReader reader(std::move(content));
    return read_config_pair(reader);
}

}  // namespace vorn_common::config

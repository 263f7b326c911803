/*
 * Loads, creates and saves the machine's identity record. In the file the password and ID are
 * sealed; init_config opens them into plain text, and store_config seals a copy again on the way
 * out. Changes to the ID or key pair go through the store's config holder and are written to the
 * file inside the same write call. The key pair takes another route: get_key_pair reads the file
 * directly, answers from a cache, and leaves saving a new pair to a detached thread.
 */
#include "libs/vorn_common/src/config/config.h"

#include <sodium.h>

#include <algorithm>
#include <array>

#include <fmt/format.h>

#include "libs/vorn_common/src/config/names.h"
#include "libs/vorn_common/src/config/secret_fields.h"
#include "libs/vorn_common/src/config/settings_file.h"
#include "libs/vorn_common/src/config/toml_fields.h"
#include "libs/vorn_common/src/config/toml_writer.h"
#include "libs/vorn_common/src/log/log.h"
#include "libs/vorn_common/src/password_security/stored_secret.h"

namespace vorn_common::config {
namespace {

namespace ps = password_security;
constexpr std::string_view kTarget = "vorn_common::config";
constexpr int kGenerateIdAttempts = 3;

Status read_config(const toml::table& t, Config& c) {
    toml_fields::read_string(t, "id", c.id);
    toml_fields::read_string(t, "enc_id", c.enc_id);
    toml_fields::read_string(t, "password", c.password);
    toml_fields::read_string(t, "salt", c.salt);
    toml_fields::read_key_pair(t, "key_pair", c.key_pair);
    toml_fields::read_bool(t, "key_confirmed", c.key_confirmed);
    toml_fields::read_flag_map(t, "keys_confirmed", c.keys_confirmed);
    return {};
}

std::vector<int64_t> as_integers(const Bytes& bytes) { return {bytes.begin(), bytes.end()}; }

// The record for a trace line, without the password and the key pair.
std::string describe_for_log(const Config& c) {
    std::string flags;
    for (const auto& [k, v] : c.keys_confirmed) flags += fmt::format("{}{:?}: {}", flags.empty() ? "" : ", ", k, v);
    return fmt::format("Config {{ id: {:?}, enc_id: {:?}, salt: {:?}, key_confirmed: {}, keys_confirmed: {{{}}} }}",
                       c.id, c.enc_id, c.salt, c.key_confirmed, flags);
}

// Stores a new key pair into the holder; runs on its own thread.
void store_new_key_pair(Store& store, const KeyPair& pair) {
    // Only the pair changes in the held record, so other fields set since the file was read are
    // kept when the whole record is written.
    store.config().write([&](Config& held) {
        held.key_pair = pair;
        store_config(held, store);
    });
}

}  // namespace

LayerMap& builtin_options(Store& store) { return store.builtin_options(); }

Result<Config> parse_config_toml(std::string_view text) { return parse_settings_record<Config>(text, read_config); }

Result<std::string> config_to_toml(const Config& c) {
    TomlWriter w;
    // store_config clears the plain ID before calling this, so the files it writes have no "id"
    // key.
    if (!c.id.empty()) w.string("id", c.id);
    w.string("enc_id", c.enc_id);
    w.string("password", c.password);
    w.string("salt", c.salt);
    w.integer_arrays("key_pair", {as_integers(c.key_pair.secret_key), as_integers(c.key_pair.public_key)});
    w.boolean("key_confirmed", c.key_confirmed);
    // Has to follow the plain fields: in TOML, a key after a table header belongs to that table.
    w.table("keys_confirmed");
    for (const auto& [k, v] : c.keys_confirmed) w.boolean(k, v);
    return std::move(w).finish();
}

Config load_config(Store& store) {
    Config c = load_settings_file<Config>(kConfigSuffix, read_config, store);
    VORN_TRACE(kTarget, "{}", describe_for_log(c));
    return c;
}

void store_config(const Config& c, Store& store) {
    // The caller's record, often the live one in the holder, must keep its plain password and ID.
    Config copy = c;
    copy.password = seal_secret_field(kPasswordField, c.password, c.unopened, ps::kMaxSecretChars, store);
    copy.enc_id = ps::encrypt_stored_value(c.id, ps::kMaxSecretChars, store);
    copy.id.clear();
    store_settings_file(kConfigSuffix, config_to_toml(copy), store);
}

Config init_config(Store& store) {
    Config c = load_config(store);
    // Opened before any branch, since each store_config below seals c.password afresh.
    OpenedField password = open_secret_field(kPasswordField, c.password, c.unopened, store);
    c.password = std::move(password.text);

    ps::DecryptedValue enc_id = ps::decrypt_stored_value(c.enc_id, store);
    if (enc_id.decrypted) {
        c.id = std::move(enc_id.text);
        if (password.needs_store) store_config(c, store);
        return c;
    }
    // A plain ID is taken over only when enc_id is empty and the ID does not itself decrypt as a
    // stored value. If enc_id holds text that cannot be opened here, a new ID is generated
    // instead.
    if (c.enc_id.empty() && !c.id.empty() && !ps::decrypt_stored_value(c.id, store).decrypted) {
        store_config(c, store);  // moves the plain ID into enc_id and seals the password
        return c;
    }
    for (int attempt = 0; attempt < kGenerateIdAttempts; ++attempt) {
        if (auto id = generate_id(store)) {
            c.id = std::move(*id);
            store_config(c, store);
            return c;
        }
        VORN_ERROR(kTarget, "Failed to generate new id");
    }
    // No ID could be made, but a password that needs sealing still has to reach the file.
    if (password.needs_store) store_config(c, store);
    return c;
}

std::string get_id(Store& store) {
    // The ID is copied out and the read has ended before set_id starts a write on the same holder.
    std::string id = store.config().read([](const Config& c) { return c.id; });
    if (!id.empty()) return id;
    auto generated = generate_id(store);
    if (!generated) return {};
    set_id(*generated, store);
    return *generated;
}

void set_id(std::string_view id, Store& store) {
    store.config().write([&](Config& c) {
        // Compared inside the write, so no other writer can come between the check and the change;
        // an equal ID causes no file write.
        if (c.id == id) return;
        c.id = std::string(id);
        store_config(c, store);
    });
}

std::optional<std::string> generate_id(Store& store) {
    // A host name such as "my office pc" becomes "my-office-pc"; if it cannot be read, the numeric
    // ID is used.
    if (store.builtin_options().holds("allow-hostname-as-id", "Y")) {
        auto host = store.facts()->host_name();
        if (host) {
            std::string id = *host;
            std::replace(id.begin(), id.end(), ' ', '-');
            return id;
        }
        VORN_WARN(kTarget, "Failed to get hostname, \"{}\", fallback to auto id", host.error().text);
    }
    return numeric_id_from_machine(store);
}

std::optional<std::string> numeric_id_from_machine(Store& store) {
    auto addresses = store.facts()->hardware_addresses();
    if (!addresses) return std::nullopt;
    for (const Bytes& b : *addresses) {
        if (b.size() != 6 || std::all_of(b.begin(), b.end(), [](uint8_t x) { return x == 0; })) continue;
        // The mask keeps five bits of b[2], so the result is at most 2^29 - 1, or nine digits.
        // Last four bytes E1 00 01 05 give 0x01000105, which is "16777477". Addresses that differ
        // only in the dropped bits share an ID.
        const uint32_t n = (static_cast<uint32_t>(b[2] & 0x1F) << 24) | (static_cast<uint32_t>(b[3]) << 16) |
                           (static_cast<uint32_t>(b[4]) << 8) | b[5];
        return std::to_string(n);
    }
    return std::nullopt;
}

KeyPair generate_key_pair(std::string_view id) {
    VORN_INFO(kTarget, "Generated new keypair for id: {}", id);
    ps::ensure_sodium();
    std::array<unsigned char, crypto_sign_ed25519_PUBLICKEYBYTES> pk{};
    std::array<unsigned char, crypto_sign_ed25519_SECRETKEYBYTES> sk{};
    crypto_sign_ed25519_keypair(pk.data(), sk.data());
    KeyPair pair{Bytes(sk.begin(), sk.end()), Bytes(pk.begin(), pk.end())};
    // The returned pair has its own copy; sodium_memzero is used because a compiler may drop a
    // plain memset on a buffer that is not read again.
    sodium_memzero(sk.data(), sk.size());
    return pair;
}

KeyPair get_key_pair(Store& store) {
    KeyPairCache& cache = store.key_pair_cache();
    // Held through loading and generating, so threads racing on the first call all get the same
    // pair.
    std::lock_guard lock(cache.mu);
    if (cache.pair) return *cache.pair;
    // The file, not the holder: this runs while the holder may be locked or being initialised.
    Config c = load_config(store);
    if (!is_usable_key_pair(c.key_pair)) {
        c.key_pair = generate_key_pair(c.id);
        // Writing to the holder here could wait on a lock the caller already has. The thread gets
        // its own copy of the pair but only a reference to the store, which must outlive it.
        store.start_detached_store([&store, pair = c.key_pair] { store_new_key_pair(store, pair); });
    }
    // Cached without waiting for the thread, so later calls return this pair even while the file
    // still lacks it.
    cache.pair = c.key_pair;
    return c.key_pair;
}

}  // namespace vorn_common::config

/*
 * Reads and writes the network and security record, keeping its two secrets, the unlock PIN and
 * the proxy password, sealed in the file and plain in memory. load_config2 parses the file through
 * read_config2, opens both secrets and writes the record back if either needs it. store_config2
 * seals a copy and turns it into TOML.
 */
#include "libs/vorn_common/src/config/config2.h"

#include "libs/vorn_common/src/config/names.h"
#include "libs/vorn_common/src/config/secret_fields.h"
#include "libs/vorn_common/src/config/settings_file.h"
#include "libs/vorn_common/src/config/toml_fields.h"
#include "libs/vorn_common/src/config/toml_writer.h"
#include "libs/vorn_common/src/password_security/stored_secret.h"

namespace vorn_common::config {
namespace {

namespace ps = password_security;

// `socks` is the one strict field.
Status read_socks(const toml::table& t, std::optional<Socks5Server>& out) {
    const toml::node* node = t.get("socks");
    if (!node) return {};
    // Filled locally and moved to `out` at the end, so an error leaves the caller's value
    // untouched.
    Socks5Server s;
    if (const auto* table = node->as_table()) {
        toml_fields::read_string(*table, "proxy", s.proxy);
        toml_fields::read_string(*table, "username", s.username);
        toml_fields::read_string(*table, "password", s.password);
    } else if (const auto* array = node->as_array()) {
        if (array->size() > 3) return make_error(ErrorKind::InvalidData, "socks: more than three values");
        std::string* fields[] = {&s.proxy, &s.username, &s.password};
        // Values go by position: proxy, username, password. An array of two leaves the password at
        // its default, and an element that is not a string is skipped without shifting the ones
        // after it.
        for (size_t i = 0; i < array->size(); ++i)
            if (const auto* v = array->get(i)->as_string()) *fields[i] = v->get();
    } else {
        return make_error(ErrorKind::InvalidData, "socks: invalid type, expected struct Socks5Server");
    }
    out = std::move(s);
    return {};
}

Status read_config2(const toml::table& t, Config2& c) {
    toml_fields::read_string(t, "rendezvous_server", c.rendezvous_server);
    toml_fields::read_i32(t, "nat_type", c.nat_type);
    toml_fields::read_i32(t, "serial", c.serial);
    toml_fields::read_string(t, "unlock_pin", c.unlock_pin);
    toml_fields::read_string(t, "trusted_devices", c.trusted_devices);
    // An error here ends the reading before the options are reached.
    if (auto s = read_socks(t, c.socks); !s) return s;
    toml_fields::read_string_map(t, "options", c.options);
    return {};
}

}  // namespace

// read_config2 opens no secrets, so the PIN and proxy password come back as the text holds them.
Result<Config2> parse_config2_toml(std::string_view text) { return parse_settings_record<Config2>(text, read_config2); }

Result<std::string> config2_to_toml(const Config2& c) {
    TomlWriter w;
    w.string("rendezvous_server", c.rendezvous_server);
    w.integer("nat_type", c.nat_type);
    w.integer("serial", c.serial);
    w.string("unlock_pin", c.unlock_pin);
    w.string("trusted_devices", c.trusted_devices);
    // Without proxy settings the table is left out, and read_socks then leaves the field unset.
    // Both tables come after the plain keys, which would otherwise be read as members of a table.
    if (c.socks) {
        w.table("socks");
        w.string("proxy", c.socks->proxy);
        w.string("username", c.socks->username);
        w.string("password", c.socks->password);
    }
    w.table("options");
    for (const auto& [k, v] : c.options) w.string(k, v);
    return std::move(w).finish();
}

Config2 load_config2(Store& store) {
    Config2 c = load_settings_file<Config2>(kConfig2Suffix, read_config2, store);
    // Remembers the proxy password's answer until the PIN is open too: store_config2 seals both
    // fields, so neither may still be in stored form, and one write then serves both.
    bool needs_store = false;
    if (c.socks) {
        OpenedField password = open_secret_field(kSocksPasswordField, c.socks->password, c.unopened, store);
        c.socks->password = std::move(password.text);
        needs_store = password.needs_store;
    }
    OpenedField pin = open_secret_field(kUnlockPinField, c.unlock_pin, c.unopened, store);
    c.unlock_pin = std::move(pin.text);
    if (needs_store || pin.needs_store) store_config2(c, store);
    return c;
}

void store_config2(const Config2& c, Store& store) {
    // Sealing happens in a copy, so the caller goes on working with plain secrets.
    Config2 copy = c;
    if (copy.socks)
        copy.socks->password =
            seal_secret_field(kSocksPasswordField, c.socks->password, c.unopened, ps::kMaxSecretChars, store);
    copy.unlock_pin = seal_secret_field(kUnlockPinField, c.unlock_pin, c.unopened, ps::kMaxSecretChars, store);
    store_settings_file(kConfig2Suffix, config2_to_toml(copy), store);
}

Config2 clone_config2(const Config2& c) { return c; }

}  // namespace vorn_common::config

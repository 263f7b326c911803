#pragma once

#include <optional>
#include <string>
#include <string_view>

#include "libs/vorn_common/src/config/records.h"
#include "libs/vorn_common/src/config/store.h"
#include "libs/vorn_common/src/result.h"

// `Config`: the machine's identity (device ID, permanent password, salt, key pair, key
// confirmation) and its file, the application name with ".toml".
namespace vorn_common::config {

// The built-in options of a customised client ("allow-hostname-as-id"), filled by the start-up.
LayerMap& builtin_options(Store& store = Store::global());

// Fills the Config holder on first use: decrypts the stored password and ID, takes over a plain
// ID, generates an ID when there is none that opens here (three attempts), and stores the record
// when it had to change what it read.
Config init_config(Store& store);

// The record read from its file, secret fields still in stored form.
Config load_config(Store& store = Store::global());

// Writes `c` with the password and ID sealed (the ID as `enc_id`, never as `id`).
void store_config(const Config& c, Store& store = Store::global());

// The device ID, generated and stored when there is none; empty when none can be generated.
std::string get_id(Store& store = Store::global());

// Makes `id` the device ID and stores the record when it differs. The text is not checked.
void set_id(std::string_view id, Store& store = Store::global());

// A new device ID: the host name with "-" for spaces when the built-in option
// "allow-hostname-as-id" is "Y" (falling back to the numeric ID), else the numeric ID.
std::optional<std::string> generate_id(Store& store = Store::global());

// The numeric ID from the first interface with a non-zero 6-byte hardware address: its last four
// bytes as a big-endian number with the three highest bits cleared, in decimal.
std::optional<std::string> numeric_id_from_machine(Store& store = Store::global());

// The key pair, cached for the life of the store after the first call. When the file holds no
// usable pair (other lengths than 64 and 32 bytes count as none) a new one is made and stored by
// a detached thread, which the caller does not wait for.
KeyPair get_key_pair(Store& store = Store::global());

// A new Ed25519 key pair, logged as made for the device `id`; the generator's buffer is wiped.
KeyPair generate_key_pair(std::string_view id);

// The record's TOML form: reading is lenient per field; writing follows the file's key order.
Result<Config> parse_config_toml(std::string_view text);
Result<std::string> config_to_toml(const Config& c);

}  // namespace vorn_common::config

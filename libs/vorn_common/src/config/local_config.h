#pragma once

#include <string>
#include <string_view>

#include "libs/vorn_common/src/config/records.h"
#include "libs/vorn_common/src/config/store.h"
#include "libs/vorn_common/src/result.h"

// `LocalConfig`: the desktop side's record in the file with the suffix "_local". The service
// reads and changes only its local options, which resolve through a layer pair of their own.
namespace vorn_common::config {

// The local layers of a customised client, filled by the service start-up.
LayerMap& local_default_settings(Store& store = Store::global());
LayerMap& local_override_settings(Store& store = Store::global());

// Reads the file; every field is lenient and nothing is decrypted. Never fails or writes.
LocalConfig load_local_config(Store& store = Store::global());
void store_local_config(const LocalConfig& c, Store& store = Store::global());

// The local option through the local override map, the stored local options and the local
// default map; empty when none has it.
std::string get_local_option(std::string_view key, Store& store = Store::global());

// Sets one stored local option and stores the record when it changed. Nothing happens for a key
// of the local override map. The empty value, or the local default value, removes the stored
// entry; ("lang", "default") stores "lang" as the empty text, on every call.
void set_local_option(std::string_view key, std::string_view value, Store& store = Store::global());

Result<LocalConfig> parse_local_config_toml(std::string_view text);
Result<std::string> local_config_to_toml(const LocalConfig& c);

}  // namespace vorn_common::config

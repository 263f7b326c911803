#pragma once

#include <string>
#include <string_view>

#include "libs/vorn_common/src/config/records.h"
#include "libs/vorn_common/src/config/store.h"
#include "libs/vorn_common/src/result.h"

// `Config2`: the network and security record (rendezvous server, NAT type, serial, unlock PIN,
// trusted devices, proxy settings, stored options) and its file with the suffix "2".
namespace vorn_common::config {

// Reads the file and opens the unlock PIN and the proxy password; stores the record at once when
// either was held in plain form, so the file keeps them sealed. Never fails.
Config2 load_config2(Store& store = Store::global());

// Writes `c` with the unlock PIN and the proxy password sealed.
void store_config2(const Config2& c, Store& store = Store::global());

Config2 clone_config2(const Config2& c);

// The record's TOML form. Every field is lenient except `socks`: a value there that is neither a
// table nor an array of at most three texts makes the whole file unreadable.
Result<Config2> parse_config2_toml(std::string_view text);
Result<std::string> config2_to_toml(const Config2& c);

}  // namespace vorn_common::config

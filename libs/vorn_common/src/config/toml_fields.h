#pragma once

#include <array>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include <toml++/toml.h>

#include "libs/vorn_common/src/config/records.h"

// Lenient readers of single fields of a settings table: each one sets `out` when the key is
// present with a value of the field's form, and leaves `out` (the field's default) untouched
// otherwise. A value with one bad element is wholly refused: no partial list or map remains.
namespace vorn_common::config::toml_fields {

void read_string(const toml::table& table, std::string_view key, std::string& out);
void read_i32(const toml::table& table, std::string_view key, int32_t& out);
void read_bool(const toml::table& table, std::string_view key, bool& out);
// An array of exactly two arrays of integers 0 to 255: the secret key, then the public key.
void read_key_pair(const toml::table& table, std::string_view key, KeyPair& out);
// A table (or inline table) whose every value is a boolean.
void read_flag_map(const toml::table& table, std::string_view key, FlagMap& out);
// A table (or inline table) whose every value is a string.
void read_string_map(const toml::table& table, std::string_view key, OptionMap& out);
// An array whose every element is a string.
void read_string_list(const toml::table& table, std::string_view key, std::vector<std::string>& out);
// An array of exactly four integers within the signed 32-bit range.
void read_i32x4(const toml::table& table, std::string_view key, std::array<int32_t, 4>& out);

}  // namespace vorn_common::config::toml_fields

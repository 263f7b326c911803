#pragma once

#include <optional>
#include <string_view>

#include "libs/vorn_common/src/config/records.h"
#include "libs/vorn_common/src/config/store.h"

// Proxy settings in force: those of the override layer ("proxy-url", "proxy-username",
// "proxy-password"), else the ones the user stored in `Config2.socks`, else those of the default
// layer. The first source that supplies a record supplies all three texts.
namespace vorn_common::config {

// The settings in force; none means direct connections.
std::optional<Socks5Server> get_socks(Store& store = Store::global());

// Stores or clears the user's settings, writing `Config2` when they change. Nothing happens while
// "proxy-url" is overridden, nor for a new record that the default layer yields exactly.
void set_socks(std::optional<Socks5Server> socks, Store& store = Store::global());

// The settings one layer supplies: a record when it has "proxy-url" (even empty), else none.
std::optional<Socks5Server> socks_from_option_map(const OptionMap& map);

// True when the default layer holds `key` with exactly `value`.
bool equals_default_option(std::string_view key, std::string_view value, Store& store = Store::global());

}  // namespace vorn_common::config

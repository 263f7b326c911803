#pragma once

#include <optional>
#include <string>
#include <string_view>

#include "libs/vorn_common/src/config/records.h"
#include "libs/vorn_common/src/config/store.h"

// Option layers: an option's value comes from the override layer of a customised client, else
// the stored options (`Config2.options`), else the default layer. An overridden key is never
// stored, and a value equal to its key's default is never written to the file.
namespace vorn_common::config {

// The layers of a customised client, filled by the service start-up before any client is served.
LayerMap& default_settings(Store& store = Store::global());
LayerMap& override_settings(Store& store = Store::global());

// The value of `key` through the three layers; empty when no layer has it.
std::string get_option(std::string_view key, Store& store = Store::global());

// The shared lookup over an override map, a stored map and a default map. The caller holds
// whatever guards `stored`; the two layers are read under their own locks.
std::optional<std::string> lookup_layered_option(const LayerMap& overrides, const OptionMap& stored,
                                                 const LayerMap& defaults, std::string_view key);

// False when `key` is overridden, or when the default layer holds it with exactly `value`.
bool option_may_be_stored(const LayerMap& overrides, std::string_view key, const LayerMap& defaults,
                          std::string_view value);

// Sets `key` to `value` in a map of stored options, or removes it when `value` is empty or
// equals its default (`is_default`); true when the map changed.
bool update_stored_option(OptionMap& stored, std::string_view key, std::string_view value, bool is_default);

// Sets one stored option and stores `Config2` when the map changed. Nothing happens for an
// overridden key. The empty value, or the value of the default layer, removes the stored entry,
// so the default shows again.
void config_set_option(std::string_view key, std::string_view value, Store& store = Store::global());

// The merged view: defaults, replaced by stored options, replaced by overrides.
OptionMap get_options(Store& store = Store::global());

// Replaces the stored options by `options` without the entries that may not be stored (empty
// values are kept); stores `Config2` when that changes the map.
void set_options(OptionMap options, Store& store = Store::global());

}  // namespace vorn_common::config

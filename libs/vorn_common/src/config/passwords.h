#pragma once

#include <string>
#include <string_view>

#include "libs/vorn_common/src/config/store.h"

// The permanent password (with the preset of a customised client), the salt, the unlock PIN, the
// key-confirmation flags and whether the connection-manager window may be hidden.
namespace vorn_common::config {

// Top-level texts of a customised client's configuration; "password" there is a preset permanent
// password. Filled by the service start-up.
LayerMap& builtin_settings(Store& store = Store::global());

// The stored password; else the preset; else empty.
std::string get_permanent_password(Store& store = Store::global());

// Sets the stored password, stores `Config` and clears the trusted devices when it changes. The
// preset value clears a stored password (and the trusted devices), so the preset applies again;
// with none stored it changes nothing.
void set_permanent_password(std::string_view password, Store& store = Store::global());

// The salt, generated (6 characters of the password alphabet) and stored when empty.
std::string get_salt(Store& store = Store::global());
void set_salt(std::string_view salt, Store& store = Store::global());

std::string get_unlock_pin(Store& store = Store::global());
void set_unlock_pin(std::string_view pin, Store& store = Store::global());

bool get_key_confirmed(Store& store = Store::global());
// Sets the flag and stores `Config` when it changes; false also empties `keys_confirmed`.
void set_key_confirmed(bool confirmed, Store& store = Store::global());

// True only when "approve-mode" is "password", "verification-method" is "use-permanent-password"
// and "allow-hide-cm" is "Y".
bool hide_cm_allowed(Store& store = Store::global());

}  // namespace vorn_common::config

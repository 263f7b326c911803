#pragma once

#include <cstddef>
#include <string>
#include <string_view>

#include "libs/vorn_common/src/config/store.h"

// Random texts and the one-time (temporary) password, which lives in memory only: every start of
// the service makes a new one.
namespace vorn_common::password_security {

using config::Store;

// Digits 2 to 9 and the lower-case letters without "l" and "o".
inline constexpr std::string_view kPasswordAlphabet = "23456789abcdefghijkmnpqrstuvwxyz";
inline constexpr std::string_view kNumericAlphabet = "0123456789";

// `length` characters, each the alphabet's character at a fresh 64-bit random value modulo the
// alphabet's size.
std::string random_text(size_t length, std::string_view alphabet);

// A new one-time password: 10 or 8 characters when "temporary-password-length" is exactly "10" or
// "8", else 6; digits when "allow-numeric-one-time-password" is "Y", else the password alphabet.
std::string generate_temporary_password(Store& store = Store::global());

void update_temporary_password(Store& store = Store::global());
std::string get_temporary_password(Store& store = Store::global());

}  // namespace vorn_common::password_security

#pragma once

#include "libs/tappan/src/key.h"

#include <cstdint>

// The fixed tables between keys, characters and the platform's virtual key codes.
namespace tappan::macos {

// The value that stands for "no key code".
inline constexpr uint16_t no_key_code = 0xFFFF;

// The key code of a variant that carries no value; no_key_code for the keys the platform has no
// key for, and for Layout and Raw, whose codes depend on their values.
uint16_t fixed_mac_keycode(KeyId id);

// The key that types `c` without modifiers on the US layout; no_key_code for every character it
// does not type that way (upper-case letters, shifted symbols, anything outside ASCII).
uint16_t us_layout_keycode(char32_t c);

}  // namespace tappan::macos

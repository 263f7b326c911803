#include "libs/tappan/src/macos/keycodes.h"

#include <array>
#include <string_view>

namespace tappan::macos {
namespace {

constexpr uint16_t none = no_key_code;

// Indexed by KeyId, ten to a line like the declaration.
// clang-format off
constexpr std::array<uint16_t, key_id_count> key_codes = {
    // Alt    Backspace CapsLock Command Control Delete DownArrow End   Escape F1
    0x3A,     0x33,     0x39,    0x37,   0x3B,   0x75,  0x7D,     0x77, 0x35,  0x7A,
    // F10 F11  F12   F2    F3    F4    F5    F6    F7    F8
    0x6D,  0x67, 0x6F, 0x78, 0x63, 0x76, 0x60, 0x61, 0x62, 0x64,
    // F9  Home  LeftArrow Meta  Option PageDown PageUp Return RightArrow Shift
    0x65,  0x73, 0x7B,     0x37, 0x3A,  0x79,    0x74,  0x24,  0x7C,      0x38,
    // Space Super Tab  UpArrow Windows Numpad0 Numpad1 Numpad2 Numpad3 Numpad4
    0x31,    0x37, 0x30, 0x7E,  0x37,   0x52,   0x53,   0x54,   0x55,   0x56,
    // Numpad5 Numpad6 Numpad7 Numpad8 Numpad9 Cancel Clear Pause Kana  Hangul
    0x57,      0x58,   0x59,   0x5B,   0x5C,   none,  0x47, none, none, none,
    // Junja Final Hanja Kanji Convert Select Print Execute Snapshot Insert
    none,    none, none, none, none,   none,  none, none,   0x69,    none,
    // Help Sleep Separator VolumeUp VolumeDown Mute  Scroll NumLock RWin  Apps
    0x72,   none, none,     0x48,    0x49,      0x4A, none,  0x47,   0x36, none,
    // Multiply Add Subtract Decimal Divide Equals NumpadEnter RightShift RightControl RightAlt
    0x43,       0x45, 0x4E,  0x41,   0x4B,  0x51,  0x4C,       0x3C,      0x3E,        0x3D,
    // Layout Raw
    none,     none,
};
// clang-format on

struct UsKey {
    char32_t c;
    uint16_t code;
};

constexpr std::array<UsKey, 47> us_keys = {{
    {U'\'', 0x27}, {U',', 0x2B}, {U'-', 0x1B}, {U'.', 0x2F}, {U'/', 0x2C}, {U';', 0x29}, {U'=', 0x18}, {U'[', 0x21},
    {U'\\', 0x2A}, {U']', 0x1E}, {U'`', 0x32}, {U'0', 0x1D}, {U'1', 0x12}, {U'2', 0x13}, {U'3', 0x14}, {U'4', 0x15},
    {U'5', 0x17},  {U'6', 0x16}, {U'7', 0x1A}, {U'8', 0x1C}, {U'9', 0x19}, {U'a', 0x00}, {U'b', 0x0B}, {U'c', 0x08},
    {U'd', 0x02},  {U'e', 0x0E}, {U'f', 0x03}, {U'g', 0x05}, {U'h', 0x04}, {U'i', 0x22}, {U'j', 0x26}, {U'k', 0x28},
    {U'l', 0x25},  {U'm', 0x2E}, {U'n', 0x2D}, {U'o', 0x1F}, {U'p', 0x23}, {U'q', 0x0C}, {U'r', 0x0F}, {U's', 0x01},
    {U't', 0x11},  {U'u', 0x20}, {U'v', 0x09}, {U'w', 0x0D}, {U'x', 0x07}, {U'y', 0x10}, {U'z', 0x06},
}};

}  // namespace

uint16_t fixed_mac_keycode(KeyId id) { return key_codes.at(static_cast<std::size_t>(id)); }

uint16_t us_layout_keycode(char32_t c) {
    for (const auto& k : us_keys)
        if (k.c == c) return k.code;
    return no_key_code;
}

}  // namespace tappan::macos

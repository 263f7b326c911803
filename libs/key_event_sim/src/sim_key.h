#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <variant>

namespace key_event_sim {

// The physical keys the platform defines a virtual key code for (0x00 to 0x7E without 0x34,
// 0x42, 0x44, 0x46, 0x4D, 0x6C and 0x70), each with its own code as its value. Letter and
// punctuation keys are named after what they type on the US layout.
// clang-format off
enum class MacKey : uint16_t {
    A = 0x00, S = 0x01, D = 0x02, F = 0x03, H = 0x04, G = 0x05, Z = 0x06, X = 0x07,
    C = 0x08, V = 0x09, IsoSection = 0x0A, B = 0x0B, Q = 0x0C, W = 0x0D, E = 0x0E, R = 0x0F,
    Y = 0x10, T = 0x11, Digit1 = 0x12, Digit2 = 0x13, Digit3 = 0x14, Digit4 = 0x15, Digit6 = 0x16, Digit5 = 0x17,
    Equal = 0x18, Digit9 = 0x19, Digit7 = 0x1A, Minus = 0x1B, Digit8 = 0x1C, Digit0 = 0x1D, RightBracket = 0x1E, O = 0x1F,
    U = 0x20, LeftBracket = 0x21, I = 0x22, P = 0x23, Return = 0x24, L = 0x25, J = 0x26, Quote = 0x27,
    K = 0x28, Semicolon = 0x29, Backslash = 0x2A, Comma = 0x2B, Slash = 0x2C, N = 0x2D, M = 0x2E, Period = 0x2F,
    Tab = 0x30, Space = 0x31, Grave = 0x32, Backspace = 0x33, Escape = 0x35, RightCommand = 0x36, Command = 0x37,
    Shift = 0x38, CapsLock = 0x39, Option = 0x3A, Control = 0x3B, RightShift = 0x3C, RightOption = 0x3D,
    RightControl = 0x3E, Function = 0x3F,
    F17 = 0x40, KeypadDecimal = 0x41, KeypadMultiply = 0x43, KeypadPlus = 0x45, KeypadClear = 0x47,
    VolumeUp = 0x48, VolumeDown = 0x49, Mute = 0x4A, KeypadDivide = 0x4B, KeypadEnter = 0x4C, KeypadMinus = 0x4E,
    F18 = 0x4F, F19 = 0x50, KeypadEquals = 0x51, Keypad0 = 0x52, Keypad1 = 0x53, Keypad2 = 0x54, Keypad3 = 0x55,
    Keypad4 = 0x56, Keypad5 = 0x57, Keypad6 = 0x58, Keypad7 = 0x59, F20 = 0x5A, Keypad8 = 0x5B, Keypad9 = 0x5C,
    JisYen = 0x5D, JisUnderscore = 0x5E, JisKeypadComma = 0x5F,
    F5 = 0x60, F6 = 0x61, F7 = 0x62, F3 = 0x63, F8 = 0x64, F9 = 0x65, JisEisu = 0x66, F11 = 0x67,
    JisKana = 0x68, F13 = 0x69, F16 = 0x6A, F14 = 0x6B, F10 = 0x6D, ContextualMenu = 0x6E, F12 = 0x6F,
    F15 = 0x71, Help = 0x72, Home = 0x73, PageUp = 0x74, ForwardDelete = 0x75, F4 = 0x76, End = 0x77,
    F2 = 0x78, PageDown = 0x79, F1 = 0x7A, LeftArrow = 0x7B, RightArrow = 0x7C, DownArrow = 0x7D, UpArrow = 0x7E,
};
// clang-format on

inline constexpr std::size_t mac_key_count = 120;

// Every MacKey, in ascending code order.
const std::array<MacKey, mac_key_count>& all_mac_keys();

// Keys of other keyboards that the platform has no key code for.
enum class CodelessKey : uint8_t {
    F21,
    F22,
    F23,
    F24,
    Insert,
    PrintScreen,
    ScrollLock,
    Pause,
    NumLock,
    Cancel,
    Execute,
    Select,
    Sleep,
    Hangul,
    Hanja,
    Convert,
    NonConvert,
    BrowserBack,
    BrowserForward,
    BrowserRefresh,
    MediaPlayPause,
    MediaNextTrack,
    MediaPreviousTrack,
    MediaStop,
    LaunchMail,
};

inline constexpr std::size_t codeless_key_count = 25;

// A key number whose low 16 bits are the key code.
struct Numbered {
    uint32_t number = 0;

    bool operator==(const Numbered&) const = default;
};

// A platform key code with the kind of code it is; only kind 4 (a virtual key code of this
// platform) can be used here.
struct SimRawKey {
    uint16_t kind = 0;
    uint16_t code = 0;

    bool operator==(const SimRawKey&) const = default;
};

inline constexpr uint16_t raw_kind_mac_keycode = 4;

using SimKey = std::variant<MacKey, CodelessKey, Numbered, SimRawKey>;

// The key code of a key, or none for a codeless key and a raw code of a kind other than 4.
std::optional<uint16_t> sim_key_to_mac_keycode(const SimKey& key);

}  // namespace key_event_sim

#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace tappan {

// The variants of a keyboard key. The declaration order is the wire order: a variant's index is
// its position here, and the JSON writer, the readers and the debug text all follow it. The
// function keys stand in text order (F1, F10, F11, F12, F2 ... F9).
// clang-format off
enum class KeyId : uint8_t {
    Alt, Backspace, CapsLock, Command, Control, Delete, DownArrow, End, Escape, F1,
    F10, F11, F12, F2, F3, F4, F5, F6, F7, F8,
    F9, Home, LeftArrow, Meta, Option, PageDown, PageUp, Return, RightArrow, Shift,
    Space, Super, Tab, UpArrow, Windows, Numpad0, Numpad1, Numpad2, Numpad3, Numpad4,
    Numpad5, Numpad6, Numpad7, Numpad8, Numpad9, Cancel, Clear, Pause, Kana, Hangul,
    Junja, Final, Hanja, Kanji, Convert, Select, Print, Execute, Snapshot, Insert,
    Help, Sleep, Separator, VolumeUp, VolumeDown, Mute, Scroll, NumLock, RWin, Apps,
    Multiply, Add, Subtract, Decimal, Divide, Equals, NumpadEnter, RightShift, RightControl, RightAlt,
    Layout,  // carries one character
    Raw,     // carries a 16-bit platform key code
};
// clang-format on

inline constexpr std::size_t key_id_count = 82;

// A key: a plain value. `character` is meaningful only for KeyId::Layout (one Unicode scalar
// value) and `code` only for KeyId::Raw; both stay 0 for every other variant, so that equal keys
// compare equal.
struct Key {
    KeyId id = KeyId::Alt;
    char32_t character = 0;
    uint16_t code = 0;

    bool operator==(const Key&) const = default;
};

constexpr Key layout_key(char32_t character) { return Key{KeyId::Layout, character, 0}; }
constexpr Key raw_key(uint16_t code) { return Key{KeyId::Raw, 0, code}; }

// True for the two variants that carry a value (Layout and Raw).
constexpr bool key_carries_value(KeyId id) { return id == KeyId::Layout || id == KeyId::Raw; }

// The exact, case-sensitive name of a variant, as it travels in JSON.
std::string_view key_name(KeyId id);
// The variant of an exact name; none for any other spelling (no aliases, no case folding).
std::optional<KeyId> key_id_from_name(std::string_view name);
// Every variant in declaration order.
const std::array<KeyId, key_id_count>& all_key_ids();

// True when `c` is a Unicode scalar value (not a surrogate, at most U+10FFFF), the only
// characters a Layout key may carry.
constexpr bool is_unicode_scalar(char32_t c) { return c <= 0x10FFFF && (c < 0xD800 || c > 0xDFFF); }

// The debug text of a key, used by log lines: the name of a variant without value, Layout('c')
// and Raw(n). Inside the quotes of Layout a single quote, a backslash, a tab, a carriage return
// and a line feed are escaped (\' \\ \t \r \n), NUL is \0, every other control character and
// any value that is not a Unicode scalar is written \u{hex}; all else is written as UTF-8.
std::string key_debug_text(const Key& key);

}  // namespace tappan

#pragma once

#include <optional>
#include <string>
#include <string_view>

namespace tappan {

// Appends the UTF-8 form of `c`, which must be a Unicode scalar value.
void append_utf8(std::string& out, char32_t c);

// True when `bytes` is well-formed UTF-8 (no overlong forms, surrogates or values above U+10FFFF).
bool is_valid_utf8(std::string_view bytes);

// The characters of UTF-16 code units, or none when a surrogate is unpaired.
std::optional<std::u32string> decode_utf16(std::u16string_view units);

}  // namespace tappan

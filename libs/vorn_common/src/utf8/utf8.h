#pragma once

#include <cstdint>
#include <span>
#include <string_view>

namespace vorn_common::utf8 {

// Whether `bytes` are valid UTF-8: no overlong forms, no surrogates, nothing above U+10FFFF.
bool valid_utf8(std::span<const uint8_t> bytes);
inline bool valid_utf8(std::string_view text) {
    return valid_utf8(std::span<const uint8_t>(reinterpret_cast<const uint8_t*>(text.data()), text.size()));
}

}  // namespace vorn_common::utf8

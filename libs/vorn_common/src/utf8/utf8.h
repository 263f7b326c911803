#pragma once

#include <cstddef>
#include <string>
#include <string_view>

// UTF-8 checks shared by the readers and writers of settings and secrets.
namespace vorn_common::utf8 {

// True when `bytes` is well-formed UTF-8 (no overlong forms, no surrogates, nothing beyond
// U+10FFFF).
bool is_valid(std::string_view bytes);

// The number of Unicode scalar values in `text`; each byte of an ill-formed sequence counts as one.
size_t count_scalars(std::string_view text);

// `bytes` as UTF-8 text: every maximal ill-formed subsequence becomes one U+FFFD.
std::string decode_lossy(std::string_view bytes);

}  // namespace vorn_common::utf8

#pragma once

#include <cstddef>
#include <string>
#include <string_view>

// Counting and lossy decoding of UTF-8 texts that may be ill-formed (the stored secrets). Whether
// a text is well-formed is json_text::is_valid_utf8.
namespace vorn_common::utf8 {

// The number of Unicode scalar values in `text`; each byte of an ill-formed sequence counts as one.
size_t count_scalars(std::string_view text);

// `bytes` as UTF-8 text: every maximal ill-formed subsequence becomes one U+FFFD.
std::string decode_lossy(std::string_view bytes);

}  // namespace vorn_common::utf8

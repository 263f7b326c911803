#pragma once

#include <cstdint>
#include <span>
#include <string>

namespace quillmar::common {

// The key as lower-case hex digits in groups of four separated by single spaces ("01ab cdef 10");
// the empty text for an empty key.
std::string format_key_fingerprint(std::span<const uint8_t> key);

}  // namespace quillmar::common

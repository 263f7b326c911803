#pragma once

#include <cstdint>
#include <vector>

namespace quillmar::core {

// Hands a PNG to the clipboard the host program registered; false when no host did.
bool copyImageToHost(const std::vector<uint8_t>& png);

}  // namespace quillmar::core

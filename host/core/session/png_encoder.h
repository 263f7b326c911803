#pragma once

#include <cstdint>
#include <filesystem>
#include <vector>

#include "libs/vorn_common/src/result.h"

namespace quillmar::core::session {

// A BGRA picture (4 bytes a pixel, rows of width x 4 bytes) as PNG file bytes (8-bit RGBA),
// compressed for speed rather than size. Refuses a picture whose bytes do not cover its size.
vorn_common::Result<std::vector<uint8_t>> encodePng(const std::vector<uint8_t>& bgra, int64_t width, int64_t height);

// Writes `bytes` to a new or truncated file at `path` with `mode` (before the umask).
vorn_common::Status writeFile(const std::filesystem::path& path, const std::vector<uint8_t>& bytes, unsigned mode);

}  // namespace quillmar::core::session

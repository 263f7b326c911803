#pragma once

#include <cstdint>
#include <optional>
#include <vector>

namespace quillmar::core::peer {

// The byte size of a BGRA picture of width x height, computed in 64 bits; none for a side below
// 1 or above 16384 (so no size wraps and no buffer is shorter than its picture).
std::optional<uint64_t> pictureBytes(int64_t width, int64_t height);

// One picture of a display: 4 bytes a pixel in the order blue, green, red, alpha, row after row.
struct FrameBuffer {
    int64_t width = 0;
    int64_t height = 0;
    std::vector<uint8_t> bytes;
    uint64_t counter = 0;  // the frame number drawn into it

    // What the buffer holds apart from its counter, so the next frame of the same display only
    // redraws the counter.
    std::optional<uint32_t> background;
};

// Sizes `frame` for width x height (which pictureBytes accepts) and draws the test pattern: the
// colour 0xRRGGBB everywhere, a white square marking the top-left corner, and `counter` in
// binary as a row of white (1) and black (0) cells beside it. The centre of any picture larger
// than the marker and the counter row is always in the colour.
void drawPattern(FrameBuffer& frame, int64_t width, int64_t height, uint32_t rgb, uint64_t counter);

// The side of the corner marker and of one counter cell, in pixels.
inline constexpr int64_t kMarkerSide = 8;
inline constexpr int64_t kCounterCell = 4;
inline constexpr int kCounterBits = 32;

}  // namespace quillmar::core::peer

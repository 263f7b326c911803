#pragma once

#include <cstdint>
#include <optional>
#include <utility>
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

    // What the buffer holds apart from its counter and the cursor, so the next frame of the same
    // display only redraws those.
    std::optional<uint32_t> background;
    std::optional<std::pair<int64_t, int64_t>> cursor;  // where the cursor's mark is drawn
};

// Sizes `frame` for width x height (which pictureBytes accepts) and draws the test pattern: the
// colour 0xRRGGBB everywhere, a white square marking the top-left corner, and `counter` in
// binary as a row of white (1) and black (0) cells beside it. With a cursor, its mark (a square
// of kCursorSide, black on a light colour and white on a dark one) has its top-left corner at
// that pixel, beneath the corner marker and the counter so they stay readable. Without one, the
// centre of any picture larger than the marker and the counter row is always in the colour.
void drawPattern(FrameBuffer& frame, int64_t width, int64_t height, uint32_t rgb, uint64_t counter,
                 std::optional<std::pair<int64_t, int64_t>> cursor = std::nullopt);

// The colour of the cursor's mark on a picture of the colour `rgb`, as 0xRRGGBB.
uint32_t cursorMarkColour(uint32_t rgb);

// The side of the corner marker and of one counter cell, in pixels.
inline constexpr int64_t kMarkerSide = 8;
inline constexpr int64_t kCounterCell = 4;
inline constexpr int kCounterBits = 32;
inline constexpr int64_t kCursorSide = 6;

}  // namespace quillmar::core::peer

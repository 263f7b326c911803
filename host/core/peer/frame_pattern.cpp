/*
 * Draws a synthetic picture of four-byte pixels: a plain background, an optional cursor mark and,
 * along the top edge, a white marker followed by cells that spell a counter in binary. The frame
 * remembers its size, background and cursor, so drawPattern() repaints those only when they
 * change, while marker and cells are painted on every call. That record must match the pixels, so
 * other code must not paint into a frame that is to be drawn again.
 */
#include "host/core/peer/frame_pattern.h"

#include <algorithm>
#include <cstring>

namespace quillmar::core::peer {
namespace {

// Keeps the largest picture at 16384 * 16384 * 4 = 1,073,741,824 bytes, far from overflowing the
// 64-bit sums.
constexpr int64_t kMaxSide = 16384;

uint32_t bgra(uint32_t rgb) {
    // The bytes are set in memory order, so 0x112233 is stored as 33 22 11 ff whatever the
    // machine's byte order.
    uint8_t px[4] = {uint8_t(rgb & 0xff), uint8_t(rgb >> 8 & 0xff), uint8_t(rgb >> 16 & 0xff), 0xff};
    uint32_t value;
    std::memcpy(&value, px, 4);
    return value;
}

// Fills the part of the rectangle that lies on the picture (which any rectangle of a side no
// larger than the picture's may overlap in part).
void fillRect(FrameBuffer& frame, int64_t left, int64_t top, int64_t w, int64_t h, uint32_t pixel) {
    // The right edge must come from the unclipped left: with left -4 and w 10 it is 6, and six
    // columns remain once left becomes 0.
    int64_t right = std::min(frame.width, left + w);
    int64_t bottom = std::min(frame.height, top + h);
    left = std::max<int64_t>(0, left);
    top = std::max<int64_t>(0, top);
    if (left >= right || top >= bottom) return;
    for (int64_t y = top; y < bottom; ++y) {
        auto* row = reinterpret_cast<uint32_t*>(frame.bytes.data() + uint64_t(y * frame.width + left) * 4);
        std::fill(row, row + (right - left), pixel);
    }
}

}  // namespace

std::optional<uint64_t> pictureBytes(int64_t width, int64_t height) {
    if (width < 1 || height < 1 || width > kMaxSide || height > kMaxSide) return std::nullopt;
    return uint64_t(width) * uint64_t(height) * 4u;
}

uint32_t cursorMarkColour(uint32_t rgb) {
    // Rec. 709 luma of the colour, 0..255.
    double luma = 0.2126 * double(rgb >> 16 & 0xff) + 0.7152 * double(rgb >> 8 & 0xff) + 0.0722 * double(rgb & 0xff);
    // Pure green has a luma of about 182 and gets a black mark; pure red, about 54, gets a white
    // one.
    return luma < 128 ? 0xffffff : 0x000000;
}

void drawPattern(FrameBuffer& frame, int64_t width, int64_t height, uint32_t rgb, uint64_t counter,
                 std::optional<std::pair<int64_t, int64_t>> cursor) {
    auto bytes = pictureBytes(width, height);
    if (!bytes) return;
    const uint32_t white = bgra(0xffffff), black = bgra(0);
    if (frame.width != width || frame.height != height || frame.bytes.size() != *bytes) {
        frame.width = width;
        frame.height = height;
        frame.bytes.assign(*bytes, 0);
        // An empty background differs from any colour, which forces the full repaint below.
        frame.background.reset();
    }
    if (frame.background != rgb) {
        auto* pixels = reinterpret_cast<uint32_t*>(frame.bytes.data());
        std::fill(pixels, pixels + uint64_t(width) * uint64_t(height), bgra(rgb));
        frame.background = rgb;
        // The fill has wiped the old mark, so forgetting it gets the mark drawn again even if the
        // cursor has not moved.
        frame.cursor.reset();
    }
    if (frame.cursor != cursor) {
        if (frame.cursor)
            fillRect(frame, frame.cursor->first, frame.cursor->second, kCursorSide, kCursorSide, bgra(rgb));
        // A mark entirely off the picture is none.
        if (cursor && (cursor->first >= width || cursor->second >= height || cursor->first <= -kCursorSide ||
                       cursor->second <= -kCursorSide))
            cursor.reset();
        if (cursor)
            fillRect(frame, cursor->first, cursor->second, kCursorSide, kCursorSide, bgra(cursorMarkColour(rgb)));
        frame.cursor = cursor;
    }
    // Painted after the cursor, since drawing or erasing a mark may have covered this strip.
    fillRect(frame, 0, 0, kMarkerSide, kMarkerSide, white);
    for (int bit = 0; bit < kCounterBits; ++bit) {
        // The highest bit is leftmost, so a counter of 1 lights only the last cell; bits beyond
        // kCounterBits are not shown.
        bool on = (counter >> (kCounterBits - 1 - bit)) & 1u;
        fillRect(frame, kMarkerSide + bit * kCounterCell, 0, kCounterCell, kCounterCell, on ? white : black);
    }
    frame.counter = counter;
}

}  // namespace quillmar::core::peer

// The test pattern of the simulated peers and the sizes of their pictures.

#include "host/core/peer/frame_pattern.h"

#include <gtest/gtest.h>

#include <optional>
#include <ostream>
#include <string>

#include "tests/ui/support/bridge_harness.h"

namespace quillmar::core::peer {
namespace {

struct SizeCase {
    std::string label;
    int64_t width, height;
    std::optional<uint64_t> bytes;
};

void PrintTo(const SizeCase& c, std::ostream* os) { *os << c.label; }

class PictureBytes : public ::testing::TestWithParam<SizeCase> {};

TEST_P(PictureBytes, AreWidthTimesHeightTimesFourInSixtyFourBits) {
    EXPECT_EQ(pictureBytes(GetParam().width, GetParam().height), GetParam().bytes);
}

// clang-format off
INSTANTIATE_TEST_SUITE_P(Sizes, PictureBytes, ::testing::Values(
    SizeCase{.label = "1080p", .width = 1920, .height = 1080, .bytes = 8294400},
    SizeCase{.label = "one pixel", .width = 1, .height = 1, .bytes = 4},
    SizeCase{.label = "largest", .width = 16384, .height = 16384, .bytes = 1073741824ULL},
    SizeCase{.label = "one row short of the largest", .width = 16384, .height = 16383, .bytes = 1073676288ULL},
    SizeCase{.label = "zero width", .width = 0, .height = 10, .bytes = std::nullopt},
    SizeCase{.label = "negative height", .width = 10, .height = -1, .bytes = std::nullopt},
    SizeCase{.label = "too wide", .width = 16385, .height = 1, .bytes = std::nullopt},
    SizeCase{.label = "huge", .width = int64_t(1) << 40, .height = int64_t(1) << 40, .bytes = std::nullopt}),
    quillmar::testing::ByLabel{});
// clang-format on

uint32_t pixelAt(const FrameBuffer& frame, int64_t x, int64_t y) {
    const uint8_t* p = frame.bytes.data() + (y * frame.width + x) * 4;
    return uint32_t(p[3]) << 24 | uint32_t(p[2]) << 16 | uint32_t(p[1]) << 8 | p[0];
}

TEST(FramePattern, IsTheColourWithACornerMarkerAndTheCounterInBinary) {
    FrameBuffer frame;
    drawPattern(frame, 200, 100, 0x123456, 5);
    ASSERT_EQ(frame.bytes.size(), 200u * 100u * 4u);
    EXPECT_EQ(pixelAt(frame, 100, 50), 0xff123456u);
    EXPECT_EQ(pixelAt(frame, 199, 99), 0xff123456u);
    EXPECT_EQ(pixelAt(frame, 0, 0), 0xffffffffu);
    EXPECT_EQ(pixelAt(frame, kMarkerSide - 1, kMarkerSide - 1), 0xffffffffu);
    // 5 is ...101: the last three cells white, black, white.
    auto cell = [&](int bit) { return pixelAt(frame, kMarkerSide + bit * kCounterCell + 1, 1); };
    EXPECT_EQ(cell(31), 0xffffffffu);
    EXPECT_EQ(cell(30), 0xff000000u);
    EXPECT_EQ(cell(29), 0xffffffffu);
    EXPECT_EQ(cell(0), 0xff000000u);
    EXPECT_EQ(frame.counter, 5u);
    // The next frame redraws only the counter; another colour or size redraws everything.
    drawPattern(frame, 200, 100, 0x123456, 6);
    EXPECT_EQ(cell(31), 0xff000000u);
    EXPECT_EQ(cell(30), 0xffffffffu);
    drawPattern(frame, 20, 10, 0xabcdef, 1);
    ASSERT_EQ(frame.bytes.size(), 20u * 10u * 4u);
    EXPECT_EQ(pixelAt(frame, 15, 9), 0xffabcdefu);
    // A picture smaller than the marker and the counter is still its size, drawn as far as it goes.
    drawPattern(frame, 3, 2, 0x0000ff, 7);
    EXPECT_EQ(frame.bytes.size(), 3u * 2u * 4u);
}

TEST(FramePattern, ASizeOutOfRangeLeavesTheBufferAsItWas) {
    FrameBuffer frame;
    drawPattern(frame, 4, 4, 0x111111, 1);
    drawPattern(frame, 0, 4, 0x222222, 2);
    drawPattern(frame, 4, 20000, 0x222222, 2);
    EXPECT_EQ(frame.width, 4);
    EXPECT_EQ(frame.bytes.size(), 64u);
    EXPECT_EQ(frame.counter, 1u);
}

TEST(FramePattern, DrawsTheCursorsMarkAtItsPointAndMovesIt) {
    FrameBuffer frame;
    drawPattern(frame, 200, 100, 0x123456, 1, std::pair<int64_t, int64_t>(50, 40));
    // A dark colour: a white mark, its top-left corner at the point, kCursorSide wide.
    EXPECT_EQ(pixelAt(frame, 50, 40), 0xffffffffu);
    EXPECT_EQ(pixelAt(frame, 50 + kCursorSide - 1, 40 + kCursorSide - 1), 0xffffffffu);
    EXPECT_EQ(pixelAt(frame, 49, 40), 0xff123456u);
    EXPECT_EQ(pixelAt(frame, 50 + kCursorSide, 40), 0xff123456u);
    EXPECT_EQ(pixelAt(frame, 50, 39), 0xff123456u);
    // The next frame of the same buffer: the old mark is gone, the new one there.
    drawPattern(frame, 200, 100, 0x123456, 2, std::pair<int64_t, int64_t>(120, 10));
    EXPECT_EQ(pixelAt(frame, 50, 40), 0xff123456u);
    EXPECT_EQ(pixelAt(frame, 120, 10), 0xffffffffu);
    // Without a cursor the picture is the plain pattern again.
    drawPattern(frame, 200, 100, 0x123456, 3);
    EXPECT_EQ(pixelAt(frame, 120, 10), 0xff123456u);
    // On a light colour the mark is black.
    drawPattern(frame, 200, 100, 0xeeeeee, 4, std::pair<int64_t, int64_t>(100, 50));
    EXPECT_EQ(pixelAt(frame, 102, 52), 0xff000000u);
}

TEST(FramePattern, TheCornerMarkerAndTheCounterStayOverTheCursor) {
    FrameBuffer frame;
    // A mark across the marker's edge and under the first counter cell (bit 31 of 5 is 0).
    drawPattern(frame, 200, 100, 0x123456, 5, std::pair<int64_t, int64_t>(6, 1));
    EXPECT_EQ(pixelAt(frame, 9, 1), 0xff000000u);  // the counter cell
    EXPECT_EQ(pixelAt(frame, 9, 5), 0xffffffffu);  // the mark below the counter row
    EXPECT_EQ(pixelAt(frame, 7, 7), 0xffffffffu);  // the marker
    // Moving away restores the colour where the mark showed, and the counter where it was hidden.
    drawPattern(frame, 200, 100, 0x123456, 5, std::pair<int64_t, int64_t>(60, 60));
    EXPECT_EQ(pixelAt(frame, 9, 5), 0xff123456u);
    EXPECT_EQ(pixelAt(frame, 9, 1), 0xff000000u);
    EXPECT_EQ(pixelAt(frame, 7, 7), 0xffffffffu);
}

TEST(FramePattern, AMarkOverTheEdgeIsCutAndOneOffThePictureIsNone) {
    FrameBuffer frame;
    drawPattern(frame, 20, 20, 0x123456, 1, std::pair<int64_t, int64_t>(17, 18));
    EXPECT_EQ(pixelAt(frame, 19, 19), 0xffffffffu);
    EXPECT_EQ(pixelAt(frame, 16, 19), 0xff123456u);
    for (auto point : {std::pair<int64_t, int64_t>(-10, 15), {20, 5}, {5, 20}, {-kCursorSide, 5}}) {
        drawPattern(frame, 20, 20, 0x123456, 2, point);
        EXPECT_EQ(pixelAt(frame, 19, 19), 0xff123456u);
        EXPECT_FALSE(frame.cursor.has_value());
    }
    // Partly off on the left or the top: the part on the picture is drawn.
    drawPattern(frame, 20, 20, 0x123456, 3, std::pair<int64_t, int64_t>(-3, 14));
    EXPECT_EQ(pixelAt(frame, 0, 14), 0xffffffffu);
    EXPECT_EQ(pixelAt(frame, kCursorSide - 3, 14), 0xff123456u);
}

}  // namespace
}  // namespace quillmar::core::peer

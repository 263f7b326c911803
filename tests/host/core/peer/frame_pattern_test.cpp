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

}  // namespace
}  // namespace quillmar::core::peer

// PNG pictures of BGRA frames.

#include "host/core/session/png_encoder.h"

#include <gtest/gtest.h>

#include <QImage>

#include "host/core/peer/frame_pattern.h"

namespace quillmar::core::session {
namespace {

TEST(PngEncoder, KeepsEveryPixelWithItsChannelsInOrder) {
    peer::FrameBuffer frame;
    peer::drawPattern(frame, 64, 40, 0x102030, 9);
    // (39 * 64 + 63) * 4 + 3 = 10239, the last of the 10240 bytes and the alpha of the last pixel.
    frame.bytes[(39 * 64 + 63) * 4 + 3] = 0x80;  // one translucent pixel in the corner
    auto png = encodePng(frame.bytes, 64, 40);
    ASSERT_TRUE(png.ok()) << png.error().text;
    QImage image;
    ASSERT_TRUE(image.loadFromData(png.value().data(), int(png.value().size()), "PNG"));
    ASSERT_EQ(image.size(), QSize(64, 40));
    // Red 0x10 and blue 0x30 differ, so swapped channels would read 0xff302010.
    EXPECT_EQ(image.pixel(32, 20), 0xff102030u);
    EXPECT_EQ(image.pixel(0, 0), 0xffffffffu);
    EXPECT_EQ(qAlpha(image.pixel(63, 39)), 0x80);
}

TEST(PngEncoder, RefusesBytesThatDoNotCoverTheSize) {
    // One byte short of the 64 that a 4x4 picture needs.
    std::vector<uint8_t> bytes(4 * 4 * 4 - 1, 0);
    EXPECT_FALSE(encodePng(bytes, 4, 4).ok());
    EXPECT_FALSE(encodePng(bytes, 0, 4).ok());
    // -1 * -1 is a positive area, so checking the product alone would not be enough.
    EXPECT_FALSE(encodePng(bytes, -1, -1).ok());
}

}  // namespace
}  // namespace quillmar::core::session

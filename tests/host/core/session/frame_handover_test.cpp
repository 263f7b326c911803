// A tab moved to another window starts a new stream under the live session while the old
// window's reader may still be copying the frame out, here while the display changes size.

#include <gtest/gtest.h>

#include <optional>
#include <ostream>
#include <string>
#include <utility>
#include <vector>

#include "tests/host/core/session/session_harness.h"

namespace quillmar::core::testing {
namespace {

using namespace std::chrono_literals;

constexpr const char* kPeer = "123456789";
constexpr uint32_t kColour = 0x3366cc;
constexpr int64_t kWidth = 160, kHeight = 40;

// Whether `frame` is one whole test pattern of width x height in kColour: the white corner
// marker, each counter cell white or black throughout, every other pixel the colour (the peer's
// cursor is not on it), and, when given, `counter` drawn.
::testing::AssertionResult wholeFrame(const std::vector<uint8_t>& frame, int64_t width, int64_t height,
                                      std::optional<uint32_t> counter = std::nullopt) {
    if (frame.size() != size_t(width * height * 4))
        return ::testing::AssertionFailure() << frame.size() << " bytes for " << width << "x" << height;
    const auto pixel = [&](int64_t x, int64_t y) {
        const uint8_t* p = &frame[size_t((y * width + x) * 4)];
        return uint32_t(p[2]) << 16 | uint32_t(p[1]) << 8 | p[0];
    };
    for (int64_t y = 0; y < height; ++y) {
        for (int64_t x = 0; x < width; ++x) {
            uint32_t expected = kColour;
            if (x < 8 && y < 8) expected = 0xffffff;
            if (x >= 8 && x < 8 + 32 * 4 && y < 4) expected = pixel(8 + (x - 8) / 4 * 4, 0);
            if (pixel(x, y) != expected || (expected != kColour && expected != 0xffffff && expected != 0))
                return ::testing::AssertionFailure() << "pixel " << x << "," << y << " is " << std::hex << pixel(x, y);
        }
    }
    uint32_t drawn = frameCounterOf(frame.data(), width, width * 4);
    if (counter && drawn != *counter)
        return ::testing::AssertionFailure() << "frame " << drawn << " instead of " << *counter;
    return ::testing::AssertionSuccess();
}

struct Handover {
    const char* name;
    // The display's new size, if it changes: larger, so that the peer reallocates its buffers.
    std::optional<std::pair<int32_t, int32_t>> resize;
    bool oldReaderReleases = false;  // or its window goes before it releases
};

std::ostream& operator<<(std::ostream& out, const Handover& row) { return out << row.name; }

class FrameHandover : public SessionTest, public ::testing::WithParamInterface<Handover> {};

TEST_P(FrameHandover, TheOldWindowCopiesAWholeFrameAndTheNewOneReadsWholeFramesThroughout) {
    const Handover& row = GetParam();
    make(onePeer(kPeer, R"({"fps": 10, "colour": "#3366cc", "displays": [{"width": 160, "height": 40,
        "resolutions": [{"width": 160, "height": 40}, {"width": 200, "height": 50}]}]})"));
    const QUuid session = QUuid::createUuid();
    const std::string id = session.toString(QUuid::WithoutBraces).toStdString();
    add(session, kPeer);
    auto& first = start(session, kPeer);
    ASSERT_EQ(first.frames(0), 1);
    // The old window's rgba item has the frame's size and its bytes, and has not copied them yet.
    const uint64_t size = impl->sessionGetRgbaSize(session, 0);
    const uint8_t* reading = core->sessionGetRgba(id, 0);
    ASSERT_EQ(size, uint64_t(kWidth * kHeight * 4));
    ASSERT_NE(reading, nullptr);
    const uint32_t counter = frameCounterOf(reading, kWidth, kWidth * 4);

    const auto [width, height] = row.resize.value_or(std::pair<int32_t, int32_t>(kWidth, kHeight));
    if (row.resize) {
        ASSERT_EQ(errorOf(impl->sessionChangeResolution(session, 0, width, height)), "");
    }
    auto& second = start(session, kPeer);
    ASSERT_TRUE(first.ended);
    const size_t heardBefore = first.items.size();
    advance(500ms);
    EXPECT_TRUE(wholeFrame(std::vector<uint8_t>(reading, reading + size), kWidth, kHeight, counter));
    if (row.oldReaderReleases) impl->sessionNextRgba(session, 0);

    // The new window's reads: whole frames, in order, soon all of the display's size. Only the
    // frame the old window never released may come again, once, first.
    uint32_t last = row.oldReaderReleases ? counter : counter - 1;
    int sized = 0;
    for (int n = 0; n < 10; ++n) {
        advance(100ms);
        const std::vector<uint8_t> frame = readFrame(session, 0);
        if (frame.empty()) continue;
        const bool old = frame.size() == size_t(kWidth * kHeight * 4);
        ASSERT_TRUE(old ? wholeFrame(frame, kWidth, kHeight) : wholeFrame(frame, width, height)) << "read " << n;
        const uint32_t drawn = frameCounterOf(frame.data(), old ? kWidth : width, (old ? kWidth : width) * 4);
        EXPECT_GT(drawn, last) << "read " << n;
        last = drawn;
        sized += frame.size() == size_t(width * height * 4);
    }
    EXPECT_GE(sized, 8);
    EXPECT_GE(second.frames(0), 9);
    EXPECT_EQ(first.items.size(), heardBefore);
}

// clang-format off
INSTANTIATE_TEST_SUITE_P(MovedTab, FrameHandover, ::testing::Values(
    Handover{.name = "TheSameSizeAndTheOldWindowReleases",         .resize = std::nullopt,                         .oldReaderReleases = true},
    Handover{.name = "ANewSizeAndTheOldWindowReleases",            .resize = std::pair<int32_t, int32_t>(200, 50), .oldReaderReleases = true},
    Handover{.name = "ANewSizeAndTheOldWindowGoesBeforeReleasing", .resize = std::pair<int32_t, int32_t>(200, 50), .oldReaderReleases = false}),
    [](const ::testing::TestParamInfo<Handover>& info) { return std::string(info.param.name); });
// clang-format on

}  // namespace
}  // namespace quillmar::core::testing

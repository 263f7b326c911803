// The frames of a session's displays between the peer and the user interface.

#include "host/core/session/frame_slots.h"

#include <gtest/gtest.h>

#include <atomic>
#include <cstring>
#include <mutex>
#include <thread>
#include <vector>

namespace quillmar::core::session {
namespace {

using Frame = FrameSlots::Frame;

// Fills every byte, and the counter as well, with `value`, so a test can recognise the frame by
// slots.bytes() while it is out and by its counter once it comes back. The default 2x2 frame holds
// 2 * 2 * 4 = 16 bytes.
Frame frameOf(uint8_t value, int64_t width = 2, int64_t height = 2) {
    auto frame = std::make_unique<peer::FrameBuffer>();
    frame->width = width;
    frame->height = height;
    frame->bytes.assign(size_t(width * height * 4), value);
    frame->counter = value;
    return frame;
}

// Both callbacks of slotsFor hold a reference to the journal, so each test declares it before the
// slots, and it is destroyed after them.
struct Journal {
    std::mutex mutex;
    std::vector<int64_t> announced;
    std::vector<uint64_t> recycled;
    bool listening = true;
};

FrameSlots slotsFor(Journal& j) {
    // The first callback answers whether anyone heard the announcement. The second takes ownership
    // of the frame and frees it on return, so only its counter is kept.
    return FrameSlots(
        [&j](int64_t display) {
            std::lock_guard lock(j.mutex);
            if (j.listening) j.announced.push_back(display);
            return j.listening;
        },
        [&j](int64_t, Frame frame) {
            std::lock_guard lock(j.mutex);
            j.recycled.push_back(frame->counter);
        });
}

TEST(FrameSlots, OneFrameIsOutAndANewerOneReplacesTheWaitingOne) {
    Journal j;
    auto slots = slotsFor(j);
    slots.offer(0, frameOf(1));
    slots.offer(0, frameOf(2));
    slots.offer(0, frameOf(3));
    EXPECT_EQ(j.announced, (std::vector<int64_t>{0}));
    // Frame 2 was waiting when 3 came, so it goes back without having been announced.
    EXPECT_EQ(j.recycled, (std::vector<uint64_t>{2}));
    ASSERT_NE(slots.bytes(0), nullptr);
    EXPECT_EQ(slots.bytes(0)[0], 1);
    EXPECT_EQ(slots.size(0), 16u);
    // Gives frame 1 back, puts the waiting frame 3 out and announces it, all before returning.
    slots.release(0);
    EXPECT_EQ(j.announced.size(), 2u);
    EXPECT_EQ(slots.bytes(0)[0], 3);
    slots.release(0);
    EXPECT_EQ(slots.size(0), 0u);
    EXPECT_EQ(slots.bytes(0), nullptr);
    slots.release(0);  // nothing out: nothing happens
    EXPECT_EQ(j.recycled, (std::vector<uint64_t>{2, 1, 3}));
    EXPECT_EQ(slots.size(7), 0u);
}

TEST(FrameSlots, AResizeDropsAWaitingFrameOfTheOldSize) {
    Journal j;
    auto slots = slotsFor(j);
    slots.offer(0, frameOf(1));
    slots.offer(0, frameOf(2));
    // Frame 2 already has this size; the next call is the one that outdates it. Neither call takes
    // frame 1 from its reader.
    slots.resized(0, 2, 2);
    slots.resized(0, 4, 4);
    EXPECT_EQ(j.recycled, (std::vector<uint64_t>{2}));
    slots.release(0);
    EXPECT_EQ(j.announced.size(), 1u);
}

TEST(FrameSlots, WithoutAListenerAFrameStaysOutUntilANewStreamAnnouncesIt) {
    Journal j;
    j.listening = false;
    auto slots = slotsFor(j);
    slots.offer(0, frameOf(1));
    slots.offer(0, frameOf(2));
    EXPECT_TRUE(j.recycled.empty());
    // Gives back the waiting frame only. Frame 1 stays out, which is what restart() can announce
    // below.
    slots.reset();
    EXPECT_EQ(j.recycled, (std::vector<uint64_t>{2}));
    j.listening = true;
    slots.restart();
    EXPECT_EQ(j.announced, (std::vector<int64_t>{0}));
    slots.release(0);
    EXPECT_EQ(j.recycled, (std::vector<uint64_t>{2, 1}));
}

// A moved tab: the old window's reader may still be copying the frame out when the new stream
// starts, so that frame stays, unchanged, until the display's next release.
TEST(FrameSlots, ANewStreamLeavesTheFrameOutToItsReaderUntilTheNextRelease) {
    Journal j;
    auto slots = slotsFor(j);
    slots.offer(0, frameOf(1));
    slots.offer(0, frameOf(2));
    const uint8_t* reading = slots.bytes(0);
    slots.restart();
    EXPECT_EQ(j.recycled, (std::vector<uint64_t>{2}));
    EXPECT_EQ(j.announced, (std::vector<int64_t>{0, 0}));
    slots.offer(0, frameOf(3, 4, 4));
    EXPECT_EQ(slots.bytes(0), reading);
    EXPECT_EQ(slots.size(0), 16u);
    // Byte 15 is the last of the 16, so the old frame is still there to its end.
    EXPECT_EQ(reading[15], 1);
    slots.release(0);
    EXPECT_EQ(j.recycled, (std::vector<uint64_t>{2, 1}));
    EXPECT_EQ(slots.size(0), 64u);
    // Announced by the first offer, by the restart and by this release.
    EXPECT_EQ(j.announced.size(), 3u);
}

// The peer offers on its thread while the user interface reads and releases on another: every
// announced frame is read unchanged and released exactly once, and no frame is lost.
TEST(FrameSlots, AnnouncedFramesStayUnchangedWhilePeerAndUserInterfaceRunTogether) {
    // `pending` counts announcements the reader has not taken up yet. Both threads change it,
    // since a release announces too.
    std::atomic<int> announced{0}, pending{0};
    std::atomic<int> recycled{0};
    FrameSlots slots(
        [&](int64_t) {
            ++announced, ++pending;
            return true;
        },
        [&](int64_t, Frame) { ++recycled; });
    constexpr int kFrames = 20000;
    std::atomic<bool> done{false};
    std::thread peer([&] {
        // The value wraps at 256, yet neighbouring frames still differ, so a mix of two shows up
        // as torn.
        for (int i = 0; i < kFrames; ++i) slots.offer(0, frameOf(uint8_t(i), 8, 8));
        done = true;
    });
    int reads = 0, torn = 0;
    // `done` is read before `pending`: once it is true, the announcements of all offers are
    // already counted.
    while (!done || pending > 0) {
        if (pending == 0) {
            std::this_thread::yield();
            continue;
        }
        const uint8_t* bytes = slots.bytes(0);
        if (bytes) {
            uint8_t first = bytes[0];
            for (int k = 0; k < 8 * 8 * 4; ++k) torn += bytes[k] != first;
            ++reads;
        }
        --pending;
        slots.release(0);
    }
    peer.join();
    slots.reset();
    EXPECT_EQ(torn, 0);
    EXPECT_EQ(reads, announced);
    EXPECT_EQ(recycled, kFrames);
}

}  // namespace
}  // namespace quillmar::core::session

#include "libs/vorn_common/src/bytes_codec/byte_buffer.h"

#include <string>
#include <thread>
#include <vector>

#include <gtest/gtest.h>

namespace {

using vorn_common::bytes_codec::ByteBuffer;

TEST(ByteBuffer, ConsumeAndAppendKeepTheOrderOfBytes) {
    ByteBuffer buffer("abcdef");
    buffer.consume(2);
    buffer.append(std::string_view("gh"));
    EXPECT_EQ(buffer.view(), "cdefgh");
    buffer.consume(100);
    EXPECT_TRUE(buffer.empty());
}

// A buffer that never had storage, or gave it away, shares the one empty block: every view of it
// is empty, it takes bytes later, and releasing it gives nothing back to that block.
TEST(ByteBuffer, ABufferWithoutStorageGivesEmptyViews) {
    ByteBuffer given_away("x");
    const ByteBuffer taker(std::move(given_away));
    ByteBuffer never_had;
    ByteBuffer of_nothing{std::string_view()};
    for (ByteBuffer* buffer : {&given_away, &never_had, &of_nothing}) {
        EXPECT_TRUE(buffer->empty());
        EXPECT_EQ(buffer->view(), "");
        EXPECT_TRUE(buffer->span().empty());
        EXPECT_TRUE(buffer->prepare(0).empty());
        EXPECT_TRUE(buffer->split_front(4).empty());
        buffer->consume(1);
        buffer->append(std::string_view());
        EXPECT_EQ(ByteBuffer(*buffer), ByteBuffer());
        buffer->append(std::string_view("now"));
        EXPECT_EQ(buffer->view(), "now");
    }
    EXPECT_EQ(taker.view(), "x");
}

TEST(ByteBuffer, SplitFrontGivesTheFrontAndLeavesTheRestWhicheverPartIsLarger) {
    struct Case {
        std::string_view bytes;
        size_t n;
    };
    for (const Case& c : {Case{"ab", 1}, Case{"abcdefgh", 2}, Case{"abcdefgh", 6}, Case{"abcd", 4}, Case{"abcd", 0}}) {
        ByteBuffer buffer;
        buffer.append(std::string_view("xx"));
        buffer.append(c.bytes);
        buffer.consume(2);  // a moved front must not leak into either part
        ByteBuffer front = buffer.split_front(c.n);
        EXPECT_EQ(front.view(), c.bytes.substr(0, c.n)) << c.bytes << " " << c.n;
        EXPECT_EQ(buffer.view(), c.bytes.substr(c.n)) << c.bytes << " " << c.n;
        // Both parts stay independent: writing to one never shows in the other.
        front.append(std::string_view("!"));
        buffer.append(std::string_view("?"));
        EXPECT_EQ(front.view(), std::string(c.bytes.substr(0, c.n)) + "!");
        EXPECT_EQ(buffer.view(), std::string(c.bytes.substr(c.n)) + "?");
    }
}

TEST(ByteBuffer, SplitFrontCanDropTheBytesBeforeTheFrame) {
    struct Case {
        size_t n, skip;
        std::string_view front, rest;
    };
    for (const Case& c : {Case{3, 1, "bcd", "efgh"}, Case{2, 0, "ab", "cdefgh"}, Case{0, 2, "", "cdefgh"},
                          Case{20, 6, "gh", ""}, Case{1, 20, "", ""}}) {
        ByteBuffer buffer("abcdefgh");
        ByteBuffer front = buffer.split_front(c.n, c.skip);
        EXPECT_EQ(front.view(), c.front) << c.n << " " << c.skip;
        EXPECT_EQ(buffer.view(), c.rest) << c.n << " " << c.skip;
    }
}

TEST(ByteBuffer, PrepareAndCommitAppendWhatWasFilled) {
    ByteBuffer buffer("a");
    auto room = buffer.prepare(3);
    ASSERT_GE(room.size(), 3u);
    room[0] = 'b';
    room[1] = 'c';
    buffer.commit(2);
    EXPECT_EQ(buffer.view(), "abc");
}

TEST(ByteBuffer, ReserveGrowsToTheRequestedRoomWithoutLargeOverAllocation) {
    ByteBuffer buffer("0123456789");
    buffer.reserve(1000);
    EXPECT_GE(buffer.capacity(), 1010u);
    EXPECT_LE(buffer.capacity(), 1010u + 20u);
    EXPECT_EQ(buffer.view(), "0123456789");
}

TEST(ByteBuffer, FramesSplitOffKeepTheirBytesWhileTheBufferGoesOn) {
    ByteBuffer buffer;
    std::vector<ByteBuffer> frames;
    std::vector<std::string> expected;
    for (int i = 0; i < 200; ++i) {
        const std::string piece(static_cast<size_t>(1 + i % 37), static_cast<char>('a' + i % 26));
        buffer.append(std::string_view(piece));
        buffer.append(std::string_view("tail"));
        frames.push_back(buffer.split_front(piece.size()));
        expected.push_back(piece);
        buffer.consume(4);
        // Writing into a frame stays inside the frame.
        frames.back().append(std::string_view("!"));
        expected.back() += "!";
    }
    for (size_t i = 0; i < frames.size(); ++i) EXPECT_EQ(frames[i].view(), expected[i]) << i;
}

TEST(ByteBuffer, ABlockNobodySharesIsReusedFromItsStart) {
    ByteBuffer buffer;
    const std::string payload(1000, 'p');
    for (int i = 0; i < 1000; ++i) {
        buffer.append(std::string_view(payload));
        ByteBuffer frame = buffer.split_front(payload.size());
        EXPECT_EQ(frame.size(), payload.size());
    }
    EXPECT_LE(buffer.capacity(), 2 * payload.size());
}

TEST(ByteBuffer, CopiesAreIndependent) {
    ByteBuffer a("abc");
    ByteBuffer b = a;
    b.append(std::string_view("d"));
    EXPECT_EQ(a.view(), "abc");
    EXPECT_EQ(b.view(), "abcd");
    ByteBuffer c = std::move(b);
    EXPECT_EQ(c.view(), "abcd");
    // A copy of a split-off frame is a buffer of its own.
    ByteBuffer source("0123456789");
    ByteBuffer front = source.split_front(4);
    ByteBuffer copy = front;
    copy.data()[0] = 'X';
    EXPECT_EQ(front.view(), "0123");
    EXPECT_EQ(source.view(), "456789");
}

TEST(ByteBuffer, FramesAndBuffersReleasedOnOtherThreadsKeepTheirBytesAndFreeTheBlockOnce) {
    const std::string payload(100, 'q');
    // The block is made on one thread, which releases some frames itself and ends before the
    // buffer and the other frames are released elsewhere.
    ByteBuffer buffer;
    std::vector<ByteBuffer> kept;
    std::thread maker([&] {
        ByteBuffer local = ByteBuffer::with_capacity(100 * payload.size());
        for (int i = 0; i < 100; ++i) {
            local.append(std::string_view(payload));
            ByteBuffer frame = local.split_front(payload.size());
            if (i % 3 == 0) kept.push_back(std::move(frame));
        }
        buffer = std::move(local);
    });
    maker.join();
    std::thread receiver([frames = std::move(kept), &payload]() mutable {
        for (const ByteBuffer& frame : frames) EXPECT_EQ(frame.view(), payload);
        frames.clear();
    });
    receiver.join();
    // Every frame is gone, so the buffer starts again at the front of its block.
    buffer.append(std::string_view("x"));
    buffer.consume(1);
    EXPECT_TRUE(buffer.empty());
    EXPECT_EQ(buffer.capacity(), 100 * payload.size());
}

TEST(ByteBuffer, ABlockWhoseFramesWereReleasedOnItsOwnThreadIsReusedOnceTheyAreGone) {
    // Frames released here are gathered before their count is settled; the buffer still sees
    // that it holds its block alone, whichever other blocks gathered releases meanwhile.
    ByteBuffer buffer = ByteBuffer::with_capacity(64);
    std::vector<ByteBuffer> others;
    for (int i = 0; i < 20; ++i) {
        buffer.append(std::string_view("frame"));
        { ByteBuffer frame = buffer.split_front(5); }
        ByteBuffer other("other");
        others.push_back(other.split_front(2));
        others.pop_back();
        buffer.clear();
        EXPECT_EQ(buffer.capacity(), 64u) << i;
    }
}

}  // namespace

#include "libs/vorn_common/src/bytes_codec/byte_buffer.h"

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

TEST(ByteBuffer, CopiesAreIndependent) {
    ByteBuffer a("abc");
    ByteBuffer b = a;
    b.append(std::string_view("d"));
    EXPECT_EQ(a.view(), "abc");
    EXPECT_EQ(b.view(), "abcd");
    ByteBuffer c = std::move(b);
    EXPECT_EQ(c.view(), "abcd");
}

}  // namespace

/*
 * Checks how far a framed stream reads ahead of its consumer: eight frames, or two frames of 33
 * MiB, may wait before the reader pauses. A scripted byte stream supplies the bytes, settle() runs
 * the pending handlers, and the queue length and read count then show where reading stopped.
 * Taking a frame through tcp_next makes room, and the next settle() lets the reader go on.
 */
#include "libs/vorn_common/src/tcp/stream_pump.h"

#include <deque>

#include <asio/experimental/as_tuple.hpp>
#include <asio/io_context.hpp>
#include <asio/steady_timer.hpp>
#include <asio/use_awaitable.hpp>
#include <gtest/gtest.h>

#include "libs/vorn_common/src/bytes_codec/bytes_codec.h"
#include "libs/vorn_common/src/tcp/framed_stream.h"
#include "tests/support/net/run_async.h"
#include "tests/support/net/scripted_byte_stream.h"

namespace {

using asio::awaitable;
using vorn_common::bytes_codec::ByteBuffer;
using quillmar::testing::ScriptedByteStream;

// restart() is needed because an io_context that has run out of work stays stopped, and poll()
// would then run nothing. One handler can make another ready, so polling goes on until a pass runs
// none.
void settle(asio::io_context& io) {
    io.restart();
    while (io.poll() > 0) {
    }
}

std::string frame(size_t n, char fill) {
    ByteBuffer out;
    vorn_common::bytes_codec::BytesCodec().encode_frame(ByteBuffer(std::string(n, fill)).span(), out).ok();
    return out.to_string();
}

TEST(StreamPump, TheReaderStopsReadingWhileEightFramesWait) {
    asio::io_context io;
    std::deque<std::string> chunks;
    for (int i = 0; i < 20; ++i) chunks.push_back(frame(10, static_cast<char>('a' + i)));
    auto scripted = std::make_unique<ScriptedByteStream>(io, chunks, false);
    const ScriptedByteStream& script = *scripted;
    auto stream = vorn_common::tcp::make_framed_stream(std::move(scripted), {});
    settle(io);
    EXPECT_EQ(stream.pump->queued_items(), 8u);
    EXPECT_EQ(script.reads(), 8);
    // Taking one frame lets exactly one more in.
    auto first = quillmar::testing::run_async(io, vorn_common::tcp::tcp_next(stream));
    ASSERT_TRUE(std::holds_alternative<ByteBuffer>(first));
    EXPECT_EQ(std::get<ByteBuffer>(first).to_string(), std::string(10, 'a'));
    settle(io);
    EXPECT_EQ(stream.pump->queued_items(), 8u);
    EXPECT_EQ(script.reads(), 9);
    // Every frame still comes out, in order.
    for (int i = 1; i < 20; ++i) {
        auto got = quillmar::testing::run_async(io, vorn_common::tcp::tcp_next(stream));
        ASSERT_TRUE(std::holds_alternative<ByteBuffer>(got)) << i;
        EXPECT_EQ(std::get<ByteBuffer>(got).to_string(), std::string(10, static_cast<char>('a' + i)));
    }
}

TEST(StreamPump, TheReaderStopsOnceSixtyFourMebibytesWait) {
    asio::io_context io;
    // One frame of 33 MiB is under the limit and two make 66 MiB, so the one-byte third frame has
    // to stay out. Once 'x' is taken, 33 MiB wait and 'z' fits, which brings the count back to
    // two.
    const size_t big = 33u << 20;
    std::deque<std::string> chunks = {frame(big, 'x') + frame(big, 'y') + frame(1, 'z')};
    auto stream = vorn_common::tcp::make_framed_stream(std::make_unique<ScriptedByteStream>(io, chunks, false), {});
    settle(io);
    EXPECT_EQ(stream.pump->queued_items(), 2u);
    auto got = quillmar::testing::run_async(io, vorn_common::tcp::tcp_next(stream));
    ASSERT_TRUE(std::holds_alternative<ByteBuffer>(got));
    EXPECT_EQ(std::get<ByteBuffer>(got).size(), big);
    settle(io);
    EXPECT_EQ(stream.pump->queued_items(), 2u);
}

}  // namespace

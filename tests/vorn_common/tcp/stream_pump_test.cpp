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

namespace {

using asio::awaitable;
using vorn_common::bytes_codec::ByteBuffer;
using vorn_common::tcp::IoResult;

// A byte stream that hands out scripted chunks, one per read, and then waits until closed.
class ScriptedStream final : public vorn_common::tcp::ByteStream {
  public:
    ScriptedStream(asio::io_context& io, std::deque<std::string> chunks, int* reads)
        : socket_(io), idle_(io), chunks_(std::move(chunks)), reads_(reads) {}

    awaitable<IoResult> read_some(asio::mutable_buffer buffer) override {
        ++*reads_;
        if (chunks_.empty()) {
            idle_.expires_at(asio::steady_timer::time_point::max());
            co_await idle_.async_wait(asio::experimental::as_tuple(asio::use_awaitable));
            co_return IoResult{asio::error::operation_aborted, 0};
        }
        std::string chunk = std::move(chunks_.front());
        chunks_.pop_front();
        const size_t n = std::min(chunk.size(), buffer.size());
        std::memcpy(buffer.data(), chunk.data(), n);
        if (n < chunk.size()) chunks_.push_front(chunk.substr(n));
        co_return IoResult{{}, n};
    }
    awaitable<IoResult> write_some(std::span<const asio::const_buffer> buffers) override {
        co_return IoResult{{}, asio::buffer_size(buffers)};
    }
    asio::ip::tcp::socket& socket() override { return socket_; }

  private:
    asio::ip::tcp::socket socket_;
    asio::steady_timer idle_;
    std::deque<std::string> chunks_;
    int* reads_;
};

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
    int reads = 0;
    std::deque<std::string> chunks;
    for (int i = 0; i < 20; ++i) chunks.push_back(frame(10, static_cast<char>('a' + i)));
    auto stream = vorn_common::tcp::make_framed_stream(std::make_unique<ScriptedStream>(io, chunks, &reads), {});
    settle(io);
    EXPECT_EQ(stream.pump->queued_items(), 8u);
    EXPECT_EQ(reads, 8);
    // Taking one frame lets exactly one more in.
    auto first = quillmar::testing::run_async(io, vorn_common::tcp::tcp_next(stream));
    ASSERT_TRUE(std::holds_alternative<ByteBuffer>(first));
    EXPECT_EQ(std::get<ByteBuffer>(first).to_string(), std::string(10, 'a'));
    settle(io);
    EXPECT_EQ(stream.pump->queued_items(), 8u);
    EXPECT_EQ(reads, 9);
    // Every frame still comes out, in order.
    for (int i = 1; i < 20; ++i) {
        auto got = quillmar::testing::run_async(io, vorn_common::tcp::tcp_next(stream));
        ASSERT_TRUE(std::holds_alternative<ByteBuffer>(got)) << i;
        EXPECT_EQ(std::get<ByteBuffer>(got).to_string(), std::string(10, static_cast<char>('a' + i)));
    }
}

TEST(StreamPump, TheReaderStopsOnceSixtyFourMebibytesWait) {
    asio::io_context io;
    int reads = 0;
    const size_t big = 33u << 20;
    std::deque<std::string> chunks = {frame(big, 'x') + frame(big, 'y') + frame(1, 'z')};
    auto stream = vorn_common::tcp::make_framed_stream(std::make_unique<ScriptedStream>(io, chunks, &reads), {});
    settle(io);
    EXPECT_EQ(stream.pump->queued_items(), 2u);
    auto got = quillmar::testing::run_async(io, vorn_common::tcp::tcp_next(stream));
    ASSERT_TRUE(std::holds_alternative<ByteBuffer>(got));
    EXPECT_EQ(std::get<ByteBuffer>(got).size(), big);
    settle(io);
    EXPECT_EQ(stream.pump->queued_items(), 2u);
}

}  // namespace

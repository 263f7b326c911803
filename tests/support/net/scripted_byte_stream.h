/*
 * Plays a fixed list of chunks as the incoming side of a byte stream and gathers the outgoing side
 * in a string, all in memory. Reads consume the chunks from the front, and writes do not affect
 * them, so the input is the same whatever was sent.
 */
#pragma once

#include <algorithm>
#include <cstring>
#include <deque>
#include <string>

#include <asio/experimental/as_tuple.hpp>
#include <asio/io_context.hpp>
#include <asio/ip/tcp.hpp>
#include <asio/steady_timer.hpp>
#include <asio/use_awaitable.hpp>

#include "libs/vorn_common/src/tcp/byte_stream.h"

namespace quillmar::testing {

// A byte stream without a network: each read hands out the next scripted chunk (at most what fits),
// then the stream ends (`end_after_script`) or waits until closed. Everything written is kept.
// Header-only, so the fuzz targets use it too.
class ScriptedByteStream final : public vorn_common::tcp::ByteStream {
  public:
    ScriptedByteStream(asio::io_context& io, std::deque<std::string> chunks, bool end_after_script)
        : socket_(io), idle_(io), chunks_(std::move(chunks)), end_after_script_(end_after_script) {}

    asio::awaitable<vorn_common::tcp::IoResult> read_some(asio::mutable_buffer buffer) override {
        ++reads_;
        if (chunks_.empty()) {
            if (end_after_script_) co_return vorn_common::tcp::IoResult{asio::error::eof, 0};
            // The timer cannot expire, so this read stays pending as long as nothing cancels the
            // wait.
            idle_.expires_at(asio::steady_timer::time_point::max());
            co_await idle_.async_wait(asio::experimental::as_tuple(asio::use_awaitable));
            co_return vorn_common::tcp::IoResult{asio::error::operation_aborted, 0};
        }
        std::string chunk = std::move(chunks_.front());
        chunks_.pop_front();
        const size_t n = std::min(chunk.size(), buffer.size());
        std::memcpy(buffer.data(), chunk.data(), n);
        // The unread tail goes back to the front: "abcdef" read with room for 4 bytes gives
        // "abcd", then "ef".
        if (n < chunk.size()) chunks_.push_front(chunk.substr(n));
        // An empty chunk gives a successful read of 0 bytes, which is not the end of the stream.
        co_return vorn_common::tcp::IoResult{{}, n};
    }

    // Takes all buffers whole, so a caller never sees a partial write.
    asio::awaitable<vorn_common::tcp::IoResult> write_some(std::span<const asio::const_buffer> buffers) override {
        size_t n = 0;
        for (const auto& b : buffers) {
            written_.append(static_cast<const char*>(b.data()), b.size());
            n += b.size();
        }
        co_return vorn_common::tcp::IoResult{{}, n};
    }

    // Never opened by this class; it is here because the interface asks for a socket.
    asio::ip::tcp::socket& socket() override { return socket_; }

    int reads() const { return reads_; }
    const std::string& written() const { return written_; }

  private:
    asio::ip::tcp::socket socket_;
    asio::steady_timer idle_;
    std::deque<std::string> chunks_;
    bool end_after_script_;
    int reads_ = 0;
    std::string written_;
};

}  // namespace quillmar::testing

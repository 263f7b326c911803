/*
 * Puts a plain TCP socket and a TLS session behind the one ByteStream interface, so that the code
 * above reads and writes both alike. The two factories hand ownership of the connection to a
 * private class. Failures come back as an error code beside the byte count, and a write may take
 * only part of what it was offered.
 */
#include "libs/vorn_common/src/tcp/byte_stream.h"

#include <asio/experimental/as_tuple.hpp>
#include <asio/use_awaitable.hpp>

namespace vorn_common::tcp {
namespace {

// Makes the awaited operations return their error code as a value instead of throwing it.
constexpr auto kAsTuple = asio::experimental::as_tuple(asio::use_awaitable);

class PlainByteStream final : public ByteStream {
  public:
    explicit PlainByteStream(asio::ip::tcp::socket socket) : socket_(std::move(socket)) {
        // Synchronous writes then return at once instead of waiting; asynchronous ones are unchanged.
        asio::error_code ignored;
        socket_.non_blocking(true, ignored);
    }

    asio::awaitable<IoResult> read_some(asio::mutable_buffer buffer) override {
        auto [ec, n] = co_await socket_.async_read_some(buffer, kAsTuple);
        co_return IoResult{ec, n};
    }

    asio::awaitable<IoResult> write_some(std::span<const asio::const_buffer> buffers) override {
        auto [ec, n] = co_await socket_.async_write_some(buffers, kAsTuple);
        co_return IoResult{ec, n};
    }

    // Relies on the non-blocking mode set in the constructor: a full send buffer gives
    // would_block, and a nearly full one a partial count.
    IoResult try_write(std::span<const asio::const_buffer> buffers) override {
        asio::error_code ec;
        const size_t n = socket_.write_some(buffers, ec);
        return {ec, n};
    }

    asio::ip::tcp::socket& socket() override { return socket_; }

  private:
    asio::ip::tcp::socket socket_;
};

class TlsByteStream final : public ByteStream {
  public:
    TlsByteStream(std::unique_ptr<TlsStream> stream, std::shared_ptr<asio::ssl::context> context)
        : context_(std::move(context)), stream_(std::move(stream)) {}

    asio::awaitable<IoResult> read_some(asio::mutable_buffer buffer) override {
        auto [ec, n] = co_await stream_->async_read_some(buffer, kAsTuple);
        co_return IoResult{ec, n};
    }

    // Needs at least one buffer. Only the first is offered, so the count never exceeds its size
    // and the caller must offer the rest again.
    asio::awaitable<IoResult> write_some(std::span<const asio::const_buffer> buffers) override {
        // A TLS record takes one buffer at a time.
        auto [ec, n] = co_await stream_->async_write_some(buffers.front(), kAsTuple);
        co_return IoResult{ec, n};
    }

    asio::ip::tcp::socket& socket() override { return stream_->next_layer(); }

  private:
    // Declared before stream_ because members are destroyed in reverse order, which releases the
    // session before its context.
    std::shared_ptr<asio::ssl::context> context_;
    std::unique_ptr<TlsStream> stream_;
};

}  // namespace

std::unique_ptr<ByteStream> plain_byte_stream(asio::ip::tcp::socket socket) {
    return std::make_unique<PlainByteStream>(std::move(socket));
}

std::unique_ptr<ByteStream> tls_byte_stream(std::unique_ptr<TlsStream> stream,
                                            std::shared_ptr<asio::ssl::context> context) {
    return std::make_unique<TlsByteStream>(std::move(stream), std::move(context));
}

}  // namespace vorn_common::tcp

#pragma once

#include <cstddef>
#include <memory>
#include <span>
#include <utility>

#include <asio/awaitable.hpp>
#include <asio/buffer.hpp>
#include <asio/error.hpp>
#include <asio/ip/tcp.hpp>
#include <asio/ssl.hpp>

namespace vorn_common::tcp {

using IoResult = std::pair<asio::error_code, size_t>;

// The connected byte stream beneath a framed stream: a TCP socket, or a TLS session over one.
// One read and one write may be in flight at the same time.
class ByteStream {
  public:
    virtual ~ByteStream() = default;
    virtual asio::awaitable<IoResult> read_some(asio::mutable_buffer buffer) = 0;
    virtual asio::awaitable<IoResult> write_some(std::span<const asio::const_buffer> buffers) = 0;
    // Writes what the connection takes at once without waiting; would_block when it takes nothing
    // now, or when the stream cannot write without waiting (TLS).
    virtual IoResult try_write(std::span<const asio::const_buffer> buffers) {
        (void)buffers;
        return {asio::error::would_block, 0};
    }
    // The TCP socket at the bottom, for addresses and closing.
    virtual asio::ip::tcp::socket& socket() = 0;
};

std::unique_ptr<ByteStream> plain_byte_stream(asio::ip::tcp::socket socket);

using TlsStream = asio::ssl::stream<asio::ip::tcp::socket>;
// The TLS context must outlive the session, so the stream keeps it.
std::unique_ptr<ByteStream> tls_byte_stream(std::unique_ptr<TlsStream> stream,
                                            std::shared_ptr<asio::ssl::context> context);

}  // namespace vorn_common::tcp

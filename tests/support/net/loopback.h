#pragma once

#include <cstdint>
#include <string>

#include <asio/awaitable.hpp>
#include <asio/io_context.hpp>
#include <asio/ip/tcp.hpp>

namespace quillmar::testing {

// A listener on 127.0.0.1 with a port the system chose, for tests that play the peer by hand.
class LoopbackListener {
  public:
    explicit LoopbackListener(asio::io_context& io);
    uint16_t port() const { return port_; }
    std::string target() const { return "127.0.0.1:" + std::to_string(port_); }
    asio::awaitable<asio::ip::tcp::socket> accept();

  private:
    asio::ip::tcp::acceptor acceptor_;
    uint16_t port_;
};

// A loopback port where nothing listens (bound and closed again; the system does not hand it out
// again at once).
uint16_t closed_loopback_port();

// Writes all of `bytes` to `socket`.
asio::awaitable<void> write_all(asio::ip::tcp::socket& socket, std::string bytes);
// Reads exactly `n` bytes from `socket` (fewer when it ends first).
asio::awaitable<std::string> read_exactly(asio::ip::tcp::socket& socket, size_t n);

}  // namespace quillmar::testing

/*
 * Opens loopback sockets for tests and moves whole strings over them in coroutines; a failed write
 * throws to the awaiting test, while a failed read returns what had arrived.
 */
#include "tests/support/net/loopback.h"

#include <asio/experimental/as_tuple.hpp>
#include <asio/read.hpp>
#include <asio/use_awaitable.hpp>
#include <asio/write.hpp>

namespace quillmar::testing {

using asio::ip::tcp;

LoopbackListener::LoopbackListener(asio::io_context& io)
    : acceptor_(io, tcp::endpoint(asio::ip::address_v4::loopback(), 0)), port_(acceptor_.local_endpoint().port()) {}

asio::awaitable<tcp::socket> LoopbackListener::accept() {
    co_return co_await acceptor_.async_accept(asio::use_awaitable);
}

uint16_t closed_loopback_port() {
    asio::io_context io;
    tcp::acceptor acceptor(io, tcp::endpoint(asio::ip::address_v4::loopback(), 0));
    return acceptor.local_endpoint().port();
}

// Takes the bytes by value, so they live in the coroutine's frame while the write runs.
asio::awaitable<void> write_all(tcp::socket& socket, std::string bytes) {
    co_await asio::async_write(socket, asio::buffer(bytes), asio::use_awaitable);
}

asio::awaitable<std::string> read_exactly(tcp::socket& socket, size_t n) {
    std::string bytes(n, '\0');
    auto [ec, got] =
        co_await asio::async_read(socket, asio::buffer(bytes), asio::experimental::as_tuple(asio::use_awaitable));
    // Any error, not just the end of the stream, gives a shorter string.
    bytes.resize(got);
    co_return bytes;
}

}  // namespace quillmar::testing

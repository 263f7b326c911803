/*
 * Provides a loopback TCP server on its own thread, which echoes or merely holds connections, and
 * a client on plain sockets. The acceptor and the connection list are used only on the server's
 * thread once it runs. Other threads reach them by posting work to it, so the list needs no lock.
 * The client polls before each non-blocking transfer, which bounds its waits.
 */
#include "tests/support/net/echo_server.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <future>
#include <list>

#include <asio/co_spawn.hpp>
#include <asio/detached.hpp>
#include <asio/experimental/as_tuple.hpp>
#include <asio/post.hpp>
#include <asio/use_awaitable.hpp>
#include <asio/write.hpp>

namespace quillmar::testing {

using asio::ip::tcp;

// The open connections, on the server's thread.
struct LoopbackEchoServer::Connections {
    // Shared with the echo coroutines, so dropping an entry does not destroy a socket still in
    // use.
    std::list<std::shared_ptr<tcp::socket>> open;
};

namespace {

asio::awaitable<void> echo(std::shared_ptr<tcp::socket> socket) {
    using asio::experimental::as_tuple;
    char buffer[64 * 1024];
    for (;;) {
        auto [read_error, got] = co_await socket->async_read_some(asio::buffer(buffer), as_tuple(asio::use_awaitable));
        if (read_error) break;
        // The whole piece is written before the next read, so one buffer is enough, and a client
        // that stops reading soon stops being read from.
        auto [write_error, sent] =
            co_await asio::async_write(*socket, asio::buffer(buffer, got), as_tuple(asio::use_awaitable));
        if (write_error) break;
    }
    std::error_code ignored;
    socket->close(ignored);
}

}  // namespace

LoopbackEchoServer::LoopbackEchoServer(Mode mode)
    : acceptor_(io_, tcp::endpoint(asio::ip::address_v4::loopback(), 0)),
      port_(acceptor_.local_endpoint().port()),
      mode_(mode),
      connections_(std::make_shared<Connections>()) {
    // Spawned before the thread starts, so that io_.run() finds work and does not return at once.
    asio::co_spawn(
        io_,
        [this]() -> asio::awaitable<void> {
            for (;;) {
                auto [error, socket] =
                    co_await acceptor_.async_accept(asio::experimental::as_tuple(asio::use_awaitable));
                if (error) co_return;
                ++accepted_;
                auto shared = std::make_shared<tcp::socket>(std::move(socket));
                // Sockets closed on this side are cleared out at each accept, which keeps the list
                // from growing with them.
                connections_->open.remove_if([](const auto& s) { return !s->is_open(); });
                connections_->open.push_back(shared);
                // In any other mode the socket stays open and unread, so a client's writes stall
                // once the system's buffers are full.
                if (mode_ == Mode::Echo) asio::co_spawn(io_, echo(shared), asio::detached);
            }
        },
        asio::detached);
    thread_ = std::thread([this] { io_.run(); });
}

LoopbackEchoServer::~LoopbackEchoServer() {
    // Closing happens on the server's thread, where the sockets are used. stop() then makes run()
    // return, and the join keeps members alive until it has.
    asio::post(io_, [this] {
        std::error_code ignored;
        acceptor_.close(ignored);
        for (auto& socket : connections_->open) socket->close(ignored);
        io_.stop();
    });
    thread_.join();
}

// Returns only after the sockets are closed, which also keeps `done` alive for the posted work.
// Calling it on the server's thread would wait forever.
void LoopbackEchoServer::dropAll() {
    std::promise<void> done;
    asio::post(io_, [&] {
        std::error_code ignored;
        for (auto& socket : connections_->open) socket->close(ignored);
        connections_->open.clear();
        done.set_value();
    });
    done.get_future().wait();
}

namespace {

using Clock = std::chrono::steady_clock;

// Clamped at 0 because poll() takes a negative timeout as no limit.
int remaining_ms(Clock::time_point deadline) {
    auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - Clock::now()).count();
    return int(std::max<int64_t>(left, 0));
}

}  // namespace

LoopbackClient::LoopbackClient(uint16_t port, const std::string& address) {
    sockaddr_in to{};
    to.sin_family = AF_INET;
    to.sin_port = htons(port);
    ::inet_pton(AF_INET, address.c_str(), &to.sin_addr);
    fd_ = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    if (::connect(fd_, reinterpret_cast<sockaddr*>(&to), sizeof to) != 0) {
        // Saved first, since close() may overwrite errno.
        error_ = errno;
        ::close(fd_);
        fd_ = -1;
    }
}

LoopbackClient::~LoopbackClient() {
    if (fd_ >= 0) ::close(fd_);
}

// Sends and receives in turn, so a large payload cannot leave both ends blocked on full buffers. A
// result shorter than `bytes` means that the limit passed or the connection ended.
std::string LoopbackClient::exchange(const std::string& bytes, std::chrono::milliseconds limit) {
    std::string back;
    if (fd_ < 0) return back;
    auto deadline = Clock::now() + limit;
    size_t sent = 0;
    char buffer[64 * 1024];
    while (back.size() < bytes.size()) {
        // Writability is asked for only while bytes remain. Otherwise poll() would return at once
        // on an idle socket and the loop would spin.
        pollfd p{fd_, short(POLLIN | (sent < bytes.size() ? POLLOUT : 0)), 0};
        if (::poll(&p, 1, remaining_ms(deadline)) <= 0) break;
        if (p.revents & POLLOUT) {
            ssize_t n = ::send(fd_, bytes.data() + sent, bytes.size() - sent, MSG_DONTWAIT | MSG_NOSIGNAL);
            if (n > 0) sent += size_t(n);
        }
        if (p.revents & (POLLIN | POLLHUP | POLLERR)) {
            ssize_t n = ::recv(fd_, buffer, sizeof buffer, MSG_DONTWAIT);
            if (n == 0 || (n < 0 && errno != EAGAIN)) break;
            if (n > 0) back.append(buffer, size_t(n));
        }
    }
    return back;
}

// `stall` limits each wait for room, not the whole call. A budget of 100000 is offered as at most
// 65536 bytes, then the rest. A result below the budget means that writing stalled or failed.
size_t LoopbackClient::write_until_stalled(size_t budget, std::chrono::milliseconds stall) {
    if (fd_ < 0) return 0;
    std::string chunk(64 * 1024, 'w');
    size_t written = 0;
    while (written < budget) {
        pollfd p{fd_, POLLOUT, 0};
        if (::poll(&p, 1, int(stall.count())) <= 0) break;
        ssize_t n = ::send(fd_, chunk.data(), std::min(chunk.size(), budget - written), MSG_DONTWAIT | MSG_NOSIGNAL);
        if (n < 0 && errno != EAGAIN) break;
        if (n > 0) written += size_t(n);
    }
    return written;
}

// Data that arrives is read and discarded, as the end of the stream shows only behind it. The
// deadline covers the whole call.
bool LoopbackClient::closed_by_peer(std::chrono::milliseconds limit) {
    if (fd_ < 0) return true;
    auto deadline = Clock::now() + limit;
    char buffer[4096];
    for (;;) {
        pollfd p{fd_, POLLIN, 0};
        if (::poll(&p, 1, remaining_ms(deadline)) <= 0) return false;
        ssize_t n = ::recv(fd_, buffer, sizeof buffer, MSG_DONTWAIT);
        if (n == 0 || (n < 0 && errno != EAGAIN)) return true;
    }
}

std::string test_payload(size_t size) {
    std::string bytes(size, '\0');
    // Adding i / 256 makes neighbouring 256-byte blocks differ, so swapped blocks show up: byte 0
    // is 0, while byte 256 is (1792 + 1) & 0xff = 1.
    for (size_t i = 0; i < size; ++i) bytes[i] = char((i * 7 + i / 256) & 0xff);
    return bytes;
}

}  // namespace quillmar::testing

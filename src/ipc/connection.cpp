#include "src/ipc/connection.h"

#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>

#include <asio/experimental/as_tuple.hpp>
#include <asio/experimental/awaitable_operators.hpp>
#include <asio/experimental/deferred.hpp>
#include <asio/experimental/parallel_group.hpp>
#include <asio/steady_timer.hpp>
#include <asio/this_coro.hpp>
#include <asio/use_awaitable.hpp>
#include <fmt/format.h>

#include "libs/vorn_common/src/config/names.h"
#include "libs/vorn_common/src/config/options.h"
#include "libs/vorn_common/src/config/socks.h"
#include "libs/vorn_common/src/tcp/io_error.h"
#include "src/ipc/peer_check.h"

namespace quillmar::ipc {

using vorn_common::ErrorKind;
using vorn_common::make_error;
using vorn_common::Result;
using vorn_common::Status;
using vorn_common::bytes_codec::ByteBuffer;
using namespace asio::experimental::awaitable_operators;

namespace {

constexpr auto kAwait = asio::experimental::as_tuple(asio::use_awaitable);
// While a header announces a long frame, reads take up to this much at once; memory still grows
// only with the bytes that arrive.
constexpr size_t kLargeRead = size_t{64} << 10;
// How often a connect that found the backlog full is tried again.
constexpr auto kBacklogRetry = std::chrono::milliseconds(10);
// sun_path limit of the platform the paths were made for, kept on every system.
constexpr size_t kMaxSocketPath = 104;

Clock::time_point deadline_after(uint64_t ms) {
    constexpr uint64_t kMaxMs = uint64_t{1} << 40;  // far beyond any real deadline, without overflow
    return Clock::now() + std::chrono::milliseconds(std::min(ms, kMaxMs));
}

vorn_common::Error system_error(int err) {
    return vorn_common::tcp::io_error(asio::error_code(err, asio::system_category()));
}

}  // namespace

IpcConnection::IpcConnection(Socket socket)
    : socket_(std::move(socket)),
      read_buf_(ByteBuffer::with_capacity(kIpcBufferSize)),
      write_buf_(ByteBuffer::with_capacity(kIpcBufferSize)) {
    asio::error_code ec;
    socket_.non_blocking(true, ec);
}

asio::mutable_buffer IpcConnection::read_room() {
    size_t want = kIpcBufferSize;
    if (auto pending = codec_.pending_length(); pending && *pending > read_buf_.size())
        want = std::clamp<size_t>(*pending - read_buf_.size(), kIpcBufferSize, kLargeRead);
    auto room = read_buf_.prepare(want);
    return asio::buffer(room.data(), room.size());
}

Result<size_t> IpcConnection::took(asio::error_code ec, size_t n) {
    if (ec == asio::error::would_block || ec == asio::error::try_again) return size_t{0};
    if (ec == asio::error::eof) {
        if (read_buf_.empty() && !codec_.pending_length())
            return make_error(ErrorKind::ConnectionReset, std::string(kResetByPeer));
        return make_error(ErrorKind::UnexpectedEof, "the stream ended inside a frame");
    }
    if (ec) return vorn_common::tcp::io_error(ec);
    read_buf_.commit(n);
    return n;
}

Result<size_t> IpcConnection::read_available() {
    asio::error_code ec;
    const size_t n = socket_.read_some(read_room(), ec);
    return took(ec, n);
}

asio::awaitable<Result<size_t>> IpcConnection::read_some(std::optional<Clock::time_point> deadline) {
    // The runtime's own read tries the socket at once and otherwise waits for it in the same
    // step, without re-arming the descriptor as a separate wait would.
    if (!deadline) {
        auto [ec, n] = co_await socket_.async_read_some(read_room(), kAwait);
        co_return took(ec, n);
    }
    // Both are awaited to the end: bytes the read took just as the timer fired are kept.
    asio::steady_timer timer(socket_.get_executor(), *deadline);
    auto [order, read_ec, n, timer_ec] = co_await asio::experimental::make_parallel_group(
                                             socket_.async_read_some(read_room(), asio::experimental::deferred),
                                             timer.async_wait(asio::experimental::deferred))
                                             .async_wait(asio::experimental::wait_for_one(), asio::use_awaitable);
    (void)order;
    (void)timer_ec;
    if (read_ec == asio::error::operation_aborted) co_return size_t{0};  // the timer came first
    co_return took(read_ec, n);
}

asio::awaitable<Result<ByteBuffer>> IpcConnection::next_frame(std::optional<Clock::time_point> deadline) {
    for (;;) {
        auto frame = codec_.decode_frame(read_buf_);
        if (!frame) co_return frame.error();
        if (*frame) co_return std::move(**frame);
        // Only while still waiting does the deadline count; one last look, so bytes that arrived
        // with the deadline are not left waiting.
        if (deadline && Clock::now() >= *deadline) {
            auto last = read_available();
            if (!last) co_return last.error();
            if (*last == 0) co_return vorn_common::tcp::timeout_error();
            continue;
        }
        auto n = co_await read_some(deadline);
        if (!n) co_return n.error();
    }
}

Result<bool> IpcConnection::write_available() {
    while (!write_buf_.empty()) {
        asio::error_code ec;
        const size_t n = socket_.write_some(asio::buffer(write_buf_.data(), write_buf_.size()), ec);
        if (ec == asio::error::would_block || ec == asio::error::try_again) return false;
        if (ec) return vorn_common::tcp::io_error(ec);
        if (n == 0) return make_error(ErrorKind::WriteZero, "failed to write whole buffer");
        write_buf_.consume(n);
    }
    return true;
}

asio::awaitable<Status> IpcConnection::flush() {
    for (;;) {
        // The socket takes a small message at once; only a full one makes the task wait.
        auto written = write_available();
        if (!written) co_return written.error();
        if (*written) co_return Status{};
        auto [ec] = co_await socket_.async_wait(asio::socket_base::wait_write, kAwait);
        if (ec) co_return vorn_common::tcp::io_error(ec);
    }
}

asio::awaitable<Status> IpcConnection::send_text(std::string_view json) {
    if (json.size() > kIpcFrameLimit)
        co_return make_error(ErrorKind::InvalidInput,
                             fmt::format("message of {} bytes exceeds the IPC frame limit", json.size()));
    if (write_buf_.size() >= kIpcBufferSize) {
        if (auto s = co_await flush(); !s) co_return s;
    }
    const auto* bytes = reinterpret_cast<const uint8_t*>(json.data());
    if (auto s = codec_.encode_frame({bytes, json.size()}, write_buf_); !s) co_return s;
    auto written = write_available();
    if (!written) co_return written.error();
    if (*written) co_return Status{};
    co_return co_await flush();
}

std::optional<Data> decode_frame(std::string_view frame) {
    // The strict reader refuses every byte that is not UTF-8, in strings and around them, so a
    // frame that is not UTF-8 never reads as a message.
    auto message = data_from_json(frame);
    if (!message) return std::nullopt;
    return std::move(*message);
}

asio::awaitable<Status> ipc_connection_send(IpcConnection& connection, const Data& message) {
    co_return co_await connection.send_text(data_to_json(message));
}

asio::awaitable<Result<std::optional<Data>>> ipc_connection_next(IpcConnection& connection) {
    auto frame = co_await connection.next_frame(std::nullopt);
    if (!frame) co_return frame.error();
    co_return decode_frame(frame->view());
}

asio::awaitable<Result<std::optional<Data>>> ipc_connection_next_timeout(IpcConnection& connection,
                                                                         uint64_t ms_timeout) {
    auto frame = co_await connection.next_frame(deadline_after(ms_timeout));
    if (!frame) co_return frame.error();
    co_return decode_frame(frame->view());
}

asio::awaitable<Result<IpcConnection>> ipc_connect(uint64_t ms_timeout, std::string_view postfix) {
    const std::string path = vorn_common::config::ipc_path(postfix);
    const auto deadline = deadline_after(ms_timeout);
    if (path.size() >= kMaxSocketPath || path.find('\0') != std::string::npos)
        co_return make_error(ErrorKind::InvalidInput, fmt::format("socket path too long or not valid: {}", path));
    sockaddr_un addr{};
    addr.sun_family = AF_UNIX;
    std::memcpy(addr.sun_path, path.data(), path.size());

    auto executor = co_await asio::this_coro::executor;
    Socket socket(executor);
    for (;;) {
        const int fd = ::socket(AF_UNIX, SOCK_STREAM | SOCK_NONBLOCK | SOCK_CLOEXEC, 0);
        if (fd < 0) co_return system_error(errno);
        asio::error_code ec;
        socket.assign(asio::local::stream_protocol(), fd, ec);
        if (ec) {
            ::close(fd);
            co_return vorn_common::tcp::io_error(ec);
        }
        int err = ::connect(fd, reinterpret_cast<const sockaddr*>(&addr), sizeof addr) == 0 ? 0 : errno;
        if (err == EINPROGRESS) {
            // Driven first; the deadline counts only while the connect is still waiting.
            if (!co_await [&]() -> asio::awaitable<bool> {
                    asio::steady_timer timer(executor, deadline);
                    auto r =
                        co_await (socket.async_wait(asio::socket_base::wait_write, kAwait) || timer.async_wait(kAwait));
                    co_return r.index() == 0;
                }()) {
                co_return vorn_common::tcp::timeout_error();
            }
            socklen_t len = sizeof err;
            if (::getsockopt(fd, SOL_SOCKET, SO_ERROR, &err, &len) != 0) err = errno;
        }
        if (err == 0) break;
        // A full backlog: the server is alive and busy, so try again until the deadline.
        if (err == EAGAIN) {
            socket.close(ec);
            if (Clock::now() >= deadline) co_return vorn_common::tcp::timeout_error();
            asio::steady_timer pause(executor, std::min(deadline, Clock::now() + kBacklogRetry));
            co_await pause.async_wait(kAwait);
            continue;
        }
        co_return system_error(err);
    }
    if (!ipc_check_server(socket.native_handle(), path))
        co_return make_error(ErrorKind::PermissionDenied, "the IPC server failed the peer check");
    co_return IpcConnection(std::move(socket));
}

asio::awaitable<SocksAndWebsocket> get_socks_via_ipc() {
    auto local = [] {
        return SocksAndWebsocket{vorn_common::config::get_socks(), vorn_common::config::get_option("allow-websocket")};
    };
    auto connection = co_await ipc_connect(1000, "");
    if (!connection) co_return local();
    if (!co_await ipc_connection_send(*connection, Data{data::SocksWs{}})) co_return local();
    auto answer = co_await ipc_connection_next_timeout(*connection, 1000);
    if (!answer || !*answer) co_return local();
    const auto* socks_ws = std::get_if<data::SocksWs>(&**answer);
    if (!socks_ws || !socks_ws->value) co_return local();
    SocksAndWebsocket received{socks_ws->value->first, socks_ws->value->second};
    vorn_common::config::set_socks(received.socks);
    vorn_common::config::config_set_option("allow-websocket", received.allow_websocket);
    co_return received;
}

}  // namespace quillmar::ipc

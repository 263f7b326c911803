/*
 * Opens outgoing TCP connections and hands them on as framed streams. A text target is split into
 * host and port, resolved to endpoints and tried in the resolver's order; a ready endpoint goes
 * straight to the trying. An attempt gets a fresh socket, bound before it connects and closed with
 * its object when the attempt fails. Errors travel as Result values, and the first socket that
 * connects ends the search and is wrapped.
 */
#include "libs/vorn_common/src/tcp/tcp_connect.h"

#include <sys/socket.h>

#include <charconv>

#include <asio/experimental/as_tuple.hpp>
#include <asio/experimental/awaitable_operators.hpp>
#include <asio/steady_timer.hpp>
#include <asio/this_coro.hpp>
#include <asio/use_awaitable.hpp>

#include "libs/vorn_common/src/tcp/io_error.h"

namespace vorn_common::tcp {
namespace {

using asio::ip::tcp;
using namespace asio::experimental::awaitable_operators;
// Makes an awaited operation give its error code in a tuple instead of throwing. The race in
// connect_within depends on this: `||` would wait on past a connect that throws, until the timer
// fired.
constexpr auto kAsTuple = asio::experimental::as_tuple(asio::use_awaitable);

// Reads errno, so it must run right after the failed call, before another call can overwrite it.
Error system_error() { return io_error(asio::error_code(errno, asio::system_category())); }

// Connects under a timer; false when the connect fails or the timer fires first.
asio::awaitable<bool> connect_within(tcp::socket& socket, const tcp::endpoint& remote, uint64_t ms) {
    // Without time no attempt is made, so connect_first fails for all its candidates when `ms` is
    // 0.
    if (ms == 0) {
        co_return false;
    }
    asio::steady_timer timer(socket.get_executor(), after_ms(ms));
    // The first to finish cancels the other, and `||` returns only once both have ended, so
    // neither still uses `socket` or `timer` afterwards. Index 0 means that the connect ended
    // first, with or without an error.
    auto outcome = co_await (socket.async_connect(remote, kAsTuple) || timer.async_wait(kAsTuple));
    if (outcome.index() != 0) {
        co_return false;
    }
    auto [ec] = std::get<0>(outcome);
    co_return !ec;
}

}  // namespace

Result<tcp::socket> new_socket(const asio::any_io_executor& executor, const tcp::endpoint& local) {
    const tcp protocol = local.protocol();
    const int fd = ::socket(protocol.family(), SOCK_STREAM | SOCK_CLOEXEC | SOCK_NONBLOCK, IPPROTO_TCP);
    if (fd < 0) {
        return system_error();
    }
    // Both options act at bind time, so they have to be set before the bind below.
    const int on = 1;
    ::setsockopt(fd, SOL_SOCKET, SO_REUSEPORT, &on, sizeof on);
    ::setsockopt(fd, SOL_SOCKET, SO_REUSEADDR, &on, sizeof on);
    tcp::socket socket(executor);
    asio::error_code ec;
    socket.assign(protocol, fd, ec);
    // A failed assign leaves the descriptor outside the socket object, so it must be closed by
    // hand. After a successful one the object owns it.
    if (ec) {
        ::close(fd);
        return io_error(ec);
    }
    socket.bind(local, ec);
    if (ec) {
        return io_error(ec);  // the socket closes with its object
    }
    return socket;
}

tcp::endpoint unspecified_like(const tcp::endpoint& remote) {
    if (remote.address().is_v6()) {
        // Port 0 lets the system pick a free port at bind.
        return tcp::endpoint(asio::ip::address_v6::any(), 0);
    }
    return tcp::endpoint(asio::ip::address_v4::any(), 0);
}

std::string endpoint_text(const tcp::endpoint& endpoint) {
    const std::string port = std::to_string(endpoint.port());
    if (endpoint.address().is_v6()) {
        // The brackets keep the address's own colons apart from the port, so split_socket_target
        // can read the text back.
        return "[" + endpoint.address().to_string() + "]:" + port;
    }
    return endpoint.address().to_string() + ":" + port;
}

std::optional<std::pair<std::string, uint16_t>> split_socket_target(std::string_view target) {
    std::string_view host;
    std::string_view port;
    if (target.starts_with('[')) {
        const size_t close = target.find("]:");
        if (close == std::string_view::npos) {
            return std::nullopt;
        }
        // For "[::1]:80" `close` is 4, which gives the host "::1" without brackets and the port
        // "80".
        host = target.substr(1, close - 1);
        port = target.substr(close + 2);
    } else {
        // The last colon splits, so an unbracketed "::1:80" gives the host "::1". The host itself
        // is not checked here.
        const size_t colon = target.rfind(':');
        if (colon == std::string_view::npos) {
            return std::nullopt;
        }
        host = target.substr(0, colon);
        port = target.substr(colon + 1);
    }
    uint16_t value = 0;
    auto [end, ec] = std::from_chars(port.data(), port.data() + port.size(), value);
    // from_chars takes no sign or leading space and reports 65536 as out of range; the test of
    // `end` refuses trailing text such as "80x".
    if (port.empty() || ec != std::errc() || end != port.data() + port.size()) {
        return std::nullopt;
    }
    return std::pair{std::string(host), value};
}

asio::awaitable<Result<std::vector<tcp::endpoint>>> resolve_target(std::string target) {
    auto split = split_socket_target(target);
    if (!split) {
        co_return make_error(ErrorKind::InvalidInput, "invalid socket address");
    }
    auto executor = co_await asio::this_coro::executor;
    tcp::resolver resolver(executor);
    auto [ec, results] = co_await resolver.async_resolve(split->first, std::to_string(split->second), kAsTuple);
    if (ec) {
        co_return io_error(ec);
    }
    std::vector<tcp::endpoint> endpoints;
    for (const auto& entry : results) {
        endpoints.push_back(entry.endpoint());
    }
    co_return endpoints;
}

asio::awaitable<Result<tcp::socket>> connect_first(std::vector<tcp::endpoint> candidates,
                                                   std::optional<tcp::endpoint> local, uint64_t ms, std::string label) {
    auto executor = co_await asio::this_coro::executor;
    for (const tcp::endpoint& candidate : candidates) {
        // The socket's family comes from `local` when one is given, not from the candidate. A
        // socket that cannot be made or bound only skips this candidate.
        auto socket = new_socket(executor, local.value_or(unspecified_like(candidate)));
        if (!socket) {
            continue;
        }
        if (!co_await connect_within(*socket, candidate, ms)) {
            continue;  // the socket closes with its object; the attempt's error is not reported
        }
        asio::error_code ignored;
        socket->set_option(tcp::no_delay(true), ignored);
        co_return std::move(*socket);
    }
    co_return make_error(ErrorKind::Other, "Failed to connect to " + label);
}

namespace {

asio::awaitable<Result<FramedStream>> connect_and_wrap(std::vector<tcp::endpoint> candidates,
                                                       std::optional<tcp::endpoint> local, uint64_t ms,
                                                       std::string label) {
    auto socket = co_await connect_first(std::move(candidates), local, ms, std::move(label));
    if (!socket) {
        co_return socket.error();
    }
    asio::error_code ec;
    // The address must be read before the socket is moved into the stream. It holds the real port
    // even when the bind asked for port 0.
    const tcp::endpoint local_addr = socket->local_endpoint(ec);
    if (ec) {
        co_return io_error(ec);
    }
    co_return make_framed_stream(plain_byte_stream(std::move(*socket)), local_addr);
}

}  // namespace

asio::awaitable<Result<FramedStream>> tcp_connect(std::string target, std::optional<tcp::endpoint> local, uint64_t ms) {
    auto candidates = co_await resolve_target(target);
    if (!candidates) {
        co_return candidates.error();
    }
    // `target` was copied for the lookup because it is still needed here, as the label in the
    // error text.
    co_return co_await connect_and_wrap(std::move(*candidates), local, ms, std::move(target));
}

asio::awaitable<Result<FramedStream>> tcp_connect(tcp::endpoint target, std::optional<tcp::endpoint> local,
                                                  uint64_t ms) {
    std::vector<tcp::endpoint> candidates(1, target);
    co_return co_await connect_and_wrap(std::move(candidates), local, ms, endpoint_text(target));
}

}  // namespace vorn_common::tcp

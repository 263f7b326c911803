/*
 * Connects to a destination directly or through the configured proxy and returns a transport
 * stream either way. With a proxy, proxy_connect_with parses its URL, finds its address, opens a
 * TCP socket and lets open_tunnel run the HTTP CONNECT or SOCKS5 exchange, over TLS for an HTTPS
 * proxy. The socket moves into the tunnel's stream on the way, so whatever is needed from it has
 * to be read first. Bytes read beyond the proxy's reply travel in Tunnel beside the stream and are
 * handed to the framed stream with it.
 */
#include "libs/vorn_common/src/proxy/proxy_connect.h"

#include <charconv>

#include <asio/experimental/as_tuple.hpp>
#include <asio/experimental/awaitable_operators.hpp>
#include <asio/steady_timer.hpp>
#include <asio/this_coro.hpp>
#include <asio/use_awaitable.hpp>

#include "libs/vorn_common/src/config/socks.h"
#include "libs/vorn_common/src/log/log.h"
#include "libs/vorn_common/src/proxy/http_connect.h"
#include "libs/vorn_common/src/proxy/proxy_error.h"
#include "libs/vorn_common/src/proxy/socks5.h"
#include "libs/vorn_common/src/tcp/io_error.h"
#include "libs/vorn_common/src/tcp/tcp_connect.h"

namespace vorn_common::proxy {
namespace {

using Socket = asio::ip::tcp::socket;
using Endpoint = asio::ip::tcp::endpoint;
using Resolver = asio::ip::tcp::resolver;
using namespace asio::experimental::awaitable_operators;
using Kind = ProxyError::Kind;
// Errors arrive as the first tuple element and are not thrown, so an expired timer and a failed
// connect are ordinary values.
constexpr auto kAsTuple = asio::experimental::as_tuple(asio::use_awaitable);
constexpr const char* kTarget = "vorn_common::proxy";

// Runs `operation` under a timer of `ms` milliseconds; the timer's error when it fires first.
template <class T>
asio::awaitable<Result<T>> within(asio::awaitable<Result<T>> operation, uint64_t ms) {
    auto executor = co_await asio::this_coro::executor;
    asio::steady_timer timer(executor, tcp::after_ms(ms));
    auto expiry = timer.async_wait(kAsTuple);
    // The operator waits until one side completes and cancels the other; index 0 is the operation.
    // A failure returned as a Result also counts as completion, so the operation's own error comes
    // back at once and not as a timeout.
    auto outcome = co_await (std::move(operation) || std::move(expiry));
    if (outcome.index() != 0) {
        co_return tcp::timeout_error();
    }
    co_return std::move(std::get<0>(outcome));
}

// What the protocol step leaves: the stream to frame, and bytes already read from it.
struct Tunnel {
    std::unique_ptr<tcp::ByteStream> stream;
    bytes_codec::ByteBuffer already_read;
};

// The reference parameters are used across suspensions, so the caller has to keep them alive until
// the coroutine ends; proxy_connect_with does so by awaiting it at once. Each proxy case moves
// from socket, which the caller must not use afterwards.
asio::awaitable<Result<Tunnel>> open_tunnel(Socket& socket, const ParsedProxy& proxy, const std::string& destination,
                                            const tcp::TlsTrust& trust) {
    switch (proxy.kind) {
        case ParsedProxy::Kind::Http: {
            auto stream = tcp::plain_byte_stream(std::move(socket));
            auto rest = co_await http_connect_handshake(*stream, proxy, destination);
            if (!rest) co_return rest.error();
            co_return Tunnel{std::move(stream), std::move(*rest)};
        }
        case ParsedProxy::Kind::Https: {
            auto context = tcp::tls_client_context(trust);
            if (!context) co_return ProxyError::of(Kind::NativeTlsError, context.error().text).to_error();
            // This handshake is with the proxy, not the destination, and comes before CONNECT, so
            // the request and its credentials already travel inside TLS.
            auto tls = co_await tcp::tls_handshake(std::move(socket), proxy_host_name(proxy), *context);
            if (!tls) co_return ProxyError::of(Kind::NativeTlsError, tls.error().text).to_error();
            auto stream = tcp::tls_byte_stream(std::move(*tls), std::move(*context));
            auto rest = co_await http_connect_handshake(*stream, proxy, destination);
            if (!rest) co_return rest.error();
            co_return Tunnel{std::move(stream), std::move(*rest)};
        }
        case ParsedProxy::Kind::Socks5: {
            auto stream = tcp::plain_byte_stream(std::move(socket));
            if (Status done = co_await socks5_connect(*stream, destination, proxy.auth); !done) co_return done.error();
            // socks5_connect hands back only a status, so there are no leftover bytes to pass on.
            co_return Tunnel{std::move(stream), {}};
        }
    }
    co_return make_error(ErrorKind::Other, "unknown proxy kind");
}

const char* kind_word(ParsedProxy::Kind kind) {
    switch (kind) {
        case ParsedProxy::Kind::Http:
            return "http";
        case ParsedProxy::Kind::Https:
            return "https";
        case ParsedProxy::Kind::Socks5:
            return "socket5";
    }
    return "";
}

asio::awaitable<Result<Socket>> connect_to_proxy(const Endpoint& address, std::optional<Endpoint> local) {
    auto executor = co_await asio::this_coro::executor;
    auto socket = tcp::new_socket(executor, local.value_or(tcp::unspecified_like(address)));
    if (!socket) co_return socket.error();
    auto [ec] = co_await socket->async_connect(address, kAsTuple);
    if (ec) co_return tcp::io_error(ec);
    asio::error_code ignored;
    // The connection works without this option, so a failure to set it does not fail the connect.
    socket->set_option(asio::ip::tcp::no_delay(true), ignored);
    co_return std::move(*socket);
}

asio::awaitable<Result<stream::TransportStream>> direct(std::string destination, std::optional<Endpoint> local,
                                                        uint64_t ms) {
    auto stream = co_await tcp::tcp_connect(std::move(destination), local, ms);
    if (!stream) co_return stream.error();
    co_return stream::TransportStream(std::move(*stream));
}

}  // namespace

// text is taken by value so that it lives in the coroutine: the views below point into it, and the
// error after the lookup quotes it. An IPv6 address has to come in brackets, since other text is
// split at its first colon.
asio::awaitable<Result<Endpoint>> lookup_with_default_port(std::string text, uint16_t default_port) {
    std::string_view host = text;
    std::string_view port_text;
    bool has_port = false;
    if (host.starts_with('[')) {
        // A bracketed IPv6 address: its colons are not the port's.
        const size_t close = host.find(']');
        if (close != std::string_view::npos) {
            // For "[::1]:8080", close is 4, so port_text ends up as "8080" and host as "::1".
            // port_text is cut first because host is overwritten below.
            port_text = host.substr(close + 1);
            has_port = port_text.starts_with(':');
            port_text = has_port ? port_text.substr(1) : port_text;
            host = host.substr(1, close - 1);
        }
    } else if (const size_t colon = host.find(':'); colon != std::string_view::npos) {
        port_text = host.substr(colon + 1);
        host = host.substr(0, colon);
        has_port = true;
    }
    uint16_t port = default_port;
    if (has_port) {
        std::string_view digits = port_text.starts_with('+') ? port_text.substr(1) : port_text;
        uint16_t value = 0;
        auto [end, ec] = std::from_chars(digits.data(), digits.data() + digits.size(), value);
        // The default is replaced only if the whole text is a number up to 65535: "3128" is used,
        // while an empty text, "31x" or "70000" leaves default_port in place.
        if (!digits.empty() && ec == std::errc() && end == digits.data() + digits.size()) port = value;
    }
    auto executor = co_await asio::this_coro::executor;
    Resolver resolver(executor);
    auto [ec, results] = co_await resolver.async_resolve(std::string(host), std::to_string(port), kAsTuple);
    if (ec) co_return ProxyError::io(tcp::io_error(ec)).to_error();
    if (results.empty()) co_return ProxyError::of(Kind::AddressResolutionFailed, text).to_error();
    // Only the first resolved endpoint is returned; the others are not tried.
    co_return results.begin()->endpoint();
}

asio::awaitable<Result<Endpoint>> resolve_socket_addr(ParsedProxy proxy) {
    VORN_INFO(kTarget, "Resolving socket address");
    switch (proxy.kind) {
        case ParsedProxy::Kind::Socks5:
            // The parsed proxy already holds its endpoint, so no lookup is made.
            co_return proxy.address;
        case ParsedProxy::Kind::Http:
            co_return co_await lookup_with_default_port(proxy.host_port, 80);
        case ParsedProxy::Kind::Https:
            co_return co_await lookup_with_default_port(proxy.host_port, 443);
    }
    co_return make_error(ErrorKind::Other, "unknown proxy kind");
}

asio::awaitable<Result<stream::TransportStream>> proxy_connect(std::string destination, std::optional<Endpoint> local,
                                                               uint64_t ms) {
    co_return co_await proxy_connect_with(std::move(destination), local, ms, config::get_socks(),
                                          tcp::TlsTrust::system());
}

asio::awaitable<Result<stream::TransportStream>> proxy_connect_with(std::string destination,
                                                                    std::optional<Endpoint> local, uint64_t ms,
                                                                    std::optional<config::Socks5Server> settings,
                                                                    tcp::TlsTrust trust) {
    if (!settings) {
        co_return co_await direct(std::move(destination), local, ms);
    }
    auto proxy = co_await parse_proxy_url(settings->proxy, ms);
    if (!proxy) co_return proxy.error();
    // The separate credentials apply only as a pair; with either one empty, proxy keeps what
    // parse_proxy_url gave it.
    if (!settings->username.empty() && !settings->password.empty()) {
        set_proxy_auth(*proxy, settings->username, settings->password);
    }
    VORN_INFO(kTarget, "Connect to proxy server");
    auto address = co_await resolve_socket_addr(*proxy);
    if (!address) co_return address.error();

    // The connect and the tunnel step each get the full ms, not a share of it: with 3000, the two
    // together may take close to 6000 milliseconds.
    auto socket = co_await within(connect_to_proxy(*address, local), ms);
    if (!socket) co_return socket.error();
    asio::error_code ec;
    // Read now because open_tunnel moves the socket away, and the framed stream needs the local
    // address at the end.
    const Endpoint local_addr = socket->local_endpoint(ec);
    if (ec) co_return tcp::io_error(ec);

    VORN_INFO(kTarget, "Connect to remote {} proxy server: {}", kind_word(proxy->kind), tcp::endpoint_text(*address));
    auto tunnel = co_await within(open_tunnel(*socket, *proxy, destination, trust), ms);
    if (!tunnel) co_return tunnel.error();
    // The stream and the bytes already read have to go in together; leaving out already_read would
    // lose the start of what came through the tunnel.
    co_return stream::TransportStream(
        tcp::make_framed_stream(std::move(tunnel->stream), local_addr, std::move(tunnel->already_read)));
}

}  // namespace vorn_common::proxy

/*
 * Reads a proxy setting into a `ParsedProxy` and derives from it the values needed to speak to the
 * proxy. For HTTP and HTTPS the host and port stay as text, while a SOCKS5 host becomes a socket
 * address during parsing, so only that scheme can wait on the network here. Failures are built as
 * `ProxyError` values and handed back through `to_error`. `basic_auth_value` and `proxy_host_name`
 * work on the finished setting and do no network access.
 */
#include "libs/vorn_common/src/proxy/proxy_url.h"

#include <sodium.h>

#include <asio/experimental/as_tuple.hpp>
#include <asio/this_coro.hpp>
#include <asio/use_awaitable.hpp>

#include "libs/vorn_common/src/crypto/sodium.h"
#include "libs/vorn_common/src/proxy/proxy_error.h"
#include "libs/vorn_common/src/tcp/io_error.h"
#include "libs/vorn_common/src/url/url.h"

namespace vorn_common::proxy {
namespace {

using Kind = ProxyError::Kind;

// A literal address is used at once, without a lookup; other hosts go to the resolver. The
// brackets around an IPv6 host come off first because `make_address` expects the bare address.
asio::awaitable<Result<asio::ip::tcp::endpoint>> socks5_address(std::string host, uint16_t port) {
    if (host.starts_with('[') && host.ends_with(']')) {
        host = host.substr(1, host.size() - 2);
    }
    asio::error_code ec;
    const auto literal = asio::ip::make_address(host, ec);
    if (!ec) {
        co_return asio::ip::tcp::endpoint(literal, port);
    }
    auto executor = co_await asio::this_coro::executor;
    asio::ip::tcp::resolver resolver(executor);
    // With `as_tuple` a failed lookup arrives as an error code instead of an exception, which
    // keeps it inside the `Result`.
    auto [lookup_error, results] =
        co_await resolver.async_resolve(host, std::to_string(port), asio::experimental::as_tuple(asio::use_awaitable));
    if (lookup_error) {
        co_return ProxyError::io(tcp::io_error(lookup_error)).to_error();
    }
    if (results.empty()) {
        co_return ProxyError::of(Kind::UrlParseScheme, "empty host").to_error();
    }
    co_return results.begin()->endpoint();
}

}  // namespace

asio::awaitable<Result<ParsedProxy>> parse_proxy_url(std::string text, uint64_t ms_timeout) {
    auto url = url::parse_url(text);
    if (!url) {
        url = url::parse_url("socks5://" + text);
        if (!url) {
            co_return ProxyError::of(Kind::UrlParseScheme, url.error().text).to_error();
        }
    }
    // Both scheme branches below dereference `url->host`, so a URL without a host has to be turned
    // away first.
    if (!url->host) {
        co_return ProxyError::of(Kind::UrlBadScheme, url->serialize()).to_error();
    }
    ParsedProxy proxy;
    proxy.ms_timeout = ms_timeout;
    if (url->scheme == "http" || url->scheme == "https") {
        proxy.kind = url->scheme == "http" ? ParsedProxy::Kind::Http : ParsedProxy::Kind::Https;
        proxy.host_port = *url->host;
        if (url->port) {
            proxy.host_port += ":" + std::to_string(*url->port);
        }
    } else if (url->scheme == "socks5") {
        proxy.kind = ParsedProxy::Kind::Socks5;
        auto address = co_await socks5_address(*url->host, url->port.value_or(kDefaultSocks5Port));
        if (!address) {
            co_return address.error();
        }
        proxy.address = *address;
    } else {
        co_return ProxyError::of(Kind::UrlBadScheme, url->scheme).to_error();
    }
    // Characters such as "@" or ":" must be escaped inside a URL; the proxy wants them as they are.
    if (url->has_password()) {
        proxy.auth = ProxyAuth{url::percent_decode(url->username), url::percent_decode(url->password)};
    }
    co_return proxy;
}

void set_proxy_auth(ParsedProxy& proxy, std::string user_name, std::string password) {
    proxy.auth = ProxyAuth{std::move(user_name), std::move(password)};
}

std::string basic_auth_value(const ProxyAuth& auth) {
    crypto::ensure_sodium();
    const std::string plain = auth.user_name + ":" + auth.password;
    // The encoded length counts the terminating zero that `sodium_bin2base64` writes. For "a:b", 3
    // bytes, it is 5: four characters and the zero, which the `resize` below removes.
    std::string out(sodium_base64_encoded_len(plain.size(), sodium_base64_VARIANT_ORIGINAL), '\0');
    sodium_bin2base64(out.data(), out.size(), reinterpret_cast<const unsigned char*>(plain.data()), plain.size(),
                      sodium_base64_VARIANT_ORIGINAL);
    out.resize(out.size() - 1);
    return out;
}

std::string proxy_host_name(const ParsedProxy& proxy) {
    if (proxy.kind == ParsedProxy::Kind::Socks5) {
        return proxy.address.address().to_string();
    }
    const std::string& host_port = proxy.host_port;
    if (host_port.starts_with('[')) {
        // For "[::1]:8080" the bracket is at index 4, so three characters from index 1 give "::1".
        // Cutting at the first colon, as for other hosts, would leave only "[".
        const size_t close = host_port.find(']');
        return host_port.substr(1, close == std::string::npos ? std::string::npos : close - 1);
    }
    return host_port.substr(0, host_port.find(':'));
}

}  // namespace vorn_common::proxy

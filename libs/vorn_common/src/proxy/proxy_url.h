#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include <asio/awaitable.hpp>
#include <asio/ip/tcp.hpp>

#include "libs/vorn_common/src/result.h"

namespace vorn_common::proxy {

struct ProxyAuth {
    std::string user_name;
    std::string password;
};

// A proxy setting read into where the proxy is, how to speak to it and what to present to it.
struct ParsedProxy {
    enum class Kind { Http, Https, Socks5 };
    Kind kind = Kind::Http;
    // Http and Https: the host and, when the URL names one other than the scheme's default,
    // ":" and the port, as in the normalised URL (IPv6 in brackets).
    std::string host_port;
    // Socks5: resolved when the setting is read.
    asio::ip::tcp::endpoint address;
    std::optional<ProxyAuth> auth;
    // The time limit of each step of a connection through the proxy.
    uint64_t ms_timeout = 0;
};

inline constexpr uint16_t kDefaultSocks5Port = 1080;

// Reads a proxy setting: a URL with the scheme "http", "https" or "socks5"; a text that is no URL
// is read again with "socks5://" in front. A SOCKS5 host name is looked up with the asynchronous
// resolver. Credentials are taken when the URL carries a password, percent-decoded.
asio::awaitable<Result<ParsedProxy>> parse_proxy_url(std::string text, uint64_t ms_timeout);

// Replaces the credentials with these texts, taken as they are.
void set_proxy_auth(ParsedProxy& proxy, std::string user_name, std::string password);

// What follows "Basic " in a Proxy-Authorization header: Base64 of "user:password".
std::string basic_auth_value(const ProxyAuth& auth);

// The name under which the proxy is addressed for TLS: the host of `host_port` (for a bracketed
// IPv6 address, the address between the brackets), or the SOCKS5 address as text.
std::string proxy_host_name(const ParsedProxy& proxy);

}  // namespace vorn_common::proxy

/*
 * Parses proxy and server addresses purely as text, without resolving or connecting.
 * parseProxyAddress() takes off the scheme and leaves the rest to splitHostPort(), which
 * checkServerAddress() uses too, so both accept the same host and port forms. curlProxyUrl() goes
 * the other way and builds a URL from a parsed endpoint.
 */
#include "host/core/state/net/proxy_settings.h"

#include <arpa/inet.h>

#include <cctype>
#include <charconv>
#include <optional>

namespace quillmar::core::state {
namespace {

using vorn_common::Error;
using vorn_common::ErrorKind;

constexpr const char* kInvalidAddress = "Invalid server address";

struct HostPort {
    std::string host;
    int port = 0;  // 0 when absent
};

// Applies the DNS limits of 253 characters in total and 63 per label. Dotted IPv4 addresses pass
// as ordinary labels.
bool validHostName(std::string_view host) {
    if (host.empty() || host.size() > 253) return false;
    size_t labelLength = 0;
    for (size_t i = 0; i < host.size(); ++i) {
        unsigned char c = static_cast<unsigned char>(host[i]);
        if (c == '.') {
            if (labelLength == 0) return false;
            labelLength = 0;
            continue;
        }
        if (!std::isalnum(c) && c != '-' && c != '_') return false;
        if (++labelLength > 63) return false;
    }
    // A trailing dot leaves labelLength at 0 and is accepted: "a.b." passes, while "a..b" and "."
    // were refused in the loop.
    return labelLength > 0 || host.size() > 1;
}

std::optional<HostPort> splitHostPort(std::string_view text) {
    HostPort out;
    std::string_view portText;
    if (!text.empty() && text.front() == '[') {
        auto close = text.find(']');
        if (close == std::string_view::npos) return std::nullopt;
        // For "[::1]:8080" the bracket closes at index 4, so three characters, "::1", become the
        // host and ":8080" is left for the port.
        out.host = std::string(text.substr(1, close - 1));
        in6_addr v6{};
        if (::inet_pton(AF_INET6, out.host.c_str(), &v6) != 1) return std::nullopt;
        auto rest = text.substr(close + 1);
        if (!rest.empty()) {
            if (rest.front() != ':') return std::nullopt;
            portText = rest.substr(1);
            if (portText.empty()) return std::nullopt;
        }
    } else {
        auto colon = text.rfind(':');
        // With several colons and no brackets the port cannot be told from the address, so IPv6
        // needs brackets.
        if (colon != std::string_view::npos && text.find(':') != colon) return std::nullopt;  // bare IPv6
        out.host = std::string(text.substr(0, colon));
        if (colon != std::string_view::npos) {
            portText = text.substr(colon + 1);
            if (portText.empty()) return std::nullopt;
        }
        if (!validHostName(out.host)) return std::nullopt;
    }
    if (!portText.empty()) {
        int port = 0;
        auto [end, ec] = std::from_chars(portText.data(), portText.data() + portText.size(), port);
        // from_chars stops at the first character that is no digit, so the end check refuses
        // "80x". An explicit port 0 is refused too, which keeps 0 free to mean absent.
        if (ec != std::errc{} || end != portText.data() + portText.size() || port < 1 || port > 65535)
            return std::nullopt;
        out.port = port;
    }
    return out;
}

}  // namespace

vorn_common::Result<ProxyEndpoint> parseProxyAddress(std::string_view address) {
    ProxyEndpoint endpoint;
    // Together with the endpoint's default kind, this covers addresses without a scheme; the
    // SOCKS5 branch leaves it unchanged.
    int defaultPort = 1080;
    auto scheme = address.find("://");
    if (scheme != std::string_view::npos) {
        std::string name;
        for (char c : address.substr(0, scheme)) name += static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
        if (name == "http") {
            endpoint.kind = ProxyKind::Http;
            defaultPort = 80;
        } else if (name == "https") {
            endpoint.kind = ProxyKind::Https;
            defaultPort = 443;
        } else if (name == "socks5" || name == "socks5h") {
            endpoint.kind = ProxyKind::Socks5;
        } else {
            return Error{ErrorKind::InvalidInput, "unsupported proxy scheme: " + name};
        }
        address.remove_prefix(scheme + 3);
    }
    // One closing slash is tolerated, so "proxy:3128/" reads as "proxy:3128"; a longer path fails
    // the port check.
    if (!address.empty() && address.back() == '/') address.remove_suffix(1);
    auto hostPort = splitHostPort(address);
    if (!hostPort) return Error{ErrorKind::InvalidInput, "invalid proxy address"};
    endpoint.host = hostPort->host;
    endpoint.port = hostPort->port ? hostPort->port : defaultPort;
    return endpoint;
}

std::string curlProxyUrl(const ProxyEndpoint& endpoint) {
    const char* scheme = endpoint.kind == ProxyKind::Http    ? "http://"
                         : endpoint.kind == ProxyKind::Https ? "https://"
                                                             : "socks5h://";
    // Only an IPv6 host can contain a colon after parsing, and it needs its brackets back to keep
    // the port separate.
    bool v6 = endpoint.host.find(':') != std::string::npos;
    return std::string(scheme) + (v6 ? "[" + endpoint.host + "]" : endpoint.host) + ":" + std::to_string(endpoint.port);
}

std::string checkServerAddress(std::string_view address) {
    if (address.find("://") != std::string_view::npos) return kInvalidAddress;
    // An empty address counts as invalid, because validHostName() refuses an empty host.
    return splitHostPort(address) ? std::string() : std::string(kInvalidAddress);
}

}  // namespace quillmar::core::state

#pragma once

#include <string>
#include <string_view>

#include "libs/vorn_common/src/result.h"

namespace quillmar::core::state {

// The proxy of the service's settings: an address with an optional scheme, and its credentials.
struct ProxySettings {
    std::string address;
    std::string username;
    std::string password;
    bool operator==(const ProxySettings&) const = default;
};

enum class ProxyKind { Http, Https, Socks5 };

struct ProxyEndpoint {
    ProxyKind kind = ProxyKind::Socks5;
    std::string host;  // IPv6 addresses without brackets
    int port = 0;
};

// Reads a proxy address: "http://", "https://" or "socks5://" followed by host and port, or host
// and port alone (a SOCKS5 proxy). A missing port takes the scheme's default (80, 443, 1080).
vorn_common::Result<ProxyEndpoint> parseProxyAddress(std::string_view address);

// The address in the form libcurl takes; SOCKS5 proxies resolve host names themselves.
std::string curlProxyUrl(const ProxyEndpoint& endpoint);

// Checks a server address "host", "host:port" or "[v6]:port" (a scheme is not part of it): the
// empty text when it is well formed, else the translation key that the settings show.
std::string checkServerAddress(std::string_view address);

}  // namespace quillmar::core::state

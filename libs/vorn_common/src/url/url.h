#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "libs/vorn_common/src/result.h"

// A URL parser for the URLs the transport reads (proxy settings, WebSocket targets), following the
// WHATWG URL Standard for absolute URLs: the scheme is lower-cased and must begin with a letter;
// "http", "https", "ws", "wss" and "ftp" are special (lower-cased domain hosts, IPv4 numbers in any
// base, the default port dropped, missing slashes tolerated); other schemes keep an opaque host, or
// none without "//"; "file" URLs are read like other schemes. International domain names are refused rather than
// converted. Dot segments in paths are kept as written.
namespace vorn_common::url {

struct Url {
    std::string scheme;
    std::string username;             // percent-encoded, as in the URL
    std::string password;             // percent-encoded, as in the URL
    std::optional<std::string> host;  // none for a URL without authority; IPv6 in brackets
    std::optional<uint16_t> port;     // none when absent or equal to the scheme's default
    std::string path;
    std::optional<std::string> query;
    std::optional<std::string> fragment;
    // The host and port exactly as written, without the user information.
    std::string authority_text;

    bool has_password() const { return !password.empty(); }
    // The normalised text of the URL.
    std::string serialize() const;
};

// Parses an absolute URL; a failure's text names what is wrong ("relative URL without a base",
// "empty host", "invalid port number", "invalid IPv4 address", "invalid IPv6 address",
// "invalid domain character", ...).
Result<Url> parse_url(std::string_view text);

// The default port of a special scheme, if it has one.
std::optional<uint16_t> default_port(std::string_view scheme);

// Decodes %XX escapes; anything else stays as it is.
std::string percent_decode(std::string_view text);

}  // namespace vorn_common::url

#pragma once

#include <cstdint>
#include <string>
#include <string_view>

#include <asio/awaitable.hpp>

#include "libs/vorn_common/src/bytes_codec/byte_buffer.h"
#include "libs/vorn_common/src/proxy/proxy_url.h"
#include "libs/vorn_common/src/result.h"
#include "libs/vorn_common/src/tcp/byte_stream.h"

namespace vorn_common::proxy {

// The reply head of a proxy may not be longer than this, nor hold more headers than kMaxReplyHeaders.
inline constexpr size_t kMaxReplyHead = 4096;
inline constexpr size_t kMaxReplyHeaders = 16;

// A destination as the proxy protocols name it.
struct TargetHostPort {
    std::string host;  // an address in its usual text form (IPv6 without brackets), or a host name
    uint16_t port = 0;
    bool is_address = false;
};

// Reads "1.2.3.4:port", "[v6]:port" or "name:port" (split at the last ":"; the port a decimal
// number up to 65535, a leading "+" accepted; the name shorter than 256 bytes).
Result<TargetHostPort> target_host_port(std::string_view destination);

// "CONNECT h:p HTTP/1.1", a Host header with the same h:p, a Proxy-Authorization header when the
// proxy has credentials, and the blank line. An IPv6 host is written in brackets.
std::string http_connect_request(const ParsedProxy& proxy, const TargetHostPort& target);

// Checks a complete reply head: an HTTP/1.x response with at most 16 headers whose status is 200.
Status check_connect_reply(std::string_view head);

// Runs the CONNECT exchange for `destination` over `connection`. On success gives the bytes that
// arrived after the reply head: they belong to the tunnel.
asio::awaitable<Result<bytes_codec::ByteBuffer>> http_connect_handshake(tcp::ByteStream& connection,
                                                                        const ParsedProxy& proxy,
                                                                        std::string destination);

}  // namespace vorn_common::proxy

#pragma once

#include <cstdint>
#include <string>
#include <string_view>

#include "libs/vorn_common/src/result.h"

// The opening handshake of the WebSocket client.
namespace vorn_common::websocket {

// Where a WebSocket URL leads and what the request names.
struct WsTarget {
    std::string scheme;          // "ws" or "wss" once checked
    std::string host;            // for the lookup and TLS: without brackets
    uint16_t port = 0;           // the URL's, or 80 for "ws" and 443 for "wss"
    std::string host_header;     // the authority as written, without user information
    std::string request_target;  // path and query; "/" when the URL has none
};

// Reads a WebSocket URL. Fails for a text that is no URL, has no authority or an empty host.
Result<WsTarget> ws_target(std::string_view url);
// Fails for a scheme other than "ws" and "wss".
Status check_ws_scheme(const WsTarget& target);

// 16 bytes from the process's cryptographically secure generator, in standard Base64.
std::string new_ws_key();
// The request: the request line and exactly five headers, in this order.
std::string ws_request(const WsTarget& target, std::string_view key);
// Base64 of SHA-1 over the key and the protocol's fixed GUID.
std::string ws_accept_for(std::string_view key);
// Accepts the server's answer head (through the blank line) as RFC 6455 requires: status 101,
// "Upgrade: websocket", a "Connection" holding "upgrade", the matching "Sec-WebSocket-Accept",
// and no extension or subprotocol, since none was asked for.
Status check_ws_response(std::string_view head, std::string_view key);

}  // namespace vorn_common::websocket

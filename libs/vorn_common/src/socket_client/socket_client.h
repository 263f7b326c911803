#pragma once

#include <cstdint>
#include <string>
#include <string_view>

#include <asio/awaitable.hpp>

#include "libs/vorn_common/src/result.h"
#include "libs/vorn_common/src/stream/transport_stream.h"
#include "libs/vorn_common/src/tcp/tls_client.h"

namespace vorn_common::socket_client {

// The WebSocket URL for a server address when the option "allow-websocket" is "Y": an address
// literal becomes "ws://H:W" (W = P + 3 when P is one below the rendezvous port, P + 2 otherwise);
// a host name becomes "ws[s]://H/ws/id" (the rendezvous port or the one below) or "/ws/relay",
// with "wss" when the option "api-server" begins with "https". Anything else comes back unchanged.
std::string websocket_url_for(std::string_view target);

// A transport stream to `target` for `ms` milliseconds. With a proxy in force the connection
// always goes through it (proxy_connect), whatever "allow-websocket" holds, so nothing bypasses
// the user's proxy; a WebSocket URL then cannot be reached and fails. Otherwise a target that is
// or becomes a WebSocket URL is opened with ws_connect, and any other with proxy_connect.
asio::awaitable<Result<stream::TransportStream>> connect_tcp(std::string target, uint64_t ms);
// The same with the TLS trust given (for wss and HTTPS proxies).
asio::awaitable<Result<stream::TransportStream>> connect_tcp_with(std::string target, uint64_t ms, tcp::TlsTrust trust);

}  // namespace vorn_common::socket_client

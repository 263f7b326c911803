#pragma once

#include <cstdint>
#include <optional>
#include <string>

#include <asio/awaitable.hpp>
#include <asio/ip/tcp.hpp>

#include "libs/vorn_common/src/config/records.h"
#include "libs/vorn_common/src/proxy/proxy_url.h"
#include "libs/vorn_common/src/result.h"
#include "libs/vorn_common/src/stream/transport_stream.h"
#include "libs/vorn_common/src/tcp/tls_client.h"

namespace vorn_common::proxy {

// The proxy's socket address: the SOCKS5 address found when the setting was read, or the lookup of
// `host_port` with port 80 (http) or 443 (https).
asio::awaitable<Result<asio::ip::tcp::endpoint>> resolve_socket_addr(ParsedProxy proxy);

// Looks up "host", "host:port", "[v6]" or "[v6]:port" with the asynchronous resolver and gives the
// first address; a missing or unreadable port is `default_port`.
asio::awaitable<Result<asio::ip::tcp::endpoint>> lookup_with_default_port(std::string text, uint16_t default_port);

// A TCP transport stream to `destination` ("host:port"), through the proxy in force (the settings
// given, or when none, `get_socks` of the configuration store) or directly when there is none.
// Through a proxy, the connect to it and then the protocol step (CONNECT, TLS and CONNECT, or
// SOCKS5) each run under one timer of `ms` milliseconds ("deadline has elapsed"); the proxy's host is
// looked up with the asynchronous resolver. The stream is bound to `local` when one is given.
// Bytes the proxy sent after its CONNECT reply are the first bytes of the stream.
asio::awaitable<Result<stream::TransportStream>> proxy_connect(std::string destination,
                                                               std::optional<asio::ip::tcp::endpoint> local,
                                                               uint64_t ms);
// The same with the proxy settings and the TLS trust given.
asio::awaitable<Result<stream::TransportStream>> proxy_connect_with(std::string destination,
                                                                    std::optional<asio::ip::tcp::endpoint> local,
                                                                    uint64_t ms,
                                                                    std::optional<config::Socks5Server> settings,
                                                                    tcp::TlsTrust trust);

}  // namespace vorn_common::proxy

#pragma once

#include <optional>
#include <string>

#include <asio/awaitable.hpp>

#include "libs/vorn_common/src/proxy/proxy_url.h"
#include "libs/vorn_common/src/result.h"
#include "libs/vorn_common/src/tcp/byte_stream.h"

namespace vorn_common::proxy {

// The SOCKS5 negotiation (RFC 1928, with the user-name and password method of RFC 1929 when
// `auth` is given) for a CONNECT to `destination`, which is sent as an address when it is an
// address literal and as a domain name otherwise (never resolved here). Reads exactly the
// protocol's bytes, so nothing of the tunnel is consumed.
asio::awaitable<Status> socks5_connect(tcp::ByteStream& connection, std::string destination,
                                       std::optional<ProxyAuth> auth);

// The client's text for a CONNECT reply code other than 0.
std::string socks5_reply_text(uint8_t code);

}  // namespace vorn_common::proxy

#pragma once

#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>

#include <asio/any_io_executor.hpp>
#include <asio/awaitable.hpp>
#include <asio/ip/tcp.hpp>

#include "libs/vorn_common/src/result.h"
#include "libs/vorn_common/src/tcp/framed_stream.h"

namespace vorn_common::tcp {

// An unconnected TCP socket of `local`'s family, close-on-exec and non-blocking, with SO_REUSEPORT
// and SO_REUSEADDR set (their failures are ignored), bound to `local`. Writes never raise SIGPIPE:
// the runtime sends with MSG_NOSIGNAL.
Result<asio::ip::tcp::socket> new_socket(const asio::any_io_executor& executor, const asio::ip::tcp::endpoint& local);

// The unspecified address of `remote`'s family with port 0.
asio::ip::tcp::endpoint unspecified_like(const asio::ip::tcp::endpoint& remote);

// The text form of a socket address: "1.2.3.4:5" or "[v6]:5".
std::string endpoint_text(const asio::ip::tcp::endpoint& endpoint);

// Splits "host:port" or "[v6]:port" (the port a decimal number from 0 to 65535).
std::optional<std::pair<std::string, uint16_t>> split_socket_target(std::string_view target);

// Resolves "host:port" with the asynchronous resolver, so a slow lookup stalls nothing else.
asio::awaitable<Result<std::vector<asio::ip::tcp::endpoint>>> resolve_target(std::string target);

// Connects to each candidate in turn, each under the full `ms` milliseconds, from `local` or else
// from the unspecified address of the candidate's family; switches Nagle's algorithm off. When every
// candidate fails: "Failed to connect to " + `label`.
asio::awaitable<Result<asio::ip::tcp::socket>> connect_first(std::vector<asio::ip::tcp::endpoint> candidates,
                                                             std::optional<asio::ip::tcp::endpoint> local, uint64_t ms,
                                                             std::string label);

// A framed stream to `target` ("host:port", "1.2.3.4:port" or "[v6]:port"): the name is resolved
// and every address tried as `connect_first` does.
asio::awaitable<Result<FramedStream>> tcp_connect(std::string target, std::optional<asio::ip::tcp::endpoint> local,
                                                  uint64_t ms);
asio::awaitable<Result<FramedStream>> tcp_connect(asio::ip::tcp::endpoint target,
                                                  std::optional<asio::ip::tcp::endpoint> local, uint64_t ms);

}  // namespace vorn_common::tcp

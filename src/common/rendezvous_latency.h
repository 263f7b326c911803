#pragma once

#include <functional>
#include <string>

#include <asio/awaitable.hpp>

#include "libs/vorn_common/src/result.h"

namespace quillmar::common {

// Opens a connection to `target` (host and port) on the calling coroutine's runtime within 18 s,
// and closes it at once; only the outcome is used.
using LatencyConnector = std::function<asio::awaitable<vorn_common::Status>(std::string target)>;

// Starts a measurement on a detached thread with its own runtime and returns at once. Every call
// starts its own thread.
void test_rendezvous_server();

// Measures every configured rendezvous server at the same time when there are at least two: each
// result (microseconds until the connection stood, or -1 when it failed) goes to the configuration
// store's latency table as it arrives, which keeps the fastest server as the rendezvous server; the
// table is emptied when all are done. Blocks until then.
void measure_rendezvous_servers(const LatencyConnector& connect);

}  // namespace quillmar::common

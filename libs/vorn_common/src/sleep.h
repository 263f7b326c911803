#pragma once

#include <chrono>

#include <asio/awaitable.hpp>
#include <asio/steady_timer.hpp>
#include <asio/this_coro.hpp>
#include <asio/use_awaitable.hpp>

namespace vorn_common {

// Completes after `seconds` on the timer of the calling coroutine's executor. Callers pass
// non-negative finite constants (the IPC service's close handling waits 1.5 s and 0.3 s).
inline asio::awaitable<void> sleep_seconds(float seconds) {
    asio::steady_timer timer(
        co_await asio::this_coro::executor,
        std::chrono::duration_cast<std::chrono::steady_clock::duration>(std::chrono::duration<float>(seconds)));
    co_await timer.async_wait(asio::use_awaitable);
}

}  // namespace vorn_common

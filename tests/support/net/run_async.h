#pragma once

#include <chrono>
#include <future>
#include <stdexcept>
#include <utility>

#include <gtest/gtest.h>

#include <asio/awaitable.hpp>
#include <asio/co_spawn.hpp>
#include <asio/io_context.hpp>
#include <asio/use_future.hpp>

namespace quillmar::testing {

// Runs `task` on `io` until it completes and returns its result. Gives up after `limit` of real
// time (a hung test then fails instead of blocking the suite). Other work spawned on `io` (servers,
// stream readers) runs alongside, and stays queued for the next call.
template <class T>
T run_async(asio::io_context& io, asio::awaitable<T> task, std::chrono::milliseconds limit = std::chrono::seconds(20)) {
    auto future = asio::co_spawn(io, std::move(task), asio::use_future);
    const auto give_up = std::chrono::steady_clock::now() + limit;
    io.restart();
    while (future.wait_for(std::chrono::seconds(0)) != std::future_status::ready) {
        if (std::chrono::steady_clock::now() > give_up) {
            throw std::runtime_error("asynchronous test step did not finish in time");
        }
        io.run_for(std::chrono::milliseconds(10));
        io.restart();
    }
    return future.get();
}

}  // namespace quillmar::testing

// ASSERT_* leaves the function with `return`, which a coroutine cannot do; this ends the
// coroutine instead, after recording the failure.
#define CO_ASSERT_TRUE(condition)                         \
    if (condition) {                                      \
    } else {                                              \
        ADD_FAILURE() << "Expected to hold: " #condition; \
        co_return;                                        \
    }

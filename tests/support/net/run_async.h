#pragma once

#include <chrono>
#include <exception>
#include <optional>
#include <type_traits>
#include <stdexcept>
#include <utility>

#include <gtest/gtest.h>

#include <asio/awaitable.hpp>
#include <asio/co_spawn.hpp>
#include <asio/io_context.hpp>

namespace quillmar::testing {

namespace detail {

template <class T>
asio::awaitable<void> store_result(asio::awaitable<T> task, std::optional<T>& out) {
    out.emplace(co_await std::move(task));
}

inline asio::awaitable<void> store_result(asio::awaitable<void> task, std::optional<bool>& out) {
    co_await std::move(task);
    out.emplace(true);
}

template <class T>
using Slot = std::optional<std::conditional_t<std::is_void_v<T>, bool, T>>;

}  // namespace detail

// Runs `task` on `io` until it completes and returns its result. Gives up after `limit` of real
// time (a hung test then fails instead of blocking the suite). Other work spawned on `io` (servers,
// stream readers) runs alongside, and stays queued for the next call.
template <class T>
T run_async(asio::io_context& io, asio::awaitable<T> task, std::chrono::milliseconds limit = std::chrono::seconds(20)) {
    detail::Slot<T> result;
    std::exception_ptr failure;
    bool done = false;
    asio::co_spawn(io, detail::store_result(std::move(task), result), [&](std::exception_ptr e) {
        failure = e;
        done = true;
    });
    const auto give_up = std::chrono::steady_clock::now() + limit;
    while (!done) {
        if (std::chrono::steady_clock::now() > give_up) {
            throw std::runtime_error("asynchronous test step did not finish in time");
        }
        io.restart();
        io.run_one_for(std::chrono::milliseconds(10));
    }
    if (failure) {
        std::rethrow_exception(failure);
    }
    if constexpr (!std::is_void_v<T>) {
        return std::move(*result);
    }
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

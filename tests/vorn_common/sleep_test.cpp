#include "libs/vorn_common/src/sleep.h"

#include <asio/co_spawn.hpp>
#include <asio/detached.hpp>
#include <asio/io_context.hpp>
#include <gtest/gtest.h>

namespace {

using Clock = std::chrono::steady_clock;

// How long sleep_seconds(seconds) takes on a runtime of its own.
Clock::duration time_sleep(float seconds) {
    asio::io_context io;
    Clock::duration elapsed{};
    asio::co_spawn(
        io,
        [&]() -> asio::awaitable<void> {
            const auto start = Clock::now();
            co_await vorn_common::sleep_seconds(seconds);
            elapsed = Clock::now() - start;
        },
        asio::detached);
    io.run();
    return elapsed;
}

TEST(SleepSeconds, CompletesAfterTheGivenTimeOnTheRuntimesTimer) {
    EXPECT_GE(time_sleep(0.05f), std::chrono::milliseconds(50));
    EXPECT_GE(time_sleep(0.3f), std::chrono::milliseconds(300));
}

TEST(SleepSeconds, ZeroCompletesWithoutWaiting) { EXPECT_LT(time_sleep(0.0f), std::chrono::seconds(5)); }

}  // namespace

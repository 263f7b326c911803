/*
 * Exercises a work queue that holds items until someone drains it or an executor takes them over.
 * Items run in the order they were queued, one at a time, even with several threads queueing or
 * draining. Most tests use a queue of their own, so only the last one touches the process-wide
 * queue.
 */
#include "platform/dispatch/main_queue.h"

#include <gtest/gtest.h>

#include <atomic>
#include <thread>
#include <vector>

namespace {

using platform::dispatch::Queue;

TEST(MainQueue, QueuedWorkWaitsAndThenRunsInOrder) {
    Queue q;
    std::vector<int> ran;
    // The number is captured by value because the item runs after the loop variable is gone.
    for (int i = 0; i < 5; ++i) q.async([&ran, i] { ran.push_back(i); });
    EXPECT_TRUE(ran.empty());
    EXPECT_EQ(q.pending(), 5u);
    EXPECT_EQ(q.drain(), 5u);
    EXPECT_EQ(ran, (std::vector<int>{0, 1, 2, 3, 4}));
    EXPECT_EQ(q.pending(), 0u);
    EXPECT_EQ(q.drain(), 0u);
}

TEST(MainQueue, WorkQueuedByAnItemRunsInTheSameDrainAfterIt) {
    Queue q;
    std::vector<int> ran;
    // The inner item joins the end of the queue, behind the one that adds 2. The drain goes on
    // until nothing is left, so it reports 3 items and not the 2 present at its start.
    q.async([&] {
        ran.push_back(1);
        q.async([&] { ran.push_back(3); });
    });
    q.async([&] { ran.push_back(2); });
    EXPECT_EQ(q.drain(), 3u);
    EXPECT_EQ(ran, (std::vector<int>{1, 2, 3}));
}

TEST(MainQueue, ItemsFromOtherThreadsKeepEachThreadsOrder) {
    Queue q;
    std::vector<std::pair<int, int>> ran;
    std::vector<std::thread> threads;
    for (int t = 0; t < 4; ++t)
        threads.emplace_back([&q, &ran, t] {
            // Only the queueing is concurrent. The items touch ran later, inside the single drain
            // below, so ran needs no lock.
            for (int i = 0; i < 100; ++i) q.async([&ran, t, i] { ran.emplace_back(t, i); });
        });
    for (auto& th : threads) th.join();
    EXPECT_EQ(q.drain(), 400u);
    std::vector<int> next(4, 0);
    // Each thread's numbers must come up as 0, 1, 2 and so on, but how the threads interleave is
    // left open.
    for (auto [t, i] : ran) EXPECT_EQ(i, next[t]++);
}

TEST(MainQueue, TwoDrainsNeverRunItemsAtTheSameTime) {
    Queue q;
    std::atomic<int> running{0};
    std::atomic<bool> overlapped{false};
    for (int i = 0; i < 200; ++i)
        q.async([&] {
            // fetch_add gives the value before the addition, so anything but 0 means that another
            // item is still running. The yield makes such an overlap more likely to show.
            if (running.fetch_add(1) != 0) overlapped = true;
            std::this_thread::yield();
            running.fetch_sub(1);
        });
    std::atomic<std::size_t> total{0};
    std::thread a([&] { total += q.drain(); });
    std::thread b([&] { total += q.drain(); });
    a.join();
    b.join();
    // How the two drains split the items may vary; only their sum is fixed.
    EXPECT_EQ(total.load(), 200u);
    EXPECT_FALSE(overlapped.load());
}

TEST(MainQueue, AnExecutorIsHandedTheWorkIncludingWhatWasWaiting) {
    Queue q;
    std::vector<int> ran;
    q.async([&] { ran.push_back(1); });
    std::vector<std::function<void()>> loop;
    // Setting an executor hands over the waiting item at once. The executor here only stores the
    // work, and the test later plays the loop by running it.
    q.set_executor([&](std::function<void()> run) { loop.push_back(std::move(run)); });
    ASSERT_EQ(loop.size(), 1u);
    q.async([&] { ran.push_back(2); });
    EXPECT_TRUE(ran.empty());  // the loop runs them later, not the caller of async
    for (auto& run : loop) run();
    EXPECT_EQ(ran, (std::vector<int>{1, 2}));

    // Without an executor, new work waits for a drain again.
    q.set_executor(nullptr);
    const auto handed = loop.size();
    q.async([&] { ran.push_back(3); });
    EXPECT_EQ(loop.size(), handed);
    EXPECT_EQ(q.drain(), 1u);
}

TEST(MainQueue, TheProcessHasOneMainQueue) {
    auto a = platform::dispatch::main_queue();
    auto b = platform::dispatch::main_queue();
    ASSERT_NE(a, nullptr);
    EXPECT_EQ(a, b);
}

}  // namespace

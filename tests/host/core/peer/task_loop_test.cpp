// The task loop of the simulated peers in virtual time.

#include "host/core/peer/task_loop.h"

#include <gtest/gtest.h>

#include <atomic>
#include <mutex>
#include <string>
#include <vector>

namespace quillmar::core::peer {
namespace {

using std::chrono::milliseconds;

// Checks the order in which a TaskLoop runs tasks and timers, and what it leaves out after a
// cancel or a stop. With a ManualClock, time moves only on advance(), and drain() then waits for
// what has come due, so most results are exact without sleeping; the test with several threads
// uses the real clock. Names are collected under a mutex because the loop runs its tasks on a
// thread of its own.
struct Record {
    std::mutex mutex;
    std::vector<std::string> order;
    void add(std::string s) {
        std::lock_guard lock(mutex);
        order.push_back(std::move(s));
    }
};

TEST(TaskLoop, RunsTasksInOrderAndTimersWhenTheManualClockReachesThem) {
    ManualClock clock;
    Record record;
    TaskLoop loop(clock, "test");
    // Posted first but due last: the due time decides, and the two timers at 100 ms keep the order
    // they were posted in.
    loop.postAfter(milliseconds(200), [&] { record.add("t200"); });
    loop.postAfter(milliseconds(100), [&] { record.add("t100a"); });
    loop.postAfter(milliseconds(100), [&] { record.add("t100b"); });
    loop.post([&] { record.add("p1"); });
    loop.post([&] { record.add("p2"); });
    loop.drain();
    EXPECT_EQ(record.order, (std::vector<std::string>{"p1", "p2"}));
    clock.advance(milliseconds(99));
    loop.drain();
    EXPECT_EQ(record.order.size(), 2u);
    clock.advance(milliseconds(1));
    loop.drain();
    EXPECT_EQ(record.order, (std::vector<std::string>{"p1", "p2", "t100a", "t100b"}));
    clock.advance(milliseconds(1000));
    loop.drain();
    EXPECT_EQ(record.order.back(), "t200");
}

TEST(TaskLoop, ACancelledTimerNeverRunsEvenWhenCancelledByATaskDueWithIt) {
    ManualClock clock;
    Record record;
    TaskLoop loop(clock, "test");
    // The first timer reads this by reference when it runs. The clock stands still until both are
    // posted, so the id is set by then.
    TaskLoop::TimerId second = 0;
    loop.postAfter(milliseconds(10), [&] {
        record.add("first");
        loop.cancel(second);
    });
    second = loop.postAfter(milliseconds(10), [&] { record.add("second"); });
    auto third = loop.postAfter(milliseconds(5), [&] { record.add("third"); });
    loop.cancel(third);
    loop.cancel(third);  // twice is harmless
    clock.advance(milliseconds(20));
    loop.drain();
    EXPECT_EQ(record.order, (std::vector<std::string>{"first"}));
}

TEST(TaskLoop, TasksPostedFromTheLoopAndOtherThreadsAllRun) {
    std::atomic<int> ran{0};
    {
        TaskLoop loop(realClock(), "test");
        std::vector<std::thread> threads;
        for (int t = 0; t < 4; ++t)
            threads.emplace_back([&] {
                // Four threads post 250 tasks each, and each task posts the one that counts: 1000,
                // and the timer below makes 1001.
                for (int i = 0; i < 250; ++i) loop.post([&] { loop.post([&] { ++ran; }); });
            });
        for (auto& t : threads) t.join();
        loop.postAfter(milliseconds(5), [&] { ++ran; });
        // A drain does not wait for a timer that is not yet due, so up to three rounds of 10 ms
        // let the 5 ms one come.
        for (int i = 0; i < 3 && ran < 1001; ++i) {
            std::this_thread::sleep_for(milliseconds(10));
            loop.drain();
        }
    }
    EXPECT_EQ(ran, 1001);
}

TEST(TaskLoop, StoppingDropsWhatHasNotRun) {
    ManualClock clock;
    std::atomic<bool> ran{false};
    {
        TaskLoop loop(clock, "test");
        loop.postAfter(milliseconds(10), [&] { ran = true; });
    }
    // The loop is gone with its timer still waiting, so passing the 10 ms mark must run nothing.
    clock.advance(milliseconds(20));
    EXPECT_FALSE(ran);
}

}  // namespace
}  // namespace quillmar::core::peer

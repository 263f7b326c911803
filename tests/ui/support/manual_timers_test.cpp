// The virtual-time timers going away: what is still pending runs as the process's timers would
// run it after its window closed, and the teardown ends.

#include "tests/ui/support/manual_timers.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include <qcoro/qcorotask.h>

#include "tests/ui/support/run_task.h"

namespace {

using quillmar::testing::ManualTimers;
namespace utils = quillmar::utils;

constexpr std::int64_t kStart = 1'000'000;

// What ran, with the virtual time it ran at (relative to the start).
struct Runs {
    std::vector<std::string> names;
    std::function<void()> note(utils::Timers& timers, std::string name) {
        return [this, &timers, name] { names.push_back(name + "@" + std::to_string(timers.nowMs() - kStart)); };
    }
};

TEST(ManualTimersTeardown, PendingOneShotsRunInDueOrderWithTheClockAtTheirTime) {
    Runs runs;
    {
        ManualTimers timers(kStart);
        timers.singleShot(300, runs.note(timers, "a"));
        timers.singleShot(100, runs.note(timers, "b"));
        timers.singleShot(200, runs.note(timers, "c"));
        timers.singleShot(100, runs.note(timers, "d"));
        const auto cancelled = timers.singleShot(150, runs.note(timers, "cancelled"));
        timers.cancel(cancelled);
        timers.advance(50);
        EXPECT_TRUE(runs.names.empty());
    }
    EXPECT_EQ(runs.names, (std::vector<std::string>{"b@100", "d@100", "c@200", "a@300"}));
}

TEST(ManualTimersTeardown, PeriodicTimersAreDroppedAlsoWhenArmedDuringIt) {
    Runs runs;
    {
        ManualTimers timers(kStart);
        timers.periodic(10, runs.note(timers, "periodic"));
        timers.singleShot(50, [&] {
            runs.names.push_back("one-shot");
            timers.periodic(5, runs.note(timers, "armed periodic"));
        });
    }
    EXPECT_EQ(runs.names, std::vector<std::string>{"one-shot"});
}

TEST(ManualTimersTeardown, OneShotsArmedDuringItRunInDueOrderAmongThePendingOnes) {
    Runs runs;
    {
        ManualTimers timers(kStart);
        timers.singleShot(100, [&] {
            runs.names.push_back("a@" + std::to_string(timers.nowMs() - kStart));
            timers.singleShot(50, runs.note(timers, "armed by a"));
        });
        timers.singleShot(200, runs.note(timers, "b"));
    }
    EXPECT_EQ(runs.names, (std::vector<std::string>{"a@100", "armed by a@150", "b@200"}));
}

// A callback that arms itself again every time it runs.
struct Rearm {
    utils::Timers* timers;
    int* runs;
    void operator()() const {
        ++*runs;
        timers->singleShot(10, *this);
    }
};

TEST(ManualTimersTeardown, AOneShotThatAlwaysArmsAnotherStopsAtTheBound) {
    int runs = 0;
    {
        ManualTimers timers(kStart);
        timers.singleShot(10, Rearm{&timers, &runs});
    }
    EXPECT_EQ(runs, 1 + ManualTimers::kTeardownRearms);
}

// A coroutine waiting in a delay when its owner goes: the teardown resumes it, its liveness check
// sends it home, and its frame is freed (nothing of it is left suspended).
struct FrameLife {
    bool* freed;
    ~FrameLife() { *freed = true; }
};

QCoro::Task<> waitThenTouch(std::weak_ptr<int> owner, utils::Timers& timers, bool* freed,
                            std::optional<bool>* ownerSeen) {
    FrameLife life{freed};
    co_await utils::delay(500, timers);
    *ownerSeen = !owner.expired();
    if (owner.expired()) co_return;
    ++*owner.lock();
}

TEST(ManualTimersTeardown, ADelayedCoroutineResumesIntoItsGuardAndEnds) {
    bool freed = false;
    std::optional<bool> ownerSeen;
    std::shared_ptr<quillmar::testing::TaskOutcome<void>> outcome;
    {
        ManualTimers timers(kStart);
        auto owner = std::make_shared<int>(0);
        outcome = quillmar::testing::start(waitThenTouch(owner, timers, &freed, &ownerSeen));
        owner.reset();
        EXPECT_FALSE(outcome->done);
    }
    EXPECT_EQ(ownerSeen, std::optional<bool>(false));
    EXPECT_TRUE(outcome->done);
    EXPECT_TRUE(freed);
}

}  // namespace

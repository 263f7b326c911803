// The virtual-time timers going away: what is still pending runs as the process's timers would
// run it after its window closed, and the teardown ends. And a delay whose timer goes unfired, with
// these timers or the real ones: the coroutines waiting on it end, their locals destroyed.

#include "tests/ui/support/manual_timers.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include <QCoreApplication>

#include <qcoro/qcorotask.h>

#include "tests/support/log_capture.h"
#include "tests/ui/support/run_task.h"
#include "ui/utils/spawn.h"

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

// A delay whose timer goes without firing. Rows: the timers that drop it.
struct DroppingTimers {
    std::string name;
    std::function<std::unique_ptr<utils::Timers>()> make;
};

void PrintTo(const DroppingTimers& row, std::ostream* os) { *os << row.name; }

// The real timers dropped with the delay still pending (as when the process's timers go at its end),
// and the virtual ones past their teardown's bound on one-shots armed while it runs.
const std::vector<DroppingTimers> kDroppingTimers = {
    {.name = "QtTimersGoingAway", .make = [] { return std::make_unique<utils::QtTimers>(); }},
    {.name = "ManualTimersPastTheirTeardownBound", .make = [] { return std::make_unique<ManualTimers>(kStart); }},
};

// Counts the destructions of the coroutine locals it is one of.
struct CountedLocal {
    int* destroyed;
    ~CountedLocal() { ++*destroyed; }
};

struct Trace {
    int destroyed = 0;
    bool ranOnAfterTheWait = false;
};

// Waits again each time its delay ends: only a dropped delay ends it.
QCoro::Task<> waitForever(utils::Timers& timers, Trace* trace) {
    CountedLocal local{&trace->destroyed};
    for (;;) {
        co_await utils::delay(10, timers);
    }
}

QCoro::Task<> awaitTheWaiter(utils::Timers& timers, Trace* trace) {
    CountedLocal local{&trace->destroyed};
    QCoro::Task<> waiter = waitForever(timers, trace);
    // A timer of its own started after the waiter's, which its end stops, as a frame holding a
    // ScopedTimer does: the timers are still going away when that happens.
    utils::ScopedTimer ticking(timers);
    ticking.startPeriodic(1000, [] {});
    co_await waiter;
    trace->ranOnAfterTheWait = true;
}

class DroppedDelay : public ::testing::TestWithParam<DroppingTimers> {
  protected:
    // The real timers need an application's event dispatcher to start a timer.
    static void SetUpTestSuite() {
        static int argc = 1;
        static char name[] = "manual_timers_test";
        static char* argv[] = {name, nullptr};
        if (QCoreApplication::instance() == nullptr) s_app = new QCoreApplication(argc, argv);
    }
    static void TearDownTestSuite() {
        delete s_app;
        s_app = nullptr;
    }

  private:
    static inline QCoreApplication* s_app = nullptr;
};

TEST_P(DroppedDelay, EndsTheWaiterAndItsAwaiterWithTheirLocalsDestroyed) {
    Trace trace;
    std::shared_ptr<quillmar::testing::TaskOutcome<void>> outcome;
    {
        std::unique_ptr<utils::Timers> timers = GetParam().make();
        outcome = quillmar::testing::start(awaitTheWaiter(*timers, &trace));
        EXPECT_FALSE(outcome->done);
        EXPECT_EQ(trace.destroyed, 0);
    }
    EXPECT_EQ(trace.destroyed, 2);
    EXPECT_FALSE(trace.ranOnAfterTheWait);
    ASSERT_TRUE(outcome->done);
    EXPECT_THROW(std::rethrow_exception(outcome->error), utils::DelayDropped);
}

TEST_P(DroppedDelay, EndsASpawnedWaiterWithoutLoggingAFailure) {
    quillmar::testing::LogCapture log;
    Trace trace;
    {
        std::unique_ptr<utils::Timers> timers = GetParam().make();
        utils::spawn(waitForever(*timers, &trace), "waiting");
        EXPECT_EQ(trace.destroyed, 0);
    }
    EXPECT_EQ(trace.destroyed, 1);
    EXPECT_EQ(log.lines("ui"), std::vector<std::string>{});
}

INSTANTIATE_TEST_SUITE_P(Timers, DroppedDelay, ::testing::ValuesIn(kDroppingTimers),
                         [](const auto& info) { return info.param.name; });

}  // namespace

// BaseEventLoop: serial handling of queued events, driven by a hand-fired ticker.

#include "ui/utils/event_loop/base_event_loop.h"

#include <gtest/gtest.h>

#include <map>
#include <set>
#include <stdexcept>
#include <string>
#include <vector>

#include "tests/support/log_capture.h"
#include "tests/ui/support/bridge_harness.h"

namespace {

using namespace quillmar;
namespace harness = quillmar::testing;
using quillmar::testing::LogCapture;

// Replaces the real timer: start() only stores its arguments, and no tick happens until a test
// calls the stored function itself. The loop owns its ticker through a unique_ptr, so what a test
// has to see afterwards lives in a State that ticker and test share.
class ManualTicker : public event_loop::Ticker {
  public:
    // starts counts the calls of start() and is never reset, so it tells a restarted timer from
    // one that simply kept running: 1 after onReady(), 2 once the first batch has been handled.
    struct State {
        int starts = 0;
        int period = 0;
        bool active = false;
        std::function<void()> tick;
    };
    explicit ManualTicker(std::shared_ptr<State> state) : m_state(std::move(state)) {}
    void start(int periodMs, std::function<void()> tick) override {
        ++m_state->starts;
        m_state->period = periodMs;
        m_state->active = true;
        m_state->tick = std::move(tick);
    }
    // Clears the flag alone; period and tick keep their last values, so active is the one field
    // that says whether the timer runs.
    void stop() override { m_state->active = false; }
    bool isActive() const override { return m_state->active; }

  private:
    std::shared_ptr<State> m_state;
};

// The record of what the events and the loop did, in order, together with the switches a test sets
// beforehand to make them wait or fail. The keys of waits, failing and failingPre are an event's
// data, not its type. Events and loops hold it by reference, so it must outlive them.
struct Journal {
    std::vector<std::string> steps;
    std::map<std::string, async::Promise<void>> waits;  // events whose callback waits
    std::set<std::string> failing;                      // callbacks that throw
    std::set<std::string> failingPre;                   // onPreConsume throws for them
    bool failClear = false;
};

class TestEvent : public event_loop::BaseEvent<std::string, std::string> {
  public:
    TestEvent(std::string type, std::string data, Journal& journal)
        : BaseEvent(std::move(type), std::move(data)), m_journal(journal) {}

    // The type "none" gets an empty Callback, the sign that nobody handles the event. Any other
    // type gets the same coroutine, whose behaviour then depends on the journal's entries for the
    // event's data.
    Callback findCallback(const std::string& type) const override {
        if (type == "none") return {};
        Journal* journal = &m_journal;
        // After the wait the body still reads the captured pointer and the data reference. A
        // coroutine frame copies neither the closure nor the string, so both the callback object
        // and the event must stay alive while the task is suspended.
        return [journal](const std::string& data) -> QCoro::Task<void> {
            journal->steps.push_back("consume " + data);
            if (journal->waits.contains(data)) co_await journal->waits[data].future();
            // Comes after the "consume" step and after a possible wait, so a failing event leaves
            // a "consume" without its "done".
            if (journal->failing.contains(data)) throw std::runtime_error("callback of " + data + " failed");
            journal->steps.push_back("done " + data);
        };
    }

  private:
    Journal& m_journal;
};

// Turns the two hooks of BaseEventLoop into journal steps, "pre" ahead of an event and "clear"
// after a batch, so that one list shows how hooks and callbacks interleave.
class Loop : public event_loop::BaseEventLoop<std::string, std::string> {
  public:
    Loop(std::shared_ptr<ManualTicker::State> ticker, Journal& journal)
        : BaseEventLoop(std::make_unique<ManualTicker>(ticker)), m_journal(journal) {}
    Loop(std::unique_ptr<event_loop::Ticker> ticker, Journal& journal)
        : BaseEventLoop(std::move(ticker)), m_journal(journal) {}

    void push(const std::string& type, const std::string& data) {
        pushEvent(std::make_shared<TestEvent>(type, data, m_journal));
    }

  protected:
    QCoro::Task<void> onPreConsume(const Event& event) override {
        // Logged before the throw: an event that fails here shows its "pre" but no "consume".
        m_journal.steps.push_back("pre " + event.data);
        if (m_journal.failingPre.contains(event.data)) throw std::runtime_error("pre of " + event.data + " failed");
        co_return;
    }
    QCoro::Task<void> onEventsClear() override {
        m_journal.steps.push_back("clear");
        if (m_journal.failClear) throw std::runtime_error("clear failed");
        co_return;
    }

  private:
    Journal& m_journal;
};

class BaseEventLoopTest : public ::testing::Test {
  protected:
    void SetUp() override { harness::ensureQtApp(); }
    // Refuses to fire a stopped timer. The assertion returns from this helper only, so the test
    // body goes on after such a failure.
    void tick() {
        ASSERT_TRUE(ticker->active) << "the timer is not running";
        ticker->tick();
    }

    // Declared ahead of loop, whose constructor takes both ticker and journal. Members are
    // destroyed in reverse order, so the journal is still there while the loop goes.
    std::shared_ptr<ManualTicker::State> ticker = std::make_shared<ManualTicker::State>();
    Journal journal;
    Loop loop{ticker, journal};
};

TEST_F(BaseEventLoopTest, OneTickHandlesTheQueueInOrderAndStartsTheTimerAgain) {
    loop.onReady();
    EXPECT_EQ(ticker->period, 100);
    tick();  // nothing queued: nothing happens, the timer keeps running
    EXPECT_TRUE(journal.steps.empty());
    EXPECT_EQ(ticker->starts, 1);
    loop.push("a", "1");
    loop.push("a", "2");
    loop.push("a", "3");
    tick();
    EXPECT_EQ(journal.steps, (std::vector<std::string>{"pre 1", "consume 1", "done 1", "pre 2", "consume 2", "done 2",
                                                       "pre 3", "consume 3", "done 3", "clear"}));
    EXPECT_TRUE(loop.queue().empty());
    // The second start shows that the timer was stopped for the batch and started again behind it,
    // whereas the empty tick above left the count at 1.
    EXPECT_EQ(ticker->starts, 2);
    EXPECT_TRUE(ticker->active);
}

TEST_F(BaseEventLoopTest, AnEventWithoutCallbackIsSkippedAfterItsPreConsume) {
    loop.onReady();
    loop.push("none", "x");
    loop.push("a", "y");
    tick();
    EXPECT_EQ(journal.steps, (std::vector<std::string>{"pre x", "pre y", "consume y", "done y", "clear"}));
}

TEST_F(BaseEventLoopTest, AWaitingCallbackHoldsTheRestUntilItCompletes) {
    loop.onReady();
    // The lookup alone creates an unresolved promise under "1", and that is what makes the
    // callback of event 1 suspend.
    journal.waits["1"];
    loop.push("a", "1");
    loop.push("a", "2");
    tick();
    EXPECT_EQ(journal.steps, (std::vector<std::string>{"pre 1", "consume 1"}));
    EXPECT_FALSE(ticker->active);  // no tick interleaves with the batch
    EXPECT_TRUE(loop.isBusy());
    loop.push("a", "3");  // appended during the batch: handled in the same batch
    // The batch resumes inside resolve() and has run to its end when the call returns, so the
    // steps are compared without processing events.
    journal.waits["1"].resolve();
    EXPECT_EQ(journal.steps, (std::vector<std::string>{"pre 1", "consume 1", "done 1", "pre 2", "consume 2", "done 2",
                                                       "pre 3", "consume 3", "done 3", "clear"}));
    EXPECT_TRUE(ticker->active);
}

TEST_F(BaseEventLoopTest, ErrorsDropOnlyTheirEventAndTheBatchGoesOn) {
    LogCapture capture;
    // One failure at each of three stages: event 1 before its callback, event 2 inside it, and the
    // hook after the batch. Event 3 alone reaches "done".
    journal.failingPre = {"1"};
    journal.failing = {"2"};
    journal.failClear = true;
    loop.onReady();
    loop.push("a", "1");
    loop.push("a", "2");
    loop.push("a", "3");
    tick();
    EXPECT_EQ(journal.steps,
              (std::vector<std::string>{"pre 1", "pre 2", "consume 2", "pre 3", "consume 3", "done 3", "clear"}));
    EXPECT_TRUE(ticker->active);
    EXPECT_EQ(capture.lines("quillmar::event_loop", vorn_common::log::Level::Error),
              (std::vector<std::string>{"event dropped after an error: pre of 1 failed",
                                        "event dropped after an error: callback of 2 failed",
                                        "onEventsClear failed: clear failed"}));
    // The loop keeps working.
    loop.push("a", "4");
    tick();
    // failClear is still set, and the hook logs its step before it throws, so the last step is
    // "clear" again.
    EXPECT_EQ(journal.steps.back(), "clear");
}

TEST_F(BaseEventLoopTest, CloseDuringABatchStopsAfterTheCurrentEventAndKeepsTheRestQueued) {
    loop.onReady();
    journal.waits["1"];
    loop.push("a", "1");
    loop.push("a", "2");
    tick();
    // Event 1 is suspended at this point. Closing does not cut its callback off: "done 1" still
    // follows, and only then does the loop leave event 2 queued and the timer stopped.
    loop.close();
    journal.waits["1"].resolve();
    EXPECT_EQ(journal.steps, (std::vector<std::string>{"pre 1", "consume 1", "done 1"}));
    ASSERT_EQ(loop.queue().size(), 1u);
    EXPECT_EQ(loop.queue().front()->data, "2");
    EXPECT_FALSE(ticker->active);
    EXPECT_EQ(ticker->starts, 1);
    // Ready again: the kept event is handled.
    loop.onReady();
    // tick() asserts a running timer, so this also checks that onReady() started it again after
    // the close.
    tick();
    EXPECT_EQ(journal.steps.back(), "clear");
    EXPECT_TRUE(loop.queue().empty());
}

TEST_F(BaseEventLoopTest, CloseOnALoopThatNeverGotReadyDoesNothing) {
    loop.push("a", "1");
    loop.close();
    EXPECT_EQ(ticker->starts, 0);
    EXPECT_FALSE(ticker->active);
    EXPECT_EQ(loop.queue().size(), 1u);
    EXPECT_TRUE(journal.steps.empty());
}

TEST_F(BaseEventLoopTest, OnTheQtTickerABatchStopsTheTimerFromItsOwnTickAndStartsItAgain) {
    // Declared before polling so that it outlives the loop that writes to it.
    Journal real;
    Loop polling(std::make_unique<event_loop::QtTicker>(), real);
    polling.onReady();
    polling.push("a", "1");
    // A batch of one event leaves four steps: "pre", "consume", "done" and "clear". The later wait
    // for eight can end only if polling went on after the first batch.
    ASSERT_TRUE(harness::waitUntil([&] { return real.steps.size() == 4; }));
    EXPECT_TRUE(polling.isPolling());
    polling.push("a", "2");
    ASSERT_TRUE(harness::waitUntil([&] { return real.steps.size() == 8; }));
    EXPECT_EQ(real.steps, (std::vector<std::string>{"pre 1", "consume 1", "done 1", "clear", "pre 2", "consume 2",
                                                    "done 2", "clear"}));
    polling.close();
    EXPECT_FALSE(polling.isPolling());
}

TEST_F(BaseEventLoopTest, TheQtTickerPollsEveryPeriod) {
    // Hides the fixture's member of the same name, which belongs to the hand-fired loop.
    event_loop::QtTicker ticker;
    int ticks = 0;
    ticker.start(5, [&] { ++ticks; });
    EXPECT_TRUE(ticker.isActive());
    // Waits for two ticks, as a timer that fires once would also deliver the first.
    ASSERT_TRUE(harness::waitUntil([&] { return ticks >= 2; }));
    ticker.stop();
    EXPECT_FALSE(ticker.isActive());
}

}  // namespace

/*
 * Checks that a countdown drops by one each second, presses its button one tick after reaching
 * zero if asked to, and does nothing more once destroyed. start() sets it going, subscribers to
 * seconds() hear each new value, and the test moves the clock by hand.
 */
#include "ui/common/countdown.h"

#include <gtest/gtest.h>

#include <QStringList>

#include "tests/ui/support/manual_timers.h"

namespace quillmar::common {
namespace {

TEST(Countdown, CountsToZeroAndPressesOneTickLater) {
    testing::ManualTimers timers;
    int presses = 0;
    Countdown countdown(
        3, true, [&] { ++presses; }, timers);
    // Subscribers hear changes and not the starting value, so the first label is put in directly.
    QStringList labels{Countdown::label("OK", countdown.seconds().value())};
    auto subscription = countdown.seconds().subscribe([&](int s) { labels << Countdown::label("OK", s); });
    countdown.start();
    timers.advance(3000);
    EXPECT_EQ(labels, QStringList({"OK (3s)", "OK (2s)", "OK (1s)", "OK (0s)"}));
    EXPECT_EQ(presses, 0);
    // Zero is reached at 3000 ms and the press comes at 4000, so the user gets to see "0s" for a
    // full second.
    timers.advance(999);
    EXPECT_EQ(presses, 0);
    timers.advance(1);
    EXPECT_EQ(presses, 1);
    timers.advance(5000);
    EXPECT_EQ(presses, 1);
    EXPECT_EQ(timers.pending(), 0u);
}

TEST(Countdown, WithoutSubmitOnTimeoutItNeverPressesItself) {
    testing::ManualTimers timers;
    int presses = 0;
    Countdown countdown(
        5, false, [&] { ++presses; }, timers);
    countdown.start();
    timers.advance(10000);
    // Ten seconds on a count of five: it stops at 0 and doesn't go negative.
    EXPECT_EQ(countdown.seconds().value(), 0);
    EXPECT_EQ(presses, 0);
}

TEST(Countdown, StoppingBeforeTheEndCancelsThePress) {
    testing::ManualTimers timers;
    int presses = 0;
    {
        Countdown countdown(
            1, true, [&] { ++presses; }, timers);
        countdown.start();
        // Zero has been reached and the press is one tick away when the block ends and destroys
        // the countdown.
        timers.advance(1000);
    }
    timers.advance(5000);
    EXPECT_EQ(presses, 0);
}

}  // namespace
}  // namespace quillmar::common

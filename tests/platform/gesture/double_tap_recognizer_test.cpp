/*
 * Checks when two taps count as a double tap and what the recognizer reports on the way. Each row
 * plays steps on a simulated screen whose timers also stamp the log, so an expected line such as
 * "449 doubleTapDown" fixes the moment as well as the call. A second group puts a tap recognizer
 * beside it to show who gets the taps and how long a lone tap is held back. Nothing is reported
 * for a first tap; the calls begin with the second press.
 */
#include "platform/gesture/double_tap_recognizer.h"

#include <gtest/gtest.h>

#include <functional>
#include <ostream>
#include <string>
#include <vector>

#include "platform/gesture/tap_recognizer.h"
#include "tests/platform/gesture/touch_screen.h"

namespace quillmar::platform::gesture {
namespace {

using testing::CallLog;
using testing::text;
using testing::TouchScreen;
using Lines = std::vector<std::string>;

// Counted from the first tap's up. A tap lasts 50 ms unless told otherwise, so the attempt ends at
// 450: a second press at 449 counts, while one at 450 is a new first tap.
constexpr int kIntervalMs = 400;  // the host's double-click time in these tests
// Local positions are the global ones less (100, 50), so a press at 115,65 is logged with 15,15.
const QPointF kAt{110, 60};       // local (10, 10)

struct DoubleTapCase {
    const char* name;
    // The offsets sit on the edges of the rules: (60, 80) is exactly 100 px away and counts, while
    // (101, 0) is ignored and leaves the first tap valid for a third press. A move of 19 px is
    // enough to end a press.
    std::function<void(TouchScreen&)> steps;
    // Milliseconds since the start, then the call. A cancel is expected only after a
    // doubleTapDown, so a first press that slides away leaves the list empty. A press 30 ms after
    // the first down becomes the first tap itself: it ends at 50, and the press at 100 completes
    // the pair.
    Lines calls;
};

void PrintTo(const DoubleTapCase& c, std::ostream* os) { *os << c.name; }

// clang-format off
const DoubleTapCase kCases[] = {
    {.name = "a second tap just inside the interval",
     .steps = [](TouchScreen& s) { s.tap(1, kAt); s.wait(kIntervalMs - 1); s.tap(2, kAt + QPointF(5, 5)); },
     .calls = {"449 doubleTapDown 115,65 15,15 touch", "499 doubleTap"}},
    {.name = "a second press at the interval is a new first tap",
     .steps = [](TouchScreen& s) { s.tap(1, kAt); s.wait(kIntervalMs); s.tap(2, kAt); s.wait(50); s.tap(3, kAt); },
     .calls = {"550 doubleTapDown 110,60 10,10 touch", "600 doubleTap"}},
    {.name = "a second press 100 px away still counts",
     .steps = [](TouchScreen& s) { s.tap(1, kAt); s.tap(2, kAt + QPointF(60, 80)); },
     .calls = {"50 doubleTapDown 170,140 70,90 touch", "100 doubleTap"}},
    {.name = "a press beyond 100 px is ignored",
     .steps = [](TouchScreen& s) { s.tap(1, kAt); s.tap(2, kAt + QPointF(101, 0)); s.tap(3, kAt); },
     .calls = {"100 doubleTapDown 110,60 10,10 touch", "150 doubleTap"}},
    {.name = "without a second press the interval ends the attempt",
     .steps = [](TouchScreen& s) { s.tap(1, kAt); s.wait(kIntervalMs); s.down(2, kAt); s.wait(10); s.up(2); },
     .calls = {}},
    {.name = "a second press within 40 ms of the first down starts over",
     .steps = [](TouchScreen& s) { s.down(1, kAt); s.wait(20); s.up(1); s.wait(10); s.tap(2, kAt, 20); s.wait(50); s.tap(3, kAt); },
     .calls = {"100 doubleTapDown 110,60 10,10 touch", "150 doubleTap"}},
    {.name = "a second press that slides away cancels",
     .steps = [](TouchScreen& s) { s.tap(1, kAt); s.down(2, kAt); s.wait(20); s.moveBy(2, {0, 19}); s.up(2); },
     .calls = {"50 doubleTapDown 110,60 10,10 touch", "70 cancel"}},
    {.name = "a cancelled second press cancels",
     .steps = [](TouchScreen& s) { s.tap(1, kAt); s.down(2, kAt); s.cancel(2); s.tap(3, kAt); },
     .calls = {"50 doubleTapDown 110,60 10,10 touch", "50 cancel"}},
    {.name = "a first press that slides away is no first tap",
     .steps = [](TouchScreen& s) { s.down(1, kAt); s.moveBy(1, {19, 0}); s.up(1); s.tap(2, kAt); },
     .calls = {}},
    {.name = "a press with other buttons starts over and is refused",
     .steps = [](TouchScreen& s) { s.tap(1, kAt); s.down(2, kAt, 2); s.up(2); s.wait(50); s.down(3, kAt, 2); s.up(3); },
     .calls = {}},
};
// clang-format on

class DoubleTapCases : public ::testing::TestWithParam<DoubleTapCase> {};

TEST_P(DoubleTapCases, ReportAsExpected) {
    TouchScreen screen;
    CallLog calls(screen.timers);
    // Declared after the screen and the log, so it is destroyed before them; it uses the
    // dispatcher, and its callbacks write to the log.
    DoubleTapGestureRecognizer doubleTap(screen.dispatcher, kIntervalMs);
    doubleTap.onDoubleTapDown = [&](const TapDownRecord& r) {
        calls.add("doubleTapDown " + text(r.globalPosition) + " " + text(r.localPosition) + " " + text(r.kind));
    };
    doubleTap.onDoubleTap = [&] { calls.add("doubleTap"); };
    doubleTap.onDoubleTapCancel = [&] { calls.add("cancel"); };
    GetParam().steps(screen);
    EXPECT_EQ(calls.lines, GetParam().calls);
}

INSTANTIATE_TEST_SUITE_P(Taps, DoubleTapCases, ::testing::ValuesIn(kCases),
                         [](const auto& info) { return testing::caseName(info.param.name); });

// Beside a tap recognizer: the double tap takes both taps from it, and a lone tap reaches it
// only when the interval is over and the hold of its arena ends.
struct BesideATap : ::testing::Test {
    // The order of the members matters: the later ones are built from the screen's timers and
    // dispatcher. The tap recognizer is created before the double tap and so is offered each press
    // first, which would make it the sweep's choice at the first up if the arena were not held.
    TouchScreen screen;
    CallLog calls{screen.timers};
    TapGestureRecognizer tap{screen.dispatcher};
    DoubleTapGestureRecognizer doubleTap{screen.dispatcher, kIntervalMs};

    BesideATap() {
        tap.onTapDown = [this](const TapDownRecord&) { calls.add("tapDown"); };
        tap.onTapUp = [this](const TapUpRecord&) { calls.add("tapUp"); };
        tap.onTap = [this] { calls.add("tap"); };
        tap.onTapCancel = [this] { calls.add("tapCancel"); };
        doubleTap.onDoubleTapDown = [this](const TapDownRecord&) { calls.add("doubleTapDown"); };
        doubleTap.onDoubleTap = [this] { calls.add("doubleTap"); };
    }
};

TEST_F(BesideATap, ADoubleTapLeavesTheTapNothing) {
    screen.tap(1, kAt);
    screen.wait(100);
    screen.tap(2, kAt);
    screen.wait(1000);
    // The first tap ends at 50, the second press comes at 150 and its up at 200. There is no
    // tapCancel either, as no tapDown was reported before. The long wait shows that no timer
    // speaks up late.
    EXPECT_EQ(calls.lines, (Lines{"150 doubleTapDown", "200 doubleTap"}));
}

TEST_F(BesideATap, ALoneTapWaitsForTheInterval) {
    screen.tap(1, kAt);
    // Stops at 449, one millisecond before the interval that began with the up at 50 is over.
    screen.wait(kIntervalMs - 1);
    EXPECT_TRUE(calls.lines.empty());
    screen.wait(1);
    // All three calls carry the same time, because the tap recognizer learns of its win only at
    // 450, long after the finger was lifted.
    EXPECT_EQ(calls.lines, (Lines{"450 tapDown", "450 tapUp", "450 tap"}));
}

}  // namespace
}  // namespace quillmar::platform::gesture

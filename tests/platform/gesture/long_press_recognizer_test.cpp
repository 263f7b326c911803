/*
 * Checks that a press held for 500 ms becomes a long press, and what ends it earlier. Each row
 * plays steps on a simulated screen, and the log puts the time before every call, so the deadline
 * is tested to the millisecond. Several rows follow extra fingers: one that arrives too early ends
 * the press, and no new press starts until all fingers are gone. The last tests place a tap
 * recognizer beside it and check which of the two gets the pointer.
 */
#include "platform/gesture/long_press_recognizer.h"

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

const QPointF kAt{110, 60};  // local (10, 10)

struct LongPressCase {
    const char* name;
    // Rows that end a press early go on past 500 ms, so a deadline timer that was left running
    // would show up as an extra longPress.
    std::function<void(TouchScreen&)> steps;
    // After a down, each list ends with one up or one cancel, never both. A press with other
    // buttons is not even reported as down.
    Lines calls;
};

void PrintTo(const LongPressCase& c, std::ostream* os) { *os << c.name; }

// clang-format off
const LongPressCase kCases[] = {
    {.name = "held for 500 ms, then moved and lifted",
     .steps = [](TouchScreen& s) { s.down(1, kAt); s.wait(499); s.moveBy(1, {10, 10}); s.wait(1); s.wait(100);
                                   // The move by (10, 10) at 499 stays within the slop, so it
                                   // neither cancels nor gets reported. This one is measured from
                                   // the first down at 110,60, not from where the finger was at
                                   // the deadline: 150,70 gives 40,10.
                                   s.moveBy(1, {30, 0}); s.wait(100); s.up(1); },
     .calls = {"0 down 110,60 10,10 touch", "500 longPress", "600 move 150,70 50,20 from 40,10", "700 up"}},
    {.name = "lifted at 499 ms",
     .steps = [](TouchScreen& s) { s.down(1, kAt); s.wait(499); s.up(1); s.wait(100); },
     .calls = {"0 down 110,60 10,10 touch", "499 cancel"}},
    {.name = "moved beyond the slop before the deadline",
     .steps = [](TouchScreen& s) { s.down(1, kAt); s.wait(100); s.moveBy(1, {-19, 0}); s.wait(500); s.up(1); },
     .calls = {"0 down 110,60 10,10 touch", "100 cancel"}},
    {.name = "a second finger before the deadline",
     .steps = [](TouchScreen& s) { s.down(1, kAt); s.wait(100); s.down(2, {200, 60}); s.wait(500); s.up(2); s.up(1); },
     .calls = {"0 down 110,60 10,10 touch", "100 cancel"}},
    {.name = "a third finger after a second one ended the press",
     .steps = [](TouchScreen& s) { s.down(1, kAt); s.wait(100); s.down(2, {200, 60}); s.wait(50); s.down(3, {300, 60});
                                   // The third finger has the full 500 ms and still gets no press,
                                   // because the first two are down. The cancel at 100 is not
                                   // repeated.
                                   s.wait(600); s.up(3); s.up(2); s.up(1); },
     .calls = {"0 down 110,60 10,10 touch", "100 cancel"}},
    {.name = "a finger beside one that slid away",
     .steps = [](TouchScreen& s) { s.down(1, kAt); s.wait(100); s.moveBy(1, {30, 0}); s.down(2, {200, 60}); s.wait(600);
                                   // The slide has already cancelled at 100, yet the first finger
                                   // still touches the screen and keeps the second from starting a
                                   // press.
                                   s.up(2); s.up(1); },
     .calls = {"0 down 110,60 10,10 touch", "100 cancel"}},
    {.name = "a finger beside one still down from a press that ended",
     .steps = [](TouchScreen& s) { s.down(1, kAt); s.down(2, {200, 60}); s.up(1); s.down(3, {300, 60}); s.wait(600);
                                   // Lifting the first finger is not enough: the second is still
                                   // down when the third arrives.
                                   s.up(3); s.up(2); },
     .calls = {"0 down 110,60 10,10 touch", "0 cancel"}},
    {.name = "once every finger lifted the next one presses",
     .steps = [](TouchScreen& s) { s.down(1, kAt); s.down(2, {200, 60}); s.cancel(1); s.up(2); s.wait(100);
                                   // A cancelled finger counts as gone like a lifted one. The new
                                   // press starts at 100, so its deadline falls at 600.
                                   s.down(3, {300, 60}); s.wait(500); s.up(3); },
     .calls = {"0 down 110,60 10,10 touch", "0 cancel", "100 down 300,60 200,10 touch", "600 longPress", "600 up"}},
    {.name = "a second finger after the long press",
     .steps = [](TouchScreen& s) { s.down(1, kAt); s.wait(500); s.down(2, {200, 60}); s.up(2); s.wait(10); s.up(1); },
     .calls = {"0 down 110,60 10,10 touch", "500 longPress", "510 up"}},
    {.name = "cancelled after the long press",
     .steps = [](TouchScreen& s) { s.down(1, kAt); s.wait(600); s.cancel(1); },
     .calls = {"0 down 110,60 10,10 touch", "500 longPress", "600 cancel"}},
    {.name = "other buttons than the primary",
     .steps = [](TouchScreen& s) { s.down(1, kAt, 2); s.wait(600); s.up(1); },
     .calls = {}},
};
// clang-format on

class LongPressCases : public ::testing::TestWithParam<LongPressCase> {};

TEST_P(LongPressCases, ReportAsExpected) {
    TouchScreen screen;
    CallLog calls(screen.timers);
    // Comes after the screen and the log so that it is destroyed first, while both still exist.
    LongPressGestureRecognizer longPress(screen.dispatcher);
    longPress.onLongPressDown = [&](const LongPressDownRecord& r) {
        calls.add("down " + text(r.globalPosition) + " " + text(r.localPosition) + " " + text(r.kind));
    };
    longPress.onLongPress = [&] { calls.add("longPress"); };
    longPress.onLongPressMoveUpdate = [&](const LongPressMoveUpdateRecord& r) {
        calls.add("move " + text(r.globalPosition) + " " + text(r.localPosition) + " from " + text(r.offsetFromOrigin));
    };
    longPress.onLongPressUp = [&] { calls.add("up"); };
    longPress.onLongPressCancel = [&] { calls.add("cancel"); };
    GetParam().steps(screen);
    EXPECT_EQ(calls.lines, GetParam().calls);
}

INSTANTIATE_TEST_SUITE_P(Presses, LongPressCases, ::testing::ValuesIn(kCases),
                         [](const auto& info) { return testing::caseName(info.param.name); });

// Beside a tap recognizer the deadline claims the pointer from it; a quick tap stays a tap.
struct BesideATap : ::testing::Test {
    // The screen has to come first, since the other members are built from its timers and
    // dispatcher.
    TouchScreen screen;
    CallLog calls{screen.timers};
    TapGestureRecognizer tap{screen.dispatcher};
    LongPressGestureRecognizer longPress{screen.dispatcher};

    BesideATap() {
        // No handler is set for the tap's up or the long press's down, so those calls are missing
        // from the expected lines.
        tap.onTapDown = [this](const TapDownRecord&) { calls.add("tapDown"); };
        tap.onTap = [this] { calls.add("tap"); };
        tap.onTapCancel = [this] { calls.add("tapCancel"); };
        longPress.onLongPress = [this] { calls.add("longPress"); };
        longPress.onLongPressUp = [this] { calls.add("longPressUp"); };
        longPress.onLongPressCancel = [this] { calls.add("longPressCancel"); };
    }
};

TEST_F(BesideATap, TheDeadlineTakesThePointerFromTheTap) {
    screen.down(1, kAt);
    screen.wait(700);
    screen.up(1);
    // The tap reports its down at 100 while the arena is still undecided. At 500 the long press
    // claims the pointer, and the tap, as the loser, is told before longPress is reported.
    EXPECT_EQ(calls.lines, (Lines{"100 tapDown", "500 tapCancel", "500 longPress", "700 longPressUp"}));
}

TEST_F(BesideATap, AQuickTapStaysATap) {
    screen.tap(1, kAt, 150);
    screen.wait(1000);
    // Lifting at 150 ends the long press before its deadline, and its cancel comes before the tap.
    // The wait afterwards passes 500 ms to show that no longPress follows.
    EXPECT_EQ(calls.lines, (Lines{"100 tapDown", "150 longPressCancel", "150 tap"}));
}

}  // namespace
}  // namespace quillmar::platform::gesture

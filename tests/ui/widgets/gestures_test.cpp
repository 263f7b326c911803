/*
 * Checks three touch recognizers: tap-then-hold drags, two-finger taps, and pan, scale or vertical
 * drag by finger count. Tables of steps drive a simulated screen with its own clock, and callbacks
 * write lines stamped with that clock's milliseconds, so the expected lists fix order, time and
 * positions at once. Further tests cover state logging, allowed buttons and a failing rival. The
 * last group puts the recognizers together with tap, double tap and long press to see which one
 * wins. A log has to be created before the recognizers whose callbacks write to it.
 */
#include "ui/common/widgets/gestures.h"

#include <gtest/gtest.h>

#include <functional>
#include <stdexcept>
#include <ostream>
#include <string>
#include <vector>

#include "platform/gesture/double_tap_recognizer.h"
#include "platform/gesture/long_press_recognizer.h"
#include "platform/gesture/tap_recognizer.h"
#include "tests/platform/gesture/touch_screen.h"
#include "tests/support/log_capture.h"

namespace quillmar::widgets {
namespace {

using platform::gesture::testing::CallLog;
using platform::gesture::testing::caseName;
using platform::gesture::testing::ProbeRecognizer;
using platform::gesture::testing::text;
using platform::gesture::testing::TouchScreen;
using platform::input::PointerDeviceKind;
using platform::input::PointerEventType;
using vorn_common::log::Level;
using Lines = std::vector<std::string>;

// The touch region's top left corner is therefore at (100, 50), and the local positions in the
// expected lines are the global ones minus that.
const QPointF kAt{110, 60};  // local (10, 10)

// A drag start may carry no device kind; it is then written as "-", as in the panStart lines.
std::string text(std::optional<PointerDeviceKind> kind) { return kind ? text(*kind) : "-"; }

// The lambdas keep a reference to the log, so calls must outlive the recognizer. Declaring the log
// first in a test ensures this, since locals are destroyed in reverse order.
void logHoldDrags(HoldTapMoveGestureRecognizer& r, CallLog& calls) {
    r.onHoldDragStart = [&calls](const DragStartRecord& s) {
        calls.add("holdDragStart " + text(s.kind) + " " + text(s.globalPosition) + " " + text(s.localPosition));
    };
    r.onHoldDragUpdate = [&calls](const DragUpdateRecord& u) {
        calls.add("holdDragUpdate d" + text(u.delta) + " " + text(u.globalPosition) + " " + text(u.localPosition));
    };
    r.onHoldDragEnd = [&calls](const DragEndRecord& e) {
        calls.add("holdDragEnd v" + text(e.velocity) + " " + text(e.position));
    };
}

void logTwoFingerTaps(DoubleFinerTapGestureRecognizer& r, CallLog& calls) {
    r.onDoubleFinerTapDown = [&calls](const TapDownRecord& d) {
        calls.add("doubleFinerTapDown " + text(d.globalPosition) + " " + text(d.localPosition) + " " + text(d.kind));
    };
    // Down and tap write the same fields in the same order, so the expected lines show where they
    // differ: the tap comes with zero positions and the first finger's kind.
    r.onDoubleFinerTap = [&calls](const TapDownRecord& d) {
        calls.add("doubleFinerTap " + text(d.globalPosition) + " " + text(d.localPosition) + " " + text(d.kind));
    };
}

void logFingerGestures(CustomTouchGestureRecognizer& r, CallLog& calls) {
    r.onOneFingerPanStart = [&calls](const DragStartRecord& s) {
        calls.add("panStart " + text(s.kind) + " " + text(s.globalPosition) + " " + text(s.localPosition));
    };
    r.onOneFingerPanUpdate = [&calls](const DragUpdateRecord& u) {
        calls.add("panUpdate d" + text(u.delta) + " " + text(u.globalPosition) + " " + text(u.localPosition));
    };
    r.onOneFingerPanEnd = [&calls](const DragEndRecord& e) { calls.add("panEnd v" + text(e.velocity)); };
    r.onTwoFingerScaleStart = [&calls](const ScaleStartRecord&) { calls.add("scaleStart"); };
    // QString::number() writes six significant digits without trailing zeros, so a ratio of 110 to
    // 100 reads s1.1 and an unchanged scale reads s1.
    r.onTwoFingerScaleUpdate = [&calls](const ScaleUpdateRecord& u) {
        calls.add("scaleUpdate " + text(u.focalPoint) + " s" + QString::number(u.scale).toStdString() + " n" +
                  std::to_string(u.pointerCount));
    };
    r.onTwoFingerScaleEnd = [&calls](const ScaleEndRecord&) { calls.add("scaleEnd"); };
    r.onThreeFingerVerticalDragUpdate = [&calls](const DragUpdateRecord& u) {
        calls.add("verticalDrag d" + text(u.delta) + " " + text(u.globalPosition));
    };
}

// The steps run on a fresh screen whose clock starts at 0. The calls must match completely and in
// order, so an empty list means that no callback may run.
struct GestureCase {
    const char* name;
    std::function<void(TouchScreen&)> steps;
    Lines calls;
};

// gtest finds this by argument lookup and prints the name instead of the bytes of the struct when
// a case fails.
void PrintTo(const GestureCase& c, std::ostream* os) { *os << c.name; }

// clang-format off
const GestureCase kHoldDragCases[] = {
    {.name = "a lone tap is no hold drag",
     .steps = [](TouchScreen& s) { s.tap(1, kAt); s.wait(1000); },
     .calls = {}},
    {.name = "a second press 150 px away is ignored",
     .steps = [](TouchScreen& s) { s.tap(1, kAt); s.down(2, kAt + QPointF(150, 0)); s.wait(400); s.up(2); },
     .calls = {}},
    {.name = "after an ignored press a near one just within 300 ms of the release counts",
     .steps = [](TouchScreen& s) { s.tap(1, kAt); s.wait(10); s.tap(2, kAt + QPointF(150, 0), 20); s.wait(269);
                                   // A plain tap lasts 50 ms, so the first release is at 50. The
                                   // far tap ends at 80, and 269 ms later it is 349, which is 299
                                   // ms after that release. The press still counts as the second
                                   // one, and 300 ms of holding start the drag at 649.
                                   s.down(3, kAt); s.wait(300); s.up(3); },
     .calls = {"649 holdDragStart touch 0,0 0,0", "649 holdDragEnd v0,0 0,0"}},
    {.name = "after an ignored press the first tap still times out 300 ms after its release",
     .steps = [](TouchScreen& s) { s.tap(1, kAt); s.wait(10); s.tap(2, kAt + QPointF(150, 0), 20); s.wait(270);
                                   // One millisecond more than in the case above: the near press
                                   // comes at 350, exactly 300 ms after the first release. The
                                   // first tap has expired, so this is a new first press, and
                                   // holding it starts nothing.
                                   s.down(3, kAt); s.wait(1000); s.up(3); },
     .calls = {}},
    {.name = "a second press within 40 ms of the first down starts over as a first press",
     .steps = [](TouchScreen& s) { s.down(1, kAt); s.wait(20); s.up(1); s.wait(10); s.tap(2, kAt, 20); s.wait(50);
                                   // The second press comes at 30, too soon after the first down
                                   // at 0, and becomes the new first tap, released at 50. The
                                   // third press at 100 is then the second one, and its drag
                                   // starts at 400.
                                   s.down(3, kAt); s.wait(400); s.up(3); },
     .calls = {"400 holdDragStart touch 0,0 0,0", "500 holdDragEnd v0,0 0,0"}},
    {.name = "a second press held still starts at 300 ms with its own kind and zero positions",
     .steps = [](TouchScreen& s) { s.down(1, kAt, 1, PointerDeviceKind::stylus); s.wait(50); s.up(1);
                                   // The second press is at 50. The move at 349 stays within the
                                   // slop and is not reported, and the start follows at 350 with
                                   // the second press's kind, not the first one's.
                                   s.down(2, kAt, 1, PointerDeviceKind::touch); s.wait(299); s.moveBy(2, {0, 10});
                                   // The pointer goes to (130, 70), back to (113, 60) and on to
                                   // (113, 90). The middle position is 3 px from the press and
                                   // gives no line; the others, about 22 and 30 px away, do.
                                   s.wait(1); s.moveBy(2, {20, 0}); s.moveBy(2, {-17, -10}); s.moveBy(2, {0, 30});
                                   s.wait(50); s.up(2); },
     .calls = {"350 holdDragStart touch 0,0 0,0", "350 holdDragUpdate d20,0 130,70 30,20",
               "350 holdDragUpdate d0,30 113,90 13,40", "400 holdDragEnd v0,0 0,0"}},
    {.name = "a second press moved 20 px at once starts before the 300 ms",
     .steps = [](TouchScreen& s) { s.tap(1, kAt); s.down(2, kAt); s.wait(100); s.moveBy(2, {20, 0}); s.wait(400);
                                   // The move at 150 starts the drag 200 ms before the hold time
                                   // would end at 350. The wait runs past 350 to show that no
                                   // second start follows.
                                   s.moveBy(2, {5, 0}); s.up(2); },
     .calls = {"150 holdDragStart touch 0,0 0,0", "150 holdDragUpdate d20,0 130,60 30,10",
               "550 holdDragUpdate d5,0 135,60 35,10", "550 holdDragEnd v0,0 0,0"}},
    {.name = "a second press released before its drag began ends the attempt without an end",
     .steps = [](TouchScreen& s) { s.tap(1, kAt); s.down(2, kAt); s.wait(100); s.up(2); s.wait(1000); },
     .calls = {}},
    {.name = "a cancelled second press ends the attempt",
     .steps = [](TouchScreen& s) { s.tap(1, kAt); s.down(2, kAt); s.wait(100); s.cancel(2); s.wait(1000); },
     .calls = {}},
    {.name = "a second press after 300 ms is a first press again",
     .steps = [](TouchScreen& s) { s.tap(1, kAt); s.wait(300); s.down(2, kAt); s.wait(1000); s.up(2); },
     .calls = {}},
    {.name = "a first press with other buttons is refused",
     .steps = [](TouchScreen& s) { s.down(1, kAt, 3); s.wait(50); s.up(1); s.down(2, kAt); s.wait(400); s.up(2); },
     .calls = {}},
    {.name = "after an end the next tap and hold starts again",
     .steps = [](TouchScreen& s) { s.tap(1, kAt); s.down(2, kAt); s.wait(300); s.up(2); s.wait(50); s.tap(3, kAt);
                                   // The first drag ends at 350. The next tap runs from 400 to 450
                                   // and its hold reaches 300 ms at 750, so the earlier drag
                                   // leaves no state behind.
                                   s.down(4, kAt); s.wait(300); s.up(4); },
     .calls = {"350 holdDragStart touch 0,0 0,0", "350 holdDragEnd v0,0 0,0",
               "750 holdDragStart touch 0,0 0,0", "750 holdDragEnd v0,0 0,0"}},
};
// clang-format on

class HoldDragCases : public ::testing::TestWithParam<GestureCase> {};

// The recognizer is alone on the screen here, so the lines show its own timing without rivals
// competing for the pointers.
TEST_P(HoldDragCases, ReportAsExpected) {
    TouchScreen screen;
    CallLog calls(screen.timers);
    HoldTapMoveGestureRecognizer holdTap(screen.dispatcher);
    logHoldDrags(holdTap, calls);
    GetParam().steps(screen);
    EXPECT_EQ(calls.lines, GetParam().calls);
}

// The case names are sentences with blanks and commas, which gtest does not accept in test names,
// so they go through caseName().
INSTANTIATE_TEST_SUITE_P(Presses, HoldDragCases, ::testing::ValuesIn(kHoldDragCases),
                         [](const auto& info) { return caseName(info.param.name); });

// clang-format off
const GestureCase kTwoFingerTapCases[] = {
    {.name = "two fingers lifted within 300 ms tap at 300 ms with the first one's kind",
     .steps = [](TouchScreen& s) { s.down(1, kAt, 1, PointerDeviceKind::stylus); s.wait(30); s.down(2, {150, 70});
                                   // The 300 ms window opens with the first finger at 0, not with
                                   // the second at 30. Both fingers are up by 130, but the tap is
                                   // reported when the window closes. The waits of 169 and 1 ms
                                   // step over 299 to 300, where it has to appear.
                                   s.wait(50); s.up(1); s.wait(50); s.up(2); s.wait(169); s.wait(1); s.wait(500); },
     .calls = {"30 doubleFinerTapDown 150,70 50,20 touch", "300 doubleFinerTap 0,0 0,0 stylus"}},
    {.name = "three fingers lifted are no two-finger tap",
     .steps = [](TouchScreen& s) { s.down(1, kAt); s.down(2, {150, 70}); s.down(3, {190, 70}); s.wait(100); s.up(1);
                                   // Each finger after the first reports a tap down, so there are
                                   // two lines. Three releases are not the two that a tap needs.
                                   s.up(2); s.up(3); s.wait(500); },
     .calls = {"0 doubleFinerTapDown 150,70 50,20 touch", "0 doubleFinerTapDown 190,70 90,20 touch"}},
    {.name = "a finger that slid is dropped and its release not counted",
     .steps = [](TouchScreen& s) { s.down(1, kAt); s.down(2, {150, 70}); s.moveBy(2, {0, 19}); s.up(2); s.up(1);
                                   // At 19 px the second finger is beyond the slop and its release
                                   // is not counted, which leaves one release when the window
                                   // closes.
                                   s.wait(500); },
     .calls = {"0 doubleFinerTapDown 150,70 50,20 touch"}},
    {.name = "18 px of sliding still counts",
     .steps = [](TouchScreen& s) { s.down(1, kAt); s.down(2, {150, 70}); s.moveBy(2, {0, 18}); s.up(2); s.up(1);
                                   // Exactly 18 px is still within the slop, so both releases
                                   // count.
                                   s.wait(500); },
     .calls = {"0 doubleFinerTapDown 150,70 50,20 touch", "300 doubleFinerTap 0,0 0,0 touch"}},
    {.name = "a finger still down when the window closes is no tap",
     .steps = [](TouchScreen& s) { s.down(1, kAt); s.down(2, {150, 70}); s.wait(100); s.up(1); s.wait(200); s.up(2);
                                   // The window closes at 300, before the second finger is lifted
                                   // at the same reading of the clock. By then there has been one
                                   // release.
                                   s.wait(500); },
     .calls = {"0 doubleFinerTapDown 150,70 50,20 touch"}},
    {.name = "one finger is no two-finger tap",
     .steps = [](TouchScreen& s) { s.tap(1, kAt); s.wait(500); },
     .calls = {}},
    {.name = "a finger after the window opens a window of its own",
     .steps = [](TouchScreen& s) { s.tap(1, kAt); s.wait(250); s.down(2, kAt); s.down(3, {150, 70}); s.up(2);
                                   // The first tap's window closes at 300 without a tap. Finger 2
                                   // then opens a new window and finger 3 is its second finger, so
                                   // the tap comes at 600.
                                   s.up(3); s.wait(500); },
     .calls = {"300 doubleFinerTapDown 150,70 50,20 touch", "600 doubleFinerTap 0,0 0,0 touch"}},
    {.name = "fingers with other buttons are refused",
     .steps = [](TouchScreen& s) { s.down(1, kAt, 2); s.down(2, {150, 70}, 2); s.up(1); s.up(2); s.wait(500); },
     .calls = {}},
};
// clang-format on

class TwoFingerTapCases : public ::testing::TestWithParam<GestureCase> {};

TEST_P(TwoFingerTapCases, ReportAsExpected) {
    TouchScreen screen;
    CallLog calls(screen.timers);
    DoubleFinerTapGestureRecognizer twoFingerTap(screen.dispatcher);
    logTwoFingerTaps(twoFingerTap, calls);
    GetParam().steps(screen);
    EXPECT_EQ(calls.lines, GetParam().calls);
}

INSTANTIATE_TEST_SUITE_P(Fingers, TwoFingerTapCases, ::testing::ValuesIn(kTwoFingerTapCases),
                         [](const auto& info) { return caseName(info.param.name); });

// clang-format off
const GestureCase kFingerCountCases[] = {
    {.name = "one finger pans",
     .steps = [](TouchScreen& s) { s.down(1, kAt); s.wait(10); s.moveBy(1, {5, 0}); s.wait(10); s.moveBy(1, {0, 5});
                                   // The finger covers 5 px along each axis in the 20 ms since it
                                   // touched down, which is the 250 px per second in the end line.
                                   s.up(1); },
     .calls = {"10 panStart - 115,60 15,10", "10 panUpdate d5,0 115,60 15,10", "20 panUpdate d0,5 115,65 15,15",
               "20 panEnd v250,250"}},
    {.name = "a second finger scales at once, without a pan end",
     .steps = [](TouchScreen& s) { s.down(1, {100, 100}); s.moveBy(1, {5, 0}); s.down(2, {205, 100});
                                   // The fingers are 100 px apart when scaling starts, at x 105
                                   // and 205. Moving one by 50 px makes that 150, a scale of 1.5
                                   // about x 180. After one finger is lifted, the focal point
                                   // jumps to the other but the scale is kept. The pan gets no end
                                   // line, so a listener must not wait for one.
                                   s.moveBy(2, {50, 0}); s.up(2); s.up(1); },
     .calls = {"0 panStart - 105,100 5,50", "0 panUpdate d5,0 105,100 5,50", "0 scaleStart",
               "0 scaleUpdate 155,100 s1 n2", "0 scaleUpdate 180,100 s1.5 n2", "0 scaleUpdate 105,100 s1.5 n1",
               "0 scaleEnd"}},
    {.name = "back to one finger pans only after 200 ms without updates",
     .steps = [](TouchScreen& s) { s.down(1, {100, 100}); s.down(2, {200, 100}); s.moveBy(2, {10, 0}); s.wait(50);
                                   // The lift at 50 still gives a scale update, now with one
                                   // finger. The move at 200 comes 150 ms after it, so it is also
                                   // a scale update and restarts the 200 ms. The pan therefore
                                   // starts at 400, without a touch at that moment, and the next
                                   // move is its first update.
                                   s.up(2); s.wait(150); s.moveBy(1, {0, 4}); s.wait(199); s.wait(1);
                                   s.moveBy(1, {0, 6}); },
     .calls = {"0 scaleStart", "0 scaleUpdate 150,100 s1 n2", "0 scaleUpdate 155,100 s1.1 n2",
               "50 scaleUpdate 100,100 s1.1 n1", "200 scaleUpdate 100,104 s1.1 n1",
               "400 panStart - 100,104 0,54", "400 panUpdate d0,6 100,110 0,60"}},
    {.name = "a finger lifted and put back within 200 ms keeps the scale",
     .steps = [](TouchScreen& s) { s.down(1, {100, 100}); s.down(2, {200, 100}); s.up(2); s.wait(100);
                                   // The third pointer arrives 100 ms after the lift, so the
                                   // pending change to a pan is dropped. Even after 300 ms of
                                   // rest, the next move is a scale update.
                                   s.down(3, {200, 100}); s.wait(300); s.moveBy(3, {10, 0}); },
     .calls = {"0 scaleStart", "0 scaleUpdate 150,100 s1 n2", "0 scaleUpdate 100,100 s1 n1",
               "100 scaleUpdate 150,100 s1 n2", "400 scaleUpdate 155,100 s1.1 n2"}},
    {.name = "three fingers drag vertically and drop to scale only after a pause",
     .steps = [](TouchScreen& s) { s.down(1, {100, 100}); s.down(2, {200, 100}); s.down(3, {300, 100});
                                   // The reported point is the mean of the fingers, so moving one
                                   // of three by 9 px shifts it by 3. The three moves together
                                   // give 9 px.
                                   for (int f = 1; f <= 3; ++f) s.moveBy(f, {0, 9});
                                   // Lifting a finger shifts the mean from x 200 to 150 but is
                                   // reported with a zero delta, so the content does not jump. The
                                   // move by -10 px of one of two fingers is still a drag update
                                   // of -5.
                                   s.up(3); s.moveBy(1, {-10, 0}); s.wait(199); s.wait(1);
                                   // Since the third finger left, the other two have gone from 100
                                   // and 200 to 90 and 210. The new scale is 120 to 100, or 1.2,
                                   // about x 150.
                                   s.moveBy(2, {10, 0}); s.up(1); s.up(2); },
     .calls = {"0 scaleStart", "0 scaleUpdate 150,100 s1 n2", "0 verticalDrag d0,0 200,100",
               "0 verticalDrag d0,3 200,103", "0 verticalDrag d0,3 200,106", "0 verticalDrag d0,3 200,109",
               "0 verticalDrag d0,0 150,109", "0 verticalDrag d-5,0 145,109",
               "200 scaleStart", "200 scaleUpdate 150,109 s1.2 n2", "200 scaleUpdate 210,109 s1.2 n1",
               "200 scaleEnd"}},
    {.name = "more than three fingers change nothing",
     .steps = [](TouchScreen& s) { s.down(1, {100, 100}); s.down(2, {200, 100}); s.down(3, {300, 100});
                                   // The fourth finger moves the mean to x 250 with a zero delta
                                   // and stays part of the drag: its 8 px count as 2.
                                   s.down(4, {400, 100}); s.moveBy(4, {0, 8}); },
     .calls = {"0 scaleStart", "0 scaleUpdate 150,100 s1 n2", "0 verticalDrag d0,0 200,100",
               "0 verticalDrag d0,0 250,100", "0 verticalDrag d0,2 250,102"}},
    {.name = "a new touch within 200 ms of a pan end continues the pan",
     .steps = [](TouchScreen& s) { s.down(2, kAt); s.moveBy(2, {4, 0}); s.up(2); s.wait(199);
                                   // The touch at 199 is within 200 ms of the pan's end, so its
                                   // updates come without a new start, yet they are closed by
                                   // another end. After a full 200 ms the touch at 399 starts a
                                   // new pan.
                                   s.down(3, kAt); s.moveBy(3, {6, 0}); s.up(3); s.wait(200); s.down(4, kAt);
                                   s.moveBy(4, {1, 0}); },
     .calls = {"0 panStart - 114,60 14,10", "0 panUpdate d4,0 114,60 14,10", "0 panEnd v0,0",
               "199 panUpdate d6,0 116,60 16,10", "199 panEnd v0,0",
               "399 panStart - 111,60 11,10", "399 panUpdate d1,0 111,60 11,10"}},
};
// clang-format on

class FingerCountCases : public ::testing::TestWithParam<GestureCase> {};

// Expected lines come from a lone recognizer, so pans start at the first small move; TouchRegion
// below shows the slop that applies among rivals.
TEST_P(FingerCountCases, ReportAsExpected) {
    TouchScreen screen;
    CallLog calls(screen.timers);
    CustomTouchGestureRecognizer fingers(screen.dispatcher);
    logFingerGestures(fingers, calls);
    GetParam().steps(screen);
    EXPECT_EQ(calls.lines, GetParam().calls);
}

INSTANTIATE_TEST_SUITE_P(Fingers, FingerCountCases, ::testing::ValuesIn(kFingerCountCases),
                         [](const auto& info) { return caseName(info.param.name); });

TEST(CustomTouchGestureRecognizer, LogsItsStatesAndFallsBackToNone) {
    // The capture has to exist before the recognizer, whose constructor writes the first of the
    // expected lines.
    quillmar::testing::LogCapture capture;
    TouchScreen screen;
    CustomTouchGestureRecognizer fingers(screen.dispatcher);
    screen.down(1, {100, 100});
    screen.moveBy(1, {1, 0});
    screen.down(2, {200, 100});
    screen.down(3, {300, 100});
    screen.up(3);
    // Adding fingers changes the state at once, while going down to fewer waits for 200 ms of
    // rest. Such changes are logged as "debounce start".
    screen.wait(200);
    screen.up(2);
    screen.moveBy(1, {1, 0});
    screen.wait(200);
    screen.up(1);
    EXPECT_EQ(fingers.state(), GestureState::oneFingerPan);
    // The state outlives the last finger by 200 ms, the time in which a new touch could continue
    // the pan.
    screen.wait(199);
    EXPECT_EQ(fingers.state(), GestureState::oneFingerPan);
    screen.wait(1);
    EXPECT_EQ(fingers.state(), GestureState::none);
    EXPECT_EQ(capture.lines("ui", Level::Debug),
              (Lines{"CustomTouchGestureRecognizer init", "start oneFingerPan", "start twoFingerScale",
                     "start threeFingerScale", "debounce start twoFingerScale", "debounce start oneFingerPan",
                     "ScaleGestureRecognizer onEnd", "OneFingerState.pan onEnd"}));
}

TEST(CustomTouchGestureRecognizer, LogsTheEndOfEachState) {
    struct Row {
        int fingers;
        const char* endLine;
    };
    for (const Row& row : {Row{2, "TwoFingerState.scale onEnd"}, Row{3, "ThreeFingerState.vertical onEnd"}}) {
        quillmar::testing::LogCapture capture;
        TouchScreen screen;
        CustomTouchGestureRecognizer fingers(screen.dispatcher);
        // The fingers go down and up without the clock moving, so no delayed change of state can
        // happen. The state when the last finger leaves is still the one reached with the full
        // number of fingers.
        for (int f = 1; f <= row.fingers; ++f) screen.down(f, {100.0 * f, 100});
        for (int f = row.fingers; f >= 1; --f) screen.up(f);
        const Lines lines = capture.lines("ui", Level::Debug);
        // Just the last two lines are compared, because the start lines before them differ with
        // the number of fingers. At least two lines must have been captured.
        EXPECT_EQ(Lines(lines.end() - 2, lines.end()), (Lines{"ScaleGestureRecognizer onEnd", row.endLine}))
            << row.fingers;
    }
}

TEST(GestureState, TextForms) {
    EXPECT_EQ(toString(GestureState::none), "GestureState.none");
    EXPECT_EQ(toString(GestureState::oneFingerPan), "GestureState.oneFingerPan");
    EXPECT_EQ(toString(GestureState::twoFingerScale), "GestureState.twoFingerScale");
    EXPECT_EQ(toString(GestureState::threeFingerVerticalDrag), "GestureState.threeFingerVerticalDrag");
}

struct AllowedCase {
    const char* name;
    bool holdDrag;  // else the two-finger tap
    // A completed tap beforehand puts the hold-drag recognizer in its wait for the second press,
    // where other buttons are accepted.
    bool firstTapFirst;
    // A bit mask: 1 is the primary button, 2 the secondary and 4 the middle one, so 3 and 5 are
    // combinations that include the primary.
    int buttons;
    bool allowed;
};

void PrintTo(const AllowedCase& c, std::ostream* os) { *os << c.name; }

// clang-format off
const AllowedCase kAllowedCases[] = {
    {.name = "hold drag primary",                    .holdDrag = true,  .firstTapFirst = false, .buttons = 1, .allowed = true},
    {.name = "hold drag secondary",                  .holdDrag = true,  .firstTapFirst = false, .buttons = 2, .allowed = false},
    {.name = "hold drag primary and secondary",      .holdDrag = true,  .firstTapFirst = false, .buttons = 3, .allowed = false},
    {.name = "hold drag no button",                  .holdDrag = true,  .firstTapFirst = false, .buttons = 0, .allowed = false},
    {.name = "hold drag secondary after a first tap",.holdDrag = true,  .firstTapFirst = true,  .buttons = 2, .allowed = true},
    {.name = "two-finger tap primary",               .holdDrag = false, .firstTapFirst = false, .buttons = 1, .allowed = true},
    {.name = "two-finger tap secondary",             .holdDrag = false, .firstTapFirst = false, .buttons = 2, .allowed = false},
    {.name = "two-finger tap primary and middle",    .holdDrag = false, .firstTapFirst = false, .buttons = 5, .allowed = false},
};
// clang-format on

class AllowedPointers : public ::testing::TestWithParam<AllowedCase> {};

TEST_P(AllowedPointers, OnlyExactlyThePrimaryButtonStartsAGesture) {
    TouchScreen screen;
    CallLog calls(screen.timers);
    HoldTapMoveGestureRecognizer holdTap(screen.dispatcher);
    DoubleFinerTapGestureRecognizer twoFingerTap(screen.dispatcher);
    // Callbacks are needed even though no line is checked: without them the recognizers turn down
    // a press whatever its buttons.
    logHoldDrags(holdTap, calls);
    logTwoFingerTaps(twoFingerTap, calls);
    if (GetParam().firstTapFirst) screen.tap(1, kAt);
    // The event is built by hand and not sent through the screen, so the question is put to the
    // recognizer without starting a gesture.
    PointerEventData down;
    down.type = PointerEventType::down;
    down.kind = PointerDeviceKind::touch;
    down.position = kAt;
    down.buttons = GetParam().buttons;
    // The cast gives both branches of the conditional the same base type; the two recognizer types
    // have no common type of their own.
    const platform::gesture::GestureRecognizer& recognizer =
        GetParam().holdDrag ? static_cast<const platform::gesture::GestureRecognizer&>(holdTap) : twoFingerTap;
    EXPECT_EQ(recognizer.isPointerAllowed(down), GetParam().allowed);
}

INSTANTIATE_TEST_SUITE_P(Buttons, AllowedPointers, ::testing::ValuesIn(kAllowedCases),
                         [](const auto& info) { return caseName(info.param.name); });

TEST(AllowedPointers, WithoutCallbacksNothingIsTaken) {
    TouchScreen screen;
    HoldTapMoveGestureRecognizer holdTap(screen.dispatcher);
    DoubleFinerTapGestureRecognizer twoFingerTap(screen.dispatcher);
    PointerEventData down;
    down.type = PointerEventType::down;
    // This is the primary button, which the recognizers accept once callbacks are set, so the
    // refusal comes from the absent callbacks.
    down.buttons = 1;
    EXPECT_FALSE(holdTap.isPointerAllowed(down));
    EXPECT_FALSE(twoFingerTap.isPointerAllowed(down));
}

// The drag's release ends it whether or not anyone listens for the end, so the next tap and
// hold is a drag again.
TEST(HoldTapMoveGestureRecognizer, WithoutAnEndCallbackTheNextDragStillStarts) {
    TouchScreen screen;
    CallLog calls(screen.timers);
    HoldTapMoveGestureRecognizer holdTap(screen.dispatcher);
    holdTap.onHoldDragStart = [&](const DragStartRecord&) { calls.add("holdDragStart"); };
    for (int round = 0; round < 2; ++round) {
        // The rounds use pointers 1 and 2, then 3 and 4, so no id is used twice.
        screen.tap(2 * round + 1, kAt);
        screen.down(2 * round + 2, kAt);
        screen.wait(300);
        screen.up(2 * round + 2);
    }
    // The first round taps until 50 and holds until 350. The second starts there, taps until 400
    // and reaches its 300 ms at 700.
    EXPECT_EQ(calls.lines, (Lines{"350 holdDragStart", "700 holdDragStart"}));
}

// A failure in another recognizer while this one rejects a press is logged, and the hold-drag
// recognizer goes on working.
TEST(HoldTapMoveGestureRecognizer, AFailureWhileRejectingIsLoggedAndSurvived) {
    quillmar::testing::LogCapture capture;
    TouchScreen screen;
    CallLog calls(screen.timers);
    HoldTapMoveGestureRecognizer holdTap(screen.dispatcher);
    logHoldDrags(holdTap, calls);
    // The rival receives this list at construction, so it is declared first and is destroyed after
    // the rival.
    Lines rivalLog;
    ProbeRecognizer rival(screen.dispatcher, "rival", rivalLog);
    rival.onAccept = [](int) { throw std::runtime_error("boom"); };
    screen.tap(1, kAt);
    screen.wait(300);  // the first tap times out; rejecting it hands the pointer to the rival
    EXPECT_EQ(capture.lines("ui", Level::Warn), Lines{"Failed to _reject: boom"});
    // The rival must stop throwing, or the second round would test the failure again and not the
    // recovery.
    rival.onAccept = nullptr;
    screen.tap(2, kAt);
    screen.down(3, kAt);
    screen.wait(300);
    // The clock was at 350 after the time-out. The new tap ends at 400, and the hold makes it 700.
    EXPECT_EQ(calls.lines, Lines{"700 holdDragStart touch 0,0 0,0"});
}

// The six recognizers of a session view's touch region, created in the region's order, with the
// callbacks the region sets.
struct TouchRegion : ::testing::Test {
    // The screen must stay the first member: the log uses its timers and the recognizers its
    // dispatcher, and members are built in order and destroyed in reverse. The order of the
    // recognizers follows the region and should not be changed for tidiness.
    TouchScreen screen;
    CallLog calls{screen.timers};
    platform::gesture::TapGestureRecognizer tap{screen.dispatcher};
    platform::gesture::DoubleTapGestureRecognizer doubleTap{screen.dispatcher, 500};
    platform::gesture::LongPressGestureRecognizer longPress{screen.dispatcher};
    HoldTapMoveGestureRecognizer holdTap{screen.dispatcher};
    DoubleFinerTapGestureRecognizer twoFingerTap{screen.dispatcher};
    CustomTouchGestureRecognizer fingers{screen.dispatcher};

    TouchRegion() {
        using namespace platform::gesture;
        tap.onTapDown = [this](const TapDownRecord& r) { calls.add("tapDown " + text(r.globalPosition)); };
        tap.onTapUp = [this](const TapUpRecord& r) { calls.add("tapUp " + text(r.globalPosition)); };
        // A completed tap adds no line of its own, so it is recognised in the lists by its tapUp
        // line.
        tap.onTap = [] {};
        doubleTap.onDoubleTapDown = [this](const TapDownRecord& r) {
            calls.add("doubleTapDown " + text(r.globalPosition));
        };
        doubleTap.onDoubleTap = [this] { calls.add("doubleTap"); };
        longPress.onLongPressDown = [this](const LongPressDownRecord& r) {
            calls.add("longPressDown " + text(r.globalPosition));
        };
        longPress.onLongPress = [this] { calls.add("longPress"); };
        longPress.onLongPressMoveUpdate = [this](const LongPressMoveUpdateRecord& r) {
            calls.add("longPressMove " + text(r.localPosition));
        };
        longPress.onLongPressUp = [this] { calls.add("longPressUp"); };
        logHoldDrags(holdTap, calls);
        logTwoFingerTaps(twoFingerTap, calls);
        logFingerGestures(fingers, calls);
    }

    // The lines of the given gestures only.
    Lines only(std::initializer_list<std::string> names) const {
        Lines lines;
        for (const std::string& line : calls.lines) {
            // Takes the word between the first and the second blank, so "150 doubleTapDown 114,60"
            // yields doubleTapDown. A line such as "200 doubleTap" has no second blank; find()
            // then returns npos, the length becomes huge and substr() stops at the end of the
            // line. Names are compared whole, so doubleTap does not match doubleTapDown.
            const std::string name =
                line.substr(line.find(' ') + 1, line.find(' ', line.find(' ') + 1) - line.find(' ') - 1);
            if (std::find(names.begin(), names.end(), name) != names.end()) lines.push_back(line);
        }
        return lines;
    }
};

// The double tap claims the second tap at its release; the hold-drag recognizer, which had taken
// that press for its second one, is reset before it sees the release and never starts.
TEST_F(TouchRegion, AQuickSecondTapIsTheDoubleTaps) {
    screen.tap(1, kAt);
    screen.wait(100);
    screen.tap(2, kAt + QPointF(4, 0));
    screen.wait(1000);
    // The second press at 150 falls within the two-finger window opened at 0, hence the
    // doubleFinerTapDown line. The double tap wins at the release at 200, and no doubleFinerTap
    // follows.
    EXPECT_EQ(calls.lines, (Lines{"0 longPressDown 110,60", "150 doubleTapDown 114,60", "150 longPressDown 114,60",
                                  "150 doubleFinerTapDown 114,60 14,10 touch", "200 doubleTap"}));
}

TEST_F(TouchRegion, ALoneTapIsTheTapsOnceTheOthersLetGo) {
    screen.tap(1, kAt);
    screen.wait(1000);
    // The finger is up at 50, but the hold-drag recognizer keeps the first tap open for 300 ms
    // more. Down and up are therefore reported together at 350, which is the delay a user sees on
    // a single tap.
    EXPECT_EQ(only({"tapDown", "tapUp", "doubleTap", "longPress", "holdDragStart", "doubleFinerTap", "panStart"}),
              (Lines{"350 tapDown 110,60", "350 tapUp 110,60"}));
}

TEST_F(TouchRegion, ATapAndHoldIsAHoldDrag) {
    screen.tap(1, kAt);
    screen.wait(50);
    screen.down(2, kAt);
    screen.wait(300);
    screen.moveBy(2, {0, 30});
    screen.wait(300);
    screen.up(2);
    screen.wait(1000);
    // The hold starts at 100 and is claimed at 400. That is before the 500 ms a long press takes,
    // so no longPress line appears although the finger stays down for 600 ms.
    EXPECT_EQ(only({"holdDragStart", "holdDragUpdate", "holdDragEnd", "doubleTap", "longPress", "panStart"}),
              (Lines{"400 holdDragStart touch 0,0 0,0", "400 holdDragUpdate d0,30 110,90 10,40",
                     "700 holdDragEnd v0,0 0,0"}));
}

TEST_F(TouchRegion, TwoFingersTappingAreATwoFingerTapAndNoTap) {
    screen.down(1, kAt);
    screen.wait(30);
    screen.down(2, {150, 70});
    screen.wait(50);
    screen.up(1);
    screen.wait(50);
    screen.up(2);
    screen.wait(1000);
    // The full list is compared, to show that neither finger also counts as a tap. The first one
    // is up at 80, before the 100 ms after which a held finger reports tapDown in the long press
    // test.
    EXPECT_EQ(calls.lines, (Lines{"0 longPressDown 110,60", "30 doubleFinerTapDown 150,70 50,20 touch",
                                  "300 doubleFinerTap 0,0 0,0 touch"}));
}

TEST_F(TouchRegion, AFingerMovedBeyondTheSlopPans) {
    screen.down(1, kAt);
    screen.moveBy(1, {10, 0});
    screen.moveBy(1, {10, 0});
    screen.wait(50);
    screen.up(1);
    screen.wait(1000);
    // The first 10 px are within the slop, and the pan starts at 20 px. The distance up to there
    // is not reported as movement, so the first update has a zero delta. The speed does include
    // it: 20 px in 50 ms is 400 px per second.
    EXPECT_EQ(calls.lines, (Lines{"0 longPressDown 110,60", "0 panStart - 130,60 30,10",
                                  "0 panUpdate d0,0 130,60 30,10", "50 panEnd v400,0"}));
}

TEST_F(TouchRegion, AFingerHeldStillIsALongPress) {
    screen.down(1, kAt);
    screen.wait(600);
    screen.moveBy(1, {30, 0});
    screen.up(1);
    screen.wait(1000);
    // tapDown comes after 100 ms of holding, but the long press wins at 500, so no tapUp follows.
    // A handler of tapDown must be able to do without it. The later move belongs to the long press
    // and does not start a pan.
    EXPECT_EQ(calls.lines, (Lines{"0 longPressDown 110,60", "100 tapDown 110,60", "500 longPress",
                                  "600 longPressMove 40,10", "600 longPressUp"}));
}

}  // namespace
}  // namespace quillmar::widgets

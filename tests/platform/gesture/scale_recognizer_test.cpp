/*
 * Plays finger movements on virtual time against a scale recognizer and compares its start, update
 * and end calls as text lines. Without a rival the gesture starts at the first down; with one it
 * starts when the focal point or the spread has moved beyond the slop, or not at all if the finger
 * lifts first. The focal point is the mean of the finger positions and the spread is their mean
 * distance from it. Local values in the lines are the global ones less (100, 50).
 */
#include "platform/gesture/scale_recognizer.h"

#include <gtest/gtest.h>

#include <cmath>
#include <memory>
#include <string>
#include <vector>

#include "tests/platform/gesture/touch_screen.h"

namespace quillmar::platform::gesture {
namespace {

using testing::CallLog;
using testing::ProbeRecognizer;
using testing::text;
using testing::TouchScreen;
using Lines = std::vector<std::string>;

// QString::number rounds to six significant digits; expected scales go through the same function,
// so computed values compare equal as text.
std::string text(double value) { return QString::number(value).toStdString(); }

// Member order matters: the recognizers refer to the screen's dispatcher and the rival to
// rivalLog, so they come last and are destroyed first.
struct ScaleFixture : ::testing::Test {
    TouchScreen screen;
    CallLog calls{screen.timers};
    Lines rivalLog;
    std::unique_ptr<ScaleGestureRecognizer> scale;
    std::unique_ptr<ProbeRecognizer> rival;

    // The scale recognizer, with a rival after it when `withRival` (so it no longer wins every
    // arena at the down).
    void make(bool withRival) {
        scale = std::make_unique<ScaleGestureRecognizer>(screen.dispatcher);
        scale->onStart = [this](const ScaleStartRecord& r) {
            calls.add("start " + text(r.focalPoint) + " " + text(r.localFocalPoint) + " n" +
                      std::to_string(r.pointerCount));
        };
        scale->onUpdate = [this](const ScaleUpdateRecord& r) {
            calls.add("update " + text(r.focalPoint) + " " + text(r.localFocalPoint) + " d" + text(r.focalPointDelta) +
                      " s" + text(r.scale) + " n" + std::to_string(r.pointerCount));
        };
        scale->onEnd = [this](const ScaleEndRecord& r) {
            calls.add("end v" + text(r.velocity) + " n" + std::to_string(r.pointerCount));
        };
        if (withRival) rival = std::make_unique<ProbeRecognizer>(screen.dispatcher, "rival", rivalLog);
    }
};

TEST_F(ScaleFixture, AloneOneFingerStartsAtItsDownAndReportsEveryMove) {
    make(false);
    screen.down(1, {110, 60});
    screen.wait(10);
    screen.moveBy(1, {10, 5});
    screen.wait(10);
    screen.moveBy(1, {-4, 0});
    screen.up(1);
    // The end velocity matches the net movement of (6, 5) in 20 ms, which is (300, 250) px per
    // second.
    EXPECT_EQ(calls.lines, (Lines{"0 start 110,60 10,10 n1", "10 update 120,65 20,15 d10,5 s1 n1",
                                  "20 update 116,65 16,15 d-4,0 s1 n1", "20 end v300,250 n0"}));
}

TEST_F(ScaleFixture, TheScaleIsTheSpreadAgainstTheSpreadAtTheStart) {
    make(false);
    screen.down(1, {100, 100});
    screen.down(2, {200, 100});
    // Drops the start and whatever the second down reported, leaving the moves alone.
    calls.lines.clear();
    screen.moveTo(2, {300, 100});
    screen.moveTo(1, {50, 100});
    screen.moveTo(2, {150, 100});
    // The fingers start 100 apart, a spread of 50. The moves make it 100, 125 and 50 again, hence
    // the scales 2, 2.5 and 1.
    EXPECT_EQ(calls.lines, (Lines{"0 update 200,100 100,50 d50,0 s2 n2", "0 update 175,100 75,50 d-25,0 s2.5 n2",
                                  "0 update 100,100 0,50 d-75,0 s1 n2"}));
}

// A finger added or lifted moves the focal point and changes the spread at once; neither shows
// as movement or as scale.
TEST_F(ScaleFixture, APointerCountChangeRebasesWithoutAJump) {
    make(false);
    screen.down(1, {100, 100});
    screen.down(2, {200, 100});
    screen.moveTo(2, {300, 100});  // scale 2
    calls.lines.clear();
    screen.down(3, {200, 400});
    screen.moveBy(3, {0, 30});
    screen.up(1);
    screen.moveBy(2, {10, 0});
    screen.up(2);
    screen.moveBy(3, {0, 5});
    // Three fingers spread (100,100), (300,100), (200,400) around (200,200); the third moved down
    // by 30; then two left around (250,265), the second moved right by 10.
    const double spreadOfThree = (2 * std::hypot(100, 100) + 200) / 3;
    const double spreadAfterMove = (2 * std::hypot(100, 110) + 220) / 3;
    // The scale of 2 reached before the third finger carries on as a factor; only the spread's
    // change since that finger landed multiplies it.
    const double withThree = 2 * spreadAfterMove / spreadOfThree;
    // Two fingers are equally far from their midpoint, so a single distance is the spread: from
    // (50, 165) to (55, 165) as the second finger moves right by 10.
    const double withTwo = withThree * std::hypot(55, 165) / std::hypot(50, 165);
    EXPECT_EQ(calls.lines, (Lines{"0 update 200,200 100,150 d0,0 s2 n3",
                                  "0 update 200,210 100,160 d0,10 s" + text(withThree) + " n3",
                                  "0 update 250,265 150,215 d0,0 s" + text(withThree) + " n2",
                                  "0 update 255,265 155,215 d5,0 s" + text(withTwo) + " n2",
                                  "0 update 200,430 100,380 d0,0 s" + text(withTwo) + " n1",
                                  "0 update 200,435 100,385 d0,5 s" + text(withTwo) + " n1"}));
}

// The gesture starts where the claiming move took the focal point; its first update, dispatched
// with the start, carries no movement, so the start and the deltas add up to where the finger is.
TEST_F(ScaleFixture, AgainstARivalItClaimsOnlyBeyondTheSlop) {
    make(true);
    screen.down(1, {110, 60});
    screen.moveBy(1, {10, 0});
    // The total is now exactly 18 px, which is not yet beyond the slop; the next pixel claims.
    screen.moveBy(1, {8, 0});
    EXPECT_TRUE(calls.lines.empty());
    screen.moveBy(1, {1, 0});
    EXPECT_EQ(calls.lines, (Lines{"0 start 129,60 29,10 n1", "0 update 129,60 29,10 d0,0 s1 n1"}));
    EXPECT_EQ(rivalLog, Lines{"rival:reject"});
    screen.moveBy(1, {5, -2});
    EXPECT_EQ(calls.lines.back(), "0 update 134,58 34,8 d5,-2 s1 n1");
}

TEST_F(ScaleFixture, ASpreadBeyondTheSlopClaimsToo) {
    make(true);
    screen.down(1, {100, 100});
    screen.down(2, {200, 100});
    screen.moveBy(1, {-18, 0});
    // The fingers are at 82 and 218: the focal point is back at 150 and the spread has grown from
    // 50 to 68, by just 18.
    screen.moveBy(2, {18, 0});
    EXPECT_TRUE(calls.lines.empty());
    // The focal point is only 10 px from where it began, so it is the spread, now 78, that claims.
    // The first update already carries the growth from before the start: 78 / 50 = 1.56.
    screen.moveBy(2, {20, 0});
    EXPECT_EQ(calls.lines, (Lines{"0 start 160,100 60,50 n2", "0 update 160,100 60,50 d0,0 s1.56 n2"}));
    EXPECT_EQ(rivalLog, (Lines{"rival:reject", "rival:reject"}));
}

TEST_F(ScaleFixture, PointersAddedToAStartedGestureAreClaimedAtOnce) {
    make(true);
    screen.down(1, {110, 60});
    screen.moveBy(1, {30, 0});
    // The rival is rejected for this pointer without any move, and the jump of the focal point
    // from 140 to 220 shows as a zero delta.
    screen.down(2, {300, 60});
    EXPECT_EQ(rivalLog, (Lines{"rival:reject", "rival:reject"}));
    EXPECT_EQ(calls.lines.back(), "0 update 220,60 120,10 d0,0 s1 n2");
}

TEST_F(ScaleFixture, APointerLiftedBeforeTheStartLeavesItsArena) {
    make(true);
    screen.tap(1, {110, 60});
    // With the scale recognizer gone the rival is the one left, and it wins without claiming.
    EXPECT_EQ(rivalLog, Lines{"rival:accept"});
    EXPECT_TRUE(calls.lines.empty());
}

TEST_F(ScaleFixture, TheEndVelocityComesFromTheLastHundredMilliseconds) {
    make(false);
    screen.down(1, {0, 0});
    for (int i = 0; i < 20; ++i) {
        screen.wait(10);
        // Ten fast moves of 50 px, then ten of 10 px, each 10 ms apart. Only the slow ones fall in
        // the last 100 ms, so the speed is 1000 px per second, not an average with the earlier
        // 5000.
        screen.moveBy(1, {i < 10 ? 50.0 : 10.0, 0});
    }
    screen.up(1);
    screen.down(2, {0, 0});
    screen.wait(10);
    screen.moveBy(2, {0, 40});
    // The pause outlasts the 100 ms window, so the 40 px move no longer counts and the velocity is
    // zero.
    screen.wait(150);
    screen.up(2);
    // Index 0 is the start and 1 to 20 are the updates, which puts the first end at 21.
    EXPECT_EQ(calls.lines[21], "200 end v1000,0 n0");
    EXPECT_EQ(calls.lines.back(), "360 end v0,0 n0");
}

}  // namespace
}  // namespace quillmar::platform::gesture

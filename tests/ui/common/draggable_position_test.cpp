/*
 * Checks how floating panels are placed, kept in view and remembered. Stored text is parsed into a
 * position, changes are clamped to the window, and the result is written back to a fake core after
 * a delay that the test steps through by hand. The last tests cover the plain arithmetic of
 * dragging and of moving a panel clear of an on-screen keyboard.
 */
#include "ui/common/draggable_position.h"

#include <gtest/gtest.h>

#include <ostream>

#include "tests/ui/support/fake_shell_core.h"
#include "tests/ui/support/manual_timers.h"

namespace quillmar::common {
namespace {

// Anything but exactly two finite numbers gives no position. Infinity and NaN need their own cases
// because number parsers commonly accept them, and neither could be clamped to a window.
TEST(DraggablePosition, ReadsTwoNumbersOrNothing) {
    EXPECT_EQ(DraggableKeyPosition::parse("12.5,-3"), QPointF(12.5, -3));
    EXPECT_EQ(DraggableKeyPosition::parse("120.0,348.5"), QPointF(120, 348.5));
    EXPECT_EQ(DraggableKeyPosition::parse("1,2,3"), std::nullopt);
    EXPECT_EQ(DraggableKeyPosition::parse("a,2"), std::nullopt);
    EXPECT_EQ(DraggableKeyPosition::parse("12"), std::nullopt);
    EXPECT_EQ(DraggableKeyPosition::parse("inf,2"), std::nullopt);
    EXPECT_EQ(DraggableKeyPosition::parse("nan,nan"), std::nullopt);
    EXPECT_EQ(DraggableKeyPosition::parse(""), std::nullopt);
}

// A whole number gets ".0", so 120 is written as 120.0. One third has just the digits needed to
// read back the same value, and a number with an exponent gets no added fraction.
TEST(DraggablePosition, WritesEachNumberInItsShortestFormWithAFraction) {
    EXPECT_EQ(DraggableKeyPosition::format(QPointF(120, 348.5)), QStringLiteral("120.0,348.5"));
    EXPECT_EQ(DraggableKeyPosition::format(QPointF(-0.1, 0)), QStringLiteral("-0.1,0.0"));
    EXPECT_EQ(DraggableKeyPosition::format(QPointF(1.0 / 3, 1e21)), QStringLiteral("0.3333333333333333,1e+21"));
}

TEST(DraggablePosition, StoresHalfASecondAfterTheLastChange) {
    testing::ManualTimers timers;
    testing::FakeShellCore core;
    core.localUiOptions.insert("pos", "garbage");
    DraggableKeyPosition position(core, "pos", timers);
    position.load();
    // Unreadable stored text leaves the position unplaced instead of failing.
    EXPECT_TRUE(position.isInvalid());
    position.update(QPointF(1, 2));
    timers.advance(400);
    position.update(QPointF(3, 4));
    // The second update restarted the delay, so nothing is stored yet, although 899 ms have passed
    // since the first. One more millisecond completes 500 after the second, and only its value is
    // written.
    timers.advance(499);
    EXPECT_TRUE(core.calls.isEmpty());
    timers.advance(1);
    EXPECT_EQ(core.calls, QStringList{"set_local_ui_option(pos, 3.0,4.0)"});
    position.load();
    EXPECT_EQ(position.position(), QPointF(3, 4));
}

// One placement to correct: the saved position, the window and scale it meets, and where the bar
// must end up.
struct AdjustCase {
    const char* name;
    QPointF saved;
    QSizeF window;
    double scale;
    QPointF adjusted;
};

// Named by its case in the test list.
void PrintTo(const AdjustCase& c, std::ostream* os) { *os << c.name; }

class AdjustTest : public ::testing::TestWithParam<AdjustCase> {};

// A bar of 200 × 45 (the mobile actions) kept inside the window and above its bottom 28 px.
TEST_P(AdjustTest, KeepsTheBarInsideTheWindow) {
    const AdjustCase& c = GetParam();
    testing::ManualTimers timers;
    testing::FakeShellCore core;
    DraggableKeyPosition position(core, "draggablePositionMobile", timers);
    position.update(c.saved);
    // Lets the save caused by update finish, so that clearing the calls leaves just those made by
    // tryAdjust.
    timers.advance(500);
    core.calls.clear();
    // The limits are the window less the scaled bar, and 28 more at the bottom. In the "scaled"
    // row x is at most 1200 - 2 × 200 = 800 and y at most 800 - 2 × 45 - 28 = 682. Where a limit
    // is negative, as in a window smaller than the bar, 0 wins.
    position.tryAdjust(c.window, 200, 45, c.scale);
    EXPECT_EQ(position.position(), c.adjusted) << c.name;
    timers.advance(500);
    // A position that was already inside must not be written again.
    const QStringList stored = c.adjusted == c.saved ? QStringList{}
                                                     : QStringList{"set_local_ui_option(draggablePositionMobile, " +
                                                                   DraggableKeyPosition::format(c.adjusted) + ")"};
    EXPECT_EQ(core.calls, stored) << c.name;
}

// clang-format off
INSTANTIATE_TEST_SUITE_P(Table, AdjustTest, ::testing::Values(
    AdjustCase{.name = "far right", .saved = {5000, 100}, .window = {1200, 800}, .scale = 1, .adjusted = {1000, 100}},
    AdjustCase{.name = "below the bottom margin", .saved = {10, 760}, .window = {1200, 800}, .scale = 1, .adjusted = {10, 727}},
    AdjustCase{.name = "scaled", .saved = {900, 700}, .window = {1200, 800}, .scale = 2, .adjusted = {800, 682}},
    AdjustCase{.name = "negative", .saved = {-5, -8}, .window = {1200, 800}, .scale = 1, .adjusted = {0, 0}},
    AdjustCase{.name = "window smaller than the bar", .saved = {50, 50}, .window = {100, 40}, .scale = 1, .adjusted = {0, 0}},
    AdjustCase{.name = "inside", .saved = {120, 348.5}, .window = {1200, 800}, .scale = 1, .adjusted = {120, 348.5}}));
// clang-format on

TEST(DraggablePosition, AnUnplacedPositionIsNotAdjusted) {
    testing::ManualTimers timers;
    testing::FakeShellCore core;
    DraggableKeyPosition position(core, "pos", timers);
    // The window is smaller than the bar, so a placed position would be moved to a corner here; an
    // unplaced one stays unplaced and nothing is stored.
    position.tryAdjust(QSizeF(100, 100), 200, 45, 1);
    EXPECT_TRUE(position.isInvalid());
    timers.advance(1000);
    EXPECT_TRUE(core.calls.isEmpty());
}

TEST(DraggablePositions, LoadsThePanelsUnderTheirKeys) {
    testing::ManualTimers timers;
    testing::FakeShellCore core;
    core.localUiOptions.insert("draggablePositionChat", "1,2,3");
    core.localUiOptions.insert("draggablePositionMobile", "120.0,348.5");
    core.localUiOptions.insert("draggablePositionIOS", "7.5,8");
    DraggablePositions positions(core, timers);
    EXPECT_TRUE(positions.chatWindow.isInvalid());
    positions.load();
    // The chat entry has three numbers and is ignored, without keeping the other two panels from
    // loading.
    EXPECT_TRUE(positions.chatWindow.isInvalid());
    EXPECT_EQ(positions.mobileActions.position(), QPointF(120, 348.5));
    EXPECT_EQ(positions.iosActions.position(), QPointF(7.5, 8));
}

TEST(DragFrame, ClampsEachAxis) {
    EXPECT_EQ(dragFrame(QPointF(10, 10), QPointF(5, 5), QSizeF(20, 20), QSizeF(100, 100)), QPointF(15, 15));
    // x would be 10 + 200 = 210 and stops at 100 - 20 = 80; y would be 10 - 50 = -40 and stops at
    // 0.
    EXPECT_EQ(dragFrame(QPointF(10, 10), QPointF(200, -50), QSizeF(20, 20), QSizeF(100, 100)), QPointF(80, 0));
}

}  // namespace
}  // namespace quillmar::common

namespace quillmar::common {
namespace {

// The arguments are the keyboard's height, the panel's top, its height and the window's height;
// the result is the panel's new top. The object remembers where the panel stood before it was
// moved, so the order of these calls matters.
TEST(KeyboardAvoidance, MovesAPanelAboveTheKeyboardAndBackWhenItGoes) {
    KeyboardAvoidance keyboard;
    EXPECT_EQ(keyboard.follow(0, 400, 350, 800), 400);
    // A keyboard of 300: the panel's bottom (750) would lie under it (500).
    EXPECT_EQ(keyboard.follow(300, 400, 350, 800), 150);
    // The panel reports its moved position now. It fits exactly, 150 + 350 = 500, and 150 must not
    // replace the remembered 400, which the next call restores.
    EXPECT_EQ(keyboard.follow(300, 150, 350, 800), 150);
    EXPECT_EQ(keyboard.follow(0, 150, 350, 800), 400);
    // A panel clear of the keyboard stays.
    EXPECT_EQ(keyboard.follow(100, 20, 350, 800), 20);
    // The earlier 400 was used up when it was restored, so a panel that was never moved this time
    // keeps its place.
    EXPECT_EQ(keyboard.follow(0, 20, 350, 800), 20);
}

}  // namespace
}  // namespace quillmar::common

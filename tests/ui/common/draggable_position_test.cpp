#include "ui/common/draggable_position.h"

#include <gtest/gtest.h>

#include "tests/ui/support/fake_shell_core.h"
#include "tests/ui/support/manual_timers.h"

namespace quillmar::common {
namespace {

TEST(DraggablePosition, ReadsTwoNumbersOrNothing) {
    EXPECT_EQ(DraggableKeyPosition::parse("12.5,-3"), QPointF(12.5, -3));
    EXPECT_EQ(DraggableKeyPosition::parse("1,2,3"), std::nullopt);
    EXPECT_EQ(DraggableKeyPosition::parse("a,2"), std::nullopt);
    EXPECT_EQ(DraggableKeyPosition::parse(""), std::nullopt);
}

TEST(DraggablePosition, StoresHalfASecondAfterTheLastChange) {
    testing::ManualTimers timers;
    testing::FakeShellCore core;
    core.localUiOptions.insert("pos", "garbage");
    DraggableKeyPosition position(core, "pos", timers);
    position.load();
    EXPECT_TRUE(position.isInvalid());
    position.update(QPointF(1, 2));
    timers.advance(400);
    position.update(QPointF(3, 4));
    timers.advance(499);
    EXPECT_TRUE(core.calls.isEmpty());
    timers.advance(1);
    EXPECT_EQ(core.calls, QStringList{"set_local_ui_option(pos, 3,4)"});
    position.load();
    EXPECT_EQ(position.position(), QPointF(3, 4));
}

TEST(DraggablePosition, AdjustingMovesALoadedPositionBackIntoTheWindow) {
    testing::ManualTimers timers;
    testing::FakeShellCore core;
    DraggableKeyPosition position(core, "pos", timers);
    position.tryAdjust(QSizeF(100, 100), QSizeF(10, 10));
    EXPECT_TRUE(position.isInvalid());
    position.update(QPointF(500, -20));
    position.tryAdjust(QSizeF(300, 200), QSizeF(100, 50));
    EXPECT_EQ(position.position(), QPointF(200, 0));
}

TEST(DragFrame, ClampsEachAxis) {
    EXPECT_EQ(dragFrame(QPointF(10, 10), QPointF(5, 5), QSizeF(20, 20), QSizeF(100, 100)), QPointF(15, 15));
    EXPECT_EQ(dragFrame(QPointF(10, 10), QPointF(200, -50), QSizeF(20, 20), QSizeF(100, 100)), QPointF(80, 0));
}

}  // namespace
}  // namespace quillmar::common

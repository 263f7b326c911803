/*
 * Sends a MenuButton synthetic enter, leave and help events and moves a test clock by hand, then
 * checks its hover colour, its tooltip and its press callback. SetUp builds and shows the button
 * before each test. Time passes for the tooltip when a test advances window.timers, so both sides
 * of the delay can be checked exactly.
 */
#include "ui/desktop/widgets/menu_button.h"

#include <gtest/gtest.h>

#include <QEnterEvent>
#include <QHelpEvent>

#include "tests/ui/support/widget_test_window.h"

namespace quillmar::desktop {
namespace {

using quillmar::testing::WidgetTestWindow;

class MenuButtonTest : public ::testing::Test {
  protected:
    void SetUp() override {
        button = new MenuButton(
            *window.context, QIcon(), QStringLiteral("Settings"), QColor(0x11, 0x22, 0x33), QColor(0x44, 0x55, 0x66),
            [this] { ++presses; }, window.root.get());
        // Away from the pointer, which the offscreen platform keeps at the window's corner.
        button->move(400, 300);
        button->show();
        WidgetTestWindow::settle();
    }
    void enter() {
        QEnterEvent event(QPointF(2, 2), QPointF(2, 2), QPointF(2, 2));
        QApplication::sendEvent(button, &event);
    }
    void leave() {
        QEvent event(QEvent::Leave);
        QApplication::sendEvent(button, &event);
    }

    WidgetTestWindow window;
    // The button is a child of window.root, which deletes it; this pointer owns nothing.
    MenuButton* button = nullptr;
    int presses = 0;
};

TEST_F(MenuButtonTest, TheTooltipShowsAfterThreeHundredMillisecondsOfHovering) {
    // The style sheet writes colours as #aarrggbb, so the opaque QColor(0x11, 0x22, 0x33) reads
    // #ff112233.
    EXPECT_TRUE(button->styleSheet().contains(QStringLiteral("#ff112233")));
    enter();
    EXPECT_TRUE(button->hovered());
    EXPECT_TRUE(button->styleSheet().contains(QStringLiteral("#ff445566")));
    // 299 ms is one short of the delay; the next single millisecond makes 300.
    window.timers.advance(299);
    EXPECT_FALSE(button->tooltipShown());
    window.timers.advance(1);
    EXPECT_TRUE(button->tooltipShown());
    leave();
    EXPECT_FALSE(button->hovered());
    EXPECT_FALSE(button->tooltipShown());
    EXPECT_TRUE(button->styleSheet().contains(QStringLiteral("#ff112233")));
}

TEST_F(MenuButtonTest, LeavingBeforeTheDelayCancelsTheTooltip) {
    enter();
    window.timers.advance(200);
    leave();
    // 200 + 1000 ms runs well past 300, so a timer still running after the leave would show the
    // tooltip here.
    window.timers.advance(1000);
    EXPECT_FALSE(button->tooltipShown());
    EXPECT_EQ(window.timers.pending(), 0u);
}

TEST_F(MenuButtonTest, TheStylesOwnTooltipEventIsIgnoredAndATapRunsTheAction) {
    QHelpEvent help(QEvent::ToolTip, QPoint(2, 2), button->mapToGlobal(QPoint(2, 2)));
    QApplication::sendEvent(button, &help);
    EXPECT_FALSE(button->tooltipShown());
    button->click();
    EXPECT_EQ(presses, 1);
}

}  // namespace
}  // namespace quillmar::desktop

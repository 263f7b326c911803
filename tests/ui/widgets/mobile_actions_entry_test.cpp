/*
 * Puts a mobile actions bar over an 800 x 600 test window and checks its scale, its place, its
 * button actions and its stored visibility. The entry helper builds the overlay from a session
 * whose callbacks append words to pressed, and click presses a named button inside the bar.
 * Position and visibility both end up in window.core.localUiOptions, so the tests read that map to
 * see what was saved.
 */
#include "ui/common/widgets/mobile_actions_entry.h"

#include <gtest/gtest.h>

#include <QTest>

#include "tests/ui/support/widget_test_window.h"

namespace quillmar::common {
namespace {

using quillmar::testing::WidgetTestWindow;

class MobileActionsTest : public ::testing::Test {
  protected:
    // The number is captured by copy, as the session's lambda can be called after this function
    // has returned. An empty onHide is the default for tests that don't press the hide button.
    MobileActionsEntry* entry(double canvasScale, std::function<void()> onHide = {}) {
        MobileActionsSession session;
        session.canvasScale = [canvasScale] { return canvasScale; };
        session.onBack = [this] { pressed << "back"; };
        session.onHome = [this] { pressed << "home"; };
        session.onApps = [this] { pressed << "apps"; };
        auto* made = makeMobileActionsOverlayEntry(std::move(onHide), session, position, window.root.get());
        made->show();
        WidgetTestWindow::settle();
        return made;
    }
    void click(QWidget* bar, const char* button) {
        auto* target = bar->findChild<QWidget*>(button);
        ASSERT_NE(target, nullptr) << button;
        QTest::mouseClick(target, Qt::LeftButton, {}, target->rect().center());
        WidgetTestWindow::settle();
    }

    WidgetTestWindow window{common::DesktopType::remote, QSize(800, 600)};
    // Built from window.core and window.timers, so it has to be declared after window.
    DraggableKeyPosition position{window.core, QStringLiteral("draggablePositionMobile"), window.timers};
    QStringList pressed;
};

TEST_F(MobileActionsTest, ASmallCanvasDrawsTheBarAtTheLeastScaleInItsDefaultPlace) {
    MobileActionsEntry* made = entry(0.3);
    EXPECT_DOUBLE_EQ(made->scale(), 0.85);
    // At 0.85 a bar of 200 x 45 becomes 170 x 38.25, drawn 38 high. It is centred, (800 - 170) / 2
    // = 315, and 493.75 + 38.25 = 532 leaves 68 below it.
    EXPECT_EQ(made->bar()->size(), QSize(170, 38));
    EXPECT_EQ(position.position(), QPointF(315, 493.75));
    window.timers.advance(500);
    EXPECT_EQ(window.core.localUiOptions.value("draggablePositionMobile"), QStringLiteral("315.0,493.75"));
    // Only the bar takes the pointer.
    EXPECT_TRUE(made->mask().contains(made->bar()->geometry().center()));
    // Qt sends no mouse events to a masked-out point, so a press here reaches whatever lies under
    // the overlay.
    EXPECT_FALSE(made->mask().contains(QPoint(10, 10)));
}

TEST_F(MobileActionsTest, TheBarFollowsTheCanvasScaleAndComesBackIntoASmallerView) {
    // Set before the bar exists: at 700 a bar 400 wide would end at 1100, beyond both the 800 and
    // the later 600 wide view.
    position.update(QPointF(700, 550));
    MobileActionsEntry* made = entry(1.0);
    EXPECT_DOUBLE_EQ(made->scale(), 2.0);
    EXPECT_EQ(made->bar()->size(), QSize(400, 90));
    window.root->resize(600, 400);
    WidgetTestWindow::settle();
    EXPECT_EQ(made->size(), QSize(600, 400));
    const QRect bar = made->bar()->geometry();
    EXPECT_LE(bar.right(), 600);
    EXPECT_LE(bar.bottom(), 400);
}

TEST_F(MobileActionsTest, TheButtonsRunTheSessionsActionsAndHide) {
    int hidden = 0;
    MobileActionsEntry* made = entry(0.5, [&] { ++hidden; });
    click(made->bar(), "mobileBack");
    click(made->bar(), "mobileHome");
    click(made->bar(), "mobileRecent");
    click(made->bar(), "mobileHide");
    EXPECT_EQ(pressed, QStringList({"back", "home", "apps"}));
    EXPECT_EQ(hidden, 1);
}

TEST_F(MobileActionsTest, HidingStoresNAndTheNextSessionStartsHidden) {
    EXPECT_TRUE(window.dialogs->mobileActionsOverlayVisible().value());
    // Nothing is stored yet, and loading then has to keep the bar visible.
    window.dialogs->loadMobileActionsOverlayVisible();
    EXPECT_TRUE(window.dialogs->mobileActionsOverlayVisible().value());
    MobileActionsEntry* made = entry(0.5, [this] { window.dialogs->setMobileActionsOverlayVisible(false); });
    click(made->bar(), "mobileHide");
    EXPECT_FALSE(window.dialogs->mobileActionsOverlayVisible().value());
    EXPECT_EQ(window.core.localUiOptions.value("showMobileActions"), QStringLiteral("N"));
    // A second manager on the same context shares the stored options but not the first one's
    // state, so it has to learn the N by loading it.
    widgets::OverlayDialogManager next(*window.context);
    next.loadMobileActionsOverlayVisible();
    EXPECT_FALSE(next.mobileActionsOverlayVisible().value());
    next.setMobileActionsOverlayVisible(true);
    EXPECT_EQ(window.core.localUiOptions.value("showMobileActions"), QStringLiteral("Y"));
}

}  // namespace
}  // namespace quillmar::common

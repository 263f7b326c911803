/*
 * Checks where a popup menu panel lands in an overlay of 800 by 600 and how large it may grow. The
 * place helper turns an anchor rectangle into the relative form that popupMenuPosition takes, so
 * each case reads as anchor, panel, insets and the expected top left corner.
 */
#include "ui/desktop/widgets/popup_menu_layout.h"

#include <gtest/gtest.h>

namespace quillmar::desktop {
namespace {

const QSizeF kOverlay(800, 600);

QPointF place(QRectF anchor, QSizeF panel, QMargins insets = {}, bool rtl = false) {
    return popupMenuPosition(kOverlay, panel, RelativeRect::fromRect(anchor, kOverlay), insets, rtl);
}

TEST(PopupMenuLayout, TopAndStartEdgesFollowTheAnchor) {
    EXPECT_EQ(place(QRectF(100, 50, 40, 20), QSizeF(120, 200)), QPointF(100, 50));
    // Right to left: the panel's right edge meets the anchor's right edge.
    EXPECT_EQ(place(QRectF(300, 50, 40, 20), QSizeF(120, 200), {}, true), QPointF(220, 50));
}

TEST(PopupMenuLayout, NearTheRightEdgeItShiftsLeftWithoutFlipping) {
    // 750 + 120 passes the right edge at 800, so x becomes 800 - 120 = 680; a right inset of 10
    // takes it to 670.
    EXPECT_EQ(place(QRectF(750, 50, 40, 20), QSizeF(120, 200)), QPointF(680, 50));
    EXPECT_EQ(place(QRectF(750, 50, 40, 20), QSizeF(120, 200), QMargins(0, 0, 10, 0)), QPointF(670, 50));
}

TEST(PopupMenuLayout, NearTheBottomItShiftsUpAndAboveTheTopItMovesDown) {
    // 550 + 200 passes the bottom at 600, so y becomes 600 - 200 = 400.
    EXPECT_EQ(place(QRectF(100, 550, 40, 20), QSizeF(120, 200)), QPointF(100, 400));
    EXPECT_EQ(place(QRectF(100, -30, 40, 20), QSizeF(120, 200), QMargins(0, 12, 0, 0)), QPointF(100, 12));
    EXPECT_EQ(place(QRectF(-50, 10, 40, 20), QSizeF(120, 200), QMargins(8, 0, 0, 0)), QPointF(8, 10));
}

TEST(PopupMenuLayout, ThePanelIsLimitedToTheOverlayLessItsInsets) {
    EXPECT_EQ(popupMenuMaxSize(kOverlay, QMargins(10, 20, 30, 40)), QSizeF(760, 540));
    // The insets take 20 from a side of 10, and the result stops at 0 instead of going negative.
    EXPECT_EQ(popupMenuMaxSize(QSizeF(10, 10), QMargins(10, 10, 10, 10)), QSizeF(0, 0));
}

}  // namespace
}  // namespace quillmar::desktop

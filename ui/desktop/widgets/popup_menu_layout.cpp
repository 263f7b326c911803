/*
 * Places a menu panel beside its anchor and bounds its size, in overlay coordinates. Each axis is
 * shifted at most once, which is enough for a panel no larger than popupMenuMaxSize.
 */
#include "ui/desktop/widgets/popup_menu_layout.h"

#include <algorithm>

namespace quillmar::desktop {

RelativeRect RelativeRect::fromRect(const QRectF& anchor, const QSizeF& overlay) {
    return RelativeRect{anchor.left(), anchor.top(), overlay.width() - anchor.right(),
                        overlay.height() - anchor.bottom()};
}

QPointF popupMenuPosition(const QSizeF& overlay, const QSizeF& panel, const RelativeRect& anchor,
                          const QMargins& insets, bool rightToLeft) {
    double y = anchor.top;
    // Right to left, the right edges meet: overlay 800, anchor.right 100 and panel 200 give x =
    // 500.
    double x = rightToLeft ? overlay.width() - anchor.right - panel.width() : anchor.left;
    // With no display features to avoid, the screen is the whole overlay.
    const QRectF screen(QPointF(0, 0), overlay);
    if (x < screen.left() + insets.left()) {
        x = screen.left() + insets.left();
    } else if (x + panel.width() > screen.right() - insets.right()) {
        // With anchor.left 700, panel 200, overlay 800 and no inset, 900 passes the edge and x
        // becomes 600.
        x = screen.right() - panel.width() - insets.right();
    }
    if (y < screen.top() + insets.top()) {
        y = insets.top();
    } else if (y + panel.height() > screen.bottom() - insets.bottom()) {
        y = screen.bottom() - panel.height() - insets.bottom();
    }
    return QPointF(x, y);
}

QSizeF popupMenuMaxSize(const QSizeF& overlay, const QMargins& insets) {
    // Insets larger than the overlay give 0, not a negative size.
    return QSizeF(std::max(0.0, overlay.width() - insets.left() - insets.right()),
                  std::max(0.0, overlay.height() - insets.top() - insets.bottom()));
}

}  // namespace quillmar::desktop

#pragma once

#include <QMargins>
#include <QPointF>
#include <QRectF>
#include <QSizeF>

namespace quillmar::desktop {

// The anchor of a menu as distances of its edges from the overlay's edges.
struct RelativeRect {
    double left = 0, top = 0, right = 0, bottom = 0;
    static RelativeRect fromRect(const QRectF& anchor, const QSizeF& overlay);
};

// Where the menu panel goes: its top at the anchor's top and its start edge at the anchor's
// start edge, shifted only as far as needed to stay inside the overlay less its insets.
QPointF popupMenuPosition(const QSizeF& overlay, const QSizeF& panel, const RelativeRect& anchor,
                          const QMargins& insets, bool rightToLeft = false);
// The largest panel the overlay allows: its size shrunk by the insets.
QSizeF popupMenuMaxSize(const QSizeF& overlay, const QMargins& insets);

}  // namespace quillmar::desktop

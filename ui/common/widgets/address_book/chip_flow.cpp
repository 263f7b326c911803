/*
 * Wraps items into rows with one routine that either moves them, for setGeometry, or only
 * measures, for heightForWidth, so both agree on the height.
 */
#include "ui/common/widgets/address_book/chip_flow.h"

#include <QWidget>

#include <algorithm>

namespace quillmar::address_book {

// A layout owns its items, so those not taken out before are deleted here.
ChipFlow::~ChipFlow() {
    while (QLayoutItem* item = takeAt(0)) delete item;
}

QLayoutItem* ChipFlow::takeAt(int index) {
    if (index < 0 || index >= m_items.size()) return nullptr;
    return m_items.takeAt(index);
}

QSize ChipFlow::minimumSize() const {
    QSize size;
    for (const QLayoutItem* item : m_items) size = size.expandedTo(item->minimumSize());
    return size;
}

void ChipFlow::setGeometry(const QRect& rect) {
    QLayout::setGeometry(rect);
    place(rect, true);
}

int ChipFlow::place(const QRect& rect, bool apply) const {
    int x = rect.x();
    int y = rect.y();
    int rowHeight = 0;
    for (QLayoutItem* item : m_items) {
        const QSize hint = item->sizeHint();
        const int width = std::min(hint.width(), rect.width());
        // right() is x + width - 1: in a rect from 0 of width 100, an item ending at 100 still
        // fits. A row's first item never wraps.
        if (x > rect.x() && x + width > rect.right() + 1) {
            x = rect.x();
            y += rowHeight;
            rowHeight = 0;
        }
        if (apply) item->setGeometry(QRect(QPoint(x, y), QSize(width, hint.height())));
        x += width;
        rowHeight = std::max(rowHeight, hint.height());
    }
    return y + rowHeight - rect.y();
}

}  // namespace quillmar::address_book

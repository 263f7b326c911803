/*
 * Turns mouse events on the row into clicks, drags and hover marks for its items. A press stores
 * the item's index, moves past the drag distance turn it into a drag, and the release reports
 * either a drop or a click. The row never reorders its items itself: the reorder handler's side
 * has to call setItems() with the new order.
 */
#include "ui/common/widgets/peers/reorderable_row.h"

#include <QApplication>
#include <QHBoxLayout>
#include <QHelpEvent>
#include <QMouseEvent>
#include <QToolTip>

namespace quillmar::widgets {

ReorderableRow::ReorderableRow(QWidget* parent) : QWidget(parent) {
    auto* row = new QHBoxLayout(this);
    row->setContentsMargins(0, 0, 0, 0);
    row->setSpacing(0);
    // Without tracking, moves arrive only while a button is held, and hovering would go unnoticed.
    setMouseTracking(true);
}

// Deletes the old widgets first, so none of them may be passed in again. A press in progress is
// forgotten, because its index refers to the old items.
void ReorderableRow::setItems(const QList<std::pair<int, QWidget*>>& items) {
    for (auto& [key, widget] : m_items) delete widget;
    m_items = items;
    m_pressed = -1;
    m_dragging = false;
    for (auto& [key, widget] : m_items) {
        widget->setParent(this);
        // The row takes the pointer, so that a press on an item can become a drag of it.
        widget->setAttribute(Qt::WA_TransparentForMouseEvents);
        layout()->addWidget(widget);
        widget->show();
    }
}

QWidget* ReorderableRow::item(int key) const {
    for (const auto& [itemKey, widget] : m_items)
        if (itemKey == key) return widget;
    return nullptr;
}

int ReorderableRow::indexAt(const QPoint& pos) const {
    for (int i = 0; i < m_items.size(); ++i)
        if (m_items[i].second->geometry().contains(pos)) return i;
    return -1;
}

// Needs m_pressed to be the dragged item. It counts the other items whose centre lies left of x,
// then adds one past the item's own place to count it as still there. With three items 100 wide,
// dragging item 0 to x = 200 passes only the centre 149: slot 1 becomes 2.
int ReorderableRow::dropIndex(int x) const {
    int slot = 0;
    for (int i = 0; i < m_items.size(); ++i)
        if (i != m_pressed && m_items[i].second->geometry().center().x() < x) ++slot;
    return slot > m_pressed ? slot + 1 : slot;
}

void ReorderableRow::mousePressEvent(QMouseEvent* event) {
    if (event->button() != Qt::LeftButton) return QWidget::mousePressEvent(event);
    m_pressed = indexAt(event->position().toPoint());
    m_pressPos = event->position().toPoint();
    m_dragging = false;
}

// Repaints only items whose state changes; -1 clears them all.
void ReorderableRow::setHovered(int index) {
    for (int i = 0; i < m_items.size(); ++i) {
        QWidget* widget = m_items[i].second;
        if (widget->property("hovered").toBool() == (i == index)) continue;
        widget->setProperty("hovered", i == index);
        widget->update();
    }
}

void ReorderableRow::leaveEvent(QEvent* event) {
    setHovered(-1);
    QWidget::leaveEvent(event);
}

void ReorderableRow::mouseMoveEvent(QMouseEvent* event) {
    if (m_pressed < 0 || !(event->buttons() & Qt::LeftButton)) return setHovered(indexAt(event->position().toPoint()));
    // The distance is the sum of both axes: 6 across and 4 down count as 10. Once begun, a drag
    // stays one even if the pointer returns.
    if ((event->position().toPoint() - m_pressPos).manhattanLength() >= QApplication::startDragDistance()) {
        m_dragging = true;
        setCursor(Qt::ClosedHandCursor);
    }
}

void ReorderableRow::mouseReleaseEvent(QMouseEvent* event) {
    if (event->button() != Qt::LeftButton || m_pressed < 0) return QWidget::mouseReleaseEvent(event);
    // The press state is cleared before a handler runs, since the handler may call setItems().
    const int pressed = m_pressed;
    const bool dragged = m_dragging;
    m_pressed = -1;
    m_dragging = false;
    unsetCursor();
    if (dragged) {
        // Restored just for dropIndex(), which reads it.
        m_pressed = pressed;
        const int target = dropIndex(qRound(event->position().x()));
        m_pressed = -1;
        // Reported even when the item lands where it was: the handler sees every drop.
        if (m_reorder) m_reorder(pressed, target);
        return;
    }
    // A click needs the release on the pressed item; elsewhere it is dropped.
    if (indexAt(event->position().toPoint()) == pressed && m_click) m_click(m_items[pressed].first);
}

bool ReorderableRow::event(QEvent* event) {
    if (event->type() == QEvent::ToolTip) {
        auto* help = static_cast<QHelpEvent*>(event);
        const int index = indexAt(help->pos());
        if (index < 0) {
            QToolTip::hideText();
            return true;
        }
        QWidget* widget = m_items[index].second;
        // One item height above the item: at y = 0 and height 30, the point is 30 pixels above the
        // row.
        const QPoint above = mapToGlobal(QPoint(widget->x(), widget->y() - widget->height()));
        QToolTip::showText(above, widget->toolTip(), this);
        return true;
    }
    return QWidget::event(event);
}

}  // namespace quillmar::widgets

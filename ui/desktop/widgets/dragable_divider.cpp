/*
 * Draws a thin line and turns a horizontal drag on it into a series of distances for a callback. A
 * press stores the pointer's x, each move reports the difference from the stored x and replaces
 * it, and the release clears it. An empty `m_lastX` therefore means that no drag is running.
 */
#include "ui/desktop/widgets/dragable_divider.h"

#include <QMouseEvent>
#include <QPainter>

namespace quillmar::desktop {

DraggableDivider::DraggableDivider(std::function<void(double dx)> onPointerMove, QMargins padding, QWidget* parent)
    : QWidget(parent), m_onPointerMove(std::move(onPointerMove)), m_padding(padding) {
    setObjectName(QStringLiteral("draggableDivider"));
    setCursor(Qt::SizeHorCursor);
    setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Expanding);
    // The padding widens the area that can be grabbed, not the line: 3 px on each side gives a
    // width of 7.
    setFixedWidth(1 + m_padding.left() + m_padding.right());
}

QSize DraggableDivider::sizeHint() const { return QSize(1 + m_padding.left() + m_padding.right(), 0); }

void DraggableDivider::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    const QRect inner = rect().marginsRemoved(m_padding);
    painter.fillRect(QRect(inner.left(), inner.top(), 1, inner.height()), QColor::fromRgba(kColor));
}

void DraggableDivider::mousePressEvent(QMouseEvent* event) {
    event->accept();
    m_lastX = mapToParent(event->position()).x();
}

void DraggableDivider::mouseMoveEvent(QMouseEvent* event) {
    event->accept();
    if (!m_lastX || event->buttons() == Qt::NoButton) {
        return;
    }
    // In the parent's frame: the divider itself moves as the columns it separates change.
    const double x = mapToParent(event->position()).x();
    const double dx = x - *m_lastX;
    // Stored before the callback runs, so distances are steps rather than totals: a press at 100
    // with moves to 104 and 101 reports 4, then -3.
    m_lastX = x;
    if (dx != 0 && m_onPointerMove) {
        m_onPointerMove(dx);
    }
}

void DraggableDivider::mouseReleaseEvent(QMouseEvent* event) {
    event->accept();
    m_lastX.reset();
}

}  // namespace quillmar::desktop

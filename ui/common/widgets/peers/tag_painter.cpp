/*
 * Draws the dots from the anchor leftwards. The constructor flips the tag order, so index 0 is the
 * rightmost dot and the highest index the leftmost; dotPath turns an index into a shape and paint
 * fills it with that index's colour. TagDots wraps the painter in a fixed-size widget.
 */
#include "ui/common/widgets/peers/tag_painter.h"

#include <QColor>
#include <QPainter>
#include <QRectF>

#include <algorithm>
#include <cmath>

namespace quillmar::peer_card {

namespace {

QRectF circleBox(QPointF centre, double radius) {
    return {centre.x() - radius, centre.y() - radius, 2 * radius, 2 * radius};
}

}  // namespace

TagPainter::TagPainter(const QList<quint32>& colors, double radius) : m_colors(colors), m_radius(radius) {
    std::reverse(m_colors.begin(), m_colors.end());
}

QPainterPath TagPainter::dotPath(int index) const {
    const double r = m_radius;
    // Centres step left by r + 1: with r = 3, index 0 sits at x = -4 and index 1 at x = -8, so
    // neighbouring circles overlap by r - 1.
    const double c = -(r + 1) * (index + 1);
    const QRectF own = circleBox(QPointF(c, r), r);
    QPainterPath path;
    if (index == m_colors.size() - 1) {
        path.addEllipse(own);
        return path;
    }
    // The angles run clockwise with y down; Qt's run counter-clockwise, hence the signs.
    path.setFillRule(Qt::OddEvenFill);
    path.arcMoveTo(own, -240);
    path.arcTo(own, -240, -240);
    // The cutting circle lies r to the left, one unit closer than the real neighbour, which leaves
    // a thin gap. Both arcs meet at x = c - r/2, and odd-even filling drops the part enclosed
    // twice.
    const QRectF neighbour = circleBox(QPointF(c - r, r), r);
    path.arcTo(neighbour, -300, -120);
    path.closeSubpath();
    return path;
}

void TagPainter::paint(QPainter& painter, QPointF topRight) const {
    painter.save();
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setPen(Qt::NoPen);
    painter.translate(topRight);
    for (int i = 0; i < m_colors.size(); ++i) {
        painter.setBrush(QColor::fromRgba(m_colors[i]));
        painter.drawPath(dotPath(i));
    }
    painter.restore();
}

TagDots::TagDots(const QList<quint32>& colors, double radius, QWidget* parent)
    : QWidget(parent), m_painter(colors, radius) {
    for (quint32 color : colors) m_colors.append(QColor::fromRgba(color));
    setObjectName(QStringLiteral("peerCardTags"));
    setAttribute(Qt::WA_TransparentForMouseEvents);
    setFixedSize(static_cast<int>(std::ceil(m_painter.width())) + 1, static_cast<int>(2 * radius) + 2);
}

void TagDots::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    m_painter.paint(painter, QPointF(width(), 0));
}

}  // namespace quillmar::peer_card

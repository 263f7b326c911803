#pragma once

#include <QColor>
#include <QList>
#include <QPainterPath>
#include <QPointF>
#include <QWidget>
#include <QtGlobal>

class QPainter;

namespace quillmar::peer_card {

// Paints a card's tag dots as a row of overlapping coins anchored at a top-right corner: the
// first tag is the leftmost full dot, and each dot to its right is a crescent cut where its left
// neighbour covers it.
class TagPainter {
  public:
    // `colors` in tag order (ARGB); they are kept reversed, the last tag first.
    TagPainter(const QList<quint32>& colors, double radius);

    const QList<quint32>& colors() const { return m_colors; }
    double radius() const { return m_radius; }
    // The width the dots take left of the anchor.
    double width() const { return (m_radius + 1) * m_colors.size() + m_radius; }

    // Paints with `topRight` as the anchor.
    void paint(QPainter& painter, QPointF topRight) const;
    // The shape of the i-th kept colour relative to the anchor.
    QPainterPath dotPath(int index) const;

  private:
    QList<quint32> m_colors;
    double m_radius;
};

// The tag dots as a widget of their own, the dots' anchor at its top-right corner; it lets the
// pointer through to what lies under it.
class TagDots : public QWidget {
  public:
    // `colors` in tag order (ARGB).
    TagDots(const QList<quint32>& colors, double radius, QWidget* parent = nullptr);
    // The colours in tag order.
    const QList<QColor>& colors() const { return m_colors; }

  protected:
    void paintEvent(QPaintEvent* event) override;

  private:
    QList<QColor> m_colors;
    TagPainter m_painter;
};

}  // namespace quillmar::peer_card

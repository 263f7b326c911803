/*
 * Draws the bar's icons as vector shapes, so they stay sharp at any size and take any colour.
 * paintGlyph wraps the caller's painter in a Canvas, which maps a 24-unit square onto the box;
 * each case then picks a filled or outlined style and draws in those units. When the Canvas goes
 * out of scope, the painter is back in its former state.
 */
#include "ui/common/widgets/peers/peer_tab_icons.h"

#include <QPainter>
#include <QPainterPath>
#include <QPolygonF>

#include <cmath>
#include <numbers>

namespace quillmar::peer_tab_page {

namespace {

// Coordinates in a 24-unit square, scaled into the box.
class Canvas {
  public:
    Canvas(QPainter& painter, const QRectF& box, const QColor& color) : m_painter(painter), m_color(color) {
        m_painter.save();
        m_painter.setRenderHint(QPainter::Antialiasing);
        // The shorter side sets the scale and the drawing is centred: a box of 36 by 30 gives side
        // 30, a shift of 3 to the right and a scale of 1.25.
        const double side = std::min(box.width(), box.height());
        m_painter.translate(box.center().x() - side / 2, box.center().y() - side / 2);
        m_painter.scale(side / 24.0, side / 24.0);
    }
    // Undoes the save in the constructor, so the painter must still be active when the Canvas
    // ends.
    ~Canvas() { m_painter.restore(); }
    // Both styles hand out the same painter. After a call to the other one, a reference taken
    // earlier draws in the new style, so the order of calls within a glyph matters.
    QPainter& filled() {
        m_painter.setPen(Qt::NoPen);
        m_painter.setBrush(m_color);
        return m_painter;
    }
    QPainter& stroked(double width = 2.0) {
        // The width is in canvas units and scales with the glyph: 2.0 in an 18-pixel box is 1.5
        // pixels wide.
        m_painter.setPen(QPen(m_color, width, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin));
        m_painter.setBrush(Qt::NoBrush);
        return m_painter;
    }

  private:
    QPainter& m_painter;
    QColor m_color;
};

QPolygonF starPolygon(QPointF centre, double outer, double inner) {
    QPolygonF star;
    for (int i = 0; i < 10; ++i) {
        // Starts straight up, as y grows downwards, and goes on in steps of 36 degrees; even
        // points lie on the outer radius and odd ones on the inner, which makes five tips.
        const double angle = -std::numbers::pi / 2 + i * std::numbers::pi / 5;
        const double r = i % 2 == 0 ? outer : inner;
        star << centre + QPointF(r * std::cos(angle), r * std::sin(angle));
    }
    return star;
}

// The outline of `path` as a shape to cut out of a filled one.
QPainterPath cut(const QPainterPath& path, double width) {
    // An open line encloses no area to subtract, so it is first widened into a shape. For a closed
    // path just the band along the outline is cut, and its inside stays filled.
    QPainterPathStroker stroker;
    stroker.setWidth(width);
    stroker.setCapStyle(Qt::RoundCap);
    stroker.setJoinStyle(Qt::RoundJoin);
    return stroker.createStroke(path);
}

}  // namespace

Glyph tabGlyph(int tab) {
    switch (tab) {
        case 0:
            return Glyph::clock;
        case 1:
            return Glyph::star;
        case 2:
            return Glyph::compass;
        case 3:
            return Glyph::addressBook;
        case 4:
            return Glyph::deviceGroup;
        default:
            // Any other number, negative ones included, gets the question mark.
            return Glyph::help;
    }
}

void paintGlyph(QPainter& painter, const QRectF& box, Glyph glyph, const QColor& color) {
    Canvas canvas(painter, box, color);
    switch (glyph) {
        case Glyph::clock: {
            QPainterPath face;
            face.addEllipse(QPointF(12, 12), 10, 10);
            QPainterPath hands;
            hands.moveTo(12, 6);
            hands.lineTo(12, 12);
            hands.lineTo(16, 15);
            // The hands are holes, so the background shows through and the glyph needs a single
            // colour.
            canvas.filled().drawPath(face.subtracted(cut(hands, 2.0)));
            break;
        }
        case Glyph::star:
            // The centre sits half a unit low because a star reaches further up than down: this
            // one spans from y = 2 to about 21.
            canvas.filled().drawPolygon(starPolygon(QPointF(12, 12.5), 10.5, 4.5));
            break;
        case Glyph::compass: {
            canvas.stroked(2.0).drawEllipse(QPointF(12, 12), 9.5, 9.5);
            canvas.filled().drawPolygon(
                QPolygonF({QPointF(16.5, 7.5), QPointF(13.5, 13.5), QPointF(7.5, 16.5), QPointF(10.5, 10.5)}));
            break;
        }
        case Glyph::addressBook: {
            QPainterPath book;
            book.addRoundedRect(QRectF(5, 2, 15, 20), 2, 2);
            QPainterPath person;
            person.addEllipse(QPointF(13, 9.5), 2.5, 2.5);
            // Moves to the arc's right end first; without it, arcTo would draw a line from the
            // head to the shoulders.
            person.arcMoveTo(QRectF(8.5, 14, 9, 7), 0);
            person.arcTo(QRectF(8.5, 14, 9, 7), 0, 180);
            QPainter& fill = canvas.filled();
            fill.drawPath(book.subtracted(cut(person, 1.6)));
            // Three binder tabs that stick out 2 units to the left of the book and overlap its
            // edge by 1, so no gap shows.
            for (double y : {5.0, 11.0, 17.0}) fill.drawRect(QRectF(3, y, 3, 2));
            break;
        }
        case Glyph::deviceGroup: {
            QPainter& fill = canvas.filled();
            fill.drawRoundedRect(QRectF(7, 2, 10, 8), 1.5, 1.5);
            fill.drawRoundedRect(QRectF(1, 14, 10, 8), 1.5, 1.5);
            fill.drawRoundedRect(QRectF(13, 14, 10, 8), 1.5, 1.5);
            break;
        }
        case Glyph::help: {
            QPainter& pen = canvas.stroked(2.0);
            pen.drawEllipse(QPointF(12, 12), 10, 10);
            // Qt counts arc angles in sixteenths of a degree, anticlockwise from three o'clock.
            // This one runs from the bottom over the right and the top to the left, and its start
            // at (12, 12) meets the stem drawn next.
            pen.drawArc(QRectF(9, 6, 6, 6), -90 * 16, 270 * 16);
            pen.drawLine(QPointF(12, 12), QPointF(12, 14));
            canvas.filled().drawEllipse(QPointF(12, 17.5), 1.3, 1.3);
            break;
        }
        case Glyph::search: {
            QPainter& pen = canvas.stroked(2.4);
            pen.drawEllipse(QPointF(10, 10), 6, 6);
            pen.drawLine(QPointF(14.5, 14.5), QPointF(20.5, 20.5));
            break;
        }
        case Glyph::refresh: {
            QPainter& pen = canvas.stroked(2.2);
            // Starts at 60 degrees and covers 290, which leaves a gap of 70 at the right; the
            // arrow head sits on the start, near (16, 5).
            pen.drawArc(QRectF(4, 4, 16, 16), 60 * 16, 290 * 16);
            canvas.filled().drawPolygon(QPolygonF({QPointF(13, 1.5), QPointF(19.5, 5), QPointF(13.5, 9.5)}));
            break;
        }
        case Glyph::close: {
            QPainter& pen = canvas.stroked(2.2);
            pen.drawLine(QPointF(6, 6), QPointF(18, 18));
            pen.drawLine(QPointF(18, 6), QPointF(6, 18));
            break;
        }
        case Glyph::grid: {
            QPainter& fill = canvas.filled();
            for (double x : {3.0, 13.0})
                for (double y : {3.0, 13.0}) fill.drawRoundedRect(QRectF(x, y, 8, 8), 1.5, 1.5);
            break;
        }
        case Glyph::tile: {
            QPainter& fill = canvas.filled();
            fill.drawRoundedRect(QRectF(3, 4, 18, 7), 1.5, 1.5);
            fill.drawRoundedRect(QRectF(3, 13, 18, 7), 1.5, 1.5);
            break;
        }
        case Glyph::list: {
            QPainter& pen = canvas.stroked(2.2);
            for (double y : {6.0, 12.0, 18.0}) {
                // The round cap turns the single point into a dot as wide as the pen.
                pen.drawPoint(QPointF(4, y));
                pen.drawLine(QPointF(8, y), QPointF(20, y));
            }
            break;
        }
        case Glyph::sort: {
            QPainter& pen = canvas.stroked(2.2);
            pen.drawLine(QPointF(3, 6), QPointF(21, 6));
            pen.drawLine(QPointF(3, 12), QPointF(15, 12));
            pen.drawLine(QPointF(3, 18), QPointF(9, 18));
            break;
        }
        case Glyph::tag: {
            QPainterPath tag;
            tag.moveTo(3, 5);
            // Rounds the one corner beside the hole; the others are left to the pen's round joins.
            tag.quadTo(3, 3, 5, 3);
            tag.lineTo(12, 3);
            tag.lineTo(21, 12);
            tag.lineTo(12, 21);
            tag.lineTo(3, 12);
            tag.closeSubpath();
            canvas.stroked(2.0).drawPath(tag);
            canvas.filled().drawEllipse(QPointF(7.5, 7.5), 1.6, 1.6);
            break;
        }
        case Glyph::checkbox: {
            QPainter& pen = canvas.stroked(2.0);
            pen.drawRoundedRect(QRectF(3, 3, 18, 18), 3, 3);
            pen.drawPolyline(QPolygonF({QPointF(8, 12), QPointF(11, 15), QPointF(16, 9)}));
            break;
        }
        case Glyph::selectAll: {
            QPainter& pen = canvas.stroked(1.8);
            pen.drawRoundedRect(QRectF(6, 6, 15, 15), 2.5, 2.5);
            // Just the left and top edges of a second box, so it seems to lie behind the first.
            pen.drawPolyline(QPolygonF({QPointF(3, 17), QPointF(3, 3), QPointF(17, 3)}));
            pen.drawPolyline(QPolygonF({QPointF(10, 13.5), QPointF(12.5, 16), QPointF(17, 11)}));
            break;
        }
        case Glyph::remove: {
            QPainter& fill = canvas.filled();
            // The bin's body starts at y = 8 and the lid ends at 7; that 1-unit gap keeps them
            // apart, while the handle touches the lid.
            fill.drawRoundedRect(QRectF(6, 8, 12, 13), 1.5, 1.5);
            fill.drawRect(QRectF(4, 5, 16, 2));
            fill.drawRect(QRectF(9.5, 3, 5, 2));
            break;
        }
    }
}

}  // namespace quillmar::peer_tab_page

/*
 * Draws a fixed set of icons as vector shapes and hands them out as pixmaps or in a label widget.
 * iconPixmap prepares a transparent pixmap and scales its painter, so that paintIcon can work in
 * the same grid units whatever the icon's size and the screen's pixel ratio. IconView keeps an
 * icon with its size and color and has the pixmap made anew when the color changes. iconNamed
 * takes no part in the drawing; it turns a textual name into an icon value for the caller to use.
 */
#include "ui/common/widgets/icons.h"

#include <QPainter>
#include <QPainterPath>
#include <QTransform>
#include <QPair>
#include <QList>

namespace quillmar::widgets {

namespace {

// The closed outline through `points`, in order.
QPainterPath polygon(std::initializer_list<QPointF> points) {
    // At least one point is required, because the first is read without a check. The closing edge
    // is added here, so callers do not repeat the first point.
    QPainterPath path;
    path.moveTo(*points.begin());
    for (auto it = points.begin() + 1; it != points.end(); ++it) path.lineTo(*it);
    path.closeSubpath();
    return path;
}

// Every icon is drawn on a 24 × 24 grid and scaled to its size.
void paintIcon(QPainter& p, Icon icon, const QColor& color) {
    // Widths are in grid units: 2.2 is 2.2 logical pixels in an icon of 24 and 4.4 in one of 48.
    // Each case sets the pen and brush it needs, as the painter arrives with its defaults;
    // fillPath uses neither.
    QPen pen(color, 2.2, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin);
    // Shapes cut out of a filled area show what lies under the icon.
    auto cutout = [&p](const QPainterPath& path) {
        // The clear mode erases instead of painting and needs a target with an alpha channel. Save
        // and restore keep it away from later drawing. A cutout has to come after the area it
        // opens, or that area would cover it.
        p.save();
        p.setCompositionMode(QPainter::CompositionMode_Clear);
        p.fillPath(path, Qt::transparent);
        p.restore();
    };
    // Turns a line into the outline of its 2.4 wide stroke, because cutout fills its path and a
    // bare line has no area to erase.
    auto stroke = [](const QPainterPath& path) {
        QPainterPathStroker stroker;
        stroker.setWidth(2.4);
        stroker.setCapStyle(Qt::RoundCap);
        stroker.setJoinStyle(Qt::RoundJoin);
        return stroker.createStroke(path);
    };
    auto disc = [&p, &color] {
        p.setPen(Qt::NoPen);
        p.setBrush(color);
        p.drawEllipse(QRectF(2, 2, 20, 20));
    };
    switch (icon) {
        case Icon::cancel: {
            QPainterPath cross;
            cross.moveTo(8, 8);
            cross.lineTo(16, 16);
            cross.moveTo(16, 8);
            cross.lineTo(8, 16);
            disc();
            cutout(stroke(cross));
            break;
        }
        case Icon::checkCircle: {
            QPainterPath tick;
            tick.moveTo(7, 12.5);
            tick.lineTo(10.5, 16);
            tick.lineTo(17, 9);
            disc();
            cutout(stroke(tick));
            break;
        }
        case Icon::info: {
            QPainterPath mark;
            mark.addRect(QRectF(11, 10.5, 2, 6.5));
            mark.addEllipse(QRectF(10.8, 6.5, 2.4, 2.4));
            disc();
            cutout(mark);
            break;
        }
        case Icon::hourglassTop: {
            p.setPen(pen);
            p.setBrush(Qt::NoBrush);
            // The outline passes the waist at (12, 12) twice, once down each side, so the two
            // bulbs meet in a point.
            const QPainterPath glass =
                polygon({{6, 3}, {18, 3}, {18, 7}, {12, 12}, {18, 17}, {18, 21}, {6, 21}, {6, 17}, {12, 12}, {6, 7}});
            p.drawPath(glass);
            const QPainterPath sand = polygon({{8, 5}, {16, 5}, {16, 6.5}, {12, 10}, {8, 6.5}});
            p.fillPath(sand, color);
            break;
        }
        case Icon::adminPanelSettings: {
            QPainterPath shield;
            shield.moveTo(12, 2);
            shield.lineTo(20, 5);
            shield.lineTo(20, 11);
            shield.cubicTo(20, 16, 16.5, 20, 12, 22);
            shield.cubicTo(7.5, 20, 4, 16, 4, 11);
            shield.lineTo(4, 5);
            shield.closeSubpath();
            p.fillPath(shield, color);
            QPainterPath person;
            person.addEllipse(QRectF(10, 7, 4, 4));
            // The head ends at y = 11 and the shoulders start at 12, so a strip of the shield
            // stays between them.
            person.addRoundedRect(QRectF(8, 12, 8, 5), 2.5, 2.5);
            cutout(person);
            break;
        }
        case Icon::close:
            p.setPen(pen);
            p.drawLine(QPointF(6, 6), QPointF(18, 18));
            p.drawLine(QPointF(18, 6), QPointF(6, 18));
            break;
        case Icon::done:
            p.setPen(pen);
            p.drawPolyline(QPolygonF({QPointF(5, 12.5), QPointF(10, 17.5), QPointF(19, 7)}));
            break;
        case Icon::lock:
            p.setPen(pen);
            p.setBrush(Qt::NoBrush);
            // Arc angles are in sixteenths of a degree, counter-clockwise from three o'clock, so
            // 180 * 16 draws the upper half of the ellipse. It ends at y = 8, the middle of its
            // box, where the straight lines take over down to the body at 10.
            p.drawArc(QRectF(8, 3, 8, 10), 0, 180 * 16);
            p.drawLine(QPointF(8, 8), QPointF(8, 10));
            p.drawLine(QPointF(16, 8), QPointF(16, 10));
            p.setPen(Qt::NoPen);
            p.setBrush(color);
            p.drawRoundedRect(QRectF(5, 10, 14, 11), 2, 2);
            break;
        case Icon::visibility:
        case Icon::visibilityOff: {
            p.setPen(pen);
            p.setBrush(Qt::NoBrush);
            QPainterPath eye;
            eye.moveTo(2, 12);
            // The curve does not reach its control point: it goes half way there from its ends at
            // y = 12, so the lids peak at 7 and 17 and not at 2 and 22.
            eye.quadTo(12, 2, 22, 12);
            eye.quadTo(12, 22, 2, 12);
            p.drawPath(eye);
            p.setBrush(color);
            p.drawEllipse(QRectF(9, 9, 6, 6));
            if (icon == Icon::visibilityOff) {
                p.drawLine(QPointF(4, 3), QPointF(20, 21));
            }
            break;
        }
        case Icon::account:
            p.setPen(Qt::NoPen);
            p.setBrush(color);
            p.drawEllipse(QRectF(8, 3, 8, 8));
            p.drawRoundedRect(QRectF(4, 13, 16, 8), 4, 4);
            break;
        case Icon::deleteIcon:
            p.setPen(Qt::NoPen);
            p.setBrush(color);
            p.drawRect(QRectF(5, 5, 14, 2));
            p.drawRect(QRectF(10, 3, 4, 2));
            p.drawRoundedRect(QRectF(6, 8, 12, 13), 1.5, 1.5);
            break;
        case Icon::wrench: {
            p.setPen(QPen(color, 3, Qt::SolidLine, Qt::RoundCap));
            p.drawLine(QPointF(6, 18), QPointF(14, 10));
            p.setPen(pen);
            p.setBrush(Qt::NoBrush);
            // Runs from -60 degrees counter-clockwise to 240, which leaves a gap of 60 degrees
            // centred on straight down.
            p.drawArc(QRectF(12, 3, 9, 9), -60 * 16, 300 * 16);
            break;
        }
        case Icon::addressBook:
            p.setPen(Qt::NoPen);
            p.setBrush(color);
            p.drawRoundedRect(QRectF(5, 2, 14, 20), 2, 2);
            {
                // The block limits this path to its case; without it, the jump to a later label
                // would cross its initialisation, which C++ does not allow.
                QPainterPath person;
                person.addEllipse(QRectF(10, 7, 4, 4));
                person.addRoundedRect(QRectF(8.5, 12, 7, 4), 2, 2);
                cutout(person);
            }
            break;
        case Icon::password: {
            p.setPen(QPen(color, 1.8, Qt::SolidLine, Qt::RoundCap));
            // Three asterisks, each made of one upright and two diagonal strokes that cross at (x,
            // 10).
            for (const double x : {5.0, 12.0, 19.0}) {
                p.drawLine(QPointF(x, 6.5), QPointF(x, 13.5));
                p.drawLine(QPointF(x - 3, 8), QPointF(x + 3, 12));
                p.drawLine(QPointF(x + 3, 8), QPointF(x - 3, 12));
            }
            p.setPen(pen);
            p.drawLine(QPointF(3, 19), QPointF(21, 19));
            break;
        }
        case Icon::warning: {
            const QPainterPath triangle = polygon({{12, 2.5}, {22.5, 21}, {1.5, 21}});
            p.fillPath(triangle, color);
            QPainterPath mark;
            mark.addRect(QRectF(11, 9, 2, 6.5));
            mark.addEllipse(QRectF(10.8, 16.5, 2.4, 2.4));
            cutout(mark);
            break;
        }
        case Icon::edit: {
            const QPainterPath pencil = polygon({{3, 21}, {4, 16}, {15.5, 4.5}, {19.5, 8.5}, {8, 20}});
            p.fillPath(pencil, color);
            p.save();
            // The rounded end is drawn around its own origin. After the move and the turn, its
            // long side runs parallel to the pencil edge from (15.5, 4.5) to (19.5, 8.5), with its
            // centre 1.1 units right of and above that edge's middle at (17.5, 6.5).
            p.translate(18.6, 5.4);
            p.rotate(45);
            p.setPen(Qt::NoPen);
            p.setBrush(color);
            p.drawRoundedRect(QRectF(-2.8, -1.6, 5.6, 3.2), 1, 1);
            p.restore();
            break;
        }
        case Icon::key: {
            p.setPen(pen);
            p.setBrush(Qt::NoBrush);
            p.drawEllipse(QRectF(2.5, 8, 8, 8));
            p.drawLine(QPointF(10.5, 12), QPointF(21, 12));
            p.drawLine(QPointF(17, 12), QPointF(17, 15.5));
            p.drawLine(QPointF(20.5, 12), QPointF(20.5, 16));
            break;
        }
        case Icon::importFrom:
        case Icon::exportTo: {
            p.setPen(pen);
            p.setBrush(Qt::NoBrush);
            // Tray and shaft are common to both icons; only the arrow head differs, sitting at the
            // lower end (12, 15) for import and at the upper end (12, 3) for export.
            p.drawPolyline(QPolygonF({QPointF(4, 14), QPointF(4, 20), QPointF(20, 20), QPointF(20, 14)}));
            p.drawLine(QPointF(12, 3), QPointF(12, 15));
            if (icon == Icon::importFrom) {
                p.drawPolyline(QPolygonF({QPointF(7.5, 10.5), QPointF(12, 15), QPointF(16.5, 10.5)}));
            } else {
                p.drawPolyline(QPolygonF({QPointF(7.5, 7.5), QPointF(12, 3), QPointF(16.5, 7.5)}));
            }
            break;
        }
        case Icon::chat: {
            QPainterPath bubble;
            bubble.addRoundedRect(QRectF(2, 3, 20, 14), 3, 3);
            bubble.moveTo(6, 16);
            bubble.lineTo(6, 21.5);
            bubble.lineTo(11.5, 16);
            bubble.closeSubpath();
            p.fillPath(bubble.simplified(), color);
            break;
        }
        case Icon::arrowDropDown: {
            const QPainterPath arrow = polygon({{6, 9}, {18, 9}, {12, 16}});
            p.fillPath(arrow, color);
            break;
        }
        case Icon::add:
            p.setPen(pen);
            p.drawLine(QPointF(12, 4), QPointF(12, 20));
            p.drawLine(QPointF(4, 12), QPointF(20, 12));
            break;
        case Icon::settings: {
            // Eight teeth around a ring.
            QPainterPath gear;
            for (int i = 0; i < 8; ++i) {
                // A point is turned first and moved second, although the calls stand the other way
                // round. The middle of the tooth's outer edge is (0, -11); for i = 2 the turn of
                // 90 degrees takes it to (11, 0) and the move to (23, 12).
                QTransform turn;
                turn.translate(12, 12);
                turn.rotate(i * 45.0);
                QPainterPath tooth;
                tooth.addRoundedRect(QRectF(-2, -11, 4, 6), 1, 1);
                gear.addPath(turn.map(tooth));
            }
            gear.addEllipse(QPointF(12, 12), 7.5, 7.5);
            p.fillPath(gear.simplified(), color);
            QPainterPath hole;
            hole.addEllipse(QPointF(12, 12), 3, 3);
            cutout(hole);
            break;
        }
        case Icon::home: {
            // The door is a notch in the outline, from x = 9.5 to 14.5 and up to y = 15, so
            // nothing has to be cut out afterwards.
            const QPainterPath house = polygon({{12, 3},
                                                {22, 12},
                                                {19, 12},
                                                {19, 21},
                                                {14.5, 21},
                                                {14.5, 15},
                                                {9.5, 15},
                                                {9.5, 21},
                                                {5, 21},
                                                {5, 12},
                                                {2, 12}});
            p.fillPath(house, color);
            break;
        }
        case Icon::chatBubbleOutline: {
            p.setPen(QPen(color, 2, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin));
            p.setBrush(Qt::NoBrush);
            QPainterPath bubble;
            bubble.moveTo(6, 4);
            bubble.lineTo(18, 4);
            bubble.quadTo(21, 4, 21, 7);
            bubble.lineTo(21, 14);
            bubble.quadTo(21, 17, 18, 17);
            bubble.lineTo(10, 17);
            bubble.lineTo(5, 21);
            bubble.lineTo(5, 17);
            bubble.quadTo(3, 16.5, 3, 14);
            bubble.lineTo(3, 7);
            bubble.quadTo(3, 4, 6, 4);
            p.drawPath(bubble);
            break;
        }
        case Icon::arrowBack:
            p.setPen(pen);
            // The shaft stops half a unit short of the tip at x = 4, which keeps its round end
            // inside the rounded point of the head. The forward, upward and downward arrows do the
            // same.
            p.drawLine(QPointF(20, 12), QPointF(4.5, 12));
            p.drawPolyline(QPolygonF({QPointF(11, 5), QPointF(4, 12), QPointF(11, 19)}));
            break;
        case Icon::arrowForward:
            p.setPen(pen);
            p.drawLine(QPointF(4, 12), QPointF(19.5, 12));
            p.drawPolyline(QPolygonF({QPointF(13, 5), QPointF(20, 12), QPointF(13, 19)}));
            break;
        case Icon::moreHoriz:
            p.setPen(Qt::NoPen);
            p.setBrush(color);
            for (double x : {6.0, 12.0, 18.0}) {
                p.drawEllipse(QPointF(x, 12), 2, 2);
            }
            break;
        case Icon::expandMore:
            p.setPen(pen);
            p.drawPolyline(QPolygonF({QPointF(6, 9), QPointF(12, 15), QPointF(18, 9)}));
            break;
        case Icon::desktop:
        case Icon::desktopOutlined: {
            const QRectF screen(2, 4, 20, 13);
            if (icon == Icon::desktop) {
                p.fillRect(screen, color);
            } else {
                p.setPen(QPen(color, 2, Qt::SolidLine, Qt::SquareCap, Qt::MiterJoin));
                p.setBrush(Qt::NoBrush);
                // The pen is 2 wide and straddles the rectangle's edge, so an inset of 1 makes the
                // outer border match the filled screen.
                p.drawRect(screen.adjusted(1, 1, -1, -1));
            }
            p.fillRect(QRectF(10, 17, 4, 2), color);
            p.fillRect(QRectF(7, 19, 10, 2), color);
            break;
        }
        case Icon::fileCopy:
        case Icon::fileCopyOutlined: {
            // The sheet behind shows as an L along the left and bottom of the front one.
            p.setPen(Qt::NoPen);
            p.setBrush(color);
            p.drawRect(QRectF(3, 6, 2, 15));
            p.drawRect(QRectF(3, 19, 13, 2));
            const QRectF front(8, 2, 13, 15);
            if (icon == Icon::fileCopy) {
                p.drawRoundedRect(front, 1.5, 1.5);
            } else {
                p.setPen(QPen(color, 2, Qt::SolidLine, Qt::SquareCap, Qt::MiterJoin));
                p.setBrush(Qt::NoBrush);
                p.drawRoundedRect(front.adjusted(1, 1, -1, -1), 1, 1);
            }
            break;
        }
        case Icon::transfer:
            p.setPen(pen);
            p.drawLine(QPointF(4, 8), QPointF(19, 8));
            p.drawPolyline(QPolygonF({QPointF(15, 4), QPointF(19, 8), QPointF(15, 12)}));
            // The lower arrow is the upper one turned by 180 degrees around (12, 12): (4, 8)
            // becomes (20, 16).
            p.drawLine(QPointF(20, 16), QPointF(5, 16));
            p.drawPolyline(QPolygonF({QPointF(9, 12), QPointF(5, 16), QPointF(9, 20)}));
            break;
        case Icon::arrowUpward:
            p.setPen(pen);
            p.drawLine(QPointF(12, 20), QPointF(12, 4.5));
            p.drawPolyline(QPolygonF({QPointF(5, 11), QPointF(12, 4), QPointF(19, 11)}));
            break;
        case Icon::arrowDownward:
            p.setPen(pen);
            p.drawLine(QPointF(12, 4), QPointF(12, 19.5));
            p.drawPolyline(QPolygonF({QPointF(5, 13), QPointF(12, 20), QPointF(19, 13)}));
            break;
        case Icon::chevronRight:
            p.setPen(pen);
            p.drawPolyline(QPolygonF({QPointF(9, 6), QPointF(15, 12), QPointF(9, 18)}));
            break;
        case Icon::search:
            p.setPen(pen);
            p.setBrush(Qt::NoBrush);
            p.drawEllipse(QPointF(10, 10), 6, 6);
            p.drawLine(QPointF(14.5, 14.5), QPointF(20, 20));
            break;
        case Icon::refresh: {
            p.setPen(pen);
            p.setBrush(Qt::NoBrush);
            // Three quarters of a circle, the head of the arrow at its open end.
            p.drawArc(QRectF(5, 5, 14, 14), 60 * 16, 290 * 16);
            p.setPen(Qt::NoPen);
            // The head covers the arc's start at 60 degrees, about (15.5, 5.9) on the circle of
            // radius 7 around (12, 12). The span of 290 degrees ends at 350, which leaves 70
            // degrees open.
            p.fillPath(polygon({{14, 2.5}, {20.5, 5}, {15.5, 10}}), color);
            break;
        }
        case Icon::folder:
        case Icon::createNewFolder: {
            const QPainterPath shape = polygon({{2, 5}, {9, 5}, {11, 7}, {22, 7}, {22, 20}, {2, 20}});
            p.fillPath(shape, color);
            if (icon == Icon::createNewFolder) {
                QPainterPath plus;
                plus.addRect(QRectF(13, 10, 2, 8));
                plus.addRect(QRectF(10, 13, 8, 2));
                cutout(plus);
            }
            break;
        }
        case Icon::file: {
            p.fillPath(polygon({{5, 2}, {14, 2}, {20, 8}, {20, 22}, {5, 22}}), color);
            // The sheet's slanted corner runs from (14, 2) to (20, 8); clearing the triangle below
            // it shows the fold as a gap.
            cutout(polygon({{14, 2}, {14, 8}, {20, 8}}));
            break;
        }
        case Icon::hardDrive: {
            QPainterPath body;
            body.addRoundedRect(QRectF(2, 7, 20, 10), 2, 2);
            p.fillPath(body, color);
            QPainterPath light;
            light.addEllipse(QPointF(17.5, 12), 1.5, 1.5);
            light.addRect(QRectF(5, 11, 7, 2));
            cutout(light);
            break;
        }
        case Icon::cloudOff: {
            QPainterPath cloud;
            cloud.addEllipse(QRectF(7, 5, 10, 10));
            cloud.addEllipse(QRectF(3, 10, 8, 8));
            cloud.addEllipse(QRectF(13, 9, 9, 9));
            cloud.addRoundedRect(QRectF(7, 12, 11, 6), 1, 1);
            p.fillPath(cloud.simplified(), color);
            p.setPen(pen);
            p.drawLine(QPointF(3, 3), QPointF(21, 21));
            break;
        }
    }
}

}  // namespace

// Compares the whole name, case included, and returns no value for one that is not in the table.
// The sharp and outlined names lead to different drawings for the desktop and file copy icons
// only; for the others they share one. The list is built on the first call and kept.
std::optional<Icon> iconNamed(const QString& name) {
    // clang-format off
    static const QList<QPair<QString, Icon>> names = {
        {QStringLiteral("home"), Icon::home},
        {QStringLiteral("home_sharp"), Icon::home},
        {QStringLiteral("home_outlined"), Icon::home},
        {QStringLiteral("desktop_windows_sharp"), Icon::desktop},
        {QStringLiteral("desktop_windows_outlined"), Icon::desktopOutlined},
        {QStringLiteral("settings"), Icon::settings},
        {QStringLiteral("settings_sharp"), Icon::settings},
        {QStringLiteral("settings_outlined"), Icon::settings},
        {QStringLiteral("close"), Icon::close},
        {QStringLiteral("add"), Icon::add},
        {QStringLiteral("chat"), Icon::chat},
        {QStringLiteral("lock"), Icon::lock},
        {QStringLiteral("account"), Icon::account},
        {QStringLiteral("forward_sharp"), Icon::arrowForward},
        {QStringLiteral("forward_outlined"), Icon::arrowForward},
        {QStringLiteral("file_copy_sharp"), Icon::fileCopy},
        {QStringLiteral("file_copy_outlined"), Icon::fileCopyOutlined},
    };
    // clang-format on
    for (const auto& [known, icon] : names) {
        if (known == name) {
            return icon;
        }
    }
    return std::nullopt;
}

// The pixmap gets size times ratio device pixels, rounded: 24 at a ratio of 1.5 gives 36 by 36.
// Because the ratio is set before the painter is created, drawing coordinates stay in logical
// pixels.
QPixmap iconPixmap(Icon icon, int size, const QColor& color, qreal devicePixelRatio) {
    QPixmap pixmap(QSize(size, size) * devicePixelRatio);
    pixmap.setDevicePixelRatio(devicePixelRatio);
    // A new pixmap has undefined content, and filling it with a transparent color also gives it
    // the alpha channel that the cutouts need.
    pixmap.fill(Qt::transparent);
    QPainter painter(&pixmap);
    painter.setRenderHint(QPainter::Antialiasing);
    // Dividing by 24.0 keeps the fraction; in whole numbers a size of 16 would give a scale of 0.
    painter.scale(size / 24.0, size / 24.0);
    paintIcon(painter, icon, color);
    return pixmap;
}

IconView::IconView(Icon icon, int size, const QColor& color, QWidget* parent)
    : QLabel(parent), m_icon(icon), m_size(size), m_color(color) {
    setFixedSize(size, size);
    repaintIcon();
}

void IconView::setColor(const QColor& color) {
    // The color is part of the finished pixmap, so storing the new one changes nothing on screen
    // until the icon is drawn again.
    m_color = color;
    repaintIcon();
}

// Reads the widget's pixel ratio at each call, so the pixmap has enough device pixels while the
// label still shows it at its logical size.
void IconView::repaintIcon() { setPixmap(iconPixmap(m_icon, m_size, m_color, devicePixelRatioF())); }

}  // namespace quillmar::widgets

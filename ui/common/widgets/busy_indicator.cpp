/*
 * Drives a turning arc from one periodic timer: each tick steps the angle and asks for a repaint,
 * which draws the arc from there.
 */
#include "ui/common/widgets/busy_indicator.h"

#include <QPainter>
#include <QPen>

namespace quillmar::widgets {

BusyIndicator::BusyIndicator(utils::Timers& timers, QColor color, int diameter, int thickness)
    : m_color(color), m_thickness(thickness), m_timer(timers) {
    setObjectName(QStringLiteral("busyIndicator"));
    setFixedSize(diameter, diameter);
    m_timer.startPeriodic(kStepMs, [this] {
        m_angle = (m_angle + kStepDegrees) % 360;
        update();
    });
}

void BusyIndicator::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setPen(QPen(m_color, m_thickness, Qt::SolidLine, Qt::RoundCap));
    // Qt takes sixteenths of a degree, positive being counter-clockwise; the minus makes the arc
    // turn clockwise, so an angle of 30 starts it at -480.
    painter.drawArc(rect().adjusted(m_thickness, m_thickness, -m_thickness, -m_thickness), -m_angle * 16, 270 * 16);
}

}  // namespace quillmar::widgets

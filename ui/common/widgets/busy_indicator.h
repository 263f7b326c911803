#pragma once

#include <QColor>
#include <QWidget>

#include "ui/utils/timer.h"

namespace quillmar::widgets {

// The circular progress indicator: an arc of three quarters that turns by 30 degrees every
// `kStepMs` of `timers`, painted `thickness` wide inside a square of `diameter`.
class BusyIndicator : public QWidget {
  public:
    static constexpr int kStepMs = 50;
    static constexpr int kStepDegrees = 30;

    BusyIndicator(utils::Timers& timers, QColor color, int diameter = 24, int thickness = 3);

    QColor color() const { return m_color; }
    int thickness() const { return m_thickness; }
    // Where the arc starts, in degrees counter-clockwise from three o'clock.
    int angle() const { return m_angle; }

  protected:
    void paintEvent(QPaintEvent* event) override;

  private:
    QColor m_color;
    int m_thickness;
    int m_angle = 0;
    utils::ScopedTimer m_timer;
};

}  // namespace quillmar::widgets

#pragma once

#include <QMargins>
#include <QWidget>

#include <functional>
#include <optional>

namespace quillmar::desktop {

// A vertical line 1 px wide in 0xC8B1AFAF (a list's column resizer). Over it the pointer shows
// the left-right resize cursor; each move of a press that started on it reports the horizontal
// distance moved, positive to the right. Hovering without a press reports nothing.
class DraggableDivider : public QWidget {
  public:
    static constexpr QRgb kColor = 0xC8B1AFAF;

    DraggableDivider(std::function<void(double dx)> onPointerMove, QMargins padding = {}, QWidget* parent = nullptr);

    QSize sizeHint() const override;

  protected:
    void paintEvent(QPaintEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;

  private:
    std::function<void(double)> m_onPointerMove;
    QMargins m_padding;
    std::optional<double> m_lastX;
};

}  // namespace quillmar::desktop

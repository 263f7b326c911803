#pragma once

#include <QColor>
#include <QString>
#include <QToolButton>

#include <functional>

#include "ui/common/shell_context.h"
#include "ui/utils/timer.h"

namespace quillmar::desktop {

// A rounded icon button filled with `hoverColor` while hovered and `color` otherwise; its tooltip
// shows after 300 ms of hovering.
class MenuButton : public QToolButton {
  public:
    MenuButton(common::ShellContext& context, const QIcon& icon, QString tooltip, QColor color, QColor hoverColor,
               std::function<void()> onPressed, QWidget* parent = nullptr);

    bool hovered() const { return m_hover; }
    bool tooltipShown() const { return m_tooltipShown; }

  protected:
    void enterEvent(QEnterEvent* event) override;
    void leaveEvent(QEvent* event) override;
    bool event(QEvent* event) override;

  private:
    void restyle();
    QString m_tooltip;
    QColor m_color;
    QColor m_hoverColor;
    bool m_hover = false;
    bool m_tooltipShown = false;
    utils::ScopedTimer m_tooltipTimer;
};

}  // namespace quillmar::desktop

#pragma once

#include <QColor>
#include <QString>
#include <QToolButton>

#include <functional>

#include "ui/common/shell_context.h"
#include "ui/desktop/widgets/delayed_tooltip.h"

namespace quillmar::desktop {

// A rounded icon button filled with `hoverColor` while hovered and `color` otherwise; its tooltip
// shows after 300 ms of hovering.
class MenuButton : public QToolButton {
  public:
    MenuButton(common::ShellContext& context, const QIcon& icon, QString tooltip, QColor color, QColor hoverColor,
               std::function<void()> onPressed, QWidget* parent = nullptr);

    bool hovered() const { return m_hover; }
    bool tooltipShown() const { return m_tooltip->shown(); }

  protected:
    void enterEvent(QEnterEvent* event) override;
    void leaveEvent(QEvent* event) override;

  private:
    void restyle();
    QColor m_color;
    QColor m_hoverColor;
    bool m_hover = false;
    DelayedTooltip* m_tooltip;
};

}  // namespace quillmar::desktop

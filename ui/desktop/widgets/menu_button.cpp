#include "ui/desktop/widgets/menu_button.h"

#include <QEnterEvent>
#include <QToolTip>

namespace quillmar::desktop {

namespace {

constexpr int kTooltipDelayMs = 300;

}  // namespace

MenuButton::MenuButton(common::ShellContext& context, const QIcon& icon, QString tooltip, QColor color,
                       QColor hoverColor, std::function<void()> onPressed, QWidget* parent)
    : QToolButton(parent),
      m_tooltip(std::move(tooltip)),
      m_color(color),
      m_hoverColor(hoverColor),
      m_tooltipTimer(context.timers) {
    setObjectName(QStringLiteral("menuButton"));
    setIcon(icon);
    setAutoRaise(true);
    connect(this, &QToolButton::clicked, this, [onPressed] {
        if (onPressed) {
            onPressed();
        }
    });
    restyle();
}

void MenuButton::restyle() {
    const QColor fill = m_hover ? m_hoverColor : m_color;
    setStyleSheet(QStringLiteral("QToolButton { background: %1; border-radius: 6px; padding: 4px; border: none; }")
                      .arg(fill.name(QColor::HexArgb)));
}

void MenuButton::enterEvent(QEnterEvent* event) {
    QToolButton::enterEvent(event);
    m_hover = true;
    restyle();
    m_tooltipTimer.startOnce(kTooltipDelayMs, [this] {
        m_tooltipShown = true;
        QToolTip::showText(mapToGlobal(rect().bottomLeft()), m_tooltip, this);
    });
}

void MenuButton::leaveEvent(QEvent* event) {
    QToolButton::leaveEvent(event);
    m_hover = false;
    restyle();
    m_tooltipTimer.stop();
    if (m_tooltipShown) {
        m_tooltipShown = false;
        QToolTip::hideText();
    }
}

bool MenuButton::event(QEvent* event) {
    // The tooltip comes from the 300 ms timer, not from the style's own delay.
    if (event->type() == QEvent::ToolTip) {
        return true;
    }
    return QToolButton::event(event);
}

}  // namespace quillmar::desktop

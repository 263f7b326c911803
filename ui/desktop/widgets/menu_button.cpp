/*
 * Builds a flat icon button whose background follows the pointer. Enter and leave events set the
 * hover flag and rebuild the style sheet from it, while a separate helper times the tooltip.
 */
#include "ui/desktop/widgets/menu_button.h"

#include <QEnterEvent>

namespace quillmar::desktop {

namespace {

constexpr int kTooltipDelayMs = 300;

}  // namespace

MenuButton::MenuButton(common::ShellContext& context, const QIcon& icon, QString tooltip, QColor color,
                       QColor hoverColor, std::function<void()> onPressed, QWidget* parent)
    : QToolButton(parent),
      m_color(color),
      m_hoverColor(hoverColor),
      m_tooltip(new DelayedTooltip(this, context.timers, kTooltipDelayMs, [tooltip] { return tooltip; })) {
    setObjectName(QStringLiteral("menuButton"));
    setIcon(icon);
    setAutoRaise(true);
    // Bound to `clicked`, so the action runs on release inside the button, not on the press.
    connect(this, &QToolButton::clicked, this, [onPressed] {
        if (onPressed) {
            onPressed();
        }
    });
    restyle();
}

void MenuButton::restyle() {
    const QColor fill = m_hover ? m_hoverColor : m_color;
    // `HexArgb` keeps the colour's transparency: half-transparent red becomes "#80ff0000".
    setStyleSheet(QStringLiteral("QToolButton { background: %1; border-radius: 8px; padding: 4px; border: none; }")
                      .arg(fill.name(QColor::HexArgb)));
}

void MenuButton::enterEvent(QEnterEvent* event) {
    QToolButton::enterEvent(event);
    m_hover = true;
    restyle();
}

void MenuButton::leaveEvent(QEvent* event) {
    QToolButton::leaveEvent(event);
    m_hover = false;
    restyle();
}

}  // namespace quillmar::desktop

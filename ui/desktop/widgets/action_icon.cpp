/*
 * Draws and drives a small square icon button for title rows. ActionIcon stores no hover or press
 * state of its own: paintEvent() asks glyphColor() and backgroundColor(), which work the colours
 * out from the options, the pointer and the current theme. Hover and brightness changes just cause
 * a repaint. A press reaches onTapDown at once, while onTap waits for the button's clicked signal.
 * makeAddButton() builds one that asks the main window, through the window manager, to come to the
 * front.
 */
#include "ui/desktop/widgets/action_icon.h"

#include <QMouseEvent>
#include <QPainter>

#include "ui/utils/spawn.h"

namespace quillmar::desktop {

namespace {

QCoro::Task<> bringMainWindowToFront(utils::QuillmarMultiWindowManager& manager) {
    co_await manager.call(utils::WindowType::Main, QStringLiteral("main_window_on_top"), QString());
}

}  // namespace

widgets::Icon tabbarIcon(TabbarGlyph glyph) {
    switch (glyph) {
        case TabbarGlyph::settings:
            return widgets::Icon::settings;
        case TabbarGlyph::newConnection:
            break;
    }
    return widgets::Icon::add;
}

ActionIcon::ActionIcon(common::ShellContext& context, ActionIconOptions options, QWidget* parent)
    : QAbstractButton(parent), m_context(context), m_options(std::move(options)) {
    setObjectName(QStringLiteral("actionIcon"));
    setFocusPolicy(Qt::NoFocus);
    setFixedSize(m_options.boxSize, m_options.boxSize);
    // Repainted as the pointer comes and goes.
    setAttribute(Qt::WA_Hover, true);
    const QString message = m_options.message.value_or(QString());
    m_tooltip = new DelayedTooltip(this, context.timers, kTooltipDelayMs, [this, message] {
        return message.isEmpty() ? QString() : m_context.translate(message);
    });
    if (m_options.onTap) {
        setCursor(Qt::PointingHandCursor);
        connect(this, &QAbstractButton::clicked, this, [this] {
            auto tap = m_options.onTap;  // the tap may destroy this icon
            tap();
        });
    }
    m_context.brightness.bind(this, [this](theme::Brightness) { update(); });
}

QColor ActionIcon::glyphColor() const {
    // An icon without onTap stays grey even as a close button under the pointer, so this test has
    // to come first.
    if (!m_options.onTap) {
        return QColor::fromRgba(kInert);
    }
    if (hovered() && m_options.isClose) {
        return Qt::white;
    }
    return QColor::fromRgba(m_context.themeData().tabbar.unSelectedIconColor);
}

QColor ActionIcon::backgroundColor() const {
    if (!hovered() || !m_options.onTap) {
        return Qt::transparent;
    }
    return QColor::fromRgba(m_options.isClose ? kCloseHover : m_context.themeData().tabbar.hoverColor);
}

void ActionIcon::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    painter.fillRect(rect(), backgroundColor());
    const int size = m_options.iconSize;
    const QPixmap glyph = widgets::iconPixmap(m_options.icon, size, glyphColor(), devicePixelRatioF());
    // Centred with integer division: a 12 px glyph in a 27 px box starts at (27 - 12) / 2 = 7,
    // which leaves 8 px on the far side.
    painter.drawPixmap((width() - size) / 2, (height() - size) / 2, glyph);
}

void ActionIcon::mousePressEvent(QMouseEvent* event) {
    QAbstractButton::mousePressEvent(event);
    // Every press is taken, so none reaches the title bar below (which would move the window).
    event->accept();
    // The base class has just set isDown() for a left press inside the button, so presses of other
    // mouse buttons do not reach onTapDown.
    if (isDown() && m_options.onTapDown) {
        m_options.onTapDown(event->globalPosition().toPoint());
    }
}

// The button's tap keeps a reference to `manager`, which must therefore outlive the button.
ActionIcon* makeAddButton(common::ShellContext& context, utils::QuillmarMultiWindowManager& manager, QWidget* parent) {
    auto* button = new ActionIcon(
        context,
        ActionIconOptions{.message = QStringLiteral("New Connection"),
                          .icon = tabbarIcon(TabbarGlyph::newConnection),
                          .onTap = [&manager] { utils::spawn(bringMainWindowToFront(manager), "main_window_on_top"); },
                          .onTapDown = {},
                          .isClose = false,
                          .iconSize = 12,
                          .boxSize = 27},
        parent);
    button->setObjectName(QStringLiteral("addButton"));
    return button;
}

}  // namespace quillmar::desktop

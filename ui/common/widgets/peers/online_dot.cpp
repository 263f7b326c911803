/*
 * Draws a small status circle whose state, colour and tooltip text are settled at construction, so
 * a changed online state needs a new dot.
 */
#include "ui/common/widgets/peers/online_dot.h"

#include <QPainter>

#include "ui/common/shell_context.h"
#include "ui/common/widgets/peers/peer_card_rules.h"
#include "ui/desktop/widgets/delayed_tooltip.h"

namespace quillmar::peer_card {

namespace {

constexpr int kDotRadius = 3;

}  // namespace

OnlineDot::OnlineDot(common::ShellContext& context, bool online, int spaceRight, QWidget* parent)
    : QWidget(parent), m_online(online) {
    setObjectName(QStringLiteral("peerCardOnline"));
    // The room on the right is part of the widget: a spaceRight of 8 gives 14 by 6 pixels, with
    // the circle in the left 6.
    setFixedSize(2 * kDotRadius + spaceRight, 2 * kDotRadius);
    const QString tip = context.translate(online ? QStringLiteral("Online") : QStringLiteral("Offline"));
    new desktop::DelayedTooltip(this, context.timers, kTooltipDelayMs, [tip] { return tip; });
    setProperty("online", online);
}

void OnlineDot::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setPen(Qt::NoPen);
    painter.setBrush(QColor::fromRgba(m_online ? kOnlineColor : kOfflineColor));
    painter.drawEllipse(QRectF(0, 0, 2 * kDotRadius, 2 * kDotRadius));
}

}  // namespace quillmar::peer_card

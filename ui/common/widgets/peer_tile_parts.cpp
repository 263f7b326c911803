#include "ui/common/widgets/peer_tile_parts.h"

#include <QFontMetrics>
#include <QPainter>
#include <QPainterPath>

#include <cmath>
#include <utility>

#include "ui/common/formatter/id_formatter.h"
#include "ui/common/shell_context.h"
#include "ui/desktop/widgets/delayed_tooltip.h"

namespace quillmar::widgets {

QString peerTileName(const model::Peer& peer) {
    return peer.alias.isEmpty() ? id_formatter::formatID(peer.id) : peer.alias;
}

QString peerUserLine(const model::Peer& peer) {
    const bool both = !peer.username.isEmpty() && !peer.hostname.isEmpty();
    return peer.username + (both ? QStringLiteral("@") : QString()) + peer.hostname;
}

QString peerTagsTooltip(const QString& translatedTags, const QStringList& tags) {
    if (tags.isEmpty()) return {};
    return translatedTags + QStringLiteral(": ") + tags.join(QStringLiteral(", "));
}

ElidedText::ElidedText(QString text, int pixelSize, QColor color, QWidget* parent)
    : QWidget(parent), m_text(std::move(text)), m_color(std::move(color)) {
    // A font set directly would give way to the window's style sheet when the widget is polished.
    setStyleSheet(QStringLiteral("font-size: %1px;").arg(pixelSize));
    setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Fixed);
}

QString ElidedText::shownText() const {
    return fontMetrics().elidedText(m_text, Qt::ElideRight, contentsRect().width());
}

QSize ElidedText::sizeHint() const {
    const QFontMetrics metrics = fontMetrics();
    const QMargins margins = contentsMargins();
    return {metrics.horizontalAdvance(m_text) + 1 + margins.left() + margins.right(),
            metrics.height() + margins.top() + margins.bottom()};
}

QSize ElidedText::minimumSizeHint() const {
    const QMargins margins = contentsMargins();
    return {margins.left() + margins.right(), fontMetrics().height() + margins.top() + margins.bottom()};
}

void ElidedText::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    painter.setPen(m_color);
    painter.drawText(contentsRect(), Qt::AlignLeft | Qt::AlignVCenter | Qt::TextSingleLine, shownText());
}

namespace {

constexpr int kDotRadius = 3;

// The shape of dot `index` (0 the rightmost, the last tag's) of `count`, relative to the anchor:
// a circle for the first tag, else a crescent.
QPainterPath dotPath(int index, int count, double radius) {
    const double centre = -(radius + 1) * (index + 1);
    const QRectF own(centre - radius, 0, 2 * radius, 2 * radius);
    QPainterPath path;
    if (index == count - 1) {
        path.addEllipse(own);
        return path;
    }
    // Qt counts angles counter-clockwise on screen, the dots' geometry clockwise: negate them.
    // The dot's arc from 240° round its right side to 120°, then the arc of the circle one radius
    // to the left from 300° to 60° (through this dot's centre); the even-odd rule leaves the part
    // that the neighbour does not cover.
    const QRectF cut = own.translated(-radius, 0);
    path.setFillRule(Qt::OddEvenFill);
    path.arcMoveTo(own, -240);
    path.arcTo(own, -240, -240);
    path.arcTo(cut, -300, -120);
    path.closeSubpath();
    return path;
}

}  // namespace

OnlineDot::OnlineDot(common::ShellContext& context, bool online, int spaceRight, QWidget* parent)
    : QWidget(parent), m_online(online) {
    setFixedSize(2 * kDotRadius + spaceRight, 2 * kDotRadius);
    const QString tooltip = context.translate(online ? QStringLiteral("Online") : QStringLiteral("Offline"));
    new desktop::DelayedTooltip(this, context.timers, kTooltipDelayMs, [tooltip] { return tooltip; });
}

void OnlineDot::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setPen(Qt::NoPen);
    painter.setBrush(QColor::fromRgba(m_online ? kOnlineColor : kOfflineColor));
    painter.drawEllipse(QRectF(0, 0, 2 * kDotRadius, 2 * kDotRadius));
}

TagDots::TagDots(QList<QColor> colors, double radius, QWidget* parent)
    : QWidget(parent), m_colors(std::move(colors)), m_radius(radius) {
    setAttribute(Qt::WA_TransparentForMouseEvents);
    const auto count = static_cast<double>(m_colors.size());
    setFixedSize(static_cast<int>(std::ceil((radius + 1) * count + radius)) + 1,
                 static_cast<int>(std::ceil(2 * radius)) + 1);
}

void TagDots::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setPen(Qt::NoPen);
    painter.translate(width(), 0);
    const auto count = static_cast<int>(m_colors.size());
    // Index 0 is the last tag, drawn rightmost.
    for (int i = 0; i < count; ++i) {
        painter.setBrush(m_colors[count - 1 - i]);
        painter.drawPath(dotPath(i, count, m_radius));
    }
}

}  // namespace quillmar::widgets

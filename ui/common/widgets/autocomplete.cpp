/*
 * Draws one peer suggestion as a clickable row and reports a tap through a callback. The
 * constructor joins a coloured platform block and a panel of names into one row, then lays
 * optional tag dots over it. The dots sit outside the layouts, so the resize handler positions
 * them. The press and release handlers share a flag that decides whether a release counts as a
 * tap.
 */
#include "ui/common/widgets/autocomplete.h"

#include <QHBoxLayout>
#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>
#include <QVBoxLayout>

#include <utility>

#include "ui/common/name_colors.h"
#include "ui/common/shell_context.h"
#include "ui/common/widgets/peers/elided_text.h"
#include "ui/common/widgets/peers/online_dot.h"
#include "ui/common/widgets/peers/peer_card_rules.h"
#include "ui/common/widgets/peers/tag_painter.h"
#include "ui/common/widgets/small_views.h"
#include "ui/desktop/widgets/delayed_tooltip.h"
#include "ui/models/ab_model.h"

namespace quillmar::widgets {

namespace {

using peer_card::ElidedText;

constexpr int kBlockWidth = 42;
constexpr int kPlatformIconSize = 30;
constexpr int kCornerRadius = 5;
constexpr int kPanelInsetLeft = 10;
constexpr int kOnlineDotSpace = 8;
constexpr int kSmallTextPixels = 11;
constexpr int kIdInset = 5;
constexpr double kTagDotRadius = 3;
constexpr int kTagDotsTop = 5;
constexpr int kTagDotsRight = 10;

// A filled rectangle whose corners on one side are rounded.
class RoundedSide : public QWidget {
  public:
    enum class Side { left, right };

    RoundedSide(QColor color, Side side) : m_color(std::move(color)), m_side(side) {}

  protected:
    void paintEvent(QPaintEvent*) override {
        QPainter painter(this);
        painter.setRenderHint(QPainter::Antialiasing);
        const QRectF area = rect();
        QPainterPath shape;
        shape.addRoundedRect(area, kCornerRadius, kCornerRadius);
        // The other side's corners stay square.
        const double half = area.width() / 2;
        QPainterPath square;
        // Uniting the rounded shape with a plain rectangle over the opposite half fills in that
        // half's corners. For a left block 42 wide, the rectangle spans x from 21 to 42, so the
        // corners at x = 0 alone stay round.
        square.addRect(m_side == Side::left ? QRectF(half, 0, half, area.height()) : QRectF(0, 0, half, area.height()));
        painter.fillPath(shape.united(square), m_color);
    }

  private:
    QColor m_color;
    Side m_side;
};

QWidget* platformBlock(const model::Peer& peer) {
    auto* block =
        new RoundedSide(QColor::fromRgba(common::str2color(peer.id + peer.platform, 127)), RoundedSide::Side::left);
    block->setObjectName(QStringLiteral("tilePlatformBlock"));
    block->setFixedWidth(kBlockWidth);
    auto* layout = new QHBoxLayout(block);
    // (42 - 30) / 2 gives 6 on either side, so icon and margins fill the block's width exactly.
    const int inset = (kBlockWidth - kPlatformIconSize) / 2;
    layout->setContentsMargins(inset, inset, inset, inset);
    layout->addWidget(getPlatformImage(QStringLiteral(":"), peer.platform, kPlatformIconSize), 0, Qt::AlignCenter);
    return block;
}

QWidget* namesPanel(common::ShellContext& context, const model::Peer& peer) {
    const theme::ThemeData& theme = context.themeData();
    auto* panel = new RoundedSide(QColor::fromRgba(theme.background), RoundedSide::Side::right);
    panel->setObjectName(QStringLiteral("tileNames"));
    auto* lines = new QVBoxLayout(panel);
    lines->setContentsMargins(kPanelInsetLeft, 0, 0, 0);
    lines->setSpacing(0);
    // This stretch and the one after the user line share the spare height, which centres the two
    // lines vertically.
    lines->addStretch();

    auto* nameRow = new QHBoxLayout;
    nameRow->setContentsMargins(0, 0, 0, 0);
    nameRow->setSpacing(0);
    auto* dot = new peer_card::OnlineDot(context, peer.online, kOnlineDotSpace);
    dot->setObjectName(QStringLiteral("tileOnline"));
    nameRow->addWidget(dot, 0, Qt::AlignVCenter);
    const QColor textColor = QColor::fromRgba(theme.textColor);
    auto* name = new ElidedText(peer_card::cardName(peer), static_cast<int>(theme.titleSmall), textColor);
    name->setObjectName(QStringLiteral("tileName"));
    nameRow->addWidget(name);
    // Without an alias, the id in parentheses is left out.
    if (!peer.alias.isEmpty()) {
        auto* id = new ElidedText(QStringLiteral("(") + peer.id + QStringLiteral(")"), kSmallTextPixels, textColor);
        id->setObjectName(QStringLiteral("tileId"));
        id->setContentsMargins(kIdInset, 0, kIdInset, 0);
        id->setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
        nameRow->addWidget(id);
    }
    nameRow->addStretch(1);
    lines->addLayout(nameRow);

    QColor faded = QColor::fromRgba(theme.textColor);
    // Scales the theme's own alpha instead of replacing it: 1.0 becomes 0.6, and 0.5 becomes 0.3.
    faded.setAlphaF(faded.alphaF() * 0.6);
    auto* userLine = new ElidedText(peer_card::userLine(peer, false), kSmallTextPixels, faded);
    userLine->setObjectName(QStringLiteral("tileUserLine"));
    lines->addWidget(userLine);
    lines->addStretch();
    return panel;
}

}  // namespace

AutocompletePeerTile::AutocompletePeerTile(common::ShellContext& context, const model::AbModel& addressBook,
                                           model::Peer peer, std::function<void()> onPicked, QWidget* parent)
    : QWidget(parent), m_peer(std::move(peer)), m_onPicked(std::move(onPicked)) {
    setObjectName(QStringLiteral("autocompletePeerTile"));
    // The margins are set on the widget itself, so the layout and `contentsRect()` both respect
    // them. The fixed height includes the gap below, which leaves `kRowHeight` for the row.
    setContentsMargins(kInset, 0, kInset, kSpaceBelow);
    setFixedHeight(kRowHeight + kSpaceBelow);
    setCursor(Qt::PointingHandCursor);

    auto* row = new QWidget(this);
    row->setObjectName(QStringLiteral("tileRow"));
    auto* rowLayout = new QHBoxLayout(row);
    rowLayout->setContentsMargins(0, 0, 0, 0);
    rowLayout->setSpacing(0);
    // `peer` was moved from in the initialiser list, so the body must read `m_peer`.
    rowLayout->addWidget(platformBlock(m_peer));
    rowLayout->addWidget(namesPanel(context, m_peer), 1);
    auto* outer = new QVBoxLayout(this);
    outer->setContentsMargins(0, 0, 0, 0);
    outer->setSpacing(0);
    outer->addWidget(row);

    if (!m_peer.tags.isEmpty()) {
        const QList<quint32> colors = peer_card::tagColors(
            m_peer, [&addressBook](const QString& tag) { return addressBook.getCurrentAbTagColor(tag); });
        // A direct child of the tile and in no layout; raised so that it paints over the row.
        m_tagDots = new peer_card::TagDots(colors, kTagDotRadius, this);
        m_tagDots->setObjectName(QStringLiteral("tileTagDots"));
        m_tagDots->raise();
    }
    const QString tooltip =
        peer_card::tagTooltip(m_peer, [&context](const QString& key) { return context.translate(key); });
    if (!tooltip.isEmpty()) setToolTip(desktop::plainTooltip(tooltip));
}

void AutocompletePeerTile::mousePressEvent(QMouseEvent* event) {
    // A press of another button clears the flag, so a right press while the left is held cancels
    // the tap.
    m_pressed = event->button() == Qt::LeftButton;
    event->accept();
}

void AutocompletePeerTile::mouseReleaseEvent(QMouseEvent* event) {
    // Qt sends the release to the widget that took the press, even when the pointer has left it,
    // hence the check against `rect()`. That rectangle includes the gap below the row.
    const bool tapped = m_pressed && event->button() == Qt::LeftButton && rect().contains(event->position().toPoint());
    m_pressed = false;
    event->accept();
    // Kept last, after the flag is reset, so no member is used once the callback has run.
    if (tapped && m_onPicked) m_onPicked();
}

void AutocompletePeerTile::resizeEvent(QResizeEvent* event) {
    QWidget::resizeEvent(event);
    if (m_tagDots != nullptr) {
        const QRect row = contentsRect();
        // `QRect::right()` is the last pixel inside, so adding 1 gives the edge. With the edge at
        // 300 and dots 20 wide, x is 300 - 10 - 20 = 270.
        m_tagDots->move(row.right() + 1 - kTagDotsRight - m_tagDots->width(), row.top() + kTagDotsTop);
    }
}

}  // namespace quillmar::widgets

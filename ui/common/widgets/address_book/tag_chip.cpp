/*
 * Draws a tag as a flat button with colours fixed at construction and a selected state looked up
 * at each paint. A click only calls onTap and leaves the selection alone; when the shared list
 * changes, the binding made in the constructor repaints the chip.
 */
#include "ui/common/widgets/address_book/tag_chip.h"

#include <QPainter>
#include <QPainterPath>

#include <utility>

#include "ui/common/shell_context.h"
#include "ui/common/theme/my_theme.h"

namespace quillmar::address_book {

namespace {

constexpr int kDot = 8;
constexpr int kPadding = 6;
constexpr int kHeight = 26;

}  // namespace

TagChip::TagChip(common::ShellContext& context, TagChipOptions options, QWidget* parent)
    : QAbstractButton(parent),
      m_context(context),
      m_options(std::move(options)),
      m_background(context.themeData().scaffoldBackground),
      m_textColor(context.themeData().textColor) {
    setObjectName(QStringLiteral("abTag:") + m_options.name);
    setCursor(Qt::PointingHandCursor);
    setFocusPolicy(Qt::NoFocus);
    if (m_options.tags) m_options.tags->bind(this, [this](const QStringList&) { update(); });
    connect(this, &QAbstractButton::clicked, this, [this] {
        if (m_options.onTap) m_options.onTap();
    });
}

// Without a list the chip counts as unselected.
bool TagChip::selected() const { return m_options.tags && (*m_options.tags)().contains(m_options.name); }

QSize TagChip::sizeHint() const {
    // A text of 40 pixels gives 12 + 12 + 40 + 1 = 65 with a dot and 53 without.
    const int dot = m_options.dot ? kDot + 4 : 0;
    // One pixel more than the text's advance, which rounds down.
    return {kPadding * 2 + dot + fontMetrics().horizontalAdvance(m_options.text) + 1, kHeight};
}

void TagChip::paintEvent(QPaintEvent*) {
    const QColor tagColor = theme::toColor(m_options.color);
    const bool on = selected();
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    // The inset makes the gaps between chips, since ChipFlow adds none.
    QRectF chip = QRectF(rect()).adjusted(1, 2, -1, -2);
    QPainterPath path;
    path.addRoundedRect(chip, 4, 4);
    painter.fillPath(path, on ? tagColor : theme::toColor(m_background));
    int x = kPadding;
    if (m_options.dot) {
        painter.setPen(Qt::NoPen);
        painter.setBrush(on ? QColor(Qt::white) : tagColor);
        painter.drawEllipse(QRectF(x, (height() - kDot) / 2.0, kDot, kDot));
        x += kDot + 4;
    }
    painter.setPen(on ? QColor(Qt::white) : theme::toColor(m_textColor));
    // At width 65 with a dot, the text starts at 18 and has 41 pixels; a chip narrower than its
    // hint shows an ellipsis.
    const QRect textRect(x, 0, width() - x - kPadding, height());
    painter.drawText(textRect, Qt::AlignVCenter | Qt::AlignLeft,
                     fontMetrics().elidedText(m_options.text, Qt::ElideRight, textRect.width()));
}

}  // namespace quillmar::address_book

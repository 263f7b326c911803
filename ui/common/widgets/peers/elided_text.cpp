/*
 * Paints a single line of text and reports sizes that let a layout shrink it, with the ellipsis
 * worked out afresh from the current width at each paint.
 */
#include "ui/common/widgets/peers/elided_text.h"

#include <QFontMetrics>
#include <QPainter>

#include <utility>

namespace quillmar::peer_card {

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
    // The extra pixel keeps the hinted width above the measured advance, so a widget given its
    // hint has room for the whole text.
    return {metrics.horizontalAdvance(m_text) + 1 + margins.left() + margins.right(),
            metrics.height() + margins.top() + margins.bottom()};
}

QSize ElidedText::minimumSizeHint() const {
    const QMargins margins = contentsMargins();
    // No text width is counted, so a layout may squeeze the line down to its margins while its
    // height stays whole.
    return {margins.left() + margins.right(), fontMetrics().height() + margins.top() + margins.bottom()};
}

void ElidedText::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    painter.setPen(m_color);
    painter.drawText(contentsRect(), Qt::AlignLeft | Qt::AlignVCenter | Qt::TextSingleLine, shownText());
}

}  // namespace quillmar::peer_card

/*
 * Shows one registered plugin entry as a clickable row and passes a click on to tapEntry. The row
 * paints itself: a highlight while hovered or pressed, the title, and a chevron in a square at the
 * right end. kHeight sets both the row's height and the width of that square.
 */
#include "ui/plugin/plugin_entry_view.h"

#include <QPainter>
#include <QPainterPath>

#include "ui/utils/ui_instance.h"

namespace quillmar::plugin {

PluginEntryView::PluginEntryView(UiInstance& instance, PluginUiEntry entry, QWidget* parent)
    : QAbstractButton(parent), m_entry(std::move(entry)) {
    setObjectName(QStringLiteral("pluginEntry"));
    setText(m_entry.title);
    setFixedHeight(kHeight);
    setCursor(Qt::PointingHandCursor);
    UiInstance* target = &instance;
    // With the view as context the connection ends when the view does. The instance is held as a
    // plain pointer and must outlive the view.
    connect(this, &QAbstractButton::clicked, this, [target, this] { tapEntry(*target, m_entry); });
}

// A title 100 wide asks for 100 + 25 + 8 = 133; painting takes 4 off the left and 25 off the
// right, which leaves 104, enough to show it unshortened.
QSize PluginEntryView::sizeHint() const { return {fontMetrics().horizontalAdvance(text()) + kHeight + 8, kHeight}; }

void PluginEntryView::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    if (isDown() || underMouse()) {
        QColor feedback = palette().color(QPalette::Highlight);
        feedback.setAlpha(isDown() ? 60 : 30);
        painter.fillRect(rect(), feedback);
    }
    const QRect textArea = rect().adjusted(4, 0, -kHeight, 0);
    painter.setPen(palette().color(QPalette::WindowText));
    painter.drawText(textArea, Qt::AlignVCenter | Qt::AlignLeft | Qt::TextSingleLine,
                     fontMetrics().elidedText(text(), Qt::ElideRight, textArea.width()));
    // The chevron: a small ">" in the last square of the row.
    const QPointF centre(width() - kHeight / 2.0, height() / 2.0);
    // In a row 200 wide the centre is (187.5, 12.5); dividing by 2.0 keeps the half that integer
    // division would lose.
    QPainterPath chevron;
    chevron.moveTo(centre + QPointF(-2, -4));
    chevron.lineTo(centre + QPointF(2, 0));
    chevron.lineTo(centre + QPointF(-2, 4));
    painter.setPen(QPen(palette().color(QPalette::WindowText), 1.5));
    painter.drawPath(chevron);
}

}  // namespace quillmar::plugin

/*
 * Fills its whole one-pixel height and looks the colour up at each paint, so a change of
 * brightness needs no more than a repaint.
 */
#include "ui/common/widgets/divider.h"

#include <QPainter>

#include "ui/common/shell_context.h"
#include "ui/common/theme/my_theme.h"

namespace quillmar::widgets {

Divider::Divider(common::ShellContext& context, const QString& objectName) : m_context(context) {
    setObjectName(objectName);
    setFixedHeight(1);
    m_context.brightness.bind(this, [this](theme::Brightness) { update(); });
}

void Divider::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    painter.fillRect(rect(), theme::toColor(m_context.themeData().colors.divider));
}

}  // namespace quillmar::widgets

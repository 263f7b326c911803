/*
 * Both overloads end in one routine that puts a styled label on the context's toast layer,
 * measures and places it, and hands its removal to the context's timers. The short form only fills
 * in the theme's text colour.
 */
#include "ui/common/widgets/toast.h"

#include <QLabel>
#include <QPointer>

#include "ui/common/theme/my_theme.h"

namespace quillmar::widgets {

namespace {

constexpr int kToastMs = 3000;
constexpr double kVerticalAlignment = 0.8;

}  // namespace

void showToast(common::ShellContext& context, const QString& text) {
    showToast(context, text, context.themeData().colors.toastText);
}

void showToast(common::ShellContext& context, const QString& text, quint32 textColor) {
    QWidget* layer = context.toastLayer;
    if (layer == nullptr) {
        return;
    }
    const theme::ColorThemeExtension& colors = context.themeData().colors;
    auto* toast = new QLabel(text, layer);
    toast->setObjectName(QStringLiteral("toast"));
    toast->setAttribute(Qt::WA_TransparentForMouseEvents, true);
    toast->setWordWrap(true);
    toast->setMaximumWidth(std::max(100, layer->width() - 40));
    toast->setStyleSheet(
        QStringLiteral("QLabel#toast { color: %1; background: %2; border-radius: 8px; padding: 8px 16px; }")
            .arg(theme::cssColor(textColor), theme::cssColor(colors.toastBackground)));
    toast->adjustSize();
    const QSize free = layer->size() - toast->size();
    // Maps the -1 to 1 scale onto the free height: with 500 pixels free, 500 * 1.8 / 2 puts the
    // top at 450.
    toast->move(free.width() / 2, static_cast<int>(free.height() * (1 + kVerticalAlignment) / 2));
    toast->show();
    toast->raise();
    // The layer owns the label and may delete it before the timer fires; the guard is null then
    // and nothing is deleted twice.
    QPointer<QLabel> guard(toast);
    context.timers.singleShot(kToastMs, [guard] {
        if (guard) {
            guard->deleteLater();
        }
    });
}

}  // namespace quillmar::widgets

/*
 * Shows one short-lived message or busy bar on the window that holds the toast layer. Both entry
 * points find that window, give up quietly when there is none, build a toast as its child and hand
 * it to the shared placing step. That step removes older toasts, positions the new one and starts
 * its timer. A toast ends by click, by timeout or by a newer one.
 */
#include "ui/common/widgets/session_toast.h"

#include <QLabel>
#include <QMouseEvent>
#include <QPointer>
#include <QProgressBar>
#include <QVBoxLayout>

#include "ui/common/theme/my_theme.h"

namespace quillmar::widgets {

namespace {

constexpr double kVerticalAlignment = 0.8;
const char* const kToastName = "sessionToast";

// Closes on a click. It lies on the window above the toast layer, which lets the pointer through.
class SessionToast : public QFrame {
  public:
    explicit SessionToast(QWidget* window) : QFrame(window) { setObjectName(QLatin1String(kToastName)); }

  protected:
    void mousePressEvent(QMouseEvent* event) override {
        event->accept();
        deleteLater();
    }
};

QWidget* toastWindow(common::ShellContext& context) {
    QWidget* layer = context.toastLayer;
    return layer != nullptr ? layer->parentWidget() : nullptr;
}

void place(SessionToast* toast, QWidget* window, common::ShellContext& context, int durationMs) {
    // Older toasts are found by object name among the window's direct children. Their deletion is
    // deferred, so the child list does not change while it is walked.
    for (QObject* child : window->children())
        if (child != toast && child->objectName() == QLatin1String(kToastName)) child->deleteLater();
    toast->adjustSize();
    const QSize free = window->size() - toast->size();
    // The alignment runs from -1 at the top to 1 at the bottom, so 0.8 puts 90% of the free height
    // above the toast: 500 free pixels give y = 450.
    toast->move(free.width() / 2, static_cast<int>(free.height() * (1 + kVerticalAlignment) / 2));
    toast->show();
    toast->raise();
    // The timer is not cancelled when a click or a newer toast removes this one, so it must find a
    // null guard then.
    QPointer<SessionToast> guard(toast);
    context.timers.singleShot(durationMs, [guard] {
        if (guard) guard->deleteLater();
    });
}

}  // namespace

void showSessionToast(common::ShellContext& context, const QString& text, int durationMs, bool isError) {
    QWidget* window = toastWindow(context);
    if (window == nullptr) return;
    const theme::ColorThemeExtension& colors = context.themeData().colors;
    auto* toast = new SessionToast(window);
    auto* column = new QVBoxLayout(toast);
    column->setContentsMargins(16, 8, 16, 8);
    auto* label = new QLabel(toast);
    label->setObjectName(QStringLiteral("sessionToastText"));
    // Peer texts are never read as markup.
    label->setTextFormat(Qt::PlainText);
    label->setText(text);
    label->setWordWrap(true);
    label->setMaximumWidth(std::max(100, window->width() - 72));
    const quint32 textColor = isError ? 0xFFFF0000u : colors.toastText;
    label->setStyleSheet(QStringLiteral("color: %1;").arg(theme::cssColor(textColor)));
    column->addWidget(label);
    // The selector carries the object name because QLabel is a QFrame too and would otherwise get
    // the same background.
    toast->setStyleSheet(QStringLiteral("QFrame#sessionToast { background: %1; border-radius: 8px; }")
                             .arg(theme::cssColor(colors.toastBackground)));
    place(toast, window, context, durationMs);
}

void showLoadingToast(common::ShellContext& context, int durationMs) {
    QWidget* window = toastWindow(context);
    if (window == nullptr) return;
    auto* toast = new SessionToast(window);
    auto* column = new QVBoxLayout(toast);
    column->setContentsMargins(16, 16, 16, 16);
    auto* busy = new QProgressBar(toast);
    busy->setObjectName(QStringLiteral("sessionToastLoading"));
    // An empty range makes the bar show endless activity instead of progress.
    busy->setRange(0, 0);
    busy->setTextVisible(false);
    busy->setFixedSize(48, 6);
    column->addWidget(busy);
    place(toast, window, context, durationMs);
}

}  // namespace quillmar::widgets

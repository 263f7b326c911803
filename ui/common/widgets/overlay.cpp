/*
 * Layers entries over a page and keeps track of the dialogs among them. A host widget follows the
 * page's size, holds the entries as direct children and takes mouse input only while it has some.
 * Each dialog sits on a mask that fills the host and keeps clicks from the page. The manager
 * registers dialogs by tag; dismissing takes them out of the registry and the back handlers before
 * completing them, because completion may resume code that opens another dialog.
 */
#include "ui/common/widgets/overlay.h"

#include <QEvent>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QMouseEvent>
#include <QPainter>
#include <QVBoxLayout>

#include "ui/common/theme/my_theme.h"
#include "ui/common/widgets/busy_indicator.h"
#include "ui/common/widgets/dialog.h"
#include "ui/utils/spawn.h"

namespace quillmar::widgets {

namespace {

// The entry of one dialog: a mask over the whole overlay with the dialog's view centred on it.
class DialogMask : public QWidget {
  public:
    DialogMask(QWidget* parent, QWidget* view, QColor mask, std::function<void()> onMaskClick)
        : QWidget(parent), m_view(view), m_mask(mask), m_onMaskClick(std::move(onMaskClick)) {
        setObjectName(QStringLiteral("dialogMask"));
        auto* layout = new QVBoxLayout(this);
        layout->setContentsMargins(24, 24, 24, 24);
        // Adding the view to the layout makes the mask its parent, so the two are deleted
        // together.
        layout->addWidget(view, 0, Qt::AlignCenter);
    }

  protected:
    void paintEvent(QPaintEvent*) override {
        QPainter painter(this);
        painter.fillRect(rect(), m_mask);
    }
    // Accepted and dropped, since an ignored press would travel on to the parent widget.
    void mousePressEvent(QMouseEvent* event) override { event->accept(); }
    void mouseReleaseEvent(QMouseEvent* event) override {
        event->accept();
        // A release that reaches the mask inside the dialog's frame came from the dialog itself.
        const bool inside = m_view && m_view->geometry().contains(event->position().toPoint());
        if (!inside && m_onMaskClick) {
            m_onMaskClick();
        }
    }

  private:
    QPointer<QWidget> m_view;
    QColor m_mask;
    std::function<void()> m_onMaskClick;
};

}  // namespace

OverlayHost::OverlayHost(QWidget* page) : QWidget(page) {
    setObjectName(QStringLiteral("overlayHost"));
    // An empty host must not block the page beneath; insert and remove switch this.
    setAttribute(Qt::WA_TransparentForMouseEvents, true);
    page->installEventFilter(this);
    follow();
    show();
}

void OverlayHost::insert(QWidget* entry) {
    // Taken before the entry is shown, as showing it may move the focus. Each entry has its own
    // record, so stacked dialogs give the focus back one step at a time.
    m_focusBefore[entry] = window()->focusWidget();
    entry->setParent(this);
    entry->setGeometry(rect());
    entry->show();
    entry->raise();
    setAttribute(Qt::WA_TransparentForMouseEvents, false);
    raise();
}

void OverlayHost::remove(QWidget* entry) {
    // A second call for the same entry does nothing, because the first one cleared its parent.
    if (!contains(entry)) {
        return;
    }
    const QPointer<QWidget> before = m_focusBefore[entry];
    m_focusBefore.erase(entry);
    QWidget* focused = window()->focusWidget();
    // Has to be worked out before hide, which takes the focus away from the entry.
    const bool hadFocus = focused != nullptr && (focused == entry || entry->isAncestorOf(focused));
    entry->hide();
    // Detached now, so that entries() below no longer counts it; the deletion itself waits for the
    // event loop.
    entry->setParent(nullptr);
    entry->deleteLater();
    setAttribute(Qt::WA_TransparentForMouseEvents, entries().isEmpty());
    // The focus returns only if the entry held it, so a widget focused elsewhere in the meantime
    // keeps it. The earlier widget must also still exist, be visible and belong to the same
    // window.
    if (hadFocus && before && before->isVisible() && before->window() == window())
        before->setFocus(Qt::OtherFocusReason);
}

bool OverlayHost::contains(const QWidget* entry) const { return entry != nullptr && entry->parent() == this; }

QList<QWidget*> OverlayHost::entries() const { return findChildren<QWidget*>(QString(), Qt::FindDirectChildrenOnly); }

bool OverlayHost::eventFilter(QObject* watched, QEvent* event) {
    // A widget newly added to the page stacks above the host, so that event also leads to follow,
    // which raises the host again.
    if (watched == parent() && (event->type() == QEvent::Resize || event->type() == QEvent::ChildAdded)) {
        follow();
    }
    return false;
}

void OverlayHost::follow() {
    auto* page = parentWidget();
    setGeometry(page->rect());
    for (QWidget* entry : entries()) {
        entry->setGeometry(rect());
    }
    raise();
}

ToastLayer::ToastLayer(QWidget* window) : QWidget(window) {
    setObjectName(QStringLiteral("toastLayer"));
    setAttribute(Qt::WA_TransparentForMouseEvents, true);
    window->installEventFilter(this);
    setGeometry(window->rect());
    show();
}

bool ToastLayer::eventFilter(QObject* watched, QEvent* event) {
    if (watched == parent() && (event->type() == QEvent::Resize || event->type() == QEvent::ChildAdded)) {
        setGeometry(parentWidget()->rect());
        raise();
    }
    return false;
}

void BackInterceptors::add(const QString& name, std::function<bool()> handler) {
    // Adding a name again replaces its handler and moves it to the end, where handleBack asks
    // first.
    remove(name);
    m_handlers.emplace_back(name, std::move(handler));
}

void BackInterceptors::remove(const QString& name) {
    std::erase_if(m_handlers, [&](const auto& entry) { return entry.first == name; });
}

bool BackInterceptors::contains(const QString& name) const {
    return std::any_of(m_handlers.begin(), m_handlers.end(), [&](const auto& entry) { return entry.first == name; });
}

bool BackInterceptors::handleBack() {
    // Copies: a handler may remove itself or others.
    const auto handlers = m_handlers;
    // The latest handler is asked first. With a and then b added, b runs, and a runs only if b
    // returns false. A handler removed during the loop is still asked, as the copy keeps it.
    for (auto it = handlers.rbegin(); it != handlers.rend(); ++it) {
        if (it->second()) {
            return true;
        }
    }
    return false;
}

OverlayHost* OverlayKeyState::state() const {
    // An overlay set directly wins over the navigator's; with neither the result is null.
    if (overlay) {
        return overlay;
    }
    return navigatorOverlay ? navigatorOverlay() : nullptr;
}

OverlayDialogManager::OverlayDialogManager(common::ShellContext& context, BackInterceptors* backInterceptors)
    : m_context(context), m_backInterceptors(backInterceptors) {}

// The registry is completed first. The weak references then reach dialogs that are still alive but
// no longer registered, so that they are completed too.
OverlayDialogManager::~OverlayDialogManager() {
    dismissAll();
    for (const auto& weak : std::exchange(m_shown, {})) {
        if (auto dialog = weak.lock()) {
            dialog->completeEmpty();
        }
    }
}

QString OverlayDialogManager::takeTag(const std::optional<QString>& tag) {
    if (tag) {
        return *tag;
    }
    // The counter moves on only when a tag is generated; a caller's own tag leaves it alone.
    return QString::number(m_tagCounter++);
}

void OverlayDialogManager::registerDialog(const QString& tag, std::shared_ptr<DialogBase> dialog) {
    // A tag already in use keeps its place in the list and gets the new dialog; the earlier one is
    // released without being completed here.
    for (auto& [existingTag, existing] : m_dialogs) {
        if (existingTag == tag) {
            existing = std::move(dialog);
            return;
        }
    }
    m_dialogs.emplace_back(tag, std::move(dialog));
}

void OverlayDialogManager::unregister(const QString& tag) {
    std::erase_if(m_dialogs, [&](const auto& entry) { return entry.first == tag; });
    // A dialog's back handler is registered under its tag, so the two are removed together. The
    // pointer is null for a manager without back handling.
    if (m_backInterceptors != nullptr) {
        m_backInterceptors->remove(tag);
    }
}

QWidget* OverlayDialogManager::makeEntry(OverlayHost* host, QWidget* dialogView, std::function<void()> onMaskClick) {
    return new DialogMask(host, dialogView, theme::dialogMaskColor(m_context.brightness.value()),
                          std::move(onMaskClick));
}

void OverlayDialogManager::dismissAll() {
    // Take the registry first: completing a dialog may resume code that shows another one.
    auto dialogs = std::exchange(m_dialogs, {});
    for (auto& [tag, dialog] : dialogs) {
        if (m_backInterceptors != nullptr) {
            m_backInterceptors->remove(tag);
        }
        dialog->completeEmpty();
    }
}

void OverlayDialogManager::dismissByTag(const QString& tag) {
    for (const auto& [existingTag, dialog] : m_dialogs) {
        if (existingTag == tag) {
            // This copy keeps the dialog alive after unregister erases its entry. The erase also
            // invalidates the loop's iterators, so the function must return without another step.
            auto keep = dialog;
            unregister(tag);
            keep->completeEmpty();
            return;
        }
    }
}

bool OverlayDialogManager::existing(const QString& tag) const {
    return std::any_of(m_dialogs.begin(), m_dialogs.end(), [&](const auto& entry) { return entry.first == tag; });
}

QStringList OverlayDialogManager::tags() const {
    QStringList out;
    for (const auto& entry : m_dialogs) {
        out << entry.first;
    }
    return out;
}

namespace {

// The progress dialog's column, in pixels.
constexpr int kLoadingMaxWidth = 240;
constexpr int kLoadingTopSpace = 30;
constexpr int kLoadingGap = 20;
constexpr int kLoadingTextPx = 15;
constexpr int kLoadingSpinnerDiameter = 36;
constexpr int kLoadingSpinnerThickness = 4;

}  // namespace

QString OverlayDialogManager::showLoading(const QString& text, std::function<void()> onCancel) {
    // Drawn here and not left to show, because the caller gets it back and can dismiss just this
    // box with it.
    const QString tag = takeTag(std::nullopt);
    // Dismisses every registered dialog, this one included, before onCancel runs, so whatever
    // onCancel opens is not swept away.
    auto cancel = [this, onCancel] {
        dismissAll();
        if (onCancel) {
            onCancel();
        }
    };
    (void)show<bool>(
        [this, text, cancel](DialogScope<bool>&) -> QWidget* {
            auto* body = new QWidget;
            body->setObjectName(QStringLiteral("loadingBody"));
            auto* column = new QVBoxLayout(body);
            column->setContentsMargins(0, 0, 0, 0);
            column->setSpacing(0);
            column->addSpacing(kLoadingTopSpace);
            auto* spinner = new BusyIndicator(m_context.timers, theme::toColor(m_context.themeData().secondary),
                                              kLoadingSpinnerDiameter, kLoadingSpinnerThickness);
            spinner->setObjectName(QStringLiteral("loadingProgress"));
            column->addWidget(spinner, 0, Qt::AlignHCenter);
            column->addSpacing(kLoadingGap);
            auto* label = new QLabel(m_context.translate(text));
            label->setObjectName(QStringLiteral("loadingText"));
            label->setWordWrap(true);
            label->setAlignment(Qt::AlignCenter);
            label->setStyleSheet(QStringLiteral("font-size: %1px;").arg(kLoadingTextPx));
            column->addWidget(label);
            column->addSpacing(kLoadingGap);
            column->addWidget(dialogButton(m_context, QStringLiteral("Cancel"), cancel), 0, Qt::AlignHCenter);
            // The button list is empty because Cancel sits in the column itself; the same handler
            // is passed on for the dialog's own cancelling.
            auto* dialog = new CustomAlertDialog(m_context, nullptr, body, {}, {}, cancel, kLoadingMaxWidth);
            dialog->setMaximumWidth(kLoadingMaxWidth);
            return dialog;
        },
        tag);
    return tag;
}

void OverlayDialogManager::loadMobileActionsOverlayVisible() {
    // Only a stored "N" hides the bar; an option that was never set counts as visible.
    m_mobileActionsOverlayVisible.set(m_context.core.getLocalUiOption(QStringLiteral("showMobileActions")) !=
                                      QLatin1String("N"));
}

// The visible state changes at once while the option is written by a spawned task. Without store
// the stored choice stays as it was.
void OverlayDialogManager::setMobileActionsOverlayVisible(bool visible, bool store) {
    if (store) {
        utils::spawn(m_context.core.setLocalUiOption(QStringLiteral("showMobileActions"),
                                                     visible ? QStringLiteral("Y") : QStringLiteral("N")),
                     "store showMobileActions");
    }
    m_mobileActionsOverlayVisible.set(visible);
}

void OverlayDialogManager::hideMobileActionsOverlay(bool store) {
    // With no entry nothing happens, not even the store. Clearing the pointer makes a second call
    // end here.
    if (m_mobileActionsOverlayEntry) {
        m_mobileActionsOverlayEntry->deleteLater();
        m_mobileActionsOverlayEntry = nullptr;
        setMobileActionsOverlayVisible(false, store);
    }
}

}  // namespace quillmar::widgets

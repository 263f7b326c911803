#pragma once

#include <QPointer>
#include <QString>
#include <QWidget>

#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <stdexcept>
#include <utility>
#include <vector>

#include "libs/async/future.h"
#include "ui/common/shell_context.h"
#include "ui/utils/observable.h"

namespace quillmar::widgets {

// A transparent layer over a page (a window's root, or a session page) that holds overlay
// entries in z order. It follows the page's size, stays above the page's other children and lets
// the pointer through where no entry is.
class OverlayHost : public QWidget {
  public:
    explicit OverlayHost(QWidget* page);

    void insert(QWidget* entry);  // on top of the other entries, filling the overlay
    // Deletes it later. An entry that has the keyboard focus gives it back to the widget that
    // had it when the entry came, when that one is still shown.
    void remove(QWidget* entry);
    bool contains(const QWidget* entry) const;
    QList<QWidget*> entries() const;

  protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

  private:
    void follow();

    std::map<QWidget*, QPointer<QWidget>> m_focusBefore;
};

// A layer for toasts over a window: it never takes the pointer.
class ToastLayer : public QWidget {
  public:
    explicit ToastLayer(QWidget* window);

  protected:
    bool eventFilter(QObject* watched, QEvent* event) override;
};

// Handlers of the back navigation by name (Escape is not back; Alt+Left and the back key are).
// The handler registered last is asked first; a handler that answers true consumes it.
class BackInterceptors {
  public:
    void add(const QString& name, std::function<bool()> handler);
    void remove(const QString& name);
    bool handleBack();
    bool contains(const QString& name) const;

  private:
    std::vector<std::pair<QString, std::function<bool()>>> m_handlers;
};

// Where a dialog manager inserts its dialogs: a session page's own overlay while it is there,
// else the window's navigator overlay.
struct OverlayKeyState {
    QPointer<OverlayHost> overlay;
    std::function<OverlayHost*()> navigatorOverlay;
    OverlayHost* state() const;
};

inline constexpr const char* kNoOverlayError =
    "[OverlayDialogManager] Failed to show dialog, _overlayState is null, call [setOverlayState] first";

class OverlayDialogManager;

// What a dialog's builder receives: the window's context and the dialog's close action.
template <class T>
struct DialogScope {
    common::ShellContext& context;
    OverlayDialogManager& manager;
    QString tag;
    std::function<void(std::optional<T>)> close;
};

// The open dialogs of one session (or of a window's global object), by tag. Dialogs are entries
// of a window overlay, not native windows; `show` answers the dialog's result when it closes.
class OverlayDialogManager {
  public:
    OverlayDialogManager(common::ShellContext& context, BackInterceptors* backInterceptors = nullptr);
    ~OverlayDialogManager();
    OverlayDialogManager(const OverlayDialogManager&) = delete;
    OverlayDialogManager& operator=(const OverlayDialogManager&) = delete;

    template <class T>
    using Builder = std::function<QWidget*(DialogScope<T>&)>;
    template <class T>
    using Result = async::Future<std::optional<T>>;

    // Shows a dialog under `tag` (or the next number) over the overlay. A click on the mask closes
    // it only with `clickMaskDismiss`; a back navigation is consumed while it is open and closes it
    // only with `backDismiss`. Without an overlay the result fails and no tag is taken.
    template <class T>
    Result<T> show(Builder<T> builder, std::optional<QString> tag = std::nullopt, bool backDismiss = false,
                   bool clickMaskDismiss = false);

    // Closes every registered dialog without a result, in registry order.
    void dismissAll();
    void dismissByTag(const QString& tag);
    bool existing(const QString& tag) const;
    // A progress dialog at most 240 wide, without title or action row: 30 of space, a turning
    // circular indicator (36 across), 20 of space, the translated text at 15 px centred, 20 of
    // space and a centred filled "Cancel" that, like Escape, closes every dialog of this manager
    // and then runs `onCancel`. Answers its tag.
    QString showLoading(const QString& text, std::function<void()> onCancel = {});

    void loadMobileActionsOverlayVisible();
    void setMobileActionsOverlayVisible(bool visible, bool store = true);
    void hideMobileActionsOverlay(bool store = true);
    void setMobileActionsOverlayEntry(QWidget* entry) { m_mobileActionsOverlayEntry = entry; }

    OverlayKeyState overlayKeyState;
    const utils::Observable<bool>& mobileActionsOverlayVisible() const { return m_mobileActionsOverlayVisible; }
    int tagCounter() const { return m_tagCounter; }
    QStringList tags() const;
    common::ShellContext& context() { return m_context; }
    // Expires when the manager goes: a coroutine that awaited something checks it before it
    // touches the manager again.
    std::weak_ptr<void> lifetime() const { return m_alive; }

  private:
    struct DialogBase {
        QPointer<QWidget> entry;
        virtual ~DialogBase() = default;
        // Completes with no result unless it was completed before.
        virtual void completeEmpty() = 0;
    };
    template <class T>
    struct Dialog : DialogBase {
        async::Promise<std::optional<T>> completer;
        void completeEmpty() override { complete(std::nullopt); }
        // Later completions of a completed dialog change nothing.
        void complete(std::optional<T> result) {
            removeEntry();
            completer.resolve(std::move(result));
        }
        void removeEntry();
        OverlayHost* host = nullptr;
    };

    QString takeTag(const std::optional<QString>& tag);
    void registerDialog(const QString& tag, std::shared_ptr<DialogBase> dialog);
    void unregister(const QString& tag);
    QWidget* makeEntry(OverlayHost* host, QWidget* dialogView, std::function<void()> onMaskClick);

    common::ShellContext& m_context;
    BackInterceptors* m_backInterceptors;
    std::vector<std::pair<QString, std::shared_ptr<DialogBase>>> m_dialogs;
    // Every dialog shown, also those replaced under their tag: the manager completes what is still
    // open when it goes, so no awaiting code waits for ever.
    std::vector<std::weak_ptr<DialogBase>> m_shown;
    int m_tagCounter = 0;
    QPointer<QWidget> m_mobileActionsOverlayEntry;
    utils::Observable<bool> m_mobileActionsOverlayVisible{true};
    std::shared_ptr<void> m_alive = std::make_shared<int>(0);
};

template <class T>
void OverlayDialogManager::Dialog<T>::removeEntry() {
    if (entry && host) {
        host->remove(entry);
    }
    entry = nullptr;
}

template <class T>
OverlayDialogManager::Result<T> OverlayDialogManager::show(Builder<T> builder, std::optional<QString> tag,
                                                           bool backDismiss, bool clickMaskDismiss) {
    OverlayHost* host = overlayKeyState.state();
    if (host == nullptr) {
        async::Promise<std::optional<T>> failed;
        failed.reject(std::make_exception_ptr(std::runtime_error(kNoOverlayError)));
        return failed.future();
    }
    const QString dialogTag = takeTag(tag);
    auto dialog = std::make_shared<Dialog<T>>();
    dialog->host = host;
    registerDialog(dialogTag, dialog);
    std::erase_if(m_shown, [](const auto& weak) { return weak.expired(); });
    m_shown.push_back(dialog);

    // The close action keeps its own dialog: a dialog replaced under its tag still closes itself.
    std::weak_ptr<void> alive = m_alive;
    auto close = [this, alive, dialog, dialogTag](std::optional<T> result) {
        if (alive.expired()) {
            return;
        }
        unregister(dialogTag);
        dialog->complete(std::move(result));
    };
    DialogScope<T> scope{m_context, *this, dialogTag, close};
    QWidget* view = builder(scope);
    dialog->entry =
        makeEntry(host, view,
                  clickMaskDismiss ? std::function<void()>([close] { close(std::nullopt); }) : std::function<void()>());
    host->insert(dialog->entry);
    if (m_backInterceptors != nullptr) {
        m_backInterceptors->add(dialogTag, [close, backDismiss] {
            if (backDismiss) {
                close(std::nullopt);
            }
            return true;
        });
    }
    return dialog->completer.future();
}

}  // namespace quillmar::widgets

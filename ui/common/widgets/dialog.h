#pragma once

#include <QFrame>
#include <QLabel>
#include <QProgressBar>
#include <QPointer>
#include <QPushButton>
#include <QString>
#include <QUuid>

#include <functional>
#include <memory>
#include <optional>
#include <vector>

#include "ui/common/countdown.h"
#include "ui/common/shell_context.h"
#include "ui/common/widgets/icons.h"

namespace quillmar::widgets {

class OverlayDialogManager;

// The frame of every dialog: an optional title, the content held to at most 500 units wide (or
// the given width), and the buttons in a row, scrolling when the window is too small. It takes
// the keyboard focus once it is shown. Keys (acting on key-down, consumed down and up): Escape runs
// `onCancel`, also consumed without one; Enter or the keypad's Enter runs `onSubmit` when there is
// one and Tab has not been pressed in this dialog; Tab moves the focus on and is remembered. Other
// keys, and an Enter the dialog does not take, reach the focused control (a focused button is
// pressed).
class CustomAlertDialog : public QFrame {
  public:
    CustomAlertDialog(common::ShellContext& context, QWidget* title, QWidget* content,
                      std::vector<QWidget*> actions = {}, std::function<void()> onSubmit = {},
                      std::function<void()> onCancel = {}, int contentMaxWidth = 500);
    ~CustomAlertDialog() override;

    bool tabTapped() const { return m_tabTapped; }
    // The dialog's content changed (a box ticked, a message shown): as after a new build, Enter
    // submits again even when Tab was pressed before.
    void markRebuilt() { m_tabTapped = false; }
    // As wide as its content wants, at least 400 units (or its maximum width), so text wraps late.
    QSize sizeHint() const override;
    void setOnSubmit(std::function<void()> onSubmit) { m_onSubmit = std::move(onSubmit); }

  protected:
    bool eventFilter(QObject* watched, QEvent* event) override;
    void showEvent(QShowEvent* event) override;

  private:
    QWidget* m_body = nullptr;
    std::function<void()> m_onSubmit;
    std::function<void()> m_onCancel;
    bool m_tabTapped = false;
    bool m_focusRequested = false;
};

// The standard dialog button: the translated text, filled or outlined, with an optional icon in
// front; disabled without an action.
QPushButton* dialogButton(common::ShellContext& context, const QString& text, std::function<void()> onPressed,
                          std::optional<Icon> icon = std::nullopt, bool isOutline = false);

// An outlined button whose label counts down ("OK (3s)") once shown; with `submitOnTimeout` it
// presses itself one second after showing 0s.
class CountDownButton : public QPushButton {
  public:
    CountDownButton(common::ShellContext& context, const QString& text, int submitTimeout, bool submitOnTimeout,
                    std::function<void()> onPressed);

    const common::Countdown& countdown() const { return m_countdown; }

  protected:
    void showEvent(QShowEvent* event) override;

  private:
    QString m_text;
    common::Countdown m_countdown;
    utils::Observable<int>::Subscription m_label;
    bool m_started = false;
};

// Icon, translated title and translated text of a message box.
QWidget* msgboxContent(common::ShellContext& context, const QString& type, const QString& title, const QString& text);
// Selectable text at size 15 whose URLs are links opened with the URL launcher.
QLabel* createDialogContent(common::ShellContext& context, const QString& text);

struct MsgBoxActions {
    std::optional<bool> hasCancel;
    std::function<void()> onSubmit;
    // Asks the core to reconnect the session: dialog manager, session id, force-relay flag.
    std::function<void(OverlayDialogManager&, const QUuid&, bool)> reconnect;
    std::optional<int> reconnectTimeout;
    std::optional<int> submitTimeout;
};

// The standard message box; it replaces every dialog of the manager. The type word decides its
// buttons, keys and icon; OK without `onSubmit` closes the selected session tab unless the type
// is "custom" or this is a port-forward window.
void msgBox(const QUuid& sessionId, const QString& type, const QString& title, const QString& text, const QString& link,
            OverlayDialogManager& dialogManager, MsgBoxActions actions = {});

// A plain dialog under the next automatic tag: the translated title at size 21, the content and
// the buttons. Escape closes it; Enter has no role. Without an overlay nothing is shown and the
// views given are deleted.
void msgBoxCommon(OverlayDialogManager& dialogManager, const QString& title, QWidget* content,
                  std::vector<QWidget*> buttons);

// A centred title row: an icon of 24 in its colour, 8 of space and the translated text.
QWidget* iconTitle(common::ShellContext& context, Icon icon, quint32 color, const QString& text);

// A progress line without an end: thin lines show saving, taller ones waiting.
QProgressBar* busyBar(const QString& name, int height, bool visible = true);

// Closes the session tab `id`, or the selected one, through the window's tab controller.
void closeConnection(common::ShellContext& context, const std::optional<QString>& id = std::nullopt);

// A mutable holder handed into dialog views that report a value back.
template <class T>
struct SimpleWrapper {
    T value;
};

}  // namespace quillmar::widgets

/*
 * Leads the user through asking for elevation on the remote side. The request dialog starts one of
 * two core calls, closes and hands over to a waiting box; the error box can lead back to the
 * request dialog. The request and the waiting box first dismiss all dialogs of the manager, while
 * the error box leaves that to its caller. Results of the dialogs are ignored: everything happens
 * in the button callbacks, which keep the manager and its context by address, so both must outlive
 * the dialogs.
 */
#include "ui/common/widgets/elevation_dialogs.h"

#include <QLabel>
#include <QPointer>
#include <QRadioButton>
#include <QVBoxLayout>

#include "ui/common/widgets/dialog.h"
#include "ui/common/widgets/dialog_fields.h"
#include "ui/utils/spawn.h"

namespace quillmar::dialog {

namespace {

using widgets::DialogScope;

// Each dialog tag here begins with this form, so code that looks a dialog up by its tag has to
// write the id without braces too.
QString sessionText(const QUuid& sessionId) { return sessionId.toString(QUuid::WithoutBraces); }

// The radio button is aligned to the top so that it stays beside the first line when the label
// wraps. The note is optional and goes under the label.
QWidget* radioRow(QRadioButton* radio, QLabel* label, QLabel* note = nullptr) {
    auto* row = new QWidget;
    auto* layout = new QHBoxLayout(row);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(radio, 0, Qt::AlignTop);
    auto* texts = new QVBoxLayout;
    texts->addWidget(label);
    if (note != nullptr) {
        note->setStyleSheet(QStringLiteral("font-size: 13px;"));
        texts->addWidget(note);
    }
    layout->addLayout(texts, 1);
    return row;
}

// A label that selects its radio button when clicked.
class RadioLabel : public QLabel {
  public:
    RadioLabel(const QString& text, QRadioButton* radio) : QLabel(text), m_radio(radio) { setWordWrap(true); }

  protected:
    // Only ever checks the button, so clicking the label of a checked one changes nothing.
    void mouseReleaseEvent(QMouseEvent*) override { m_radio->setChecked(true); }

  private:
    // Not owned: radioRow makes both the button and this label children of the same row.
    QRadioButton* m_radio;
};

}  // namespace

void showRequestElevationDialog(const QUuid& sessionId, widgets::OverlayDialogManager& dialogManager) {
    // Clears the manager before the new dialog is shown; done afterwards, it would dismiss that
    // dialog as well.
    dialogManager.dismissAll();
    common::ShellContext& ctx = dialogManager.context();
    widgets::OverlayDialogManager* manager = &dialogManager;
    (void)dialogManager.show<bool>(
        [&ctx, manager, sessionId](DialogScope<bool>& scope) -> QWidget* {
            // Copies the close function out of the scope, which is only a reference here, because
            // the buttons call it after the builder has returned. The value true has no reader.
            auto close = [closeDialog = scope.close] { closeDialog(true); };
            auto* content = new QWidget;
            auto* column = new QVBoxLayout(content);
            column->setContentsMargins(0, 0, 0, 0);
            auto* askRadio = new QRadioButton;
            askRadio->setObjectName(QStringLiteral("askRemoteUser"));
            askRadio->setChecked(true);
            auto* logonRadio = new QRadioButton;
            logonRadio->setObjectName(QStringLiteral("logon"));
            column->addWidget(radioRow(
                askRadio,
                new RadioLabel(ctx.translate(QStringLiteral("Ask the remote user for authentication")), askRadio),
                new QLabel(ctx.translate(QStringLiteral("Choose this if the remote account is administrator")))));
            column->addWidget(radioRow(
                logonRadio,
                new RadioLabel(ctx.translate(QStringLiteral("Transmit the username and password of administrator")),
                               logonRadio)));

            auto* logonBox = new QWidget;
            logonBox->setObjectName(QStringLiteral("logonBox"));
            auto* logonColumn = new QVBoxLayout(logonBox);
            logonColumn->setContentsMargins(0, 0, 0, 0);
            auto* note = new QLabel(ctx.translate(QStringLiteral("still_click_uac_tip")));
            note->setObjectName(QStringLiteral("uacNote"));
            note->setWordWrap(true);
            note->setFrameShape(QFrame::StyledPanel);
            note->setStyleSheet(QStringLiteral("font-size: 13px; padding: 6px;"));
            logonColumn->addWidget(note);
            widgets::DialogTextFieldOptions userOptions;
            userOptions.title = ctx.translate(QStringLiteral("Username"));
            userOptions.hintText = ctx.translate(QStringLiteral("eg: admin"));
            userOptions.prefixIcon = widgets::Icon::account;
            // The logon box starts hidden, so neither of its fields asks for the focus; the
            // password field gets false for the same reason.
            userOptions.autofocus = false;
            auto* user = new widgets::DialogTextField(ctx, userOptions);
            user->setObjectName(QStringLiteral("username"));
            auto* password = new widgets::PasswordWidget(ctx, false);
            logonColumn->addWidget(user);
            logonColumn->addWidget(password);
            // Matches the logon button, which starts unchecked and so sends no signal to set the
            // first state.
            logonBox->setVisible(false);
            column->addWidget(logonBox);
            // The signal carries the new checked state, which goes straight into setVisible.
            QObject::connect(logonRadio, &QRadioButton::toggled, logonBox, &QWidget::setVisible);

            // Guarded pointers, because the callback may outlive the widgets it reads.
            QPointer<QRadioButton> logonGuard(logonRadio);
            QPointer<widgets::DialogTextField> userGuard(user);
            QPointer<widgets::PasswordWidget> passwordGuard(password);
            auto submit = [&ctx, manager, sessionId, logonGuard, userGuard, passwordGuard, close] {
                // One test stands for all three pointers: the widgets sit under the same content
                // widget and are deleted with it.
                if (!logonGuard) {
                    return;
                }
                if (logonGuard->isChecked()) {
                    const QString name = userGuard->text();
                    const QString secret = passwordGuard->edit()->text();
                    // The name is tested before the password and a failed test keeps the dialog
                    // open with nothing sent. "admin" with no password shows "Empty Password".
                    // Neither text is trimmed, so a single space counts as filled in.
                    if (name.isEmpty()) {
                        userGuard->setErrorText(ctx.translate(QStringLiteral("Empty Username")));
                        return;
                    }
                    if (secret.isEmpty()) {
                        passwordGuard->field()->setErrorText(ctx.translate(QStringLiteral("Empty Password")));
                        return;
                    }
                    // Started and not awaited: the waiting box appears without knowing how the
                    // call went.
                    utils::spawn(ctx.core.sessionElevateWithLogon(sessionId, name, secret), "elevate with logon");
                } else {
                    utils::spawn(ctx.core.sessionElevateDirect(sessionId), "elevate");
                }
                // Closes this dialog with its own result first; showWaitUacDialog then dismisses
                // whatever else is open.
                close();
                showWaitUacDialog(sessionId, *manager, QStringLiteral("wait-uac"));
            };
            auto* title = new QLabel(ctx.translate(QStringLiteral("Request Elevation")));
            // Enter does the same as OK, and Escape the same as Cancel.
            return new widgets::CustomAlertDialog(
                ctx, title, content,
                {widgets::dialogButton(ctx, QStringLiteral("Cancel"), close, widgets::Icon::close, true),
                 widgets::dialogButton(ctx, QStringLiteral("OK"), submit, widgets::Icon::done)},
                submit, close);
        },
        sessionText(sessionId) + QStringLiteral("-request-elevation"));
}

// The type goes only to the message content; the tag has a fixed ending, so the box is found under
// the same tag whatever type is passed.
void showWaitUacDialog(const QUuid& sessionId, widgets::OverlayDialogManager& dialogManager, const QString& type) {
    dialogManager.dismissAll();
    common::ShellContext& ctx = dialogManager.context();
    (void)dialogManager.show<bool>(
        [&ctx, type](DialogScope<bool>& scope) -> QWidget* {
            auto close = [closeDialog = scope.close] { closeDialog(true); };
            return new widgets::CustomAlertDialog(
                ctx, nullptr,
                widgets::msgboxContent(ctx, type, QStringLiteral("Wait"), QStringLiteral("wait_accept_uac_tip")),
                {widgets::dialogButton(ctx, QStringLiteral("OK"), close, widgets::Icon::done)});
        },
        sessionText(sessionId) + QStringLiteral("-wait-uac"));
}

// Here the tag does end in the type, so errors of different types get different tags.
void showElevationError(const QUuid& sessionId, const QString& type, const QString& title, const QString& text,
                        widgets::OverlayDialogManager& dialogManager) {
    common::ShellContext& ctx = dialogManager.context();
    widgets::OverlayDialogManager* manager = &dialogManager;
    (void)dialogManager.show<bool>(
        [&ctx, manager, sessionId, type, title, text](DialogScope<bool>& scope) -> QWidget* {
            auto close = [closeDialog = scope.close] { closeDialog(true); };
            // The session id is copied into the callback, since the caller's reference may be gone
            // by the time the button is pressed.
            auto retry = [manager, sessionId, close] {
                close();
                showRequestElevationDialog(sessionId, *manager);
            };
            std::vector<QWidget*> buttons{
                widgets::dialogButton(ctx, QStringLiteral("Cancel"), close, std::nullopt, true)};
            // Compares the text as it was passed in, before msgboxContent translates it, so
            // callers must hand over the untranslated message.
            if (text != QLatin1String("No permission")) {
                buttons.push_back(widgets::dialogButton(ctx, QStringLiteral("Retry"), retry));
            }
            return new widgets::CustomAlertDialog(ctx, nullptr, widgets::msgboxContent(ctx, type, title, text), buttons,
                                                  retry, close);
        },
        sessionText(sessionId) + u'-' + type);
}

}  // namespace quillmar::dialog

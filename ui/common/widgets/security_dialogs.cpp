/*
 * Builds three overlay dialogs for access protection: setting up two-factor login, setting the
 * unlock PIN and editing the IP whitelist. Each entry point reads what it needs from the core,
 * then hands the dialog manager a builder lambda that makes the widgets and wires their handlers.
 * Checks and writes go back through the core, and on success the caller's callback runs before the
 * dialog closes. The two-factor and whitelist handlers spawn coroutines for this, while the PIN
 * handler calls the core synchronously. Input that is refused leaves its dialog open with an error
 * text.
 */
#include "ui/common/widgets/security_dialogs.h"

#include <QLabel>
#include <QPlainTextEdit>
#include <QPointer>
#include <QProgressBar>
#include <QRegularExpression>
#include <QVBoxLayout>

#include <algorithm>
#include <limits>

#include "ui/common/options.h"
#include "ui/common/theme/my_theme.h"
#include "ui/common/whitelist.h"
#include "ui/common/widgets/dialog.h"
#include "ui/common/widgets/dialog_fields.h"
#include "ui/common/widgets/qr_code_view.h"
#include "ui/utils/spawn.h"

namespace quillmar::dialog {

namespace {

using widgets::DialogScope;

QLabel* smallSelectable(const QString& text, const QString& name) {
    auto* label = new QLabel(text);
    label->setObjectName(name);
    label->setWordWrap(true);
    label->setTextInteractionFlags(Qt::TextSelectableByMouse);
    label->setStyleSheet(QStringLiteral("font-size: 12px;"));
    return label;
}

// Runs detached from the click that started it, so the code, the texts and both closures are taken
// by value and live in the coroutine frame across the await. The field is a QPointer because the
// dialog may be gone by the time the answer arrives; a wrong code then has nowhere to be shown and
// is dropped. `core` is only a reference and must outlive the call.
QCoro::Task<> verify2Fa(common::ShellCore& core, QString code, QPointer<widgets::Dialog2FaField> field,
                        QString wrongCode, std::function<void()> callback, std::function<void()> close) {
    const bool valid = co_await core.mainVerify2Fa(code);
    if (valid) {
        // The callback is optional, and calling an empty std::function would throw.
        if (callback) {
            callback();
        }
        close();
    } else if (field) {
        field->setErrorText(wrongCode);
    }
}

// Shared by the Clear and OK buttons. The callback and the close wait until the core has finished
// setting the option, so a callback that reads the whitelist again runs after the write.
QCoro::Task<> storeWhitelist(common::ShellCore& core, QString value, std::function<void()> callback,
                             std::function<void()> close) {
    const QString key = QStringLiteral("whitelist");
    co_await core.mainSetOption(key, value);
    if (callback) {
        callback();
    }
    close();
}

}  // namespace

// Takes the text after the first "secret=" up to the next "&" or the end: "x?secret=ABC&y=1" gives
// "ABC". With no such parameter, or an empty one, the result is an empty string.
QString twoFactorSecret(const QString& generated) {
    static const QRegularExpression kSecret(QStringLiteral("secret=([^&]+)"));
    const QRegularExpressionMatch match = kSecret.match(generated);
    return match.hasMatch() ? match.captured(1) : QString();
}

// Works as a toggle: with valid two-factor data present it switches the feature off without
// showing a dialog, otherwise it generates new data and opens the setup dialog. In the second case
// the coroutine ends once the dialog is requested, not when the user finishes, so callers learn of
// success through `callback`.
QCoro::Task<> change2fa(widgets::OverlayDialogManager& manager, std::function<void()> callback) {
    common::ShellContext& ctx = manager.context();
    common::ShellCore& core = ctx.core;
    if (core.mainHasValid2FaSync()) {
        const QString key = QStringLiteral("2fa");
        const QString off;
        co_await core.mainSetOption(key, off);
        co_await core.mainClearTrustedDevices();
        if (callback) {
            callback();
        }
        // Without this return, switching off would go straight on to generating a new secret.
        co_return;
    }
    const QString generated = co_await core.mainGenerate2Fa();
    const QString secret = twoFactorSecret(generated);
    (void)manager.show<bool>([&ctx, &core, generated, secret, callback](DialogScope<bool>& scope) -> QWidget* {
        // Copies the close function out of the scope, so later handlers hold no reference to the
        // builder's argument. Cancel and success both close with true; the result is discarded,
        // and only the callback tells them apart.
        auto close = [closeDialog = scope.close] { closeDialog(true); };
        auto* content = new QWidget;
        auto* column = new QVBoxLayout(content);
        column->setContentsMargins(0, 0, 0, 0);
        column->addWidget(
            smallSelectable(ctx.translate(QStringLiteral("enable-2fa-desc")), QStringLiteral("description")));
        column->addWidget(new widgets::QrCodeView(generated, 160), 0, Qt::AlignHCenter);
        column->addWidget(smallSelectable(secret, QStringLiteral("secret")));
        // The field's constructor already needs handlers that refer to the field. They share this
        // holder, which is filled right after construction, and the QPointer inside turns null
        // when the field is destroyed.
        auto field = std::make_shared<QPointer<widgets::Dialog2FaField>>();
        // Made with an empty action because `check` does not exist yet; the click is connected
        // further down.
        auto* ok = widgets::dialogButton(ctx, QStringLiteral("OK"), [] {});
        const QString wrongCode = ctx.translate(QStringLiteral("wrong-2fa-code"));
        auto check = [&core, field, wrongCode, callback, close] {
            if (*field) {
                utils::spawn(verify2Fa(core, (*field)->edit()->text().trimmed(), *field, wrongCode, callback, close),
                             "verify 2fa");
            }
        };
        auto* codeField = new widgets::Dialog2FaField(
            ctx, ctx.translate(QStringLiteral("Verification code")),
            [field] {
                if (*field) {
                    (*field)->setErrorText(std::nullopt);
                }
            },
            check);
        *field = codeField;
        column->addWidget(codeField);
        // OK is enabled only while the field holds six digits.
        ok->setEnabled(false);
        QObject::connect(ok, &QPushButton::clicked, ok, check);
        QObject::connect(codeField->edit(), &QLineEdit::textChanged, ok,
                         [ok, codeField] { ok->setEnabled(codeField->isReady()); });
        auto* cancel = widgets::dialogButton(ctx, QStringLiteral("Cancel"), close, std::nullopt, true);
        auto* title = new QLabel(ctx.translate(QStringLiteral("enable-2fa-title")));
        return new widgets::CustomAlertDialog(ctx, title, content, {cancel, ok}, {}, close);
    });
}

void changeUnlockPinDialog(widgets::OverlayDialogManager& manager, const QString& pin, std::function<void()> callback) {
    common::ShellContext& ctx = manager.context();
    // The core's limit is capped before narrowing to int: 3000000000 becomes 2147483647 instead of
    // a negative length.
    const int maxLength = static_cast<int>(
        std::min<quint64>(ctx.core.mainMaxEncryptLen(), static_cast<quint64>(std::numeric_limits<int>::max())));
    (void)manager.show<bool>([&ctx, pin, maxLength, callback](DialogScope<bool>& scope) -> QWidget* {
        auto close = [closeDialog = scope.close] { closeDialog(true); };
        widgets::DialogTextFieldOptions pinOptions;
        pinOptions.title = QStringLiteral("PIN");
        pinOptions.obscureText = true;
        pinOptions.maxLength = maxLength;
        auto* pinField = new widgets::DialogTextField(ctx, pinOptions);
        pinField->setObjectName(QStringLiteral("pinField"));
        // Copying the first field's options keeps masking and maximum length the same in both
        // fields; only the title and the autofocus differ.
        widgets::DialogTextFieldOptions confirmOptions = pinOptions;
        confirmOptions.title = ctx.translate(QStringLiteral("Confirmation"));
        confirmOptions.autofocus = false;
        auto* confirmField = new widgets::DialogTextField(ctx, confirmOptions);
        confirmField->setObjectName(QStringLiteral("confirmField"));
        // Both fields start with the current PIN, so pressing OK without an edit passes the
        // comparison and submits that PIN again.
        pinField->edit()->setText(pin);
        confirmField->edit()->setText(pin);
        auto* content = new QWidget;
        auto* column = new QVBoxLayout(content);
        column->setContentsMargins(0, 0, 0, 0);
        column->addWidget(pinField);
        column->addWidget(confirmField);
        QPointer<widgets::DialogTextField> pinGuard(pinField), confirmGuard(confirmField);
        auto submit = [&ctx, pinGuard, confirmGuard, callback, close] {
            if (!pinGuard || !confirmGuard) {
                return;
            }
            pinGuard->setErrorText(std::nullopt);
            confirmGuard->setErrorText(std::nullopt);
            // Both entries are trimmed before comparing, so "1234 " matches "1234". Two blank
            // fields match as well, and an empty PIN goes to the core.
            const QString newPin = pinGuard->text().trimmed();
            if (newPin != confirmGuard->text().trimmed()) {
                confirmGuard->setErrorText(ctx.translate(QStringLiteral("The confirmation is not identical.")));
                return;
            }
            // An empty answer means the PIN was accepted. Any other answer is translated and shown
            // under the PIN field, and the dialog stays open.
            const QString answer = ctx.core.mainSetUnlockPin(newPin);
            if (!answer.isEmpty()) {
                pinGuard->setErrorText(ctx.translate(answer));
                return;
            }
            if (callback) {
                callback();
            }
            close();
        };
        auto* title = new QLabel(ctx.translate(QStringLiteral("Set PIN")));
        return new widgets::CustomAlertDialog(
            ctx, title, content,
            {widgets::dialogButton(ctx, QStringLiteral("Cancel"), close, std::nullopt, true),
             widgets::dialogButton(ctx, QStringLiteral("OK"), submit)},
            submit, close);
    });
}

QCoro::Task<> changeWhiteList(widgets::OverlayDialogManager& manager, std::function<void()> callback) {
    common::ShellContext& ctx = manager.context();
    common::ShellCore& core = ctx.core;
    const QString key = QStringLiteral("whitelist");
    // The stored value is awaited before the dialog is requested, because the builder lambda is an
    // ordinary function and cannot await.
    const QString stored = co_await core.mainGetOption(key);
    const bool customClient = core.isCustomClient();
    const QString shown = common::whitelistShownText(stored, customClient);
    const bool fixed = common::isOptionFixed(core, key);
    (void)manager.show<bool>([&ctx, &core, shown, fixed, customClient, callback](DialogScope<bool>& scope) -> QWidget* {
        auto close = [closeDialog = scope.close] { closeDialog(true); };
        auto* content = new QWidget;
        auto* column = new QVBoxLayout(content);
        column->setContentsMargins(0, 0, 0, 0);
        auto* hint = new QLabel(ctx.translate(QStringLiteral("whitelist_sep")));
        hint->setWordWrap(true);
        column->addWidget(hint);
        auto* edit = new QPlainTextEdit(shown);
        edit->setObjectName(QStringLiteral("whitelistEdit"));
        edit->setEnabled(!fixed);
        edit->setMinimumHeight(120);
        column->addWidget(edit);
        auto* error = new QLabel;
        error->setObjectName(QStringLiteral("whitelistError"));
        error->setStyleSheet(QStringLiteral("color: %1;").arg(theme::cssColor(ctx.themeData().error)));
        error->hide();
        column->addWidget(error);
        auto* saving = widgets::busyBar(QStringLiteral("savingProgress"), 2, false);
        column->addWidget(saving);
        edit->setFocus();

        // A fixed option leaves Cancel as the only button beside a disabled editor; otherwise
        // Clear and OK follow it, three in all.
        std::vector<QWidget*> buttons{widgets::dialogButton(ctx, QStringLiteral("Cancel"), close, std::nullopt, true)};
        if (!fixed) {
            // Ignores the editor's text and stores the default for this kind of client, so no
            // entry check is needed.
            auto clear = [&core, customClient, callback, close] {
                utils::spawn(storeWhitelist(core, common::defaultOptionWhitelist(customClient), callback, close),
                             "clear whitelist");
            };
            QPointer<QPlainTextEdit> editGuard(edit);
            QPointer<QLabel> errorGuard(error);
            QPointer<QProgressBar> savingGuard(saving);
            auto submit = [&ctx, &core, customClient, callback, close, editGuard, errorGuard, savingGuard] {
                if (!editGuard) {
                    return;
                }
                // The bar is hidden again only when the check fails. After a good check it stays
                // visible until `storeWhitelist` closes the dialog.
                savingGuard->show();
                errorGuard->hide();
                // What gets stored is derived from the check's joined list, not from the raw
                // editor text. A bad entry such as "abc" is appended to the translated message,
                // and nothing is written.
                const common::WhitelistCheck check = common::checkWhitelist(editGuard->toPlainText());
                if (!check.ok) {
                    errorGuard->setText(ctx.translate(QStringLiteral("Invalid IP")) + u' ' + check.badEntry);
                    errorGuard->show();
                    savingGuard->hide();
                    return;
                }
                utils::spawn(
                    storeWhitelist(core, common::whitelistStoredValue(check.joined, customClient), callback, close),
                    "store whitelist");
            };
            buttons.push_back(widgets::dialogButton(ctx, QStringLiteral("Clear"), clear, std::nullopt, true));
            buttons.push_back(widgets::dialogButton(ctx, QStringLiteral("OK"), submit));
        }
        auto* title = new QLabel(ctx.translate(QStringLiteral("IP Whitelisting")));
        return new widgets::CustomAlertDialog(ctx, title, content, buttons, {}, close);
    });
}

}  // namespace quillmar::dialog

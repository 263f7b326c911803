/*
 * Lets the user set, change or clear the permanent password. setPasswordDialog reads the stored
 * one and has buildDialog create the content around a shared SetPasswordState, which links the
 * fields, the strength indicator and the rule chips. Typing updates the observable password, and
 * with it the chips; OK goes through submit, which leaves the decision to checkPasswordSubmission
 * and then either shows errors or stores and closes. The state lives exactly as long as the
 * dialog's content needs it, so handlers reach it through weak pointers.
 */
#include "ui/desktop/pages/desktop_home_page.h"

#include <QLabel>
#include <QPointer>
#include <QVBoxLayout>

#include <algorithm>
#include <limits>
#include <memory>
#include <vector>

#include "ui/common/theme/my_theme.h"
#include "ui/common/widgets/custom_password.h"
#include "ui/common/widgets/dialog.h"
#include "ui/common/widgets/dialog_fields.h"
#include "ui/common/widgets/flow_layout.h"
#include "ui/common/widgets/overlay.h"
#include "ui/utils/observable.h"
#include "ui/utils/spawn.h"

namespace quillmar::desktop_home_page {

namespace {

using widgets::DialogScope;

constexpr double kWeakBelow = 0.33;
constexpr double kStrongFrom = 0.67;
constexpr int kDialogWidth = 500;
constexpr int kBlockGap = 8;
constexpr int kChipGap = 4;
constexpr int kChipRowGap = 8;
// A rule the password passes: green on pale green; one it fails: pink on pale pink.
constexpr quint32 kPassedText = 0xFF0A9471, kPassedBackground = 0xFFD0F7ED;
constexpr quint32 kFailedText = 0xFFC6569D, kFailedBackground = 0xFFF7CDE8;

// Gives, untranslated, "Prompt: " followed by the detail.
QString promptMessage(const common::Translate& translate, const QString& detail) {
    return translate(QStringLiteral("Prompt")) + QStringLiteral(": ") + detail;
}

void paintChip(QLabel* chip, bool passed) {
    chip->setProperty("passed", passed);
    chip->setStyleSheet(QStringLiteral("color: %1; background: %2; border-radius: 8px; padding: 4px 10px;")
                            .arg(theme::cssColor(passed ? kPassedText : kFailedText),
                                 theme::cssColor(passed ? kPassedBackground : kFailedBackground)));
}

// The check reports "no error" as an empty string, while the fields expect nullopt for it.
std::optional<QString> errorLine(const QString& error) { return error.isEmpty() ? std::nullopt : std::optional(error); }

// One set-password dialog while it is open.
struct SetPasswordState {
    // `chips` has one entry per rule in the same order, so an index is valid for both.
    common::ValidationRules rules;
    utils::Observable<QString> password{QString()};
    QPointer<widgets::DialogTextField> passwordField;
    QPointer<widgets::DialogTextField> confirmationField;
    std::vector<QPointer<QLabel>> chips;
    // Declared after `password` and therefore destroyed before the observable it belongs to.
    utils::Observable<QString>::Subscription chipRefresh;
    std::function<void()> notEmptyCallback;
    std::function<void()> close;

    // An empty text is judged like any other here, although checkPasswordSubmission accepts it
    // without asking the rules.
    void refreshChips(const QString& text) {
        for (size_t i = 0; i < chips.size(); ++i) {
            if (chips[i]) {
                paintChip(chips[i], rules[i]->validate(text));
            }
        }
    }
};

// Leaves the dialog open when the check yields nothing to store. An empty password is passed to
// the core as well, which is how the stored one is cleared, but it doesn't trigger the callback.
// Closing comes last, once the state is no longer needed.
void submit(common::ShellContext& ctx, SetPasswordState& state) {
    if (!state.passwordField || !state.confirmationField) {
        return;
    }
    state.passwordField->setErrorText(std::nullopt);
    state.confirmationField->setErrorText(std::nullopt);
    const common::Translate translate = [&ctx](const QString& key) { return ctx.translate(key); };
    const PasswordSubmission result =
        checkPasswordSubmission(state.passwordField->text(), state.confirmationField->text(), translate);
    state.passwordField->setErrorText(errorLine(result.passwordError));
    state.confirmationField->setErrorText(errorLine(result.confirmationError));
    if (!result.store) {
        return;
    }
    utils::spawn(ctx.core.mainSetPermanentPassword(*result.store), "main_set_permanent_password");
    if (!result.store->isEmpty() && state.notEmptyCallback) {
        state.notEmptyCallback();
    }
    state.close();
}

QWidget* buildDialog(DialogScope<bool>& scope, const QString& current, int maxLength,
                     std::function<void()> notEmptyCallback) {
    common::ShellContext& ctx = scope.context;
    auto state = std::make_shared<SetPasswordState>();
    state->rules = common::passwordRules([&ctx](const QString& key) { return ctx.translate(key); });
    // The observable holds the trimmed text while the fields keep what was typed, so chips and
    // strength judge the same text that would be stored.
    state->password.set(current.trimmed());
    state->notEmptyCallback = std::move(notEmptyCallback);
    // OK and Cancel both end the dialog through this function, with the same result;
    // setPasswordDialog discards it.
    state->close = [closeDialog = scope.close] { closeDialog(true); };

    auto* content = new QWidget;
    content->setMinimumWidth(kDialogWidth);
    auto* column = new QVBoxLayout(content);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(kBlockGap);

    widgets::DialogTextFieldOptions passwordOptions;
    passwordOptions.title = ctx.translate(QStringLiteral("Password"));
    passwordOptions.obscureText = true;
    passwordOptions.maxLength = maxLength;
    auto* passwordField = new widgets::DialogTextField(ctx, passwordOptions);
    passwordField->setObjectName(QStringLiteral("passwordField"));
    // Set before the handlers are connected, so filling in the stored password doesn't count as
    // typing. The confirmation gets the same text, so the two match if OK is pressed without a
    // change.
    passwordField->edit()->setText(current);
    state->passwordField = passwordField;
    column->addWidget(passwordField);

    auto* strength = new widgets::PasswordStrengthIndicator(ctx, state->password, kWeakBelow, kStrongFrom);
    strength->setObjectName(QStringLiteral("passwordStrength"));
    column->addWidget(strength);

    // Copied to share the hidden input and the length limit; only the title and the autofocus
    // differ.
    widgets::DialogTextFieldOptions confirmationOptions = passwordOptions;
    confirmationOptions.title = ctx.translate(QStringLiteral("Confirmation"));
    confirmationOptions.autofocus = false;
    auto* confirmationField = new widgets::DialogTextField(ctx, confirmationOptions);
    confirmationField->setObjectName(QStringLiteral("confirmationField"));
    confirmationField->edit()->setText(current);
    state->confirmationField = confirmationField;
    column->addWidget(confirmationField);

    auto* chips = new QWidget;
    chips->setObjectName(QStringLiteral("ruleChips"));
    auto* flow = new widgets::FlowLayout(chips, kChipGap, kChipRowGap);
    for (const auto& rule : state->rules) {
        auto* chip = new QLabel(rule->name());
        chip->setObjectName(QStringLiteral("ruleChip"));
        flow->addWidget(chip);
        state->chips.emplace_back(chip);
    }
    column->addWidget(chips);
    // Colours the chips for the initial text, which was set before the subscription existed. The
    // raw pointer below is valid whenever it is used, because the state owns both the observable
    // and the subscription.
    state->refreshChips(state->password());
    state->chipRefresh =
        state->password.subscribe([raw = state.get()](const QString& text) { raw->refreshChips(text); });

    // The state goes with the dialog's content: the fields' handlers hold it only weakly.
    std::weak_ptr<SetPasswordState> weak = state;
    // This handler holds the lasting strong reference. QWidget deletes its children before
    // `destroyed` is emitted, so the fields and the indicator are gone by the time the state is
    // released.
    QObject::connect(content, &QObject::destroyed, [state]() mutable { state.reset(); });
    QObject::connect(passwordField->edit(), &QLineEdit::textChanged, content, [weak](const QString& text) {
        if (auto s = weak.lock()) {
            s->password.set(text.trimmed());
            if (s->passwordField) {
                s->passwordField->setErrorText(std::nullopt);
            }
        }
    });
    QObject::connect(confirmationField->edit(), &QLineEdit::textChanged, content, [weak](const QString&) {
        if (auto s = weak.lock(); s && s->confirmationField) {
            s->confirmationField->setErrorText(std::nullopt);
        }
    });

    auto onSubmit = [&ctx, weak] {
        // The lock keeps the state alive through the whole of submit, even if closing the dialog
        // destroys the content at once.
        if (auto s = weak.lock()) {
            submit(ctx, *s);
        }
    };
    auto onCancel = [close = state->close] { close(); };
    auto* title = new QLabel(ctx.translate(QStringLiteral("Set Password")));
    return new widgets::CustomAlertDialog(
        ctx, title, content,
        {widgets::dialogButton(ctx, QStringLiteral("Cancel"), onCancel, std::nullopt, true),
         widgets::dialogButton(ctx, QStringLiteral("OK"), onSubmit)},
        onSubmit, onCancel, kDialogWidth);
}

}  // namespace

// Tests the rules first and the confirmation only if they pass, so at most one field gets an
// error. If "Abc " with the confirmation "Abc" passes the rules, "Abc" is stored. Two blank texts
// store "", while an empty password confirmed with "Abc" is refused as not identical.
PasswordSubmission checkPasswordSubmission(const QString& password, const QString& confirmation,
                                           const common::Translate& translate) {
    const QString trimmed = password.trimmed();
    if (!trimmed.isEmpty()) {
        // All failed rules are named in one line: rules a and b give "Prompt: a, b" untranslated.
        const QStringList failed = common::failedRuleNames(common::passwordRules(translate), trimmed);
        if (!failed.isEmpty()) {
            return {.passwordError = promptMessage(translate, failed.join(QStringLiteral(", ")))};
        }
    }
    if (confirmation.trimmed() != trimmed) {
        return {.confirmationError =
                    promptMessage(translate, translate(QStringLiteral("The confirmation is not identical.")))};
    }
    return {.store = trimmed};
}

QCoro::Task<> setPasswordDialog(widgets::OverlayDialogManager& dialogManager, std::function<void()> notEmptyCallback) {
    common::ShellContext& ctx = dialogManager.context();
    // Both lifetimes are taken before the await, because the manager and the context may be gone
    // when the core answers; the references to them must not be used until this has been checked.
    const std::weak_ptr<void> managerAlive = dialogManager.lifetime();
    const std::weak_ptr<const int> contextAlive = ctx.alive;
    QCoro::Task<QString> read = ctx.core.mainGetPermanentPassword();
    const QString current = co_await read;
    if (managerAlive.expired() || contextAlive.expired()) {
        co_return;
    }
    // Capped before the cast: a limit above 2147483647 becomes that value instead of wrapping to a
    // wrong or negative length.
    const int maxLength = static_cast<int>(
        std::min<quint64>(ctx.core.mainMaxEncryptLen(), static_cast<quint64>(std::numeric_limits<int>::max())));
    (void)dialogManager.show<bool>(
        [current, maxLength, notEmptyCallback = std::move(notEmptyCallback)](DialogScope<bool>& scope) -> QWidget* {
            return buildDialog(scope, current, maxLength, notEmptyCallback);
        });
}

}  // namespace quillmar::desktop_home_page

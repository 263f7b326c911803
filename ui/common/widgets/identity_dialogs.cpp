/*
 * Builds three overlay dialogs: one changes the ID, one asks for an unlock PIN and one takes a bot
 * token. Each show callback creates the widgets and passes its closures to a CustomAlertDialog;
 * the result leaves through the scope's close function, with nullopt for cancel. The ID and bot
 * dialogs also start coroutines on the core that may outlast the widgets. What these share is
 * therefore held in shared_ptr objects with QPointers inside, and a null QPointer after an await
 * means the dialog has gone.
 */
#include "ui/common/widgets/identity_dialogs.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QPointer>
#include <QProgressBar>
#include <QVBoxLayout>

#include <memory>

#include "libs/vorn_common/src/log/log.h"
#include "ui/common/password_rules.h"
#include "ui/common/theme/my_theme.h"
#include "ui/common/widgets/busy_indicator.h"
#include "ui/common/widgets/dialog.h"
#include "ui/common/widgets/dialog_fields.h"
#include "ui/common/widgets/flow_layout.h"
#include "ui/utils/spawn.h"
#include "ui/utils/timer.h"

namespace quillmar::dialog {

namespace {

using widgets::DialogScope;

constexpr const char* kLogTarget = "ui::dialog";
constexpr int kIdMaxLength = 16;
constexpr int kStatusPollMs = 100;
constexpr int kChipGap = 8;
// A held rule: dark green on pale green; a broken one: dark pink on pale pink.
constexpr quint32 kHeldText = 0xFF1B5E20, kHeldBackground = 0xFFC8E6C9;
constexpr quint32 kBrokenText = 0xFF880E4F, kBrokenBackground = 0xFFF8BBD0;

QLabel* ruleChip(const common::ValidationRule& rule) {
    auto* chip = new QLabel(rule.name());
    chip->setObjectName(QStringLiteral("ruleChip"));
    return chip;
}

void paintChip(QLabel* chip, bool held) {
    // The property only records the state on the widget; the colours come from the style sheet
    // below, which has no selector on it.
    chip->setProperty("held", held);
    chip->setStyleSheet(QStringLiteral("color: %1; background: %2; border-radius: 8px; padding: 4px 10px;")
                            .arg(theme::cssColor(held ? kHeldText : kBrokenText),
                                 theme::cssColor(held ? kHeldBackground : kBrokenBackground)));
}

// One change-ID dialog while it is open.
struct ChangeIdState {
    common::ValidationRules rules;
    utils::Observable<QString> newId{QString()};
    // The widgets are not owned here. Each QPointer turns null when its widget is deleted, which
    // is how closures and the polling coroutine notice a closed dialog.
    QPointer<widgets::CustomAlertDialog> dialog;
    QPointer<widgets::DialogTextField> field;
    QPointer<QProgressBar> progress;
    std::function<void(std::optional<bool>)> close;
    QString message;

    // The message passes through the translation once more when it is shown.
    void showMessage(common::ShellContext& ctx, const QString& text) {
        message = text;
        if (field) {
            // An empty message is passed on as nullopt, so showMessage with an empty string is the
            // way to clear the error.
            field->setErrorText(message.isEmpty() ? std::nullopt : std::optional(ctx.translate(message)));
        }
        if (dialog) {
            dialog->markRebuilt();
        }
    }
    void setInProgress(bool on) {
        if (progress) {
            progress->setVisible(on);
        }
    }
};

// Waits for the core to finish changing the ID: " " means it still runs.
QCoro::Task<> awaitIdChange(common::ShellContext& ctx, std::shared_ptr<ChangeIdState> state) {
    // An empty status is success and closes the dialog with true; any text other than a single
    // blank is shown as an error. For example, the answers " ", " ", "" take three queries with
    // two waits of 100 ms between them.
    QString status = co_await ctx.core.mainGetAsyncStatus();
    while (status == QLatin1String(" ")) {
        // The dialog can close during either suspension, the query or the delay, so it is checked
        // after both. Returning here ends the polling only; the change already requested from the
        // core is not cancelled.
        if (!state->dialog) {
            co_return;
        }
        co_await utils::delay(kStatusPollMs, ctx.timers);
        if (!state->dialog) {
            co_return;
        }
        status = co_await ctx.core.mainGetAsyncStatus();
    }
    if (!state->dialog) {
        co_return;
    }
    if (status.isEmpty()) {
        state->close(true);
        co_return;
    }
    // After a failure the dialog stays open with the typed ID, so the user can correct it and
    // submit again.
    state->setInProgress(false);
    state->showMessage(ctx, ctx.translate(QStringLiteral("Prompt")) + QStringLiteral(": ") + ctx.translate(status));
}

void submitNewId(common::ShellContext& ctx, std::shared_ptr<ChangeIdState> state) {
    VORN_DEBUG(kLogTarget, "onSubmit");
    if (!state->field) {
        return;
    }
    // Trimmed in the same way as in the textChanged handler, so the chips, the counter and this
    // check all judge the same string.
    const QString newId = state->field->text().trimmed();
    const common::Translate translate = [&ctx](const QString& key) { return ctx.translate(key); };
    const QString failed = common::failedRulesMessage(state->rules, newId, translate);
    if (!failed.isEmpty()) {
        // A broken rule stops here, before anything is sent to the core.
        state->showMessage(ctx, failed);
        return;
    }
    state->showMessage(ctx, QString());
    state->setInProgress(true);
    // The change is requested before the first status query. Its outcome is not taken from this
    // task but from the status that awaitIdChange polls.
    utils::spawn(ctx.core.mainChangeId(newId), "main_change_id");
    utils::spawn(awaitIdChange(ctx, state), "change id status");
}

// Token, pointers and closures are taken by value because the coroutine resumes after its caller
// has returned. The context is only a reference and has to outlive the await. An empty answer
// means the token was accepted; any other answer is shown as the error, and the OK button takes
// the place of the busy indicator again for another try.
QCoro::Task<> verifyBot(common::ShellContext& ctx, QString token, std::shared_ptr<QPointer<QWidget>> busy,
                        std::shared_ptr<QPointer<QPushButton>> ok, std::shared_ptr<QPointer<QLabel>> error,
                        std::function<void()> callback, std::function<void()> close) {
    const QString answer = co_await ctx.core.mainVerifyBot(token);
    if (!*error) {
        co_return;  // the dialog went meanwhile
    }
    if (answer.isEmpty()) {
        if (callback) {
            callback();
        }
        close();
        co_return;
    }
    (*error)->setText(ctx.translate(answer));
    (*error)->show();
    (*busy)->hide();
    (*ok)->show();
}

}  // namespace

// Runs through the longer length and gathers differences with OR instead of returning at the first
// mismatch, so the number of steps does not depend on where the strings differ. Missing positions
// count as 0.
bool constantTimeEquals(const QString& a, const QString& b) {
    const qsizetype length = std::max(a.size(), b.size());
    // Starting at 1 for unequal lengths is needed because padding alone could hide the difference:
    // "12" against "12" plus a null character would XOR to 0 at all three positions.
    char16_t difference = a.size() == b.size() ? 0 : 1;
    for (qsizetype i = 0; i < length; ++i) {
        const char16_t x = i < a.size() ? a[i].unicode() : 0;
        const char16_t y = i < b.size() ? b[i].unicode() : 0;
        difference |= static_cast<char16_t>(x ^ y);
    }
    return difference == 0;
}

void changeIdDialog(widgets::OverlayDialogManager& dialogManager) {
    (void)dialogManager.show<bool>([](DialogScope<bool>& scope) -> QWidget* {
        common::ShellContext& ctx = scope.context;
        // Shared by the closures below and by the polling coroutine, so it lives as long as the
        // last of them.
        auto state = std::make_shared<ChangeIdState>();
        state->rules = common::changeIdRules([&ctx](const QString& key) { return ctx.translate(key); });
        state->close = scope.close;
        auto* content = new QWidget;
        auto* column = new QVBoxLayout(content);
        column->setContentsMargins(0, 0, 0, 0);
        auto* tip = new QLabel(ctx.translate(QStringLiteral("id_change_tip")));
        tip->setWordWrap(true);
        column->addWidget(tip);
        // Matches the empty field. The 16 is written out here, while later updates use
        // kIdMaxLength, so both must change together.
        auto* counter = new QLabel(QStringLiteral("0/16"));
        counter->setObjectName(QStringLiteral("idLengthCounter"));
        counter->setStyleSheet(
            QStringLiteral("font-size: 12px; color: %1;").arg(theme::cssColor(ctx.themeData().hintColor)));
        widgets::DialogTextFieldOptions options;
        options.title = ctx.translate(QStringLiteral("Your new ID"));
        options.maxLength = kIdMaxLength;
        options.suffixIcon = counter;
        state->field = new widgets::DialogTextField(ctx, options);
        state->field->setObjectName(QStringLiteral("newId"));
        column->addWidget(state->field);
        auto* chips = new QWidget;
        auto* flow = new widgets::FlowLayout(chips, kChipGap, kChipGap);
        std::vector<QLabel*> chipViews;
        for (const auto& rule : state->rules) {
            // Chips are added in the order of the rules, which lets refreshChips pair them by
            // index.
            chipViews.push_back(ruleChip(*rule));
            flow->addWidget(chipViews.back());
        }
        column->addWidget(chips);
        state->progress = widgets::busyBar(QStringLiteral("changeIdProgress"), 4, false);
        column->addWidget(state->progress);

        auto refreshChips = [state, chipViews](const QString& id) {
            for (size_t i = 0; i < chipViews.size(); ++i) {
                paintChip(chipViews[i], state->rules[i]->validate(id));
            }
        };
        // Gives the chips their colours for an empty ID before the first keystroke.
        refreshChips(QString());
        state->newId.bind(chips, refreshChips);
        // The closures run after this builder has returned and copy this pointer, so the context
        // must outlive the dialog.
        common::ShellContext* c = &ctx;
        QObject::connect(state->field->edit(), &QLineEdit::textChanged, counter,
                         [c, state, counter](const QString& text) {
                             // Setting newId drives refreshChips through the binding. Outer blanks
                             // are not counted: " abc123 " shows "6/16".
                             state->newId.set(text.trimmed());
                             counter->setText(QStringLiteral("%1/%2").arg(text.trimmed().size()).arg(kIdMaxLength));
                             // Any change to the text removes the error left by an earlier submit.
                             state->showMessage(*c, QString());
                         });
        auto submit = [c, state] { submitNewId(*c, state); };
        auto cancel = [close = scope.close] { close(std::nullopt); };
        auto* view = new widgets::CustomAlertDialog(
            ctx, new QLabel(ctx.translate(QStringLiteral("Change ID"))), content,
            {widgets::dialogButton(ctx, QStringLiteral("Cancel"), cancel, std::nullopt, true),
             widgets::dialogButton(ctx, QStringLiteral("OK"), submit)},
            submit, cancel);
        // Must be set before a submit can run, since awaitIdChange takes a null dialog as closed
        // and gives up.
        state->dialog = view;
        return view;
    });
}

// Asks for the PIN and calls onPass once it matches. Only the input is trimmed, so pin has to come
// without outer blanks. A wrong entry sets an error and leaves the dialog open for another try.
void checkUnlockPinDialog(widgets::OverlayDialogManager& dialogManager, const QString& pin,
                          std::function<void()> onPass) {
    (void)dialogManager.show<bool>([pin, onPass](DialogScope<bool>& scope) -> QWidget* {
        common::ShellContext& ctx = scope.context;
        auto* field = new widgets::PasswordWidget(ctx, true, QString(), std::nullopt, QStringLiteral("PIN"));
        field->setObjectName(QStringLiteral("pin"));
        // The check closure is held by the button and the dialog, so it tests this guard before
        // touching the field.
        QPointer<widgets::PasswordWidget> guard(field);
        auto close = scope.close;
        common::ShellContext* c = &ctx;
        auto check = [c, guard, pin, onPass, close] {
            if (!guard) {
                return;
            }
            if (constantTimeEquals(guard->edit()->text().trimmed(), pin)) {
                if (onPass) {
                    // Runs before close, so the dialog is still open while onPass executes.
                    onPass();
                }
                close(true);
                return;
            }
            guard->field()->setErrorText(c->translate(QStringLiteral("Wrong PIN")));
        };
        auto cancel = [close] { close(std::nullopt); };
        return new widgets::CustomAlertDialog(
            ctx, nullptr, field,
            {widgets::dialogButton(ctx, QStringLiteral("Cancel"), cancel, std::nullopt, true),
             widgets::dialogButton(ctx, QStringLiteral("OK"), check)},
            check, cancel);
    });
}

// Works as a toggle: when the core reports a valid bot, the option is cleared and no dialog
// appears; otherwise the token dialog opens. The coroutine does not wait for that dialog, whose
// result is dropped, so success is reported through callback alone.
QCoro::Task<> changeBot(widgets::OverlayDialogManager& dialogManager, std::function<void()> callback) {
    common::ShellContext& context = dialogManager.context();
    if (context.core.mainHasValidBotSync()) {
        // Copied before the await because the context may be gone afterwards; once the token has
        // expired, the callback is skipped.
        const std::weak_ptr<const int> alive = context.alive;
        co_await context.core.mainSetOption(QStringLiteral("bot"), QString());
        if (!alive.expired() && callback) {
            callback();
        }
        co_return;
    }
    (void)dialogManager.show<bool>([callback](DialogScope<bool>& scope) -> QWidget* {
        common::ShellContext& ctx = scope.context;
        auto* content = new QWidget;
        auto* column = new QVBoxLayout(content);
        column->setContentsMargins(0, 0, 0, 0);
        auto* description = new QLabel(ctx.translate(QStringLiteral("enable-bot-desc")));
        description->setObjectName(QStringLiteral("botDescription"));
        description->setWordWrap(true);
        description->setTextInteractionFlags(Qt::TextSelectableByMouse);
        description->setStyleSheet(QStringLiteral("font-size: 12px;"));
        column->addWidget(description);
        widgets::DialogTextFieldOptions options;
        options.hintText = ctx.translate(QStringLiteral("Token"));
        auto* token = new widgets::DialogTextField(ctx, options);
        token->setObjectName(QStringLiteral("botToken"));
        column->addWidget(token);
        // The shared_ptr owns only the QPointer, not the label. The layout gives the label its
        // parent, and verifyBot sees null here once the label is deleted.
        auto error = std::make_shared<QPointer<QLabel>>(new QLabel);
        (*error)->setObjectName(QStringLiteral("botError"));
        (*error)->setWordWrap(true);
        (*error)->setStyleSheet(QStringLiteral("color: %1;").arg(theme::cssColor(0xFFF44336)));
        (*error)->hide();
        column->addWidget(*error);

        auto close = [closeDialog = scope.close] { closeDialog(true); };
        // Empty at first because verify needs the button and the button needs verify. The closure
        // captures this shared cell, which is filled once the button exists.
        auto ok = std::make_shared<QPointer<QPushButton>>();
        auto busy = std::make_shared<QPointer<QWidget>>(
            new widgets::BusyIndicator(ctx.timers, theme::toColor(ctx.themeData().secondary)));
        (*busy)->hide();
        QPointer<widgets::DialogTextField> tokenGuard(token);
        common::ShellContext* c = &ctx;
        auto verify = [c, tokenGuard, busy, ok, error, callback, close] {
            if (!tokenGuard) {
                return;
            }
            const QString typed = tokenGuard->text().trimmed();
            // A blank token is ignored without an error or a call to the core.
            if (typed.isEmpty()) {
                return;
            }
            (*ok)->hide();
            (*busy)->show();
            (*error)->clear();
            (*error)->hide();
            // The OK button was hidden above, so it cannot start a second verification while this
            // one runs.
            utils::spawn(verifyBot(*c, typed, busy, ok, error, callback, close), "main_verify_bot");
        };
        *ok = widgets::dialogButton(ctx, QStringLiteral("OK"), verify);
        auto cancel = [closeDialog = scope.close] { closeDialog(std::nullopt); };
        // The busy indicator and OK share the button row and take turns being visible. The submit
        // argument is left empty, so verification is started by the OK button and not by the
        // dialog's own submit action.
        return new widgets::CustomAlertDialog(
            ctx, new QLabel(ctx.translate(QStringLiteral("messaging bot"))), content,
            {widgets::dialogButton(ctx, QStringLiteral("Cancel"), cancel, std::nullopt, true), *busy, *ok}, {}, cancel);
    });
}

}  // namespace quillmar::dialog

/*
 * Puts questions about files to the user and returns the answers as coroutine tasks. Each function
 * shows a dialog whose buttons close it with a small result, then waits for that result and turns
 * it into the caller's answer type. What does not fit in the result, the state of the "all
 * conflicts" box or the entered name, travels beside it in a shared object that the dialog writes
 * and the coroutine reads after closing. An exception while waiting counts as no answer.
 */
#include "ui/common/widgets/file_question_dialogs.h"

#include <QCheckBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QVBoxLayout>

#include <exception>
#include <memory>

#include "ui/common/widgets/dialog.h"
#include "ui/common/widgets/dialog_fields.h"
#include "ui/common/widgets/icons.h"

namespace quillmar::dialog {

namespace {

using widgets::DialogScope;
using FileAnswer = model::SessionShell::FileAnswer;

constexpr int kQuestionWidth = 400;
constexpr int kQuestionMinHeight = 100;
constexpr int kNameMaxWidth = 500;
constexpr int kTitleIconSize = 20;
// The answers a question dialog closes with.
enum Choice { cancelChoice, okChoice, skipChoice };

// Paths and titles are shown literally, so a file name that looks like markup is not rendered as
// such.
QLabel* plainLabel(const QString& text) {
    auto* label = new QLabel(text);
    label->setTextFormat(Qt::PlainText);
    label->setWordWrap(true);
    return label;
}

QWidget* warningTitle(const QString& title) {
    auto* row = new QWidget;
    auto* layout = new QHBoxLayout(row);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(new widgets::IconView(widgets::Icon::warning, kTitleIconSize, QColor(Qt::red)));
    QLabel* text = plainLabel(title);
    text->setObjectName(QStringLiteral("fileQuestionTitle"));
    layout->addWidget(text, 1);
    return row;
}

// The callback holds a share of the flag, so the flag lives as long as the box or the waiting
// coroutine needs it. The box starts unticked, in line with the initial false.
QCheckBox* forAllBox(common::ShellContext& context, const std::shared_ptr<bool>& forAll) {
    auto* box = new QCheckBox(context.translate(QStringLiteral("Do this for all conflicts")));
    box->setObjectName(QStringLiteral("forAllConflicts"));
    QObject::connect(box, &QCheckBox::toggled, box, [forAll](bool on) { *forAll = on; });
    return box;
}

// The width is fixed so that long paths wrap, while the height is only a minimum and grows with
// the text.
QWidget* questionContent(QWidget* body) {
    body->setFixedWidth(kQuestionWidth);
    body->setMinimumHeight(kQuestionMinHeight);
    return body;
}

// Takes both arguments by value: they then live in the coroutine's frame, where references could
// dangle once it is suspended.
QCoro::Task<FileAnswer> answerOf(widgets::OverlayDialogManager::Result<int> result, std::shared_ptr<bool> forAll) {
    std::optional<int> choice;
    try {
        choice = co_await result;
    } catch (const std::exception&) {
        // No overlay to show it on: not answered.
    }
    // Read only after the wait, so it holds the box's last state at closing. It is passed on for
    // every button, Cancel included.
    FileAnswer answer{.forAll = *forAll};
    // OK sets true and Cancel false. Skip sets neither, just like no answer, because an empty
    // optional equals no value. Skip with the box ticked thus gives forAll true and leaves the
    // choice at its default.
    if (choice == okChoice) answer.choice = true;
    if (choice == cancelChoice) answer.choice = false;
    co_return answer;
}

}  // namespace

QCoro::Task<FileAnswer> askOverwrite(widgets::OverlayDialogManager& dialogManager,
                                     model::SessionShell::OverwriteQuestion question) {
    // Shared rather than local to the builder, because answerOf reads it after the dialog has
    // closed.
    auto forAll = std::make_shared<bool>(false);
    auto result = dialogManager.show<int>([question, forAll](DialogScope<int>& scope) -> QWidget* {
        common::ShellContext& ctx = scope.context;
        auto* body = new QWidget;
        auto* column = new QVBoxLayout(body);
        column->setContentsMargins(0, 0, 0, 0);
        QLabel* ask = plainLabel(ctx.translate(QStringLiteral("This file exists, skip or overwrite this file?")));
        QFont bold = ask->font();
        bold.setBold(true);
        ask->setFont(bold);
        column->addWidget(ask);
        QLabel* path = plainLabel(question.path);
        path->setObjectName(QStringLiteral("overwritePath"));
        column->addWidget(path);
        QLabel* identical = plainLabel(ctx.translate(QStringLiteral("identical_file_tip")));
        // The tip takes up room only when the question says that the files are identical.
        identical->setVisible(question.identical);
        column->addWidget(identical);
        column->addWidget(forAllBox(ctx, forAll));
        // Copied from the scope, as the buttons are pressed after the builder has returned.
        auto close = scope.close;
        // Enter overwrites and Escape cancels; skipping has no key of its own and needs its
        // button.
        return new widgets::CustomAlertDialog(
            ctx, warningTitle(question.title), questionContent(body),
            {widgets::dialogButton(
                 ctx, QStringLiteral("Cancel"), [close] { close(cancelChoice); }, widgets::Icon::close, true),
             widgets::dialogButton(
                 ctx, QStringLiteral("Skip"), [close] { close(skipChoice); }, std::nullopt, true),
             widgets::dialogButton(
                 ctx, QStringLiteral("OK"), [close] { close(okChoice); }, widgets::Icon::done)},
            [close] { close(okChoice); }, [close] { close(cancelChoice); });
    });
    co_return co_await answerOf(std::move(result), forAll);
}

// Works like askOverwrite but offers no Skip, so a button or key always settles the choice as true
// or false. Enter confirms the removal.
QCoro::Task<FileAnswer> askRemove(widgets::OverlayDialogManager& dialogManager,
                                  model::SessionShell::RemoveQuestion question) {
    auto forAll = std::make_shared<bool>(false);
    auto result = dialogManager.show<int>([question, forAll](DialogScope<int>& scope) -> QWidget* {
        common::ShellContext& ctx = scope.context;
        auto* body = new QWidget;
        auto* column = new QVBoxLayout(body);
        column->setContentsMargins(0, 0, 0, 0);
        QLabel* text = plainLabel(question.text);
        text->setObjectName(QStringLiteral("removeText"));
        column->addWidget(text);
        QLabel* warning = plainLabel(ctx.translate(QStringLiteral("This is irreversible!")));
        warning->setStyleSheet(QStringLiteral("color: red; font-weight: bold;"));
        column->addWidget(warning);
        // Without the box nothing writes to the flag, and the answer carries forAll as false.
        if (question.withForAll) column->addWidget(forAllBox(ctx, forAll));
        auto close = scope.close;
        return new widgets::CustomAlertDialog(
            ctx, warningTitle(question.title), questionContent(body),
            {widgets::dialogButton(
                 ctx, QStringLiteral("Cancel"), [close] { close(cancelChoice); }, widgets::Icon::close, true),
             widgets::dialogButton(
                 ctx, QStringLiteral("OK"), [close] { close(okChoice); }, widgets::Icon::done)},
            [close] { close(okChoice); }, [close] { close(cancelChoice); });
    });
    co_return co_await answerOf(std::move(result), forAll);
}

QCoro::Task<std::optional<QString>> askName(widgets::OverlayDialogManager& dialogManager,
                                            model::SessionShell::NameQuestion question) {
    // The dialog itself closes with a bool only; the accepted name is handed over through this
    // string.
    auto accepted = std::make_shared<QString>();
    auto result = dialogManager.show<bool>([question, accepted](DialogScope<bool>& scope) -> QWidget* {
        common::ShellContext& ctx = scope.context;
        widgets::DialogTextFieldOptions options;
        options.title = question.label;
        auto* field = new widgets::DialogTextField(ctx, options);
        field->setObjectName(QStringLiteral("nameField"));
        field->edit()->setText(question.name);
        // textEdited fires for the user's typing but not for setText, so the message of a refused
        // name disappears at the next keystroke.
        QObject::connect(field->edit(), &QLineEdit::textEdited, field,
                         [field](const QString&) { field->setErrorText(std::nullopt); });
        auto close = scope.close;
        // The check decides whether the dialog may close. A refused name keeps it open with the
        // text intact, so the user can correct it and submit again.
        auto submit = [field, close, accepted, check = question.check] {
            const model::SessionShell::NameCheck verdict = check(field->text());
            // The name is stored before close is called, because closing lets the waiting
            // coroutine go on and read it.
            if (verdict.close) {
                *accepted = field->text();
                close(true);
                return;
            }
            // An empty message becomes nullopt, since setErrorText would show an empty string as a
            // blank error line.
            field->setErrorText(verdict.error.isEmpty() ? std::nullopt : std::optional<QString>(verdict.error));
        };
        auto cancel = [close] { close(false); };
        return new widgets::CustomAlertDialog(
            ctx, plainLabel(question.title), field,
            {widgets::dialogButton(ctx, QStringLiteral("Cancel"), cancel, widgets::Icon::close, true),
             widgets::dialogButton(ctx, QStringLiteral("OK"), submit, widgets::Icon::done)},
            submit, cancel, kNameMaxWidth);
    });
    std::optional<bool> submitted;
    try {
        submitted = co_await result;
    } catch (const std::exception&) {
        // No overlay to show it on: not answered.
    }
    // False for a cancelled dialog and for a missing result alike; both give nullopt. An empty
    // name that the check accepts is still returned as a name.
    if (submitted == true) co_return *accepted;
    co_return std::nullopt;
}

}  // namespace quillmar::dialog

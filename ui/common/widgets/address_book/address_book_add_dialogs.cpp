/*
 * Shows the two dialogs that add tags or an ID to the current address book. Each function builds
 * its widgets in a callback given to the window's dialogs and leaves the request to a coroutine.
 * The tag dialog checks the names, starts the request and closes without waiting, while the ID
 * dialog stays open during its request, then closes on success or shows the refusal. The ID
 * dialog's inputs, chosen tags and close action meet in one shared AddIdForm, which the coroutine
 * holds across its wait.
 */
#include "ui/common/widgets/address_book/address_book_add_dialogs.h"

#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPointer>
#include <QProgressBar>
#include <QToolButton>
#include <QVBoxLayout>

#include <memory>

#include "ui/common/formatter/id_formatter.h"
#include "ui/common/shell_window.h"
#include "ui/common/theme/my_theme.h"
#include "ui/common/widgets/address_book/address_book_rules.h"
#include "ui/common/widgets/address_book/address_book_tag.h"
#include "ui/common/widgets/address_book/chip_flow.h"
#include "ui/common/widgets/dialog.h"
#include "ui/common/widgets/icons.h"
#include "ui/common/widgets/id_text_field.h"
#include "ui/common/widgets/toast.h"
#include "ui/models/ab/base_ab.h"
#include "ui/models/ab_model.h"
#include "ui/models/ffi.h"
#include "ui/utils/spawn.h"
#include "ui/utils/ui_instance.h"

namespace quillmar::address_book {

namespace {

constexpr quint32 kRefusalRed = 0xFFF44336;
constexpr quint32 kWarningAmber = 0xFFFFC107;
constexpr int kLabelWidth = 100;
constexpr int kFieldWidth = 200;

// Owns its arguments, because the dialog that started it closes at once. The result is dropped, as
// no dialog is left to show it in.
QCoro::Task<> addTagsTask(std::weak_ptr<model::FFI> ffi, QStringList names) {
    std::shared_ptr<model::FFI> global = ffi.lock();
    if (!global) co_return;
    QCoro::Task<bool> adding = global->abModel->addTags(names);
    co_await adding;
}

// What the add-ID dialog's submission reads and changes; the widgets go with the dialog.
struct AddIdForm {
    std::weak_ptr<model::FFI> ffi;
    // Refers to the window's context, so after a wait it may be used only if its alive token has
    // not expired.
    common::ShellContext& context;
    // True when the book is not the personal one; only then is there a password field and is a
    // password sent.
    bool shared = false;
    // The guarded pointers turn null when their widget is deleted, so the form can outlive the
    // dialog.
    QPointer<widgets::IdTextField> id = nullptr;
    QPointer<QLineEdit> alias = nullptr;
    // Stays null for a personal book, where the field is not built.
    QPointer<QLineEdit> password = nullptr;
    QPointer<QLabel> error = nullptr;
    QPointer<QProgressBar> busy = nullptr;
    // The tags switched on in the dialog, shared with the chips that show and change them and read
    // once at submission.
    std::shared_ptr<utils::Observable<QStringList>> chosen;
    std::function<void()> close;
    // True from the start of the request to its answer; submitAddId() ignores a second submission
    // meanwhile.
    bool running = false;
};

// Every call also hides the busy bar, since a message ends the attempt. An empty text hides the
// label.
void setError(AddIdForm& form, const QString& text) {
    if (form.error) {
        form.error->setText(text);
        form.error->setVisible(!text.isEmpty());
    }
    if (form.busy) form.busy->setVisible(false);
}

// Holds the form by shared_ptr, so its data stays valid during the wait even if the dialog goes.
// The checks that need no request come first and leave running false, so the user can correct the
// input and submit again.
QCoro::Task<> submitAddId(std::shared_ptr<AddIdForm> form) {
    if (form->running || !form->id) co_return;
    if (form->busy) form->busy->show();
    if (form->error) form->error->hide();
    const QString id = id_formatter::trimID(form->id->text());
    // Submitting without an ID acts like Cancel: the dialog closes and nothing is sent.
    if (id.isEmpty()) {
        form->close();
        co_return;
    }
    std::shared_ptr<model::FFI> global = form->ffi.lock();
    if (!global) co_return;
    // A duplicate is caught before the request and the dialog stays open with the input intact.
    if (global->abModel->idContainByCurrent(id)) {
        setError(*form, form->context.translate(QStringLiteral("ID already exists")));
        co_return;
    }
    const QString alias = form->alias ? form->alias->text().trimmed() : QString();
    // The alias is trimmed, but the password goes out exactly as typed, since spaces may belong to
    // it.
    const QString password = form->shared && form->password ? form->password->text() : QString();
    form->running = true;
    // The window may close during the request; its dialogs go with it.
    const std::weak_ptr<const int> alive = form->context.alive;
    QCoro::Task<std::optional<QString>> adding =
        global->abModel->addIdToCurrent(id, alias, password, (*form->chosen)());
    // Only the weak handle remains during the wait, so this coroutine does not keep the session
    // object alive.
    global.reset();
    const std::optional<QString> refusal = co_await adding;
    // With the window gone, the close action and the context's translations must not be used, so
    // nothing after this point runs.
    if (alive.expired()) co_return;
    // Reset before the answer is looked at, so that after a refusal the corrected form can be sent
    // again.
    form->running = false;
    // No value means success; a value is the text of the refusal, shown as it came.
    if (!refusal) {
        form->close();
        co_return;
    }
    setError(*form, *refusal);
}

QLabel* fieldLabel(const QString& text) {
    auto* label = new QLabel(text);
    label->setTextFormat(Qt::PlainText);
    label->setMinimumWidth(kLabelWidth);
    return label;
}

// A one-line password field with an eye at its end that shows or hides the text.
QWidget* passwordField(common::ShellContext& context, QLineEdit* edit) {
    auto* box = new QWidget;
    auto* row = new QHBoxLayout(box);
    row->setContentsMargins(0, 0, 0, 0);
    edit->setEchoMode(QLineEdit::Password);
    // Adding the field to the row makes box its parent, so field and eye are deleted together and
    // the click handler cannot outlive one of them.
    row->addWidget(edit, 1);
    auto* eye = new QToolButton(box);
    eye->setObjectName(QStringLiteral("abAddIdPasswordToggle"));
    eye->setAutoRaise(true);
    const QColor color = theme::toColor(context.themeData().textColor);
    // Works out the icon from the echo mode and not from a flag of its own, so the two cannot
    // disagree. The pixmap is drawn for the button's pixel ratio to stay sharp on scaled screens.
    const auto refresh = [eye, edit, color] {
        const bool visible = edit->echoMode() == QLineEdit::Normal;
        eye->setIcon(QIcon(widgets::iconPixmap(visible ? widgets::Icon::visibility : widgets::Icon::visibilityOff, 16,
                                               color, eye->devicePixelRatioF())));
    };
    // The first call sets the icon for the hidden state chosen above; later calls come from the
    // clicks.
    refresh();
    QObject::connect(eye, &QToolButton::clicked, eye, [edit, refresh] {
        edit->setEchoMode(edit->echoMode() == QLineEdit::Normal ? QLineEdit::Password : QLineEdit::Normal);
        refresh();
    });
    row->addWidget(eye);
    return box;
}

}  // namespace

void addTagDialog(UiInstance& instance) {
    common::ShellWindow& window = common::ShellWindow::of(instance);
    const std::weak_ptr<model::FFI> ffi = model::findGlobalFFI(instance);
    (void)window.dialogs().show<bool>([ffi](widgets::DialogScope<bool>& scope) -> QWidget* {
        common::ShellContext& ctx = scope.context;
        // Cancel and success both close with true, because the result of show() is discarded by
        // this function.
        const auto close = [closeDialog = scope.close] { closeDialog(true); };
        auto* content = new QWidget;
        auto* column = new QVBoxLayout(content);
        column->setContentsMargins(0, 0, 0, 0);
        auto* hint = new QLabel(ctx.translate(QStringLiteral("whitelist_sep")));
        hint->setWordWrap(true);
        column->addWidget(hint);
        auto* field = new QPlainTextEdit;
        field->setObjectName(QStringLiteral("abAddTagField"));
        // Tab moves on to the buttons instead of putting a tab character among the names.
        field->setTabChangesFocus(true);
        column->addWidget(field);
        QProgressBar* busy = widgets::busyBar(QStringLiteral("abAddTagProgress"), 2, false);
        column->addWidget(busy);
        // The submit action keeps guarded pointers, so a call after the fields are deleted finds
        // null and does nothing.
        const QPointer<QPlainTextEdit> fieldGuard(field);
        const QPointer<QProgressBar> busyGuard(busy);
        const auto submit = [&ctx, ffi, close, fieldGuard, busyGuard] {
            if (!fieldGuard) return;
            if (busyGuard) busyGuard->show();
            const QStringList names = splitTagNames(fieldGuard->toPlainText());
            // Text without any name in it closes the dialog as if it had been cancelled.
            if (names.isEmpty()) {
                close();
                return;
            }
            // The label that stands for untagged entries, compared in its translated form, may not
            // be used as a tag. One such name refuses the whole input; the dialog stays open with
            // its text so that it can be corrected.
            if (const std::optional<QString> refused = refusedTagName(names, ctx.translate(model::kUntaggedTag))) {
                widgets::showToast(ctx, QStringLiteral("Tag name cannot be \"%1\"").arg(*refused), kRefusalRed);
                if (busyGuard) busyGuard->hide();
                return;
            }
            // The task has its own copies of the handle and the names, so closing the dialog right
            // after starting it takes nothing away from it.
            utils::spawn(addTagsTask(ffi, names), "add tags");
            close();
        };
        // Submit and close are each given twice, to a button and to the dialog itself, so both
        // ways lead through the same checks.
        auto* title = new QLabel(ctx.translate(QStringLiteral("Add Tag")));
        auto* dialog = new widgets::CustomAlertDialog(
            ctx, title, content,
            {widgets::dialogButton(ctx, QStringLiteral("Cancel"), close, std::nullopt, true),
             widgets::dialogButton(ctx, QStringLiteral("OK"), submit)},
            submit, close);
        dialog->setObjectName(QStringLiteral("abAddTagDialog"));
        field->setFocus();
        return dialog;
    });
}

void addIdDialog(UiInstance& instance) {
    common::ShellWindow& window = common::ShellWindow::of(instance);
    const std::weak_ptr<model::FFI> ffi = model::findGlobalFFI(instance);
    const std::shared_ptr<model::FFI> global = ffi.lock();
    // Without the session object there is no current book to add to, so no dialog opens.
    if (!global) return;
    std::shared_ptr<model::BaseAb> book = global->abModel->current();
    // The tags and the kind of book are read once, at opening; the dialog does not follow later
    // changes of them.
    const QStringList tags = book->tags();
    const bool shared = !book->isPersonal();
    (void)window.dialogs().show<bool>([&instance, ffi, tags, shared](widgets::DialogScope<bool>& scope) -> QWidget* {
        common::ShellContext& ctx = scope.context;
        const auto close = [closeDialog = scope.close] { closeDialog(true); };
        // Shared because the submit action keeps the form and each running submission holds it
        // too. The widget pointers are filled in below as the widgets are made.
        auto form = std::make_shared<AddIdForm>(AddIdForm{
            .ffi = ffi,
            .context = ctx,
            .shared = shared,
            .chosen = std::make_shared<utils::Observable<QStringList>>(QStringList()),
            .close = close,
        });
        auto* content = new QWidget;
        auto* grid = new QGridLayout(content);
        grid->setContentsMargins(0, 0, 0, 0);
        // A label uses the current row and its field then moves the counter on, so optional parts
        // leave no gaps. A personal book without tags has ID 0, error 1, alias 2 and progress 3; a
        // shared one with tags goes on with password 3, tags 4, warning 5 and progress 6.
        int row = 0;

        auto* idLabel = new QWidget;
        auto* idLabelRow = new QHBoxLayout(idLabel);
        idLabelRow->setContentsMargins(0, 0, 0, 0);
        auto* star = new QLabel(QStringLiteral("*"));
        star->setStyleSheet(QStringLiteral("color: %1;").arg(theme::cssColor(kRefusalRed)));
        idLabelRow->addWidget(star);
        idLabelRow->addWidget(new QLabel(QStringLiteral("ID")), 1);
        idLabel->setMinimumWidth(kLabelWidth);
        grid->addWidget(idLabel, row, 0);
        auto* id = new widgets::IdTextField;
        id->setObjectName(QStringLiteral("abAddIdField"));
        id->setMinimumWidth(kFieldWidth);
        form->id = id;
        grid->addWidget(id, row++, 1);
        auto* error = new QLabel;
        error->setObjectName(QStringLiteral("abAddIdError"));
        error->setTextFormat(Qt::PlainText);
        error->setWordWrap(true);
        // A refusal can be long; the label wraps but grows to no more than five lines, so it
        // cannot push the buttons away.
        error->setMaximumHeight(error->fontMetrics().lineSpacing() * 5);
        error->setStyleSheet(QStringLiteral("color: %1;").arg(theme::cssColor(ctx.themeData().error)));
        error->hide();
        form->error = error;
        grid->addWidget(error, row++, 1);

        grid->addWidget(fieldLabel(ctx.translate(QStringLiteral("Alias"))), row, 0);
        auto* alias = new QLineEdit;
        alias->setObjectName(QStringLiteral("abAddIdAlias"));
        alias->setMinimumWidth(kFieldWidth);
        form->alias = alias;
        grid->addWidget(alias, row++, 1);

        // Skipping this for a personal book leaves form->password null, which submitAddId() reads
        // as no password.
        if (shared) {
            grid->addWidget(fieldLabel(ctx.translate(QStringLiteral("Password"))), row, 0);
            auto* password = new QLineEdit;
            password->setObjectName(QStringLiteral("abAddIdPassword"));
            password->setMinimumWidth(kFieldWidth);
            form->password = password;
            grid->addWidget(passwordField(ctx, password), row++, 1);
        }

        if (!tags.isEmpty()) {
            grid->addWidget(fieldLabel(ctx.translate(QStringLiteral("Tags"))), row, 0, Qt::AlignTop);
            auto* chipBox = new QWidget;
            auto* chips = new ChipFlow(chipBox);
            for (const QString& tag : tags) {
                // The tap action holds the list weakly and locks it for each tap, while the form
                // and the chip's own options keep it alive.
                const std::weak_ptr<utils::Observable<QStringList>> chosen = form->chosen;
                auto* chip = new AddressBookTag(instance,
                                                AddressBookTagOptions{
                                                    .name = tag,
                                                    .tags = form->chosen,
                                                    .onTap =
                                                        [chosen, tag] {
                                                            if (auto list = chosen.lock())
                                                                list->update([&](QStringList& names) {
                                                                    // Toggles the tag: removeAll() returns 0 when it was
                                                                    // not chosen, and it is then appended. Taps on x, y
                                                                    // and x again leave only y, so the list follows the
                                                                    // order of the taps.
                                                                    if (!names.removeAll(tag)) names << tag;
                                                                });
                                                        },
                                                    .showActionMenu = false,
                                                },
                                                chipBox);
                // The tag is part of the object name, so each chip can be looked up by its own.
                chip->setObjectName(QStringLiteral("abAddIdTag:") + tag);
                chips->addWidget(chip);
            }
            chipBox->setMinimumWidth(kFieldWidth);
            grid->addWidget(chipBox, row++, 1);
        }

        if (shared) {
            auto* warning = new QWidget;
            warning->setObjectName(QStringLiteral("abAddIdShareWarning"));
            auto* warningRow = new QHBoxLayout(warning);
            warningRow->setContentsMargins(0, 0, 0, 0);
            auto* icon = new QLabel;
            icon->setPixmap(
                widgets::iconPixmap(widgets::Icon::info, 16, theme::toColor(kWarningAmber), icon->devicePixelRatioF()));
            warningRow->addWidget(icon, 0, Qt::AlignTop);
            auto* text = new QLabel(ctx.translate(QStringLiteral("share_warning_tip")));
            text->setWordWrap(true);
            warningRow->addWidget(text, 1);
            // Spans both columns, as does the progress bar, because neither has a label of its
            // own.
            grid->addWidget(warning, row++, 0, 1, 2);
        }

        QProgressBar* busy = widgets::busyBar(QStringLiteral("abAddIdProgress"), 2, false);
        form->busy = busy;
        grid->addWidget(busy, row++, 0, 1, 2);

        // Each press of OK starts a coroutine of its own; the running flag in the shared form
        // makes the surplus ones return at once.
        const auto submit = [form] { utils::spawn(submitAddId(form), "add an ID"); };
        auto* title = new QLabel(ctx.translate(QStringLiteral("Add ID")));
        auto* dialog = new widgets::CustomAlertDialog(
            ctx, title, content,
            {widgets::dialogButton(ctx, QStringLiteral("Cancel"), close, std::nullopt, true),
             widgets::dialogButton(ctx, QStringLiteral("OK"), submit)},
            submit, close);
        dialog->setObjectName(QStringLiteral("abAddIdDialog"));
        // Lets the user type the ID straight away.
        id->setFocus();
        return dialog;
    });
}

}  // namespace quillmar::address_book

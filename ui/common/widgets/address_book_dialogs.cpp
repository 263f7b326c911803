/*
 * Builds the dialogs for choosing tags, adding peers to a book, confirming a deletion and setting
 * a shared password, and runs the asynchronous work behind their buttons. Each widget tree is made
 * inside the lambda given to `manager.show`, whose result is dropped; outcomes travel through
 * callbacks, toasts and the address book instead. A submit lambda spawns one of the coroutines in
 * the unnamed namespaces, which awaits the work and then calls the captured close function.
 * Widgets that a coroutine touches after a wait are held in QPointer, because the dialog can be
 * gone by then.
 */
#include "ui/common/widgets/address_book_dialogs.h"

#include <QComboBox>
#include <QCompleter>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPointer>
#include <QProgressBar>
#include <QPushButton>
#include <QToolButton>
#include <QVBoxLayout>

#include <memory>

#include "libs/vorn_common/src/log/log.h"
#include "ui/common/theme/my_theme.h"
#include "ui/common/widgets/address_book/chip_flow.h"
#include "ui/common/widgets/address_book/tag_chip.h"
#include "ui/common/widgets/dialog.h"
#include "ui/common/widgets/dialog_fields.h"
#include "ui/common/widgets/icons.h"
#include "ui/common/widgets/toast.h"
#include "ui/utils/spawn.h"

namespace quillmar::dialog {

namespace {

using widgets::DialogScope;

// Opaque red as ARGB, given to the toasts that report a refusal or an unknown book name; the
// success toasts pass no colour.
constexpr quint32 kRed = 0xFFFF0000;

// The parameters are taken by value so that the coroutine frame owns them: the lambda that started
// it belongs to the dialog and may be gone before `callback` finishes. `close` runs after the
// store has completed, so an exception from `callback` skips it.
QCoro::Task<> saveTags(std::function<QCoro::Task<>(QStringList)> callback, QStringList selection,
                       std::function<void()> close) {
    co_await callback(selection);
    close();
}

// Adds the peers to `book`; toasts the outcome and answers whether it worked.
QCoro::Task<bool> addToBook(common::ShellContext& ctx, AddressBookAccess& addressBook, QList<QJsonObject> peers,
                            QString book) {
    // Both the direct add and the chooser dialog come through here, so the stripping covers either
    // path.
    const QList<QJsonObject> cleaned = peersForAddressBook(peers);
    // A value here is the refusal text, shown as it comes; no value means the peers were added.
    const std::optional<QString> error = co_await addressBook.addPeersTo(cleaned, book);
    if (error) {
        widgets::showToast(ctx, *error, kRed);
        co_return false;
    }
    widgets::showToast(ctx, ctx.translate(QStringLiteral("Successful")));
    co_return true;
}

// Success closes the dialog; a refusal leaves it open with the bar hidden again, so another book
// can be chosen. `saving` is tested anew after the wait because the bar may have been destroyed
// meanwhile, by Cancel or by `close` itself.
QCoro::Task<> submitAddToBook(common::ShellContext& ctx, AddressBookAccess& addressBook, QList<QJsonObject> peers,
                              QString book, QPointer<QProgressBar> saving, std::function<void()> close) {
    if (saving) {
        saving->show();
    }
    const bool added = co_await addToBook(ctx, addressBook, peers, book);
    if (added) {
        close();
    }
    if (saving) {
        saving->hide();
    }
}

// The dialog stays up while the deletion runs and closes once it has completed; an exception from
// `onSubmit` skips `close`.
QCoro::Task<> submitDelete(std::function<QCoro::Task<>()> onSubmit, std::function<void()> close) {
    co_await onSubmit();
    close();
}

}  // namespace

// `peers` is the function's own copy, so the caller's objects keep their fields. Removing a key
// that an object lacks changes nothing, and an empty list comes back empty.
QList<QJsonObject> peersForAddressBook(QList<QJsonObject> peers) {
    for (QJsonObject& peer : peers) {
        peer.remove(QStringLiteral("password"));
        peer.remove(QStringLiteral("hash"));
    }
    return peers;
}

void editAbTagDialog(widgets::OverlayDialogManager& manager, AddressBookAccess& addressBook, const QStringList& tags,
                     std::function<QCoro::Task<>(QStringList)> callback) {
    common::ShellContext& ctx = manager.context();
    // Tags and colours are read once, before the dialog is built, into two lists matched by index:
    // `colors[i]` belongs to `allTags[i]`. Keep them the same length and order.
    const QStringList allTags = addressBook.currentTags();
    QList<quint32> colors;
    for (const QString& tag : allTags) colors << addressBook.currentTagColor(tag);
    // Shared by all chips and the submit lambda, hence the shared pointer. It starts from `tags`;
    // a name in there that the current book lacks gets no chip, so it cannot be deselected and
    // goes to `callback` again.
    auto selection = std::make_shared<utils::Observable<QStringList>>(tags);
    (void)manager.show<bool>([&ctx, allTags, colors, selection, callback](DialogScope<bool>& scope) -> QWidget* {
        auto close = [closeDialog = scope.close] { closeDialog(true); };
        auto* content = new QWidget;
        auto* column = new QVBoxLayout(content);
        column->setContentsMargins(0, 0, 0, 0);
        auto* chips = new QWidget;
        auto* flow = new address_book::ChipFlow(chips);
        for (qsizetype i = 0; i < allTags.size(); ++i) {
            const QString& tag = allTags[i];
            auto toggle = [selection, tag] {
                selection->update([&tag](QStringList& names) {
                    // `removeAll` returns how many entries it removed, so zero means the tag was
                    // not selected and is appended. From {a, b}, a tap on a leaves {b} and a
                    // second tap gives {b, a}: the order follows the taps.
                    if (!names.removeAll(tag)) names.append(tag);
                });
            };
            flow->addWidget(new address_book::TagChip(ctx, {.name = tag,
                                                            .text = tag,
                                                            .color = colors[i],
                                                            .dot = true,
                                                            .tags = selection,
                                                            .onTap = std::move(toggle)}));
        }
        column->addWidget(chips);
        auto* saving = widgets::busyBar(QStringLiteral("savingProgress"), 2, false);
        column->addWidget(saving);
        QPointer<QProgressBar> savingGuard(saving);
        auto submit = [selection, callback, close, savingGuard] {
            if (savingGuard) {
                savingGuard->show();
            }
            // The selection is copied out at this moment, so taps made while the save runs do not
            // alter what is stored.
            utils::spawn(saveTags(callback, (*selection)(), close), "save tags");
        };
        auto* title = new QLabel(ctx.translate(QStringLiteral("Edit Tag")));
        return new widgets::CustomAlertDialog(
            ctx, title, content,
            {widgets::dialogButton(ctx, QStringLiteral("Cancel"), close, std::nullopt, true),
             widgets::dialogButton(ctx, QStringLiteral("OK"), submit)},
            submit, close);
    });
}

QCoro::Task<> addPeersToAbDialog(widgets::OverlayDialogManager& manager, AddressBookAccess& addressBook,
                                 QList<QJsonObject> peers) {
    common::ShellContext& ctx = manager.context();
    // On this path the add is awaited, so the returned task ends with the peers added or refused.
    // On the dialog path it ends without waiting for the user's choice.
    if (addressBook.bookCount() == 1 && addressBook.currentIsPersonal()) {
        const QString book = addressBook.currentName();
        co_await addToBook(ctx, addressBook, peers, book);
        co_return;
    }
    QStringList offered = addressBook.addressBooksCanWrite();
    QString selected = addressBook.currentName();
    // With the address-book tab in view, the current book is no target. Say A and B are writable
    // and A is current: with the tab shown, B alone is offered and becomes the selection; with it
    // hidden, both are offered and A stays preselected. A current book that is not writable also
    // gives way to the first one offered.
    if (addressBook.addressBookTabShown()) {
        offered.removeAll(selected);
    }
    // Must precede the `front()` below, which needs a non-empty list. The list is empty, for
    // instance, when the sole writable book is the current one and its tab is shown.
    if (offered.isEmpty()) {
        VORN_DEBUG("ui::dialog", "no address book to add peers to, should not happen");
        co_return;
    }
    if (!offered.contains(selected)) {
        selected = offered.front();
    }
    // The submit lambda uses this pointer and `ctx` after this function has returned, so the
    // address book and the context must outlive the dialog. The peers and names are copied into
    // the lambdas.
    AddressBookAccess* ab = &addressBook;
    (void)manager.show<bool>([&ctx, ab, offered, selected, peers](DialogScope<bool>& scope) -> QWidget* {
        auto close = [closeDialog = scope.close] { closeDialog(true); };
        auto* content = new QWidget;
        auto* column = new QVBoxLayout(content);
        column->setContentsMargins(0, 0, 0, 0);
        auto* chooser = new QComboBox;
        chooser->setObjectName(QStringLiteral("bookChooser"));
        chooser->setEditable(true);
        // Typing serves to search: without NoInsert, Enter would add the typed text as a new
        // entry.
        chooser->setInsertPolicy(QComboBox::NoInsert);
        for (const QString& name : offered) {
            // The label is the translated name and the item data the raw one; the raw name is what
            // reaches `addPeersTo`.
            chooser->addItem(ab->translatedName(name), name);
        }
        // Matches anywhere in a name, so "ork" finds "Work", and lists the hits in a popup.
        chooser->completer()->setFilterMode(Qt::MatchContains);
        chooser->completer()->setCompletionMode(QCompleter::PopupCompletion);
        chooser->setCurrentIndex(static_cast<int>(offered.indexOf(selected)));
        column->addWidget(chooser);
        auto* saving = widgets::busyBar(QStringLiteral("savingProgress"), 2, false);
        column->addWidget(saving);
        QPointer<QComboBox> chooserGuard(chooser);
        QPointer<QProgressBar> savingGuard(saving);
        auto submit = [&ctx, ab, peers, chooserGuard, savingGuard, close] {
            if (!chooserGuard) {
                return;
            }
            const QString typed = chooserGuard->currentText();
            const QString book = chooserGuard->currentData().toString();
            // Editing the text does not move the current index, so the index alone does not prove
            // a choice. With "Work" chosen and the text cut to "Wor", the current data still names
            // Work, but the label differs, so the toast appears and the dialog stays open.
            if (chooserGuard->currentIndex() < 0 || typed != ab->translatedName(book)) {
                widgets::showToast(ctx, QStringLiteral("illegal address book name: ") + typed, kRed);
                return;
            }
            utils::spawn(submitAddToBook(ctx, *ab, peers, book, savingGuard, close), "add peers to address book");
        };
        auto* title = new QWidget;
        auto* titleRow = new QHBoxLayout(title);
        titleRow->setContentsMargins(0, 0, 0, 0);
        titleRow->addWidget(new widgets::IconView(widgets::Icon::addressBook, 22, theme::toColor(0xFF2196F3)));
        titleRow->addWidget(new QLabel(ctx.translate(QStringLiteral("Add to address book"))), 1);
        return new widgets::CustomAlertDialog(
            ctx, title, content,
            {widgets::dialogButton(ctx, QStringLiteral("Cancel"), close, widgets::Icon::close, true),
             widgets::dialogButton(ctx, QStringLiteral("OK"), submit, widgets::Icon::done)},
            submit, close);
    });
}

void deleteConfirmDialog(widgets::OverlayDialogManager& manager, std::function<QCoro::Task<>()> onSubmit,
                         const QString& title) {
    common::ShellContext& ctx = manager.context();
    (void)manager.show<bool>([&ctx, onSubmit, title](DialogScope<bool>& scope) -> QWidget* {
        auto close = [closeDialog = scope.close] { closeDialog(true); };
        auto submit = [onSubmit, close] { utils::spawn(submitDelete(onSubmit, close), "confirm delete"); };
        auto* titleBox = new QWidget;
        auto* row = new QHBoxLayout(titleBox);
        row->setContentsMargins(0, 0, 0, 0);
        row->addWidget(new widgets::IconView(widgets::Icon::deleteIcon, 22, theme::toColor(0xFFFF0000)));
        auto* text = new QLabel;
        text->setObjectName(QStringLiteral("deleteTitle"));
        // A long title is cut with an ellipsis at 360 pixels to bound the label's width; the
        // tooltip keeps the full text.
        text->setText(text->fontMetrics().elidedText(title, Qt::ElideRight, 360));
        text->setToolTip(title);
        row->addWidget(text, 1);
        return new widgets::CustomAlertDialog(
            ctx, titleBox, new QWidget,
            {widgets::dialogButton(ctx, QStringLiteral("Cancel"), close, widgets::Icon::close, true),
             widgets::dialogButton(ctx, QStringLiteral("OK"), submit, widgets::Icon::done)},
            submit, close);
    });
}

namespace {

constexpr quint32 kKeyBlue = 0xFF2196F3;
constexpr quint32 kWarningAmber = 0xFFFFC107;
constexpr quint32 kRemoveRed = 0xFFF44336;

// One open shared-password dialog.
struct SharedPasswordState {
    // Guarded pointers, because these widgets belong to the dialog while a running coroutine can
    // keep this state alive beyond it.
    QPointer<widgets::DialogTextField> field;
    QPointer<QProgressBar> progress;
    std::function<void(std::optional<bool>)> close;
};

QCoro::Task<> changeSharedPassword(common::ShellContext& ctx, AddressBookAccess& addressBook, QString abName,
                                   QString peerId, QString password, std::shared_ptr<SharedPasswordState> state) {
    // Taken before the wait, since `ctx` itself may be destroyed during it and could not be asked
    // afterwards. Once this has expired, the coroutine ends without touching the context, the bar
    // or the close function.
    const std::weak_ptr<const int> alive = ctx.alive;
    if (state->progress) {
        state->progress->show();
    }
    // As typed: blanks are a password too, and the empty text removes it.
    const bool changed = co_await addressBook.changeSharedPassword(abName, peerId, password);
    if (alive.expired()) {
        co_return;
    }
    if (state->progress) {
        state->progress->hide();
    }
    if (changed) {
        widgets::showToast(ctx, ctx.translate(QStringLiteral("Successful")));
    }
    // Reached for a failed change too, which therefore closes the dialog without a toast.
    state->close(true);
}

}  // namespace

void setSharedAbPasswordDialog(widgets::OverlayDialogManager& manager, AddressBookAccess& addressBook,
                               const QString& abName, const QString& peerId, bool peerHasPassword) {
    AddressBookAccess* ab = &addressBook;
    (void)manager.show<bool>([ab, abName, peerId, peerHasPassword](widgets::DialogScope<bool>& scope) -> QWidget* {
        common::ShellContext& ctx = scope.context;
        auto state = std::make_shared<SharedPasswordState>();
        state->close = scope.close;
        auto* content = new QWidget;
        auto* column = new QVBoxLayout(content);
        column->setContentsMargins(0, 0, 0, 0);
        auto* eye = new QToolButton;
        eye->setObjectName(QStringLiteral("sharedPasswordVisibility"));
        eye->setAutoRaise(true);
        widgets::DialogTextFieldOptions options;
        options.obscureText = true;
        options.suffixIcon = eye;
        state->field = new widgets::DialogTextField(ctx, options);
        state->field->setObjectName(QStringLiteral("sharedPassword"));
        column->addWidget(state->field);
        const QColor iconColor = theme::toColor(ctx.themeData().hintColor);
        // Sets the icon and the property together: the property is the record of the current
        // state, which the click handler reads back and inverts.
        auto showEye = [eye, iconColor](bool visible) {
            eye->setIcon(QIcon(widgets::iconPixmap(visible ? widgets::Icon::visibility : widgets::Icon::visibilityOff,
                                                   18, iconColor)));
            eye->setProperty("passwordVisible", visible);
        };
        // Matches the field, which starts obscured.
        showEye(false);
        QPointer<widgets::DialogTextField> fieldGuard(state->field);
        QObject::connect(eye, &QToolButton::clicked, eye, [eye, fieldGuard, showEye] {
            const bool visible = !eye->property("passwordVisible").toBool();
            showEye(visible);
            if (fieldGuard) {
                fieldGuard->setObscured(!visible);
            }
        });
        if (!ab->currentIsPersonal()) {
            auto* warning = new QWidget;
            warning->setObjectName(QStringLiteral("shareWarning"));
            auto* row = new QHBoxLayout(warning);
            row->setContentsMargins(0, 4, 0, 0);
            row->addWidget(new widgets::IconView(widgets::Icon::info, 16, theme::toColor(kWarningAmber)), 0,
                           Qt::AlignTop);
            auto* tip = new QLabel(ctx.translate(QStringLiteral("share_warning_tip")));
            tip->setWordWrap(true);
            tip->setStyleSheet(QStringLiteral("font-size: 12px;"));
            row->addWidget(tip, 1);
            column->addWidget(warning);
        }
        state->progress = widgets::busyBar(QStringLiteral("sharedPasswordProgress"), 4, false);
        column->addWidget(state->progress);

        common::ShellContext* c = &ctx;
        // Setting and removing share this path: OK passes the field's text, while Remove passes an
        // empty string, which deletes the password. Capturing `state` by value keeps it alive for
        // as long as a button can start a change.
        auto change = [c, ab, abName, peerId, state](const QString& password) {
            utils::spawn(changeSharedPassword(*c, *ab, abName, peerId, password, state), "change shared password");
        };
        // Also handed to the dialog as its submit action, so disabling the OK button is not
        // enough: without the test for empty text, a submit from an empty field would remove the
        // password.
        auto ok = [fieldGuard, change] {
            if (fieldGuard && !fieldGuard->text().isEmpty()) {
                change(fieldGuard->text());
            }
        };
        auto cancel = [close = scope.close] { close(std::nullopt); };
        std::vector<QWidget*> buttons{
            widgets::dialogButton(ctx, QStringLiteral("Cancel"), cancel, widgets::Icon::close, true)};
        if (peerHasPassword) {
            auto* remove = widgets::dialogButton(
                ctx, QStringLiteral("Remove"), [change] { change(QString()); }, widgets::Icon::deleteIcon);
            remove->setStyleSheet(QStringLiteral("QPushButton { background: %1; }").arg(theme::cssColor(kRemoveRed)));
            buttons.push_back(remove);
        }
        auto* okButton = widgets::dialogButton(ctx, QStringLiteral("OK"), ok, widgets::Icon::done);
        // The field starts empty, so OK starts disabled and then follows each edit. A single blank
        // enables it, because the text is not trimmed.
        okButton->setEnabled(false);
        QObject::connect(state->field->edit(), &QLineEdit::textChanged, okButton,
                         [okButton](const QString& text) { okButton->setEnabled(!text.isEmpty()); });
        buttons.push_back(okButton);

        QWidget* title = widgets::iconTitle(
            ctx, widgets::Icon::key, kKeyBlue,
            peerHasPassword ? QStringLiteral("Change Password") : QStringLiteral("Set shared password"));
        return new widgets::CustomAlertDialog(ctx, title, content, buttons, ok, cancel);
    });
}

}  // namespace quillmar::dialog

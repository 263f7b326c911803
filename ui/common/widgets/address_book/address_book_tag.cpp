/*
 * Turns a tag of the current book into a chip whose menu can rename, recolour or delete the tag. A
 * long primary press or a context-menu event leads to showMenu, whose entries start coroutines
 * that run on after the menu has closed. These coroutines keep only a weak pointer to the session
 * while a dialog is open and lock it again before changing the book. The chip itself stores
 * nothing about the tag beyond its options, so changes go through the book model.
 */
#include "ui/common/widgets/address_book/address_book_tag.h"

#include <QContextMenuEvent>
#include <QHBoxLayout>
#include <QLabel>
#include <QMouseEvent>
#include <QPointer>

#include "libs/vorn_common/src/log/log.h"
#include "ui/common/shell_window.h"
#include "ui/common/theme/my_theme.h"
#include "ui/common/widgets/address_book/tag_color_dialog.h"
#include "ui/common/widgets/session_option_dialogs.h"
#include "ui/desktop/widgets/anchored_popup_menu.h"
#include "ui/desktop/widgets/menu_entry.h"
#include "ui/models/ab_model.h"
#include "ui/models/ffi.h"
#include "ui/utils/spawn.h"
#include "ui/utils/ui_instance.h"

namespace quillmar::address_book {

namespace {

constexpr const char* kLogTarget = "ui::address_book";

// Runs after the rename dialog submits. An unchanged name ends here without a call to the model,
// and so does a session that ended while the dialog was open; otherwise the strong pointer in the
// coroutine's frame keeps the session until the rename is done.
QCoro::Task<> renameTo(std::weak_ptr<model::FFI> ffi, QString oldName, QString newName) {
    std::shared_ptr<model::FFI> global = ffi.lock();
    if (!global || newName == oldName) co_return;
    QCoro::Task<bool> renaming = global->abModel->renameTag(oldName, newName);
    co_await renaming;
}

// The rename dialog: empty and other existing names are refused under the field.
QCoro::Task<> renameTag(UiInstance& instance, QString name) {
    common::ShellWindow& window = common::ShellWindow::of(instance);
    common::ShellContext& context = window.context();
    std::weak_ptr<model::FFI> ffi = model::findGlobalFFI(instance);
    // The validator returns the message to show, or nothing to accept the name. It holds the
    // session weakly because it is called for as long as the dialog is open.
    dialog::RenameOptions options{
        .validator = [ffi, name, &context](const QString& typed) -> std::optional<QString> {
            if (typed.isEmpty()) return context.translate(QStringLiteral("Can not be empty"));
            std::shared_ptr<model::FFI> global = ffi.lock();
            // The tag's own name is in the book's list, so it is let through here and not reported
            // as a duplicate; renameTo then does nothing with it. With the session gone the
            // duplicate check is skipped, which has no effect as renameTo stops too.
            if (global && typed != name && global->abModel->currentAbTags()().contains(typed))
                return context.translate(QStringLiteral("Already exists"));
            return std::nullopt;
        },
        .onCancel = {},
    };
    std::function<QCoro::Task<>(QString)> submit = [ffi, name](QString typed) { return renameTo(ffi, name, typed); };
    QCoro::Task<> dialog = dialog::renameDialog(window.dialogs(), name, submit, options);
    co_await dialog;
}

// Deletes without asking first: choosing the menu entry is the only step before the model is
// called.
QCoro::Task<> deleteTag(std::weak_ptr<model::FFI> ffi, QString name) {
    std::shared_ptr<model::FFI> global = ffi.lock();
    if (!global) co_return;
    QCoro::Task<bool> deleting = global->abModel->deleteTag(name);
    co_await deleting;
}

// Falls back to the colour of "Untagged" when the session is gone, so a chip or dialog made during
// shutdown still gets a valid colour.
quint32 tagColor(const std::weak_ptr<model::FFI>& ffi, const QString& name) {
    const std::shared_ptr<model::FFI> global = ffi.lock();
    return global ? global->abModel->getCurrentAbTagColor(name) : model::kUntaggedColor;
}

// The colour dialog from the tag's colour; a colour other than the starting one is stored.
QCoro::Task<> changeColor(UiInstance& instance, QString name) {
    const std::weak_ptr<model::FFI> ffi = model::findGlobalFFI(instance);
    // Read before the dialog opens: it is both the colour the dialog starts with and the one the
    // result is compared to.
    const quint32 start = tagColor(ffi, name);
    QCoro::Task<std::optional<quint32>> picking = pickTagColor(common::ShellWindow::of(instance).dialogs(), start);
    const std::optional<quint32> chosen = co_await picking;
    // Locked only now, since the dialog may stay open for long and a strong pointer held over that
    // wait would keep an ended session alive.
    std::shared_ptr<model::FFI> global = ffi.lock();
    // Cancelling gives no value and OK without a change gives the starting colour; both leave the
    // book untouched.
    if (!chosen || *chosen == start || !global) co_return;
    QCoro::Task<bool> storing = global->abModel->setTagColor(name, *chosen);
    global.reset();
    co_await storing;
}

}  // namespace

std::shared_ptr<desktop::MenuEntryButton> getEntry(const QString& text, const QString& objectName,
                                                   std::function<void()> action) {
    auto button = std::make_shared<desktop::MenuEntryButton>();
    button->childBuilder = [text, objectName](const desktop::TextStyle&) -> QWidget* {
        auto* label = new QLabel(text);
        label->setObjectName(objectName);
        // Shows the text literally; a label left to detect the format could take a text with tags
        // in it for rich text.
        label->setTextFormat(Qt::PlainText);
        return label;
    };
    button->proc = std::move(action);
    button->dismissOnClicked = true;
    button->padding = QMargins(12, 0, 12, 0);
    return button;
}

namespace {

// Name, text and colour must be worked out before the return statement, which moves the name away.
// The constructor passes a copy of its options, so it can still read showActionMenu afterwards.
// "Untagged" is translated for display only; its name stays the reserved one that the selection
// and the filter compare with.
TagChipOptions chipOptions(UiInstance& instance, AddressBookTagOptions options) {
    const bool untagged = options.name == model::kUntaggedTag;
    QString text = untagged ? common::ShellWindow::of(instance).context().translate(model::kUntaggedTag) : options.name;
    const quint32 color = tagColor(model::findGlobalFFI(instance), options.name);
    return {.name = std::move(options.name),
            .text = std::move(text),
            .color = color,
            .dot = !untagged,
            .tags = std::move(options.tags),
            .onTap = std::move(options.onTap)};
}

}  // namespace

// The chip's colour is taken when it is made: its owner makes it anew when the book's tags,
// colours or the theme change, and a chip may be painted once more while its window shuts down.
AddressBookTag::AddressBookTag(UiInstance& instance, AddressBookTagOptions options, QWidget* parent)
    : TagChip(common::ShellWindow::of(instance).context(), chipOptions(instance, options), parent),
      m_instance(instance),
      m_ffi(model::findGlobalFFI(instance)),
      m_showActionMenu(options.showActionMenu),
      m_longPress(m_context.timers) {}

// Asked by both the press and the context-menu handler, so the reserved chip starts no long press
// and opens no menu either way.
bool AddressBookTag::offersMenu() const { return m_showActionMenu && name() != model::kUntaggedTag; }

void AddressBookTag::mousePressEvent(QMouseEvent* event) {
    if (offersMenu() && (event->button() == Qt::LeftButton || event->button() == Qt::RightButton)) {
        // Kept for the long press, whose timer callback has no event to take a position from.
        m_menuPosition = event->globalPosition();
        // Clears what an earlier press may have left, or the release of a short tap could be
        // swallowed as the end of a long press.
        m_longPressed = false;
        if (event->button() == Qt::LeftButton)
            m_longPress.startOnce(kLongPressMs, [this] {
                m_longPressed = true;
                showMenu();
            });
    }
    // The base class still gets the press: it sets the button down, without which the release
    // would produce no click and a short tap would not reach onTap.
    QAbstractButton::mousePressEvent(event);
}

void AddressBookTag::mouseReleaseEvent(QMouseEvent* event) {
    // Released before 500 ms, the press is a tap: stopping the timer keeps the menu from opening
    // afterwards.
    m_longPress.stop();
    // A long press opened the menu instead of a tap.
    if (event->button() == Qt::LeftButton && std::exchange(m_longPressed, false)) {
        // The base release handler is skipped because it would emit clicked and run onTap, so the
        // pressed state it normally ends has to be ended here.
        setDown(false);
        event->accept();
        return;
    }
    QAbstractButton::mouseReleaseEvent(event);
}

void AddressBookTag::contextMenuEvent(QContextMenuEvent* event) {
    if (!offersMenu()) return;
    // Replaces the position of the press, as this event brings its own.
    m_menuPosition = event->globalPos();
    showMenu();
}

void AddressBookTag::showMenu() {
    common::ShellContext& context = m_context;
    QWidget* overlay = context.navigatorOverlay;
    if (!overlay) {
        VORN_WARN(kLogTarget, "no overlay to show the tag menu over");
        return;
    }
    // The entries capture these locals and not the chip, because its owner may replace the chip
    // before an entry's action has finished. The reference binds to the instance itself, so it
    // does not depend on this function's stack.
    UiInstance& instance = m_instance;
    const QString name = this->name();
    const std::weak_ptr<model::FFI> ffi = m_ffi;
    const std::vector<std::shared_ptr<desktop::MenuEntryBase>> entries{
        getEntry(context.translate(QStringLiteral("Rename")), QStringLiteral("abTagRename"),
                 [&instance, name] { utils::spawn(renameTag(instance, name), "rename a tag"); }),
        getEntry(context.translate(QStringLiteral("Change Color")), QStringLiteral("abTagChangeColor"),
                 [&instance, name] { utils::spawn(changeColor(instance, name), "change a tag's colour"); }),
        getEntry(context.translate(QStringLiteral("Delete")), QStringLiteral("abTagDelete"),
                 [ffi, name] { utils::spawn(deleteTag(ffi, name), "delete a tag"); }),
    };
    auto route = std::make_shared<desktop::MenuRoute>();
    const QList<QWidget*> items = desktop::buildMenuItems(context, entries, desktop::MenuConfig{}, route);
    // The recorded position is in screen coordinates while the menu is placed inside the overlay.
    // The anchor has no size, so the menu is placed against a point, not against the chip's edges.
    const QPointF at = overlay->mapFromGlobal(m_menuPosition);
    (void)desktop::anchored_popup_menu::showMenu(context, route, items, QRectF(at, QSizeF(0, 0)), 8);
}

}  // namespace quillmar::address_book

/*
 * Builds the bar that replaces the tab row during multi-selection and carries out its actions on
 * the selected peers. The bar is a snapshot: stateOf() gathers the facts, selectionActions() picks
 * the buttons, and a click goes through runAction(), which copies the selection and starts a
 * coroutine or a dialog. Most work ends in finish(), which leaves multi-selection mode. Coroutines
 * take their ids by value and test an InstanceGuard after an await, since the window may close
 * meanwhile.
 */
#include "ui/common/widgets/peers/peer_tab_selection.h"

#include <QHBoxLayout>
#include <QJsonDocument>
#include <QJsonObject>
#include <QLabel>

#include "ui/common/global_address_book.h"
#include "ui/common/shell_window.h"
#include "ui/common/theme/my_theme.h"
#include "ui/common/widgets/address_book_dialogs.h"
#include "ui/common/widgets/peers/peer_card_menu_rules.h"
#include "ui/common/widgets/peers/peer_tab_buttons.h"
#include "ui/common/widgets/peers/peer_tab_page_rules.h"
#include "ui/common/widgets/toast.h"
#include "ui/generated_bridge/quillmar_impl.h"
#include "ui/models/ab_model.h"
#include "ui/models/ffi.h"
#include "ui/models/peer_model.h"
#include "ui/models/user_model.h"
#include "ui/utils/spawn.h"
#include "ui/utils/ui_instance.h"

namespace quillmar::peer_tab_page {

namespace {

QStringList selectedIds(const model::PeerTabModel& tabs) {
    QStringList ids;
    for (const model::Peer& peer : tabs.selectedPeers()) ids << peer.id;
    return ids;
}

// Looks the session object up again, as its callers have been suspended since they last did so.
void finish(UiInstance& instance, bool toast) {
    std::shared_ptr<model::FFI> ffi = model::findGlobalFFI(instance);
    if (!ffi) return;
    ffi->peerTabModel->setMultiSelectionMode(false);
    if (!toast) return;
    common::ShellContext& context = common::ShellWindow::of(instance).context();
    widgets::showToast(context, context.translate(QStringLiteral("Successful")));
}

// Deletes the peers from the list of the tab that is current when the user confirms. A failing
// call stops the deletion there: the selection stays on and no toast is shown.
QCoro::Task<> deleteSelected(UiInstance& instance, QStringList ids) {
    InstanceGuard guard(instance);
    std::shared_ptr<model::FFI> ffi = model::findGlobalFFI(instance);
    if (!ffi) co_return;
    bridge::QuillmarImpl& bridge = ffi->bridge();
    // Read once, so the list that is edited and the choice of toast below agree even if the user
    // switches tabs during the deletion.
    const int tab = ffi->peerTabModel->currentTab();
    if (tab == 0) {
        for (const QString& id : ids) {
            co_await bridge.mainRemovePeer(id);
            if (!guard) co_return;
        }
        // Loads the list again after the removals, so that the tab stops showing the deleted
        // peers. The other bridge-backed lists do the same.
        co_await bridge.mainLoadRecentPeers();
    } else if (tab == 1) {
        // The favourites are stored as a whole list, so the current one is fetched first and
        // written back without the ids.
        const QStringList favorites = co_await bridge.mainGetFav();
        if (!guard) co_return;
        co_await bridge.mainStoreFav(favoritesWithout(favorites, ids));
        if (!guard) co_return;
        co_await bridge.mainLoadFavPeers();
    } else if (tab == 2) {
        for (const QString& id : ids) {
            co_await bridge.mainRemoveDiscovered(id);
            if (!guard) co_return;
        }
        co_await bridge.mainLoadLanPeers();
    } else if (tab == 3) {
        QCoro::Task<bool> deleting = ffi->abModel->deletePeers(ids);
        co_await deleting;
    }
    if (!guard) co_return;
    // The address book tab ends the selection without a toast from here.
    finish(instance, tab != 3);
}

QCoro::Task<> addToFavorites(UiInstance& instance, QStringList ids) {
    InstanceGuard guard(instance);
    std::shared_ptr<model::FFI> ffi = model::findGlobalFFI(instance);
    if (!ffi) co_return;
    const QStringList favorites = co_await ffi->bridge().mainGetFav();
    if (!guard) co_return;
    // Ids that are favourites already stay where they are and the new ones go to the end.
    co_await ffi->bridge().mainStoreFav(favoritesWithAdded(favorites, ids));
    if (!guard) co_return;
    finish(instance, true);
}

QCoro::Task<> changeTags(UiInstance& instance, QStringList ids, QStringList tags) {
    InstanceGuard guard(instance);
    std::shared_ptr<model::FFI> ffi = model::findGlobalFFI(instance);
    if (!ffi) co_return;
    QCoro::Task<bool> changing = ffi->abModel->changeTagForPeers(ids, tags);
    co_await changing;
    if (!guard) co_return;
    finish(instance, true);
}

// Goes through JSON text to get from the model's JSON type to Qt's. Text that does not parse to an
// object gives an empty object.
QJsonObject peerObject(const model::Peer& peer) {
    const std::string text = model::Peer::copy(peer).toJson().dump();
    return QJsonDocument::fromJson(QByteArray::fromStdString(text)).object();
}

// Collects what selectionActions() needs to know.
SelectionState stateOf(const model::FFI& ffi) {
    const model::PeerTabModel& tabs = *ffi.peerTabModel;
    const model::AbModel& books = *ffi.abModel;
    QStringList writable = books.addressBooksCanWrite();
    // On the book tab the peers are already in the current book, so it is no target for adding.
    // With writable books A and B and A current, tab 3 counts 1 and any other tab counts 2.
    if (tabs.currentTab() == 3) writable.removeAll(books.currentName.value());
    return SelectionState{.currentTab = tabs.currentTab(),
                          .selectedCount = int(tabs.selectedPeers().size()),
                          .loggedIn = ffi.userModel && ffi.userModel->isLogin(),
                          .otherWritableBooks = int(writable.size()),
                          .currentBookHasTags = !books.current()->tags().isEmpty()};
}

void runAction(UiInstance& instance, SelectionAction action) {
    std::shared_ptr<model::FFI> ffi = model::findGlobalFFI(instance);
    if (!ffi) return;
    common::ShellWindow& window = common::ShellWindow::of(instance);
    // Copied at the click. The confirm and tag dialogs finish later and act on these ids, even if
    // the selection has changed by then.
    const QStringList ids = selectedIds(*ffi->peerTabModel);
    switch (action) {
        case SelectionAction::remove: {
            // The deletion starts when the dialog calls this; until then nothing is removed and
            // the selection stays on.
            std::function<QCoro::Task<>()> submit = [&instance, ids] { return deleteSelected(instance, ids); };
            dialog::deleteConfirmDialog(window.dialogs(), submit, window.context().translate(QStringLiteral("Delete")));
            return;
        }
        case SelectionAction::addToFavorites:
            utils::spawn(addToFavorites(instance, ids), "add the selected peers to the favourites");
            return;
        case SelectionAction::addToBook: {
            QList<QJsonObject> peers;
            for (const model::Peer& peer : ffi->peerTabModel->selectedPeers()) peers << peerObject(peer);
            utils::spawn(dialog::addPeersToAbDialog(window.dialogs(), common::globalAddressBook(instance), peers),
                         "add the selected peers to an address book");
            // Ends the selection at once instead of waiting for the dialog, which works on the
            // peer objects gathered above.
            ffi->peerTabModel->setMultiSelectionMode(false);
            return;
        }
        case SelectionAction::editTags: {
            std::function<QCoro::Task<>(QStringList)> apply = [&instance, ids](QStringList tags) {
                return changeTags(instance, ids, std::move(tags));
            };
            dialog::editAbTagDialog(window.dialogs(), common::globalAddressBook(instance), {}, apply);
            return;
        }
    }
}

// The tooltip is the key passed to translate(), and the name completes the button's object name,
// as in "peerSelection:delete".
struct ActionLook {
    Glyph glyph;
    const char* tooltip;
    const char* name;
};

ActionLook lookOf(SelectionAction action) {
    switch (action) {
        case SelectionAction::remove:
            return {Glyph::remove, "Delete", "delete"};
        case SelectionAction::addToFavorites:
            return {Glyph::star, "Add to Favorites", "addToFavorites"};
        case SelectionAction::addToBook:
            return {Glyph::addressBook, "Add to address book", "addToBook"};
        case SelectionAction::editTags:
            return {Glyph::tag, "Edit Tag", "editTags"};
    }
    // Reached just for a value outside the enum; the switch covers each named action.
    return {Glyph::help, "", ""};
}

}  // namespace

// The result does not update itself; the page builds another one when the model changes. Without a
// session object the bar comes back empty.
QWidget* buildSelectionBar(UiInstance& instance, QWidget* parent) {
    common::ShellContext& context = common::ShellWindow::of(instance).context();
    auto* bar = new QWidget(parent);
    bar->setObjectName(QStringLiteral("peerSelectionBar"));
    auto* row = new QHBoxLayout(bar);
    row->setContentsMargins(0, 0, 0, 0);
    row->setSpacing(2);
    std::shared_ptr<model::FFI> ffi = model::findGlobalFFI(instance);
    if (!ffi) return bar;
    const model::PeerTabModel& tabs = *ffi->peerTabModel;
    for (SelectionAction action : selectionActions(stateOf(*ffi))) {
        const ActionLook look = lookOf(action);
        auto* button = new HoverButton(context, look.glyph, context.translate(QString::fromLatin1(look.tooltip)), bar);
        button->setObjectName(QStringLiteral("peerSelection:") + QString::fromLatin1(look.name));
        if (action == SelectionAction::remove) button->setGlyphColor(theme::toColor(peer_card_menu::kDeleteColor));
        // The bar is the connection's context, so the handler goes away with the bar. The action
        // is captured by value because the loop variable does not outlive the loop.
        QObject::connect(button, &QAbstractButton::clicked, bar, [&instance, action] { runAction(instance, action); });
        row->addWidget(button);
    }
    row->addStretch(1);
    auto* count = new QLabel(
        QStringLiteral("%1 %2").arg(tabs.selectedPeers().size()).arg(context.translate(QStringLiteral("Selected"))),
        bar);
    count->setObjectName(QStringLiteral("peerSelectionCount"));
    row->addWidget(count);
    // With 2 of 5 peers selected the button is offered, with 5 of 5 it is not.
    if (offersSelectAll(int(tabs.selectedPeers().size()), int(tabs.currentTabCachedPeers().size()))) {
        auto* all = new HoverButton(context, Glyph::selectAll, context.translate(QStringLiteral("Select All")), bar);
        all->setObjectName(QStringLiteral("peerSelectAll"));
        QObject::connect(all, &QAbstractButton::clicked, bar, [&instance] {
            // Looked up at the click rather than captured, so the button neither keeps the session
            // object alive nor uses one that is gone.
            if (std::shared_ptr<model::FFI> global = model::findGlobalFFI(instance)) global->peerTabModel->selectAll();
        });
        row->addWidget(all);
    }
    auto* close = new HoverButton(context, Glyph::close, context.translate(QStringLiteral("Close")), bar);
    close->setObjectName(QStringLiteral("peerSelectionClose"));
    // Leaves the mode without touching the peers and, unlike finish(), without any toast.
    QObject::connect(close, &QAbstractButton::clicked, bar, [&instance] {
        if (std::shared_ptr<model::FFI> global = model::findGlobalFFI(instance))
            global->peerTabModel->setMultiSelectionMode(false);
    });
    row->addWidget(close);
    return bar;
}

}  // namespace quillmar::peer_tab_page

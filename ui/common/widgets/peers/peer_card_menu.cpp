/*
 * Turns the facts about one peer into the rows of its card menu and carries out what each row
 * does. The function from menuBuilder starts buildMenu, which awaits readFacts, has menuEntries
 * choose the rows and hands each one to makeEntry. makeEntry binds a row to a callback, and most
 * callbacks spawn a coroutine or open a dialog that calls back into one. Those coroutines change
 * the core through the bridge or the address books through abModel, and several end with a toast.
 * The window may go away while a coroutine waits, so one that uses the instance after an await
 * holds an InstanceGuard and tests it first.
 */
#include "ui/common/widgets/peers/peer_card_menu.h"

#include <QHBoxLayout>
#include <QJsonDocument>
#include <QJsonObject>
#include <QLabel>

#include <algorithm>

#include <nlohmann/json.hpp>

#include "ui/common/global_address_book.h"
#include "ui/common/options.h"
#include "ui/common/shell_window.h"
#include "ui/common/widgets/address_book_dialogs.h"
#include "ui/common/widgets/dialog.h"
#include "ui/common/widgets/overlay.h"
#include "ui/common/widgets/session_option_dialogs.h"
#include "ui/common/widgets/small_views.h"
#include "ui/common/widgets/toast.h"
#include "ui/generated_bridge/quillmar_impl.h"
#include "ui/models/ab_model.h"
#include "ui/models/ffi.h"
#include "ui/models/user_model.h"
#include "ui/utils/spawn.h"
#include "ui/utils/ui_instance.h"

namespace quillmar::peer_card_menu {

namespace {

// Reading, writing and both string conversions share this key, so the switch shows the option it
// stores.
const QString kRelayOption = QStringLiteral("force-always-relay");

using desktop::MenuEntryBase;
using desktop::MenuEntryButton;
using model::PeerTabIndex;

// Throws instead of returning null, so callers dereference the result at once. Inside a coroutine
// the exception ends up in the task and reaches whoever awaits it.
std::shared_ptr<model::FFI> global(UiInstance& instance) {
    std::shared_ptr<model::FFI> found = model::findGlobalFFI(instance);
    if (!found) throw std::logic_error("the window has no global session object");
    return found;
}

common::ShellContext& contextOf(UiInstance& instance) { return common::ShellWindow::of(instance).context(); }

QString translated(UiInstance& instance, const QString& key) { return contextOf(instance).translate(key); }

const QMargins kEntryPadding(12, 0, 12, 0);

// A row of the entry's text and, when given, an icon at its right.
std::shared_ptr<MenuEntryButton> button(QString text, QString objectName, std::function<void()> action,
                                        std::optional<quint32> color = std::nullopt, QString icon = {},
                                        quint32 iconTint = 0) {
    auto entry = std::make_shared<MenuEntryButton>();
    // Everything the row needs is captured by value, because the builder runs after button() has
    // returned. Each call makes a new row without a parent, so whoever calls the builder has to
    // take ownership of the widget.
    entry->childBuilder = [text, objectName, color, icon, iconTint](const desktop::TextStyle& style) -> QWidget* {
        auto* row = new QWidget;
        row->setObjectName(objectName);
        auto* layout = new QHBoxLayout(row);
        layout->setContentsMargins(0, 0, 0, 0);
        auto* label = new QLabel(text, row);
        label->setObjectName(QStringLiteral("peerMenuText"));
        label->setTextFormat(Qt::PlainText);
        // An explicit colour wins over the menu style's. The mask drops the alpha byte and the
        // number is padded to six hex digits: 0xFF0000FF becomes 0x0000FF and then "#0000ff".
        // Without the padding it would be "#ff", which is no valid colour.
        const std::optional<quint32> shown = color ? color : style.color;
        if (shown) label->setStyleSheet(QStringLiteral("color: #%1").arg(*shown & 0xFFFFFF, 6, 16, QChar('0')));
        layout->addWidget(label, 1);
        if (!icon.isEmpty()) {
            auto* mark = new QLabel(row);
            mark->setObjectName(QStringLiteral("peerMenuIcon"));
            // The icon follows the text only when an explicit colour is given, otherwise it takes
            // iconTint. Alpha counts here, so an icon with neither would be drawn with colour 0,
            // fully transparent; a caller that passes an icon has to pass one of the two.
            mark->setPixmap(widgets::svgPixmap(icon, 16, QColor::fromRgba(color.value_or(iconTint))));
            layout->addWidget(mark);
        }
        return row;
    };
    entry->padding = kEntryPadding;
    entry->proc = std::move(action);
    entry->dismissOnClicked = true;
    return entry;
}

// Uses the window's context directly, so a coroutine has to test its guard before calling this
// after an await.
void toast(UiInstance& instance, const QString& key) {
    common::ShellContext& context = contextOf(instance);
    widgets::showToast(context, context.translate(key));
}

QCoro::Task<> connectTask(UiInstance& instance, model::Peer peer, PeerTabIndex tab, peer_card::ConnectKind kind) {
    co_await peer_card::connectInPeerTab(instance, std::move(peer), tab, kind);
}

// Asks the core to load the list of the given tab again; the address book and group tabs load
// nothing. At most one test matches, so the bridge reference is not used again after a wait.
QCoro::Task<> reload(UiInstance& instance, PeerTabIndex tab) {
    bridge::QuillmarImpl& bridge = global(instance)->bridge();
    if (tab == PeerTabIndex::recent) co_await bridge.mainLoadRecentPeers();
    if (tab == PeerTabIndex::fav) co_await bridge.mainLoadFavPeers();
    if (tab == PeerTabIndex::lan) co_await bridge.mainLoadLanPeers();
}

// The strings come by value because they have to live in the coroutine's frame across the awaits.
// The new alias is stored before the reload, so the list is loaded with it.
QCoro::Task<> storeAlias(UiInstance& instance, QString id, QString old, QString name, PeerTabIndex tab) {
    // An unchanged name ends here, with no write, toast or reload.
    if (name == old) co_return;
    InstanceGuard guard(instance);
    co_await global(instance)->bridge().mainSetPeerAlias(id, name);
    if (!guard) co_return;
    toast(instance, QStringLiteral("Successful"));
    co_await reload(instance, tab);
}

// Starts from the alias the core has stored now, not from the one in the card's copy of the peer,
// which may be older. Address book peers go through renameInBook instead.
QCoro::Task<> rename(UiInstance& instance, model::Peer peer, PeerTabIndex tab) {
    InstanceGuard guard(instance);
    const QString aliasKey = QStringLiteral("alias");
    const QString old = co_await global(instance)->bridge().mainGetPeerOption(peer.id, aliasKey);
    if (!guard) co_return;
    // The lambda is not a coroutine itself: it passes its captures on by value, so a storeAlias
    // task already running does not depend on the lambda staying alive. Turning it into a
    // coroutine would tie the task to the captures.
    std::function<QCoro::Task<>(QString)> submit = [&instance, id = peer.id, old, tab](QString name) {
        return storeAlias(instance, id, old, std::move(name), tab);
    };
    QCoro::Task<> asking = dialog::renameDialog(common::ShellWindow::of(instance).dialogs(), old, submit);
    co_await asking;
}

// The books forget the peer's hash (the personal book, else the legacy one), then the core its
// stored password. Only the address-book list tells of a book that did not change.
QCoro::Task<> forgetPassword(UiInstance& instance, model::Peer peer, PeerTabIndex tab) {
    InstanceGuard guard(instance);
    // Held for the whole coroutine, so the session object outlives both awaits even if the window
    // drops its own pointer.
    std::shared_ptr<model::FFI> ffi = global(instance);
    QCoro::Task<bool> forgetting = ffi->abModel->changePersonalHashPassword(peer.id, QString());
    // This result covers the books only. It is kept until the core has dropped its password too,
    // so the toast comes after both steps.
    const bool forgotten = co_await forgetting;
    if (!guard) co_return;
    co_await ffi->bridge().mainForgetPassword(peer.id);
    if (!guard) co_return;
    if (forgotten) {
        toast(instance, QStringLiteral("Successful"));
    } else if (tab == PeerTabIndex::ab) {
        common::ShellContext& context = contextOf(instance);
        widgets::showToast(context, context.translate(QStringLiteral("Failed")), kDeleteColor);
    }
}

// Reads the whole favourites list, appends the ID and stores the list back. An ID already in it is
// not added twice and nothing is written, but the success toast is still shown.
QCoro::Task<> addFavorite(UiInstance& instance, QString id) {
    InstanceGuard guard(instance);
    bridge::QuillmarImpl& bridge = global(instance)->bridge();
    QStringList favs = co_await bridge.mainGetFav();
    if (!guard) co_return;
    if (!favs.contains(id)) {
        favs.append(id);
        // The bridge is looked up again after the wait instead of reusing the reference taken
        // before it.
        co_await global(instance)->bridge().mainStoreFav(favs);
        if (!guard) co_return;
    }
    toast(instance, QStringLiteral("Successful"));
}

// Takes the ID out of the favourites; true when it was there.
QCoro::Task<bool> dropFavorite(UiInstance& instance, QString id) {
    InstanceGuard guard(instance);
    QStringList favs = co_await global(instance)->bridge().mainGetFav();
    // False also stands for a window that went away during the read, so callers have to test their
    // own guard before acting on the result.
    if (!guard || !favs.contains(id)) co_return false;
    favs.removeAll(id);
    co_await global(instance)->bridge().mainStoreFav(favs);
    co_return true;
}

// reloadFavorites is true for the row built in the favourites tab, where the removed card is on
// show. From the other tabs the stored list changes but nothing is loaded again.
QCoro::Task<> removeFavorite(UiInstance& instance, QString id, bool reloadFavorites) {
    InstanceGuard guard(instance);
    const bool dropped = co_await dropFavorite(instance, id);
    if (!guard) co_return;
    if (dropped && reloadFavorites) {
        co_await global(instance)->bridge().mainLoadFavPeers();
        if (!guard) co_return;
    }
    toast(instance, QStringLiteral("Successful"));
}

// Removing means something different in each list: the recent tab removes the peer itself, the
// favourites tab only takes its ID off the list, and the discovered tab drops the discovery
// record. Each removal is awaited before the reload, or the list could come back with the peer
// still in it. Address book peers are sent to deleteFromBook by makeEntry.
QCoro::Task<> deletePeer(UiInstance& instance, model::Peer peer, PeerTabIndex tab) {
    InstanceGuard guard(instance);
    bridge::QuillmarImpl& bridge = global(instance)->bridge();
    if (tab == PeerTabIndex::recent) {
        co_await bridge.mainRemovePeer(peer.id);
        if (!guard) co_return;
        co_await global(instance)->bridge().mainLoadRecentPeers();
    } else if (tab == PeerTabIndex::fav) {
        const bool dropped = co_await dropFavorite(instance, peer.id);
        if (!guard) co_return;
        // When the ID was no longer a favourite nothing changed, so the reload is skipped; the
        // toast below still appears.
        if (dropped) co_await global(instance)->bridge().mainLoadFavPeers();
    } else if (tab == PeerTabIndex::lan) {
        co_await bridge.mainRemoveDiscovered(peer.id);
        if (!guard) co_return;
        co_await global(instance)->bridge().mainLoadLanPeers();
    }
    if (!guard) co_return;
    toast(instance, QStringLiteral("Successful"));
}

// Stores the alias twice, first in the book and then in the core, whatever the book's call
// returned. Unlike storeAlias it shows no toast and reloads no list.
QCoro::Task<> storeBookAlias(UiInstance& instance, QString id, QString old, QString name) {
    if (name == old) co_return;
    InstanceGuard guard(instance);
    // changeAlias takes the name first and mainSetPeerAlias the ID first. Both are strings, so
    // swapping them would still compile.
    const bool changed = co_await global(instance)->abModel->changeAlias(name, id);
    if (!guard) co_return;
    (void)changed;
    co_await global(instance)->bridge().mainSetPeerAlias(id, name);
}

// In the address book the alias to start from is the book's own.
QCoro::Task<> renameInBook(UiInstance& instance, model::Peer peer) {
    // Looked up when the row is clicked, so a change made since the menu was built is seen. A peer
    // no longer in the book starts with an empty alias. No guard is needed, since the instance is
    // not used after the dialog is awaited.
    const std::optional<model::Peer> record = global(instance)->abModel->find(peer.id);
    const QString old = record ? record->alias : QString();
    std::function<QCoro::Task<>(QString)> submit = [&instance, id = peer.id, old](QString name) {
        return storeBookAlias(instance, id, old, std::move(name));
    };
    QCoro::Task<> asking = dialog::renameDialog(common::ShellWindow::of(instance).dialogs(), old, submit);
    co_await asking;
}

// deletePeers takes a list, so the single ID is wrapped in one. Nothing follows the await, so no
// guard is held and no toast is shown.
QCoro::Task<> deleteFromBook(UiInstance& instance, QString id) {
    const QStringList ids{id};
    co_await global(instance)->abModel->deletePeers(ids);
}

QCoro::Task<> changeTags(UiInstance& instance, QString id, QStringList tags) {
    const QStringList ids{id};
    co_await global(instance)->abModel->changeTagForPeers(ids, tags);
}

// "Exist in" and the names of the books that hold the peer, with one OK.
void showExistIn(UiInstance& instance, const QString& names) {
    widgets::OverlayDialogManager& dialogs = common::ShellWindow::of(instance).dialogs();
    common::ShellContext& context = dialogs.context();
    (void)dialogs.show<bool>([&context, names](widgets::DialogScope<bool>& scope) -> QWidget* {
        // Copies the closing function out of the scope, since the handlers run after this builder
        // has returned. The OK button and both of the dialog's own callbacks share it, so each way
        // out closes the dialog with true.
        auto close = [closeDialog = scope.close] { closeDialog(true); };
        auto* title = new QLabel(context.translate(QStringLiteral("Exist in")));
        auto* text = new QLabel(names);
        text->setObjectName(QStringLiteral("existInNames"));
        // Book names are free text, and a label left on automatic detection could render one that
        // looks like HTML as markup.
        text->setTextFormat(Qt::PlainText);
        text->setWordWrap(true);
        return new widgets::CustomAlertDialog(
            context, title, text, {widgets::dialogButton(context, QStringLiteral("OK"), close)}, close, close);
    });
}

// Converts between two JSON libraries by way of text: the peer is dumped to a string and Qt parses
// it again. If Qt could not parse the text, the result would be an empty object, not an error.
QJsonObject peerObject(const model::Peer& peer) {
    const std::string text = model::Peer::copy(peer).toJson().dump();
    return QJsonDocument::fromJson(QByteArray::fromStdString(text)).object();
}

QCoro::Task<bool> isForceAlwaysRelay(UiInstance& instance, QString id) {
    const QString value = co_await global(instance)->bridge().mainGetPeerOption(id, kRelayOption);
    co_return common::option2bool(kRelayOption, value);
}

// The stored string depends on the option key and on whether this is a custom client, so it comes
// from bool2option and is not written by hand. The guard matters only for the toast, the one use
// of the instance after the wait.
QCoro::Task<> setForceAlwaysRelay(UiInstance& instance, QString id, bool on) {
    InstanceGuard guard(instance);
    const bool custom = common::ShellWindow::of(instance).core().isCustomClient();
    const QString value = common::bool2option(kRelayOption, on, custom);
    co_await global(instance)->bridge().mainSetPeerOption(id, kRelayOption, value);
    if (guard) toast(instance, QStringLiteral("Successful"));
}

// The switch reads and writes the option through the core, so the entry holds no copy of the
// state. Its callbacks capture the ID alone, as the peer reference is valid only during this call.
std::shared_ptr<MenuEntryBase> relaySwitch(UiInstance& instance, const model::Peer& peer, const QString& text) {
    const QString id = peer.id;
    auto entry = desktop::MenuEntrySwitch::create(
        text, [&instance, id] { return isForceAlwaysRelay(instance, id); },
        [&instance, id](bool on) { return setForceAlwaysRelay(instance, id, on); });
    entry->dismissOnClicked = true;
    entry->padding = kEntryPadding;
    return entry;
}

// Builds the widget entry for one row. The callbacks run after this function has returned, so they
// capture the peer or its ID by value and only the instance by reference. A new Entry value needs
// a case here and in entryText.
std::shared_ptr<MenuEntryBase> makeEntry(UiInstance& instance, const model::Peer& peer, PeerTabIndex tab,
                                         const EntryRow& row) {
    const QString text = entryText(row.entry, peer, [&instance](const QString& k) { return translated(instance, k); });
    auto run = [](QCoro::Task<> task, const char* what) { utils::spawn(std::move(task), what); };
    const quint32 textColor = contextOf(instance).themeData().textColor;
    switch (row.entry) {
        case Entry::connect:
        case Entry::transferFile:
        case Entry::viewCamera:
        case Entry::tcpTunneling: {
            // At most one flag is set: the camera row gives isViewCamera alone, and the plain
            // connect row leaves all three false.
            const peer_card::ConnectKind kind{.isFileTransfer = row.entry == Entry::transferFile,
                                              .isViewCamera = row.entry == Entry::viewCamera,
                                              .isTcpTunneling = row.entry == Entry::tcpTunneling};
            return button(text, QStringLiteral("peerMenu:connect"), [&instance, peer, tab, kind, run] {
                run(connectTask(instance, peer, tab, kind), "connect from a card");
            });
        }
        case Entry::forceAlwaysRelay:
            return relaySwitch(instance, peer, text);
        case Entry::divider:
            return std::make_shared<desktop::MenuEntryDivider>();
        case Entry::rename:
            // A book keeps its own alias, so this tab starts from that one and writes to both
            // places, while the other tabs change the core's alias only.
            if (tab == PeerTabIndex::ab) {
                return button(text, QStringLiteral("peerMenu:rename"),
                              [&instance, peer, run] { run(renameInBook(instance, peer), "rename a book's peer"); });
            }
            return button(text, QStringLiteral("peerMenu:rename"),
                          [&instance, peer, tab, run] { run(rename(instance, peer, tab), "rename a peer"); });
        case Entry::forgetPassword:
            return button(text, QStringLiteral("peerMenu:forgetPassword"), [&instance, peer, tab, run] {
                run(forgetPassword(instance, peer, tab), "forget a password");
            });
        case Entry::addFav:
            // No text colour is passed, so the label follows the menu style and the star takes the
            // theme's text colour as read when the entry was built.
            return button(
                text, QStringLiteral("peerMenu:addFav"),
                [&instance, id = peer.id, run] { run(addFavorite(instance, id), "add a favourite"); }, std::nullopt,
                QStringLiteral(":/assets/star_outline.svg"), textColor);
        case Entry::removeFav:
            return button(
                text, QStringLiteral("peerMenu:removeFav"),
                [&instance, id = peer.id, reloadFavorites = row.reloadFavorites, run] {
                    run(removeFavorite(instance, id, reloadFavorites), "remove a favourite");
                },
                std::nullopt, QStringLiteral(":/assets/star.svg"), textColor);
        case Entry::addToAb:
            return button(text, QStringLiteral("peerMenu:addToAb"), [&instance, peer, run] {
                // Fetched on the click and not when the menu is built, so an adapter put in place
                // in between is the one used.
                dialog::AddressBookAccess* books = instance.component<PeerMenuServices>().addressBook;
                QList<QJsonObject> peers{peerObject(peer)};
                run(dialog::addPeersToAbDialog(common::ShellWindow::of(instance).dialogs(), *books, peers),
                    "add a peer to an address book");
            });
        case Entry::wol:
            return button(text, QStringLiteral("peerMenu:wol"), [&instance, id = peer.id] {
                // Not awaited; nothing is shown.
                (void)global(instance)->bridge().mainWol(id);
            });
        case Entry::remove:
            return button(
                text, QStringLiteral("peerMenu:remove"),
                [&instance, peer, tab] {
                    const QString title =
                        deleteTitle(peer, [&instance](const QString& k) { return translated(instance, k); });
                    // Handed to the confirmation dialog to run; the click on the row deletes
                    // nothing by itself.
                    std::function<QCoro::Task<>()> submit = [&instance, peer, tab] {
                        return tab == PeerTabIndex::ab ? deleteFromBook(instance, peer.id)
                                                       : deletePeer(instance, peer, tab);
                    };
                    dialog::deleteConfirmDialog(common::ShellWindow::of(instance).dialogs(), submit, title);
                },
                kDeleteColor, QStringLiteral(":/assets/cm_delete.svg"));
        case Entry::editTag: {
            return button(text, QStringLiteral("peerMenu:editTag"), [&instance, id = peer.id] {
                dialog::AddressBookAccess* books = instance.component<PeerMenuServices>().addressBook;
                std::function<QCoro::Task<>(QStringList)> apply = [&instance, id](QStringList tags) {
                    return changeTags(instance, id, std::move(tags));
                };
                dialog::editAbTagDialog(common::ShellWindow::of(instance).dialogs(), *books,
                                        global(instance)->abModel->getPeerTags(id), apply);
            });
        }
        case Entry::changeSharedPassword: {
            return button(text, QStringLiteral("peerMenu:sharedPassword"), [&instance, peer] {
                dialog::AddressBookAccess* books = instance.component<PeerMenuServices>().addressBook;
                const std::shared_ptr<model::BaseAb> current = global(instance)->abModel->current();
                // The current book is read again on the click and may be gone by then, in which
                // case no dialog opens.
                if (!current) return;
                dialog::setSharedAbPasswordDialog(common::ShellWindow::of(instance).dialogs(), *books, current->name(),
                                                  peer.id, !peer.password.isEmpty());
            });
        }
        case Entry::existIn: {
            // The names are gathered while the menu is built, so the dialog shows the books as
            // they were then. Books "Work" and "Home" give "Work, Home".
            const QString names = global(instance)->abModel->idExistIn(peer.id).join(QStringLiteral(", "));
            return button(text, QStringLiteral("peerMenu:existIn"),
                          [&instance, names] { showExistIn(instance, names); });
        }
    }
    // Reached only for a value without a case above. buildMenu does not filter its entries, so a
    // null pointer would end up in the menu.
    return nullptr;
}

}  // namespace

PeerMenuServices::PeerMenuServices(UiInstance& instance) : addressBook(&common::globalAddressBook(instance)) {}

// Each tab reads only what its menu uses; the other facts keep their defaults. After the first
// line everything goes through ffi and not the instance, so the awaits need no guard here and
// buildMenu tests its own afterwards.
QCoro::Task<MenuFacts> readFacts(UiInstance& instance, model::Peer peer, model::PeerTabIndex tab) {
    std::shared_ptr<model::FFI> ffi = global(instance);
    MenuFacts facts{.tab = tab,
                    .android = peer.platform == QLatin1String("Android"),
                    .loggedIn = ffi->userModel && ffi->userModel->isLogin()};
    if (tab == PeerTabIndex::recent || tab == PeerTabIndex::fav) {
        facts.hasPassword = co_await ffi->bridge().mainPeerHasPassword(peer.id);
    }
    // The favourites tab skips this read, because its menu offers removal without looking at the
    // fact.
    if (tab == PeerTabIndex::recent || tab == PeerTabIndex::lan) {
        const QStringList favs = co_await ffi->bridge().mainGetFav();
        facts.favorite = favs.contains(peer.id);
    }
    if (tab == PeerTabIndex::ab) {
        const model::AbModel& books = *ffi->abModel;
        const std::shared_ptr<model::BaseAb> current = books.current();
        const QString currentName = current ? current->name() : QString();
        QStringList writable = books.addressBooksCanWrite();
        // Has to be worked out before the current book's name is taken out of the list below, or
        // the current book would never count as writable.
        facts.writableBook = current && writable.contains(currentName);
        facts.personalBook = current && current->isPersonal();
        facts.bookHasTags = !books.currentAbTags()().isEmpty();
        // While the address book tab is on show, the current book is no target for adding the
        // peer. With writable books A and B and A current, B remains and otherWritableBook is
        // true; with A alone the list is empty and the fact is false.
        if (ffi->peerTabModel && ffi->peerTabModel->currentTab() == static_cast<int>(PeerTabIndex::ab)) {
            writable.removeAll(currentName);
        }
        facts.otherWritableBook = !writable.isEmpty();
        facts.peerHasHash = !peer.hash.isEmpty();
    }
    co_return facts;
}

QCoro::Task<peer_card::MenuEntries> buildMenu(UiInstance& instance, model::Peer peer, model::PeerTabIndex tab) {
    InstanceGuard guard(instance);
    QCoro::Task<MenuFacts> reading = readFacts(instance, peer, tab);
    const MenuFacts facts = co_await reading;
    peer_card::MenuEntries entries;
    // If the window went away while the facts were read, the result is an empty menu; makeEntry
    // would need the window's context.
    if (!guard) co_return entries;
    for (const EntryRow& row : menuEntries(facts)) entries.push_back(makeEntry(instance, peer, tab, row));
    co_return entries;
}

// The peer is copied into the function, but the facts are read anew on each call, so a favourite
// added from one menu shows as such in the next.
peer_card::MenuBuilder menuBuilder(UiInstance& instance, model::Peer peer, model::PeerTabIndex tab) {
    return [&instance, peer, tab]() -> QCoro::Task<peer_card::MenuEntries> { return buildMenu(instance, peer, tab); };
}

}  // namespace quillmar::peer_card_menu

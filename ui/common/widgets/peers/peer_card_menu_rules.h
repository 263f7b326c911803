// Which entries a peer card's menu holds, in which order, on what conditions, as plain values;
// the card's menu (peer_card_menu) turns them into menu entries with their actions.
#pragma once

#include <QString>

#include <functional>
#include <vector>

#include "ui/models/peer_model.h"

namespace quillmar::peer_card_menu {

enum class Entry {
    connect,
    transferFile,
    viewCamera,
    tcpTunneling,
    forceAlwaysRelay,
    divider,
    rename,
    forgetPassword,
    addFav,
    removeFav,
    addToAb,
    wol,
    remove,
    editTag,
    changeSharedPassword,
    existIn,
};

// What the menu's conditions read when it opens.
struct MenuFacts {
    model::PeerTabIndex tab = model::PeerTabIndex::recent;
    bool android = false;      // the peer's platform is "Android"
    bool loggedIn = false;     // the main window's user model has a user name
    bool hasPassword = false;  // the core keeps a password for the ID
    bool favorite = false;     // the ID is among the favourites
    // The address book's current book.
    bool writableBook = false;
    bool personalBook = false;
    bool bookHasTags = false;
    // A writable book other than the current one exists.
    bool otherWritableBook = false;
    bool peerHasHash = false;
};

struct EntryRow {
    Entry entry;
    // Remove from Favorites: reload the favourites list afterwards.
    bool reloadFavorites = false;

    bool operator==(const EntryRow&) const = default;
};

// The entries of the menu of a card of `facts.tab`.
std::vector<EntryRow> menuEntries(const MenuFacts& facts);

// An entry's text: translation keys through `translate`, "Connect" followed by the ID for a peer
// with an alias, "Change Password" or "Set shared password" by the peer's shared password.
QString entryText(Entry entry, const model::Peer& peer, const std::function<QString(const QString&)>& translate);

// "Delete "<name>"?" with the card's name, for the delete confirmation.
QString deleteTitle(const model::Peer& peer, const std::function<QString(const QString&)>& translate);

// "Delete" is red, as is the failure toast of Forget Password.
inline constexpr quint32 kDeleteColor = 0xFFF44336;

}  // namespace quillmar::peer_card_menu

#pragma once

#include <qcoro/qcorotask.h>

#include "ui/common/widgets/peers/peer_card.h"
#include "ui/common/widgets/peers/peer_card_menu_rules.h"

namespace quillmar {
class UiInstance;
}

namespace quillmar::dialog {
class AddressBookAccess;
}

namespace quillmar::peer_card_menu {

// What the menus reach besides the core: the window's address books as the dialogs see them.
// Without them the menus offer no "Add to address book".
struct PeerMenuServices {
    explicit PeerMenuServices(UiInstance&) {}
    dialog::AddressBookAccess* addressBook = nullptr;
};

// The facts the menu of `peer` in the list `tab` depends on, read now (favourites and the stored
// password are asked of the core).
QCoro::Task<MenuFacts> readFacts(UiInstance& instance, model::Peer peer, model::PeerTabIndex tab);

// The menu of a card: its entries, each acting through its own callback after the menu closed.
// Entries whose action needs what the window does not give yet (the window's address books for
// the book dialogs, the books' answer to forgetting a password in the address book) are left
// out, logged.
QCoro::Task<peer_card::MenuEntries> buildMenu(UiInstance& instance, model::Peer peer, model::PeerTabIndex tab);
peer_card::MenuBuilder menuBuilder(UiInstance& instance, model::Peer peer, model::PeerTabIndex tab);

}  // namespace quillmar::peer_card_menu

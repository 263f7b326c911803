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

// What the menus reach besides the core: the window's address books as the dialogs see them,
// the window's own adapter unless another is put in its place.
struct PeerMenuServices {
    explicit PeerMenuServices(UiInstance& instance);
    dialog::AddressBookAccess* addressBook;
};

// The facts the menu of `peer` in the list `tab` depends on, read now (favourites and the stored
// password are asked of the core).
QCoro::Task<MenuFacts> readFacts(UiInstance& instance, model::Peer peer, model::PeerTabIndex tab);

// The menu of a card: its entries, each acting through its own callback after the menu closed.
QCoro::Task<peer_card::MenuEntries> buildMenu(UiInstance& instance, model::Peer peer, model::PeerTabIndex tab);
peer_card::MenuBuilder menuBuilder(UiInstance& instance, model::Peer peer, model::PeerTabIndex tab);

}  // namespace quillmar::peer_card_menu

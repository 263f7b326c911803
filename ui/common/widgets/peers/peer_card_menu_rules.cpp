/*
 * Decides which rows a card's menu has, in which order, and how they are worded. menuEntries picks
 * a builder by the tab in the facts, and the builder appends rows to a vector whose order is the
 * menu's order. entryText and deleteTitle then word the rows and the delete question through the
 * translate function they are given. Nothing here asks the core or keeps state, so the same facts
 * give the same rows, and facts the reader did not fill count with their defaults.
 */
#include "ui/common/widgets/peers/peer_card_menu_rules.h"

#include "ui/common/widgets/peers/peer_card_rules.h"

namespace quillmar::peer_card_menu {

namespace {

using model::PeerTabIndex;

// Each menu starts with these rows. A peer on Android gets three, any other a fourth for
// tunnelling.
void addConnecting(std::vector<EntryRow>& out, const MenuFacts& facts) {
    out.push_back({Entry::connect});
    out.push_back({Entry::transferFile});
    out.push_back({Entry::viewCamera});
    if (!facts.android) out.push_back({Entry::tcpTunneling});
}

void addFavorites(std::vector<EntryRow>& out, const MenuFacts& facts) {
    out.push_back({facts.favorite ? Entry::removeFav : Entry::addFav});
}

// A recent peer that is not on Android or a favourite, with a stored password and a logged-in
// user, gets twelve rows: four to connect, the relay switch, a divider, rename, forget password,
// add to favourites, add to address book, a divider and delete.
std::vector<EntryRow> recentOrFavorites(const MenuFacts& facts) {
    std::vector<EntryRow> out;
    addConnecting(out, facts);
    out.push_back({Entry::forceAlwaysRelay});
    out.push_back({Entry::divider});
    out.push_back({Entry::rename});
    if (facts.hasPassword) out.push_back({Entry::forgetPassword});
    if (facts.tab == PeerTabIndex::fav) {
        // In this tab the peer is a favourite by definition, so facts.favorite is not consulted.
        // The true asks for the list to be loaded again after the removal.
        out.push_back({Entry::removeFav, true});
    } else {
        addFavorites(out, facts);
    }
    if (facts.loggedIn) out.push_back({Entry::addToAb});
    out.push_back({Entry::divider});
    out.push_back({Entry::remove});
    return out;
}

// Discovered peers get the wake row but neither rename nor forget password; the password fact is
// not read for this tab.
std::vector<EntryRow> discovered(const MenuFacts& facts) {
    std::vector<EntryRow> out;
    addConnecting(out, facts);
    out.push_back({Entry::forceAlwaysRelay});
    out.push_back({Entry::wol});
    addFavorites(out, facts);
    if (facts.loggedIn) out.push_back({Entry::addToAb});
    out.push_back({Entry::divider});
    out.push_back({Entry::remove});
    return out;
}

// Changing rows need a writable current book. Forget password belongs to a personal book and the
// shared password row to any other, so they never appear together, and a personal book's peer
// without a hash gets neither.
std::vector<EntryRow> addressBook(const MenuFacts& facts) {
    std::vector<EntryRow> out;
    addConnecting(out, facts);
    if (facts.writableBook) {
        out.push_back({Entry::divider});
        out.push_back({Entry::rename});
        if (facts.personalBook && facts.peerHasHash) out.push_back({Entry::forgetPassword});
        if (!facts.personalBook) out.push_back({Entry::changeSharedPassword});
        if (facts.bookHasTags) out.push_back({Entry::editTag});
    }
    if (facts.otherWritableBook) out.push_back({Entry::addToAb});
    out.push_back({Entry::existIn});
    // The divider is added together with the delete row, so a read-only book's menu does not end
    // in a line.
    if (facts.writableBook) {
        out.push_back({Entry::divider});
        out.push_back({Entry::remove});
    }
    return out;
}

std::vector<EntryRow> group(const MenuFacts& facts) {
    std::vector<EntryRow> out;
    addConnecting(out, facts);
    if (facts.loggedIn) out.push_back({Entry::addToAb});
    return out;
}

}  // namespace

std::vector<EntryRow> menuEntries(const MenuFacts& facts) {
    switch (facts.tab) {
        case PeerTabIndex::recent:
        case PeerTabIndex::fav:
            return recentOrFavorites(facts);
        case PeerTabIndex::lan:
            return discovered(facts);
        case PeerTabIndex::ab:
            return addressBook(facts);
        case PeerTabIndex::group:
            break;
    }
    // The group tab breaks out of the switch to get here, and a tab value without a case would get
    // the same short menu.
    return group(facts);
}

QString entryText(Entry entry, const model::Peer& peer, const std::function<QString(const QString&)>& translate) {
    switch (entry) {
        case Entry::connect:
            // With an alias the ID is added: alias "Office" and ID 123 give "Connect 123", without
            // an alias it is just "Connect".
            return peer.alias.isEmpty() ? translate(QStringLiteral("Connect"))
                                        : translate(QStringLiteral("Connect")) + u' ' + peer.id;
        case Entry::transferFile:
            return translate(QStringLiteral("Transfer file"));
        case Entry::viewCamera:
            return translate(QStringLiteral("View camera"));
        case Entry::tcpTunneling:
            return translate(QStringLiteral("TCP tunneling"));
        case Entry::forceAlwaysRelay:
            return translate(QStringLiteral("Always connect via relay"));
        case Entry::divider:
            return {};
        case Entry::rename:
            return translate(QStringLiteral("Rename"));
        case Entry::forgetPassword:
            return translate(QStringLiteral("Forget Password"));
        case Entry::addFav:
            return translate(QStringLiteral("Add to Favorites"));
        case Entry::removeFav:
            return translate(QStringLiteral("Remove from Favorites"));
        case Entry::addToAb:
            return translate(QStringLiteral("Add to address book"));
        case Entry::wol:
            return translate(QStringLiteral("WOL"));
        case Entry::remove:
            return translate(QStringLiteral("Delete"));
        case Entry::editTag:
            return translate(QStringLiteral("Edit Tag"));
        case Entry::changeSharedPassword:
            return translate(peer.password.isEmpty() ? QStringLiteral("Set shared password")
                                                     : QStringLiteral("Change Password"));
        case Entry::existIn:
            break;
    }
    // Also the answer for an Entry without a case, so a new one left out above would be labelled
    // "Exist in".
    return translate(QStringLiteral("Exist in"));
}

// Only the word is translated; the name goes in as cardName gives it. A card named Office yields:
// Delete "Office"?
QString deleteTitle(const model::Peer& peer, const std::function<QString(const QString&)>& translate) {
    return translate(QStringLiteral("Delete")) + QStringLiteral(" \"") + peer_card::cardName(peer) +
           QStringLiteral("\"?");
}

}  // namespace quillmar::peer_card_menu

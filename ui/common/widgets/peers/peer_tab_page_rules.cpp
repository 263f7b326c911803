/*
 * Holds the page's decisions as plain functions of their arguments, without widgets or shared
 * state. The page uses them to read and write options and to pick its bar buttons, the selection
 * bar to pick its actions and edit the favourites.
 */
#include "ui/common/widgets/peers/peer_tab_page_rules.h"

#include <QStringList>

namespace quillmar::peer_tab_page {

// "0" gives grid, "1" tile, and "2", "7" or "-1" list.
std::optional<peer_card::PeerUiType> cardUiTypeFromOption(const QString& stored) {
    bool ok = false;
    const int index = stored.toInt(&ok, 10);
    if (!ok) return std::nullopt;
    if (index == 0) return peer_card::PeerUiType::grid;
    if (index == 1) return peer_card::PeerUiType::tile;
    return peer_card::PeerUiType::list;
}

QString tagsButtonOptionValue(bool panelHidden, bool customClient) {
    if (!panelHidden) return QStringLiteral("Y");
    return customClient ? QStringLiteral("N") : QString();
}

// Tab 3 with cached peers gives search, refreshBook, multiSelect, view, sort, tags.
QList<BarAction> barActions(int currentTab, bool cachedPeersEmpty) {
    QList<BarAction> actions{BarAction::search};
    if (currentTab == 3) actions << BarAction::refreshBook;
    if (currentTab == 4) actions << BarAction::refreshGroups;
    if (!cachedPeersEmpty) actions << BarAction::multiSelect;
    actions << BarAction::view;
    if (currentTab != 0) actions << BarAction::sort;
    if (currentTab == 3) actions << BarAction::tags;
    return actions;
}

QList<SelectionAction> selectionActions(const SelectionState& state) {
    QList<SelectionAction> actions;
    if (state.selectedCount == 0) return actions;
    // Tab 4, the device groups, offers no removal.
    if (state.currentTab != 4) actions << SelectionAction::remove;
    if (state.currentTab == 0) actions << SelectionAction::addToFavorites;
    if (state.loggedIn && state.otherWritableBooks > 0) actions << SelectionAction::addToBook;
    if (state.loggedIn && state.currentTab == 3 && state.currentBookHasTags) actions << SelectionAction::editTags;
    return actions;
}

bool offersSelectAll(int selectedCount, int shownCount) { return selectedCount < shownCount; }

QStringList favoritesWithAdded(QStringList favorites, const QStringList& selected) {
    // Checks the growing list, so an id selected twice is added once: [a] with [b, b] gives [a,
    // b].
    for (const QString& id : selected)
        if (!favorites.contains(id)) favorites << id;
    return favorites;
}

QStringList favoritesWithout(const QStringList& favorites, const QStringList& selected) {
    QStringList rest;
    // Keeps the order of the remaining favourites; selected ids that are not favourites have no
    // effect.
    for (const QString& id : favorites)
        if (!selected.contains(id)) rest << id;
    return rest;
}

}  // namespace quillmar::peer_tab_page

#pragma once

#include <QList>
#include <QString>

#include <optional>

#include "ui/common/widgets/peers/peer_card_rules.h"

// The decisions of the peer tab page, apart from its widgets.
namespace quillmar::peer_tab_page {

inline const QString kTabOrderOption = QStringLiteral("peer-tab-order");
inline const QString kTabIndexOption = QStringLiteral("peer-tab-index");
inline const QString kTabVisibleOption = QStringLiteral("peer-tab-visible");
inline const QString kCardUiTypeOption = QStringLiteral("peer-card-ui-type");
inline const QString kHideTagsOption = QStringLiteral("hideAbTagsPanel");

// The card type a stored "peer-card-ui-type" selects: 0 grid, 1 tile, any other number list.
// None for the empty text, and also for a text that is not a decimal integer: the window keeps
// the type it has rather than guess one.
std::optional<peer_card::PeerUiType> cardUiTypeFromOption(const QString& stored);

// The value the tags button stores before it toggles the panel: "Y" when the panel is about to
// be hidden, else the option's default, which a custom client writes explicitly as "N".
QString tagsButtonOptionValue(bool panelHidden, bool customClient);

// The actions beside the tab bar, left to right.
enum class BarAction { search, refreshBook, refreshGroups, multiSelect, view, sort, tags };
QList<BarAction> barActions(int currentTab, bool cachedPeersEmpty);

// The selection bar's left group, in order; empty while nothing is selected.
enum class SelectionAction { remove, addToFavorites, addToBook, editTags };
struct SelectionState {
    int currentTab = 0;
    int selectedCount = 0;
    bool loggedIn = false;
    // The writable books other than the current one on the book tab.
    int otherWritableBooks = 0;
    bool currentBookHasTags = false;
};
QList<SelectionAction> selectionActions(const SelectionState& state);
// "Select All" is offered while fewer peers are selected than the tab shows.
bool offersSelectAll(int selectedCount, int shownCount);

// The favourites with every selected id they lack appended, in selection order.
QStringList favoritesWithAdded(QStringList favorites, const QStringList& selected);
// The favourites without any selected id.
QStringList favoritesWithout(const QStringList& favorites, const QStringList& selected);

}  // namespace quillmar::peer_tab_page

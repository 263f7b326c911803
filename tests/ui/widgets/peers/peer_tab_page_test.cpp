// The peer tab page alone in a real window: its reorderable tab row and the options it stores,
// the tags button, the load actions of the book and group tabs against the loopback account
// server, the pure decisions behind the bar, and pictures of the page.

#include "ui/common/widgets/peers/peer_tab_page.h"

#include <gtest/gtest.h>

#include <QAbstractButton>
#include <QApplication>
#include <QContextMenuEvent>
#include <QJsonDocument>
#include <QJsonArray>
#include <QJsonObject>
#include <QMenu>
#include <QMouseEvent>
#include <QPointer>
#include <QTest>

#include <algorithm>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "tests/ui/support/run_task.h"
#include "tests/ui/support/screenshots.h"
#include "tests/ui/support/widget_lookup.h"
#include "tests/ui/widgets/peers/peer_tab_page_fixture.h"
#include "ui/common/shell_window.h"
#include "ui/common/widgets/address_book/address_book.h"
#include "ui/common/widgets/peers/peer_card.h"
#include "ui/common/widgets/peers/peer_tab_buttons.h"
#include "ui/common/widgets/peers/peer_tab_page_rules.h"
#include "ui/common/widgets/peers/peers_view.h"
#include "ui/common/widgets/peers/peers_view_rules.h"
#include "ui/common/widgets/peers/reorderable_row.h"
#include "ui/models/ab_model.h"
#include "ui/models/group_model.h"
#include "ui/models/native_model/platform_ffi.h"
#include "ui/models/user_model.h"

namespace {

using namespace quillmar;
using peer_tab_page::BarAction;
using peer_tab_page::SelectionAction;
namespace harness = quillmar::testing;

using quillmar::testing::peer_tab::PeerTabPageTest;

// The stored order covers all five tabs while the row shows only the visible ones. Hidden tab 1
// keeps its rank, so moving 0 past 4 turns [0,1,2,3,4] into [1,2,3,4,0], of which the row shows 2,
// 3, 4, 0.
TEST_F(PeerTabPageTest, TheFirstTabDraggedBehindTheLastWithTabOneHiddenStoresTheOrder) {
    tabs().setTabVisible(1, false);
    QWidget* page = show();
    ASSERT_EQ(shownTabs(page), (QList<int>{0, 2, 3, 4}));
    // The drop point has to lie past the centre of tab 4 to count as behind it. It is read after
    // show(), because the items get their geometry from the laid-out row.
    const QPoint behindLast = row(page)->item(4)->geometry().center() + QPoint(14, 0);
    drag(page, 0, behindLast);
    EXPECT_EQ(script.localUiOptions["peer-tab-order"], "[1,2,3,4,0]");
    EXPECT_EQ(shownTabs(page), (QList<int>{2, 3, 4, 0}));
    EXPECT_EQ(tabs().currentTab(), 0) << "a drag is not a click";
}

// The drop index is counted while the dragged tab still sits in the row, so a move to the right
// has to allow for the gap it leaves. The second drag starts from the order the first one stored.
TEST_F(PeerTabPageTest, ADragIntoTheMiddleReportsTheTargetCountedBeforeTheRemoval) {
    QWidget* page = show();
    // Dropped just past the centre of tab 2: behind it, before tab 3.
    drag(page, 0, row(page)->item(2)->geometry().center() + QPoint(3, 0));
    // Past the centre of tab 2 the target is index 3 in [0,1,2,3,4]. Taking tab 0 out shifts the
    // later tabs left by one, so it goes in at index 2.
    EXPECT_EQ(script.localUiOptions["peer-tab-order"], "[1,2,0,3,4]");
    // Tab 3 dropped before the centre of tab 1 lands in front of it.
    drag(page, 3, row(page)->item(1)->geometry().center() - QPoint(3, 0));
    // Tab 3 moves left from [1,2,0,3,4] to target 0. Nothing in front of the target is removed, so
    // the index holds as it is.
    EXPECT_EQ(script.localUiOptions["peer-tab-order"], "[3,1,2,0,4]");
}

// One case of the click test. An empty storedIndexes means the click must not write the option at
// all, not even with the value it already has.
struct FixedIndexRow {
    std::string label;
    bool fixed;
    int currentAfterClick;
    std::vector<std::string> storedIndexes;
};

// GoogleTest finds this overload through the namespace of the type and prints the label when a
// case fails, so it has to stay in the same namespace as the struct. The other row types below
// follow the same pattern.
void PrintTo(const FixedIndexRow& row, std::ostream* os) { *os << row.label; }

// The window fixture already brings the test base class, so only the parameter interface is added
// here. TestWithParam would bring in a second test base.
class FixedTabIndex : public PeerTabPageTest, public ::testing::WithParamInterface<FixedIndexRow> {};

TEST_P(FixedTabIndex, ClicksFollowTheOptionAndDragsReorderEitherWay) {
    // The option is fixed before the page is made, so the page lives under the restriction from
    // its start.
    if (GetParam().fixed) script.fixedOptions.insert("peer-tab-index");
    QWidget* page = show();
    click(page, 2);
    EXPECT_EQ(tabs().currentTab(), GetParam().currentAfterClick);
    // The tab item carries its own "current" property, which styling or painting could show apart
    // from the model. With the option fixed, tab 0 must still be the marked one after the click on
    // tab 2.
    EXPECT_EQ(harness::widgetNamed<QWidget>(page, QStringLiteral("peerTab:%1").arg(GetParam().currentAfterClick))
                  ->property("current")
                  .toBool(),
              true);
    // The recorded calls are compared rather than the final option value, so a repeated or
    // needless write fails as well.
    EXPECT_EQ(storedValuesOf("set_local_ui_option", "peer-tab-index"), GetParam().storedIndexes);
    // Only the index option is fixed, so the order can still be stored. Six pixels left of the
    // centre of tab 0 is target 0, which puts tab 4 in front of all the others.
    drag(page, 4, row(page)->item(0)->geometry().center() - QPoint(6, 0));
    EXPECT_EQ(script.localUiOptions["peer-tab-order"], "[4,0,1,2,3]");
}

INSTANTIATE_TEST_SUITE_P(PeerTabPage, FixedTabIndex,
                         ::testing::Values(FixedIndexRow{"free", false, 2, {"2"}}, FixedIndexRow{"fixed", true, 0, {}}),
                         harness::ByLabel());

// One press of the tags button: the option before it, the single value it must write, and the
// state of the panel afterwards.
struct TagsRow {
    std::string label;
    std::string stored;  // "hideAbTagsPanel" at start
    bool customClient;
    std::string written;
    bool hiddenAfter;
};

void PrintTo(const TagsRow& row, std::ostream* os) { *os << row.label; }

class TagsButton : public PeerTabPageTest, public ::testing::WithParamInterface<TagsRow> {};

// The stored value and the live panel state are checked separately, since the button has to change
// both and a page that updates only one of them would look right until the next start.
TEST_P(TagsButton, StoresTheValueThenTurnsThePanelOver) {
    script.localOptions["hideAbTagsPanel"] = GetParam().stored;
    script.customClient = GetParam().customClient;
    // The tags button belongs to the book tab, number 3, so that tab is made current before the
    // page is built.
    tabs().setCurrentTab(3);
    QWidget* page = show();
    // Only "Y" hides the panel. Both the empty value and "N" leave it shown.
    EXPECT_EQ(address_book::hideAbTagsPanel(*instance).value(), GetParam().stored == "Y");
    auto* button = harness::widgetNamed<QAbstractButton>(page, "peerTabTags");
    ASSERT_NE(button, nullptr);
    ASSERT_TRUE(button->isVisible());
    QTest::mouseClick(button, Qt::LeftButton);
    settle();
    EXPECT_EQ(storedValuesOf("main_set_local_option", "hideAbTagsPanel"), std::vector<std::string>{GetParam().written});
    EXPECT_EQ(address_book::hideAbTagsPanel(*instance).value(), GetParam().hiddenAfter);
}

// Hiding writes "Y" on either kind of client, but showing differs: a custom client goes from "Y"
// to "N", while the ordinary one goes from "Y" to the empty value.
INSTANTIATE_TEST_SUITE_P(PeerTabPage, TagsButton,
                         ::testing::Values(TagsRow{"shownHides", "", false, "Y", true},
                                           TagsRow{"hiddenShows", "Y", false, "", false},
                                           TagsRow{"hiddenShowsOnCustomClient", "Y", true, "N", false},
                                           TagsRow{"shownHidesOnCustomClient", "N", true, "Y", true}),
                         harness::ByLabel());

// The path is matched as a prefix by requestsTo, so a request below it counts too. It must be one
// that a pull without force skips once the data is there.
struct LoadRow {
    std::string label;
    int tab;
    std::string path;  // a request that only a forced pull makes again
};

void PrintTo(const LoadRow& row, std::ostream* os) { *os << row.label; }

class LoadActions : public PeerTabPageTest, public ::testing::WithParamInterface<LoadRow> {};

// The counts only mean something if both models have pulled before the page exists. Otherwise the
// tab click would make the first pull and send the request itself.
TEST_P(LoadActions, ATabClickPullsWithoutForceAndRefreshForces) {
    pullAll();
    QWidget* page = show();
    const size_t before = requestsTo(GetParam().path);
    // A prefix that matched no request would let the later "unchanged" check pass as 0 == 0, so at
    // least one earlier request is demanded.
    ASSERT_GT(before, 0u);
    click(page, GetParam().tab);
    // Any pull the click started has to finish before counting, or a late request would be missed
    // here and blamed on the refresh button.
    waitForPulls();
    EXPECT_EQ(tabs().currentTab(), GetParam().tab);
    EXPECT_EQ(requestsTo(GetParam().path), before) << "a tab click does not force a pull that already ran";
    auto* refresh =
        harness::widgetNamed<QAbstractButton>(page, QStringLiteral("peerTabRefresh:%1").arg(GetParam().tab));
    ASSERT_NE(refresh, nullptr);
    ASSERT_TRUE(refresh->isVisible());
    QTest::mouseClick(refresh, Qt::LeftButton);
    // Wait for the request itself first. Straight after the click the models could still look
    // idle, and waitForPulls would then return before the forced pull had begun.
    EXPECT_TRUE(harness::waitUntil([&] { return requestsTo(GetParam().path) == before + 1; }, 10000));
    waitForPulls();
    // The second count, taken once everything is idle, catches a refresh that sends its request
    // twice.
    EXPECT_EQ(requestsTo(GetParam().path), before + 1);
}

INSTANTIATE_TEST_SUITE_P(PeerTabPage, LoadActions,
                         ::testing::Values(LoadRow{"book", 3, "/api/ab/personal"},
                                           LoadRow{"groups", 4, "/api/device-group/accessible"}),
                         harness::ByLabel());

// The pulling flag is set by hand, so no server timing is involved. The counts are read without
// settling, which means the button must react within the set call.
TEST_F(PeerTabPageTest, TheRefreshButtonTurnsWhileTheGroupsArePulled) {
    tabs().setCurrentTab(4);
    QWidget* page = show();
    auto* refresh = harness::widgetNamed<peer_tab_page::RefreshButton>(page, "peerTabRefresh:4");
    ASSERT_NE(refresh, nullptr);
    EXPECT_EQ(refresh->turns(), 0);
    ffi->groupModel->pulling.set(true);
    EXPECT_EQ(refresh->turns(), 1);
    // Dropping the flag must not add a turn: two starts and one stop give 2, not 3.
    ffi->groupModel->pulling.set(false);
    ffi->groupModel->pulling.set(true);
    EXPECT_EQ(refresh->turns(), 2);
}

// With nothing to show, the page must put a placeholder in the area instead of keeping the view of
// the tab that was current.
TEST_F(PeerTabPageTest, NoVisibleTabLeavesTheBarAndTheAreaEmpty) {
    for (int tab = 0; tab < model::PeerTabModel::kTabCount; ++tab) tabs().setTabVisible(tab, false);
    QWidget* page = show();
    EXPECT_TRUE(shownTabs(page).isEmpty());
    EXPECT_NE(harness::widgetNamed<QWidget>(page, "peerTabEmpty"), nullptr);
}

TEST_F(PeerTabPageTest, TheActionsFollowTheCurrentTab) {
    QWidget* page = show();
    // A missing widget and a hidden one both count as not visible, so the checks hold whether the
    // page removes an action or merely hides it.
    const auto visible = [page](const char* name) {
        QWidget* widget = harness::widgetNamed<QWidget>(page, name);
        return widget && widget->isVisible();
    };
    EXPECT_FALSE(visible("peerSortDropdown"));
    EXPECT_FALSE(visible("peerTabTags"));
    click(page, 3);
    // The click on the book tab can start a pull, so the bar is examined only after the models are
    // idle.
    waitForPulls();
    EXPECT_TRUE(visible("peerSortDropdown"));
    EXPECT_TRUE(visible("peerTabTags"));
    EXPECT_TRUE(visible("peerTabRefresh:3"));
    EXPECT_FALSE(visible("peerTabRefresh:4"));
}

// Follows one button through a whole selection: absent peers hide it, loaded peers show it, and
// entering the mode swaps the tab bar for the selection bar until the close button swaps them
// back.
TEST_F(PeerTabPageTest, TheSelectButtonWaitsForTheTabsViewToReportPeers) {
    QWidget* page = show();
    auto* select = harness::widgetNamed<QAbstractButton>(page, "peerTabMultiSelect");
    ASSERT_NE(select, nullptr);
    EXPECT_FALSE(select->isVisible());
    loadRecent(QJsonArray{QJsonObject{{"id", "111222333"}}, QJsonObject{{"id", "444555666"}}});
    ASSERT_TRUE(select->isVisible());
    QTest::mouseClick(select, Qt::LeftButton);
    settle();
    EXPECT_TRUE(tabs().multiSelectionMode());
    QWidget* selection = harness::widgetNamed<QWidget>(page, "peerSelectionBar");
    ASSERT_NE(selection, nullptr);
    EXPECT_TRUE(selection->isVisible());
    EXPECT_FALSE(harness::widgetNamed<QWidget>(page, "peerTabBar")->isVisible());
    // The selection bar is up but its action buttons do not exist yet, in line with
    // selectionActions giving an empty list for a count of zero.
    EXPECT_EQ(harness::widgetNamed<QWidget>(page, "peerSelection:delete"), nullptr) << "nothing selected yet";
    auto* all = harness::widgetNamed<QAbstractButton>(page, "peerSelectAll");
    ASSERT_NE(all, nullptr);
    QTest::mouseClick(all, Qt::LeftButton);
    settle();
    EXPECT_EQ(tabs().selectedPeers().size(), 2);
    // The button is looked up again by name rather than through `all`, because it leaves the page
    // once 2 of 2 peers are selected and the old pointer may dangle.
    EXPECT_EQ(harness::widgetNamed<QWidget>(page, "peerSelectAll"), nullptr) << "every shown peer is selected";
    EXPECT_NE(harness::widgetNamed<QWidget>(page, "peerSelection:addToFavorites"), nullptr);
    EXPECT_FALSE(row(page)->isVisible()) << "the tab cannot change while selecting";
    QTest::mouseClick(harness::widgetNamed<QAbstractButton>(page, "peerSelectionClose"), Qt::LeftButton);
    settle();
    EXPECT_FALSE(tabs().multiSelectionMode());
    EXPECT_TRUE(harness::widgetNamed<QWidget>(page, "peerTabBar")->isVisible());
    click(page, 1);
    // The tab model takes a view's list on the next timer turn, so a zero advance is needed before
    // the button reflects the new tab.
    timers.advance(0);
    settle();
    EXPECT_FALSE(select->isVisible()) << "the new tab has reported no peers";
}

// One of the two selected peers is already a favourite. The result keeps the stored order and
// appends the new one: [444555666] plus the selection gives [444555666, 111222333], written in a
// single call.
TEST_F(PeerTabPageTest, AddToFavoritesStoresTheMissingIdsAndEndsTheSelection) {
    script.favs = {"444555666"};
    QWidget* page = show();
    loadRecent(QJsonArray{QJsonObject{{"id", "111222333"}}, QJsonObject{{"id", "444555666"}}});
    // Selection is driven through the model here, mode first and then the peers, since only the
    // favourites action is under test.
    tabs().setMultiSelectionMode(true);
    tabs().selectAll();
    settle();
    auto* add = harness::widgetNamed<QAbstractButton>(page, "peerSelection:addToFavorites");
    ASSERT_NE(add, nullptr);
    QTest::mouseClick(add, Qt::LeftButton);
    settle();
    ASSERT_EQ(argsOf("main_store_fav").size(), 1u);
    EXPECT_EQ(script.favs, (std::vector<std::string>{"444555666", "111222333"}));
    EXPECT_FALSE(tabs().multiSelectionMode());
}

// Opens the drop-down's menu and clicks its entry of that object name, as the pointer does; the
// menu, or null when a step found nothing (the failure names it).
QPointer<QMenu> chooseFrom(QWidget* page, const QString& button, const QString& menuName, const QString& entry) {
    auto* dropdown = harness::widgetNamed<QAbstractButton>(page, button);
    // EXPECT with an early return is used because the ASSERT macros need a function returning
    // void. The return also keeps the following steps from using a null pointer.
    EXPECT_NE(dropdown, nullptr) << button.toStdString();
    if (!dropdown) return nullptr;
    QTest::mouseClick(dropdown, Qt::LeftButton);
    // The menu is searched for after the click that opens it. The QPointer turns null if the menu
    // is destroyed, so callers can tell that apart from a menu that is still there.
    QPointer<QMenu> menu = dropdown->findChild<QMenu*>(menuName);
    EXPECT_FALSE(menu.isNull()) << menuName.toStdString();
    if (!menu) return nullptr;
    QAction* action = menu->findChild<QAction*>(entry);
    EXPECT_NE(action, nullptr) << entry.toStdString();
    if (!action) return nullptr;
    // The click goes to the menu at the entry's position instead of triggering the action, so the
    // menu's own mouse handling decides whether it stays open.
    QTest::mouseClick(menu, Qt::LeftButton, Qt::NoModifier, menu->actionGeometry(action).center());
    QCoreApplication::processEvents();
    return menu;
}

TEST_F(PeerTabPageTest, AViewChoiceStoresTheTypeAndClosesTheMenu) {
    QWidget* page = show();
    QPointer<QMenu> menu = chooseFrom(page, "peerViewDropdown", "peerViewMenu", "peerViewChoice:1");
    settle();
    EXPECT_EQ(peer_card::peerCardUiType(*instance).value(), peer_card::PeerUiType::tile);
    EXPECT_EQ(storedValuesOf("set_local_ui_option", "peer-card-ui-type"), std::vector<std::string>{"1"});
    EXPECT_EQ(harness::widgetNamed<peer_tab_page::HoverButton>(page, "peerViewDropdown")->glyph(),
              peer_tab_page::Glyph::tile);
    // A menu that was deleted and one that was only hidden both count as closed.
    EXPECT_TRUE(menu.isNull() || !menu->isVisible());
}

TEST_F(PeerTabPageTest, ASortChoiceStoresTheKeyAndLeavesTheMenuOpen) {
    // The recent tab offers no sorting, so a tab that does is made current first.
    tabs().setCurrentTab(1);
    QWidget* page = show();
    // The key serves both as the suffix of the entry's object name and as the stored value. Taking
    // it from the list keeps the test valid when sort types are added.
    const QString key = peers_view::peerSortTypeValues().last();
    QPointer<QMenu> menu = chooseFrom(page, "peerSortDropdown", "peerSortMenu", "peerSortChoice:" + key);
    settle();
    EXPECT_EQ(peers_view::peerSort(*instance).value(), key);
    EXPECT_EQ(storedValuesOf("set_local_ui_option", "peer-sorting").back(), key.toStdString());
    ASSERT_FALSE(menu.isNull());
    EXPECT_TRUE(menu->isVisible());
    // This menu stays open by design, so it is closed here to keep the popup from outliving the
    // test body.
    menu->close();
}

TEST_F(PeerTabPageTest, AStoredCardTypeIsLoadedWhenThePageIsMade) {
    // The option must be in place before show(), since it is read while the page is being made.
    script.localUiOptions["peer-card-ui-type"] = "2";
    show();
    EXPECT_EQ(peer_card::peerCardUiType(*instance).value(), peer_card::PeerUiType::list);
}

struct VisibilityRow {
    std::string label;
    bool fixed;
};

void PrintTo(const VisibilityRow& row, std::ostream* os) { *os << row.label; }

// The helper is static so that a test on another fixture can open the menu too, as the empty-area
// test below does.
class VisibilityMenu : public PeerTabPageTest, public ::testing::WithParamInterface<VisibilityRow> {
  public:
    // A secondary-button press at `pos` of the page, as the mouse makes it.
    static QMenu* rightClick(QWidget* page, QPoint pos) {
        QContextMenuEvent event(QContextMenuEvent::Mouse, pos, page->mapToGlobal(pos));
        // sendEvent returns after the page has handled the event, so the menu can be looked up at
        // once. The result is null if the page opened none.
        QApplication::sendEvent(page, &event);
        return page->findChild<QMenu*>("peerTabVisibilityMenu");
    }
};

TEST_P(VisibilityMenu, ListsTheEnabledTabsAndChangesThemUnlessFixed) {
    if (GetParam().fixed) script.fixedOptions.insert("peer-tab-visible");
    // The model hides the tab even when the option is fixed. What the fixed option locks is the
    // menu entry for it.
    tabs().setTabVisible(2, false);
    QWidget* page = show();
    QMenu* menu = rightClick(page, QPoint(page->width() / 2, 16));
    ASSERT_NE(menu, nullptr);
    QStringList entries;
    // Name and check state are joined into one list, so a single comparison covers which tabs are
    // listed, their order and their state. A hidden tab stays listed as off, which is how it can
    // be brought back.
    for (QAction* action : menu->actions()) entries << action->objectName() + (action->isChecked() ? "=on" : "=off");
    EXPECT_EQ(entries, (QStringList{"peerTabVisible:0=on", "peerTabVisible:1=on", "peerTabVisible:2=off",
                                    "peerTabVisible:3=on", "peerTabVisible:4=on"}));
    QAction* hidden = menu->findChild<QAction*>("peerTabVisible:2");
    EXPECT_EQ(hidden->isEnabled(), !GetParam().fixed);
    // In the free case this click turns tab 2 from hidden to shown. In the fixed case the entry is
    // disabled, so the same click must change nothing.
    QTest::mouseClick(menu, Qt::LeftButton, Qt::NoModifier, menu->actionGeometry(hidden).center());
    settle();
    EXPECT_EQ(tabs().tabVisibleFlags()[2], !GetParam().fixed);
    EXPECT_EQ(shownTabs(page).contains(2), !GetParam().fixed);
    EXPECT_TRUE(menu->isVisible()) << "the menu stays open after a change";
    menu->close();
}

INSTANTIATE_TEST_SUITE_P(PeerTabPage, VisibilityMenu,
                         ::testing::Values(VisibilityRow{"free", false}, VisibilityRow{"fixed", true}),
                         harness::ByLabel());

// Without tabs the visibility menu is the way back to a usable page, so it must open from the
// middle of the empty area as well.
TEST_F(PeerTabPageTest, WithNoTabShownTheEmptyAreaOpensTheVisibilityMenu) {
    for (int tab = 0; tab < model::PeerTabModel::kTabCount; ++tab) tabs().setTabVisible(tab, false);
    QWidget* page = show();
    QMenu* menu = VisibilityMenu::rightClick(page, QPoint(page->width() / 2, page->height() / 2));
    ASSERT_NE(menu, nullptr);
    menu->close();
}

// An empty `type` means the option names no card type, which leaves the choice to whatever is
// already set.
struct CardTypeRow {
    std::string label;
    QString stored;
    std::optional<peer_card::PeerUiType> type;
};

void PrintTo(const CardTypeRow& row, std::ostream* os) { *os << row.label; }

// Needs no window or models, since it checks a plain function from text to card type. The bar and
// selection tables below are built the same way.
class CardTypeOption : public ::testing::TestWithParam<CardTypeRow> {};

TEST_P(CardTypeOption, ReadsTheStoredType) {
    EXPECT_EQ(peer_tab_page::cardUiTypeFromOption(GetParam().stored), GetParam().type);
}

// Any number other than 0 and 1 reads as list, so 7 and -1 do as well as 2. Text that is not a
// number, the empty one included, gives no type.
INSTANTIATE_TEST_SUITE_P(PeerTabPage, CardTypeOption,
                         ::testing::Values(CardTypeRow{"zeroGrid", "0", peer_card::PeerUiType::grid},
                                           CardTypeRow{"oneTile", "1", peer_card::PeerUiType::tile},
                                           CardTypeRow{"twoList", "2", peer_card::PeerUiType::list},
                                           CardTypeRow{"otherList", "7", peer_card::PeerUiType::list},
                                           CardTypeRow{"negativeList", "-1", peer_card::PeerUiType::list},
                                           CardTypeRow{"emptyKeeps", "", std::nullopt},
                                           CardTypeRow{"textKeeps", "big", std::nullopt}),
                         harness::ByLabel());

// The action list is compared in order, because it is also the order expected of the bar.
struct BarRow {
    std::string label;
    int tab;
    bool cachedEmpty;
    QList<BarAction> actions;
};

void PrintTo(const BarRow& row, std::ostream* os) { *os << row.label; }

class BarActions : public ::testing::TestWithParam<BarRow> {};

TEST_P(BarActions, ShowsTheTabsActions) {
    EXPECT_EQ(peer_tab_page::barActions(GetParam().tab, GetParam().cachedEmpty), GetParam().actions);
}

// An empty cache only takes away multi-select: the recent tab has it with peers and loses it
// without. Sorting is missing on tab 0 but present on tabs 1, 3 and 4, and each of tabs 3 and 4
// has its own refresh action.
INSTANTIATE_TEST_SUITE_P(
    PeerTabPage, BarActions,
    ::testing::Values(
        BarRow{"recentEmpty", 0, true, {BarAction::search, BarAction::view}},
        BarRow{"recentWithPeers", 0, false, {BarAction::search, BarAction::multiSelect, BarAction::view}},
        BarRow{"favorites", 1, true, {BarAction::search, BarAction::view, BarAction::sort}},
        BarRow{"book",
               3,
               false,
               {BarAction::search, BarAction::refreshBook, BarAction::multiSelect, BarAction::view, BarAction::sort,
                BarAction::tags}},
        BarRow{"groups", 4, true, {BarAction::search, BarAction::refreshGroups, BarAction::view, BarAction::sort}}),
    harness::ByLabel());

// State members left out of a row take their defaults, so a row names just what matters to its
// case.
struct SelectionRow {
    std::string label;
    peer_tab_page::SelectionState state;
    QList<SelectionAction> actions;
};

void PrintTo(const SelectionRow& row, std::ostream* os) { *os << row.label; }

class SelectionActions : public ::testing::TestWithParam<SelectionRow> {};

TEST_P(SelectionActions, OffersTheActionsOfTheTab) {
    EXPECT_EQ(peer_tab_page::selectionActions(GetParam().state), GetParam().actions);
}

// With nothing selected no action is offered, whatever else holds. Adding to a book needs a
// sign-in and another writable book: "bookWithTags" has 0 such books and lacks it. Editing tags
// needs a sign-in too, so "bookSignedOut" is left with remove alone although its book has tags.
// Group peers cannot be removed, and favourites are not offered for adding to favourites.
INSTANTIATE_TEST_SUITE_P(
    PeerTabPage, SelectionActions,
    ::testing::Values(SelectionRow{"nothingSelected",
                                   {.currentTab = 0, .selectedCount = 0, .loggedIn = true, .otherWritableBooks = 2},
                                   {}},
                      SelectionRow{"recent",
                                   {.currentTab = 0, .selectedCount = 1},
                                   {SelectionAction::remove, SelectionAction::addToFavorites}},
                      SelectionRow{"favoritesSignedIn",
                                   {.currentTab = 1, .selectedCount = 2, .loggedIn = true, .otherWritableBooks = 1},
                                   {SelectionAction::remove, SelectionAction::addToBook}},
                      SelectionRow{"bookWithTags",
                                   {.currentTab = 3,
                                    .selectedCount = 1,
                                    .loggedIn = true,
                                    .otherWritableBooks = 0,
                                    .currentBookHasTags = true},
                                   {SelectionAction::remove, SelectionAction::editTags}},
                      SelectionRow{"bookSignedOut",
                                   {.currentTab = 3,
                                    .selectedCount = 1,
                                    .loggedIn = false,
                                    .otherWritableBooks = 1,
                                    .currentBookHasTags = true},
                                   {SelectionAction::remove}},
                      SelectionRow{"groupsNoDelete",
                                   {.currentTab = 4, .selectedCount = 1, .loggedIn = true, .otherWritableBooks = 1},
                                   {SelectionAction::addToBook}}),
    harness::ByLabel());

TEST(PeerTabPageFavorites, AddsTheMissingIdsInSelectionOrderAndRemovesTheSelected) {
    // Of the selection c, a, d the known a is skipped, and c and d are appended in the order they
    // were selected.
    EXPECT_EQ(peer_tab_page::favoritesWithAdded({"a", "b"}, {"c", "a", "d"}), (QStringList{"a", "b", "c", "d"}));
    // The id x is not a favourite and is ignored. What remains keeps its order.
    EXPECT_EQ(peer_tab_page::favoritesWithout({"a", "b", "c"}, {"c", "a", "x"}), (QStringList{"b"}));
    // Two against three still leaves a peer to select, while equal counts leave nothing to offer.
    EXPECT_TRUE(peer_tab_page::offersSelectAll(2, 3));
    EXPECT_FALSE(peer_tab_page::offersSelectAll(3, 3));
}

struct PictureRow {
    std::string label;
    bool dark;
};

void PrintTo(const PictureRow& row, std::ostream* os) { *os << row.label; }

class PeerTabPagePictures : public PeerTabPageTest, public ::testing::WithParamInterface<PictureRow> {
  public:
    // Runs after the fixture's constructor has made the instance and before the test body makes
    // the page, so the page is built under the chosen brightness.
    void SetUp() override {
        if (GetParam().dark) common::ShellWindow::of(*instance).context().brightness.set(theme::Brightness::dark);
    }

    void save(QWidget* page, const std::string& name) {
        // The label keeps the two themes apart, as in peer_tab_page_grid_dark.png.
        const QImage image = harness::saveScreenshot(
            page, QString::fromStdString("peer_tab_page_" + name + "_" + GetParam().label + ".png"));
        // A blank or unpainted page has few colours, so more than 8 is taken as a sign that
        // something was drawn. Finer faults are left to whoever looks at the pictures.
        EXPECT_GT(harness::distinctColours(image), 8) << name;
    }
};

TEST_P(PeerTabPagePictures, RecentInEachCardTypeTheBookWithTagsAndTheGroups) {
    QWidget* page = show();
    QJsonArray records;
    // Six peers with ids from 100200300 to 100200855, alternating between two platforms so that
    // both looks appear in one picture.
    for (int i = 0; i < 6; ++i)
        records.append(QJsonObject{{"id", QString::number(100200300 + i * 111)},
                                   {"username", QStringLiteral("user%1").arg(i)},
                                   {"hostname", QStringLiteral("host-%1").arg(i)},
                                   {"platform", i % 2 ? "Linux" : "Windows"}});
    loadRecent(records);
    const std::pair<peer_card::PeerUiType, const char*> types[] = {{peer_card::PeerUiType::grid, "grid"},
                                                                   {peer_card::PeerUiType::tile, "tile"},
                                                                   {peer_card::PeerUiType::list, "list"}};
    for (const auto& [type, name] : types) {
        // The shared value is set directly and the page already open has to redraw itself in the
        // new type.
        peer_card::peerCardUiType(*instance).set(type);
        settle();
        save(page, name);
    }
    // The book and the groups are filled from the account server before their tabs are opened, so
    // the pictures show peers rather than a loading state.
    pullAll();
    click(page, 3);
    waitForPulls();
    save(page, "book");
    click(page, 4);
    waitForPulls();
    save(page, "groups");
}

INSTANTIATE_TEST_SUITE_P(PeerTabPage, PeerTabPagePictures,
                         ::testing::Values(PictureRow{"light", false}, PictureRow{"dark", true}), harness::ByLabel());

}  // namespace

// The peer tab page's actions on what the user chose: the selection bar's delete, add to an
// address book and tag edit on each tab, the search bar, the book's refresh button while the
// current book loads, and the page's answer to its current tab being hidden.

#include <gtest/gtest.h>

#include <QAbstractButton>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTest>

#include <optional>
#include <string>
#include <vector>

#include "tests/ui/support/account_server_session.h"
#include "tests/ui/support/widget_lookup.h"
#include "tests/ui/widgets/peers/peer_tab_page_fixture.h"
#include "ui/common/widgets/address_book/address_book_tag.h"
#include "ui/common/widgets/address_book/tag_chip.h"
#include "ui/common/widgets/peers/peer_tab_buttons.h"

namespace {

using namespace quillmar;
namespace harness = quillmar::testing;
namespace accounts = quillmar::testing::accounts;
using Calls = std::vector<std::vector<std::string>>;
using Json = nlohmann::ordered_json;

// Drives the page through its widgets and checks both ends: the bridge calls and the requests that
// reached the account server. A typical test calls selectAllOn, then runSelectionAction, confirms
// the dialog and waits for the selection mode to end.
class PeerTabPageActions : public harness::peer_tab::PeerTabPageTest {
  public:
    // Clicks the selection bar's action of that name; false when the bar does not offer it.
    bool runSelectionAction(QWidget* page, const char* name) {
        auto* button = harness::widgetNamed<QAbstractButton>(page, QStringLiteral("peerSelection:") + name);
        // A button that exists but is hidden counts as not offered. The result is returned and not
        // asserted here, so a test can also expect the action to be absent.
        if (!button || !button->isVisible()) return false;
        QTest::mouseClick(button, Qt::LeftButton);
        settle();
        return true;
    }
    // Shows the tab with its peers loaded and every peer of it selected.
    QWidget* selectAllOn(int tab) {
        // Tabs 3 and 4 get their peers from the account server, so the pull starts before the page
        // is shown. Tabs 0 to 2 are filled by load events, which are sent once the page exists.
        if (tab >= 3) pullAll();
        tabs().setCurrentTab(tab);
        QWidget* page = show();
        const QJsonArray records{QJsonObject{{"id", "111222333"}}, QJsonObject{{"id", "444555666"}}};
        if (tab == 0) load("load_recent_peers", records);
        if (tab == 1) load("load_fav_peers", records);
        if (tab == 2) load("load_lan_peers", records);
        if (tab >= 3) waitForPulls();
        // Zero-delay timers run before the selection starts, so the peers just loaded are in place
        // when selectAll() picks from them.
        timers.advance(0);
        settle();
        tabs().setMultiSelectionMode(true);
        tabs().selectAll();
        settle();
        return page;
    }
    // Returns the server's recorded requests with exactly this method and path, in their recorded
    // order, so tests can compare the order of the bodies too.
    std::vector<Json> bookRequests(const std::string& method, const std::string& path) const {
        std::vector<Json> out;
        for (const Json& request : accountServer->requests())
            if (request["method"] == method && request["path"] == path) out.push_back(request);
        return out;
    }
};

// One tab's deletion. ops names the bridge operations to watch, and the test looks at no others.
// In calls, each entry is the operation followed by its arguments.
struct DeleteRow {
    std::string label;
    int tab;
    // The bridge calls the confirmation makes, in order, of the operations named.
    std::vector<std::string> ops;
    // An empty list is a check too: the address book row watches main_remove_peer and expects no
    // call, since that deletion goes to the server.
    Calls calls;
    // The book's DELETE of the confirmed IDs, on the address-book tab.
    std::optional<std::string> bookDelete = std::nullopt;
    bool toast;
};

void PrintTo(const DeleteRow& row, std::ostream* os) { *os << row.label; }

class SelectionDelete : public PeerTabPageActions, public ::testing::WithParamInterface<DeleteRow> {};

TEST_P(SelectionDelete, RemovesTheSelectedPeersFromTheTabsListOnlyOnceConfirmed) {
    const DeleteRow& row = GetParam();
    // 777888999 is a favourite that is not among the loaded peers, so it is never selected.
    // Deleting the other two must store the list {"777888999"}, which shows that unselected
    // favourites are kept.
    script.favs = {"111222333", "777888999", "444555666"};
    QWidget* page = selectAllOn(row.tab);
    // The address book fixture has three peers, p1 to p3; the other tabs get the two records of
    // selectAllOn.
    ASSERT_EQ(tabs().selectedPeers().size(), row.tab == 3 ? 3 : 2);
    // Showing and loading the tab may already have made some of these calls. The counts taken here
    // let the test look at just the calls made after this point.
    std::vector<size_t> before;
    for (const std::string& op : row.ops) before.push_back(argsOf(op).size());

    ASSERT_TRUE(runSelectionAction(page, "delete"));
    // The click opens the confirmation and nothing more; no watched operation may run before OK is
    // pressed.
    for (size_t i = 0; i < row.ops.size(); ++i) EXPECT_EQ(argsOf(row.ops[i]).size(), before[i]) << "not yet";
    pressOk();
    // The selection ends once the last call of the deletion returned.
    ASSERT_TRUE(harness::waitUntil([&] { return !tabs().multiSelectionMode(); }, 10000));
    // The book may be pulled again after the deletion, so the test waits before it reads the
    // requests and the book's peers.
    waitForPulls();

    Calls made;
    // The calls are gathered operation by operation in the order of ops, so a row must list them
    // grouped that way. Within one operation they stay in the order they were made.
    for (size_t i = 0; i < row.ops.size(); ++i) {
        const Calls all = argsOf(row.ops[i]);
        for (size_t j = before[i]; j < all.size(); ++j) {
            std::vector<std::string> call{row.ops[i]};
            call.insert(call.end(), all[j].begin(), all[j].end());
            made.push_back(call);
        }
    }
    EXPECT_EQ(made, row.calls);
    if (row.bookDelete) {
        const std::vector<Json> deletes = bookRequests("DELETE", "/api/ab/peer/g-personal");
        // All confirmed IDs go in a single DELETE. Its body is compared as text, so the order of
        // the IDs and the spacing count.
        ASSERT_EQ(deletes.size(), 1u);
        EXPECT_EQ(deletes[0]["body"], *row.bookDelete);
        EXPECT_TRUE(ffi->abModel->currentAbPeers()().isEmpty());
    }
    EXPECT_FALSE(tabs().multiSelectionMode());
    EXPECT_EQ(toasts().contains("Successful"), row.toast);
}

// clang-format off
INSTANTIATE_TEST_SUITE_P(PeerTabPage, SelectionDelete, ::testing::Values(
    DeleteRow{.label = "recent", .tab = 0, .ops = {"main_remove_peer", "main_load_recent_peers"},
              .calls = {{"main_remove_peer", "111222333"}, {"main_remove_peer", "444555666"},
                        {"main_load_recent_peers"}},
              .toast = true},
    DeleteRow{.label = "favourites", .tab = 1, .ops = {"main_store_fav", "main_load_fav_peers"},
              .calls = {{"main_store_fav", "777888999"}, {"main_load_fav_peers"}}, .toast = true},
    DeleteRow{.label = "discovered", .tab = 2, .ops = {"main_remove_discovered", "main_load_lan_peers"},
              .calls = {{"main_remove_discovered", "111222333"}, {"main_remove_discovered", "444555666"},
                        {"main_load_lan_peers"}},
              .toast = true},
    DeleteRow{.label = "address_book", .tab = 3, .ops = {"main_remove_peer"}, .calls = {},
              .bookDelete = R"(["p1","p2","p3"])", .toast = false}),
    harness::ByLabel{});
// clang-format on

TEST_F(PeerTabPageActions, TheGroupTabOffersNoDelete) {
    QWidget* page = selectAllOn(4);
    ASSERT_FALSE(tabs().selectedPeers().isEmpty());
    EXPECT_FALSE(runSelectionAction(page, "delete"));
    // The bar itself is there, so the refusal above comes from the missing action and not from a
    // bar that was never shown.
    EXPECT_NE(harness::widgetNamed<QWidget>(page, "peerSelectionCount"), nullptr);
}

TEST_F(PeerTabPageActions, AddingTheSelectionToTheOnlyBookSendsThePeersWithoutSecretsAndEndsTheSelection) {
    pullAll();
    QWidget* page = show();
    // The first record carries a password and a hash and the second an alias, so the request
    // bodies below can show what is left out on the way to the book.
    loadRecent(QJsonArray{QJsonObject{{"id", "111222333"}, {"password", "secret"}, {"hash", "h"}},
                          QJsonObject{{"id", "444555666"}, {"alias", "lab"}}});
    tabs().setMultiSelectionMode(true);
    tabs().selectAll();
    settle();

    ASSERT_TRUE(runSelectionAction(page, "addToBook"));
    // The message comes at the end of the action, so waiting for it ensures that the add requests
    // have been sent before they are counted.
    ASSERT_TRUE(harness::waitUntil([&] { return toasts().contains("Successful"); }, 10000));
    waitForPulls();

    EXPECT_FALSE(tabs().multiSelectionMode());
    const std::vector<Json> adds = bookRequests("POST", "/api/ab/peer/add/g-personal");
    // The peers are added one request at a time, so two selected peers mean two POSTs.
    ASSERT_EQ(adds.size(), 2u);
    QStringList added;
    for (const Json& add : adds) {
        const std::string body = add["body"].get<std::string>();
        EXPECT_EQ(body.find("secret"), std::string::npos) << body;
        // The recorded body is a string that itself contains JSON, so it has to be parsed a second
        // time to reach the ID.
        added << QString::fromStdString(Json::parse(body)["id"].get<std::string>());
    }
    EXPECT_EQ(added, (QStringList{"111222333", "444555666"}));
    // The book held locally must know the new peer as well, not just the server.
    EXPECT_TRUE(ffi->abModel->idContainByCurrent("444555666"));
    EXPECT_TRUE(toasts().contains("Successful"));
}

TEST_F(PeerTabPageActions, EditingTagsGivesEverySelectedPeerTheChosenTags) {
    QWidget* page = selectAllOn(3);
    const std::optional<model::Peer> p2 = ffi->abModel->find("p2");
    ASSERT_TRUE(p2.has_value());
    // Everything is selected at this point, and select() toggles: p2 drops out, leaving p1 and p3.
    // This leaves one peer that the edit must not touch.
    tabs().select(*p2);
    settle();
    ASSERT_EQ(tabs().selectedPeers().size(), 2);

    ASSERT_TRUE(runSelectionAction(page, "editTags"));
    // The dialog's chip, not the one of the tab's tag panel.
    address_book::TagChip* home = nullptr;
    for (auto* chip : harness::widgetsNamed<address_book::TagChip>(&root, "abTag:home"))
        if (!dynamic_cast<address_book::AddressBookTag*>(chip)) home = chip;
    ASSERT_NE(home, nullptr);
    EXPECT_FALSE(home->selected()) << "a selection of several peers starts without tags";
    home->click();
    pressOk();
    ASSERT_TRUE(harness::waitUntil([&] { return !tabs().multiSelectionMode(); }, 10000));
    waitForPulls();

    std::vector<std::string> bodies;
    for (const Json& update : bookRequests("PUT", "/api/ab/peer/update/g-personal"))
        bodies.push_back(update["body"].get<std::string>());
    // There is one update for each selected peer, holding just its ID and the new tags. p2 must
    // not appear, and the compared text fixes the order of peers and keys.
    EXPECT_EQ(bodies, (std::vector<std::string>{R"({"id":"p1","tags":["home"]})", R"({"id":"p3","tags":["home"]})"}));
    EXPECT_FALSE(tabs().multiSelectionMode());
    EXPECT_TRUE(toasts().contains("Successful"));
    const std::optional<model::Peer> p3 = ffi->abModel->find("p3");
    ASSERT_TRUE(p3.has_value());
    EXPECT_EQ(p3->tags, QStringList{"home"});
}

TEST_F(PeerTabPageActions, TheSearchBarNarrowsTheCurrentViewUntilItCloses) {
    QWidget* page = show();
    loadRecent(QJsonArray{QJsonObject{{"id", "111222333"}}, QJsonObject{{"id", "444555666"}},
                          QJsonObject{{"id", "777888999"}, {"alias", "lab 444"}}});
    // Collects the IDs of the visible cards. "peerCard:" is nine characters long, so mid(9) leaves
    // the ID. Sorting makes the comparison independent of the order in which the cards are laid
    // out.
    const auto shownCards = [page] {
        QStringList ids;
        for (QWidget* card : page->findChildren<QWidget*>())
            if (card->objectName().startsWith("peerCard:") && card->isVisible()) ids << card->objectName().mid(9);
        ids.sort();
        return ids;
    };
    ASSERT_EQ(shownCards(), (QStringList{"111222333", "444555666", "777888999"}));
    auto* open = harness::widgetNamed<QAbstractButton>(page, "peerSearchOpen");
    ASSERT_NE(open, nullptr);
    QTest::mouseClick(open, Qt::LeftButton);
    auto* field = harness::widgetNamed<QLineEdit>(page, "peerSearchField");
    ASSERT_NE(field, nullptr);
    ASSERT_TRUE(field->isVisible());

    // "444" matches 444555666 by its ID and 777888999 by its alias "lab 444"; 111222333 has it in
    // neither and disappears.
    QTest::keyClicks(field, "444");
    timers.advance(0);
    settle();
    EXPECT_EQ(shownCards(), (QStringList{"444555666", "777888999"}));

    // The text is not erased first, so closing the bar must itself lift the filter.
    QTest::mouseClick(harness::widgetNamed<QAbstractButton>(page, "peerSearchClose"), Qt::LeftButton);
    timers.advance(0);
    settle();
    EXPECT_EQ(shownCards(), (QStringList{"111222333", "444555666", "777888999"}));
    // The pointer is used after the bar has closed, so the field has to be hidden and not deleted
    // at once.
    EXPECT_FALSE(field->isVisible());
}

TEST_F(PeerTabPageActions, TheBookRefreshSpinsWhileTheCurrentBookLoadsAndStopsAfter) {
    pullAll();
    tabs().setCurrentTab(3);
    QWidget* page = show();
    waitForPulls();
    auto* refresh = harness::widgetNamed<peer_tab_page::RefreshButton>(page, "peerTabRefresh:3");
    ASSERT_NE(refresh, nullptr);
    ASSERT_FALSE(refresh->spinning());
    // The slow answer keeps the book loading long enough to be observed. It is installed after the
    // first pull has finished, so it affects just the refresh clicked below.
    harness::account_server::Fixture slow = harness::peer_tab::baseFixture();
    slow.faults = {accounts::delayed("/api/ab/peers", 400)};
    accountServer->replace_fixture(std::move(slow));
    // The count is taken before the click, so a higher one later proves that the button has turned
    // and not merely changed its state.
    const int turns = refresh->turns();

    QTest::mouseClick(refresh, Qt::LeftButton);
    // Loading need not have begun when the click returns, so the test waits for it before it
    // checks the button.
    ASSERT_TRUE(harness::waitUntil([&] { return ffi->abModel->current()->loading.value(); }, 10000));
    EXPECT_TRUE(refresh->spinning());
    EXPECT_GT(refresh->turns(), turns);
    waitForPulls();

    EXPECT_FALSE(ffi->abModel->current()->loading.value());
    EXPECT_FALSE(refresh->spinning());
}

TEST_F(PeerTabPageActions, HidingTheCurrentTabMakesTheFirstVisibleOneCurrent) {
    tabs().setCurrentTab(2);
    QWidget* page = show();
    // Tab 0 is hidden as well, so the first visible tab is 1. A fallback that always went to tab 0
    // would fail here.
    tabs().setTabVisible(0, false);
    tabs().setTabVisible(2, false);
    settle();

    EXPECT_EQ(tabs().currentTab(), 1);
    auto* current = harness::widgetNamed<QWidget>(page, "peerTab:1");
    ASSERT_NE(current, nullptr);
    EXPECT_TRUE(current->property("current").toBool());
    EXPECT_EQ(shownTabs(page), (QList<int>{1, 3, 4}));
    // The current tab has to move as part of hiding it. If the page ever saw a current tab outside
    // its visible ones, it would log this message.
    EXPECT_FALSE(logged("should not happen! currentTab not in visibleIndexs"));
}

// A current tab that is not shown (made current while hidden) is logged, shows the first entry's
// view meanwhile, and gives way to the first visible tab on the next turn.
TEST_F(PeerTabPageActions, AHiddenCurrentTabGivesWayToTheFirstVisibleOneOnTheNextTurn) {
    tabs().setTabVisible(1, false);
    tabs().setTabVisible(3, false);
    tabs().setCurrentTab(4);
    QWidget* page = show();
    // This confirms that the group view is showing, so its absence later proves that the page
    // really changed its view.
    ASSERT_NE(harness::widgetNamed<QWidget>(page, "myGroup"), nullptr);

    tabs().setCurrentTab(3);
    settle();
    EXPECT_TRUE(logged("should not happen! currentTab not in visibleIndexs"));
    EXPECT_EQ(harness::widgetNamed<QWidget>(page, "myGroup"), nullptr);
    EXPECT_NE(harness::widgetNamed<QWidget>(page, "peersView"), nullptr) << "the first entry's view meanwhile";
    EXPECT_EQ(tabs().currentTab(), 3);

    // Advancing by zero fires the postponed change. With tabs 1 and 3 hidden the first visible tab
    // is 0, and it becomes current in the model and in the tab bar.
    timers.advance(0);
    settle();

    EXPECT_EQ(tabs().currentTab(), 0);
    auto* current = harness::widgetNamed<QWidget>(page, "peerTab:0");
    ASSERT_NE(current, nullptr);
    EXPECT_TRUE(current->property("current").toBool());
    EXPECT_EQ(shownTabs(page), (QList<int>{0, 2, 4}));
}

}  // namespace

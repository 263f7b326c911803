// The peers views: which records they show in which order, the cap on cards, the empty lists'
// texts, and the online polling of their cards.

#include "ui/common/widgets/peers/peers_view.h"

#include <gtest/gtest.h>

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QLabel>
#include <QScrollArea>
#include <QRegularExpression>
#include <QScrollBar>

#include <algorithm>

#include "tests/ui/support/screenshots.h"
#include "tests/ui/support/widget_lookup.h"
#include "tests/ui/widgets/peers/peer_views_fixture.h"
#include "ui/common/shell_window.h"
#include "ui/common/widgets/peers/peer_card.h"
#include "ui/models/group_model.h"
#include "ui/models/native_model/platform_ffi.h"

namespace {

using namespace quillmar;
using model::Peer;
using peers_view::MatchRequest;
namespace harness = quillmar::testing;

// Joins the IDs with commas in list order, so one string comparison checks both which records are
// shown and their order. An empty list gives "".
std::string idsOf(const QList<Peer>& peers) {
    std::string out;
    // The separator is chosen while `out` still lacks the new ID, so the first ID gets no leading
    // comma.
    for (const Peer& peer : peers) out += (out.empty() ? "" : ",") + peer.id.toStdString();
    return out;
}

// The records are chosen so that the four sort keys and the stored order give five different
// results. The mixed letter case matters too: by lower-cased host the order is alpha, bravo,
// Charlie, Delta (b,c,a,d), while comparing raw characters would put Charlie and Delta first
// (a,d,b,c).
const QList<Peer> kMixed{
    Peer{.id = "b", .username = "Zed", .hostname = "alpha"},
    Peer{.id = "a", .username = "amy", .hostname = "Charlie", .online = true},
    Peer{.id = "c", .username = "Bob", .hostname = "bravo", .alias = "Z"},
    Peer{.id = "d", .username = "carl", .hostname = "Delta", .online = true},
};

// One case for `matchPeers` over `kMixed`. `ids` is the expected result in the form `idsOf` gives;
// a row that leaves out `search` and `keepOrder` asks for a plain sort.
struct MatchRow {
    std::string label;
    QString sortKey;
    QString search{};
    bool keepOrder = false;
    std::string ids;
};

// GoogleTest finds this by argument-dependent lookup and prints the label when a row fails, rather
// than the bytes of the struct.
void PrintTo(const MatchRow& row, std::ostream* os) { *os << row.label; }

class MatchPeers : public ::testing::TestWithParam<MatchRow> {};

// Each row checks sorting and searching together. For example, "z" under Username first sorts to
// a,c,d,b; then only c (alias "Z") and b (username "Zed") match, which leaves "c,b".
TEST_P(MatchPeers, SortsThenNarrowsBySearch) {
    const MatchRow& row = GetParam();
    const QList<Peer> shown = peers_view::matchPeers(
        kMixed, MatchRequest{.searchText = row.search, .sortKey = row.sortKey, .keepOrder = row.keepOrder});
    EXPECT_EQ(idsOf(shown), row.ids);
}

// "c" has the alias "Z": under Remote ID it sorts by the alias, and upper-case Z comes before
// the lower-case IDs.
// clang-format off
INSTANTIATE_TEST_SUITE_P(Rows, MatchPeers, ::testing::Values(
    MatchRow{.label = "RemoteIdByAliasInCodeUnits", .sortKey = "Remote ID",   .ids = "c,a,b,d"},
    MatchRow{.label = "UnknownKeyAsRemoteId",       .sortKey = "Colour",      .ids = "c,a,b,d"},
    MatchRow{.label = "HostLowerCased",             .sortKey = "Remote Host", .ids = "b,c,a,d"},
    MatchRow{.label = "UsernameLowerCased",         .sortKey = "Username",    .ids = "a,c,d,b"},
    MatchRow{.label = "StatusOnlineFirst",          .sortKey = "Status",      .ids = "a,d,b,c"},
    MatchRow{.label = "RecentKeepsItsOrder",        .sortKey = "Username",    .keepOrder = true, .ids = "b,a,c,d"},
    MatchRow{.label = "BlanksShowEverything",       .sortKey = "Remote ID",   .search = "   ", .ids = "c,a,b,d"},
    MatchRow{.label = "CapitalsMatchHosts",         .sortKey = "Remote ID",   .search = " ALPHA ", .ids = "b"},
    MatchRow{.label = "CapitalsMatchUsers",         .sortKey = "Remote ID",   .search = "CAR", .ids = "d"},
    MatchRow{.label = "CapitalsMatchAliases",       .sortKey = "Username",    .search = "z", .ids = "c,b"},
    MatchRow{.label = "SearchKeepsTheSortedOrder",  .sortKey = "Status",      .search = "a", .ids = "a,d,b,c"}),
    harness::ByLabel());
// clang-format on

TEST(MatchPeers, TheFilterRunsBeforeTheSort) {
    // With no search text, the filter alone keeps the two online records. "c", which would lead
    // under Remote ID because of its alias, must be gone from the result.
    const QList<Peer> shown = peers_view::matchPeers(
        kMixed, MatchRequest{.sortKey = "Remote ID", .filter = [](const Peer& peer) { return peer.online; }});
    EXPECT_EQ(idsOf(shown), "a,d");
}

TEST(PeersViewTexts, EachLoadEventHasItsEmptyText) {
    EXPECT_EQ(peers_view::emptyTipKey("load_recent_peers"), "empty_recent_tip");
    EXPECT_EQ(peers_view::emptyTipKey("load_fav_peers"), "empty_favorite_tip");
    EXPECT_EQ(peers_view::emptyTipKey("load_lan_peers"), "empty_lan_tip");
    EXPECT_EQ(peers_view::emptyTipKey("load_address_book_peers"), "empty_address_book_tip");
    // The group event has no tip of its own and gets the plain "Empty".
    EXPECT_EQ(peers_view::emptyTipKey("load_group_peers"), "Empty");
}

// Adds to the shared fixture the steps these tests repeat: put a view in the window, feed it
// records through a load event, then count its cards or read the online queries it sent to the
// scripted core.
class PeersViewTest : public harness::PeerViewsTest {
  public:
    // Dispatches a global event as the window's stream does.
    void dispatch(QJsonObject event) {
        bool handled = false;
        // The lambda captures nothing and takes everything as parameters, because a coroutine
        // keeps its parameters in its frame, while captures would die with the temporary closure.
        // `handled` is passed by reference, so the task has to finish before this function
        // returns.
        harness::runTask([](native_model::PlatformFFI& platform, QJsonObject e, bool& out) -> QCoro::Task<void> {
            out = co_await platform.tryHandle(e);
        }(native_model::PlatformFFI::of(*instance), std::move(event), handled));
        // A fatal failure here leaves only `dispatch`, not the calling test, which goes on without
        // the `settle()` below.
        ASSERT_TRUE(handled);
        settle();
    }
    // The records travel as compact JSON text inside the "peers" field, not as a nested array, so
    // the view has to parse them itself.
    void load(const QString& event, const QJsonArray& records) {
        dispatch(
            {{"name", event}, {"peers", QString::fromUtf8(QJsonDocument(records).toJson(QJsonDocument::Compact))}});
    }
    // IDs are padded to six digits so that their text order is also their numeric order:
    // `numbered(3)` gives 000000, 000001 and 000002. Without the padding "10" would sort before
    // "9".
    static QJsonArray numbered(int count, int from = 0) {
        QJsonArray records;
        for (int i = from; i < from + count; ++i)
            records.append(QJsonObject{{"id", QString("%1").arg(i, 6, 10, QChar('0'))}});
        return records;
    }
    // Reparenting hides a Qt widget, so `show()` has to come after `setParent`. The root owns the
    // view from then on. The fixed size matters to the tests that count visible rows: 500 px hold
    // 11 full rows of 45 px and part of a twelfth.
    QWidget* show(QWidget* view) {
        view->setParent(&root);
        view->resize(760, 500);
        view->show();
        settle();
        return view;
    }
    int cards(QWidget* view) const {
        int count = 0;
        // The colon in the prefix keeps out the container "peerCards" and the dots named
        // "peerCardOnline". Hidden cards would be counted as well, since `findChildren` ignores
        // visibility.
        for (QWidget* child : view->findChildren<QWidget*>())
            if (child->objectName().startsWith("peerCard:")) ++count;
        return count;
    }
    // The first argument of each recorded online query, oldest first. It is a comma-separated list
    // of the IDs asked for.
    std::vector<std::string> queries() const {
        std::vector<std::string> out;
        for (const auto& call : script.callsOf("query_onlines")) out.push_back(call.args.at(0));
        return out;
    }
};

// Neither view has received a load event, so both still show their empty state. The group view is
// built from `BasePeersView` directly, with the group model's list as its source.
TEST_F(PeersViewTest, EmptyListsShowTheTextOfTheirLoadEvent) {
    QWidget* lan = show(peers_view::buildDiscoveredPeersView(*instance));
    QWidget* group =
        show(peers_view::BasePeersView{.tab = model::PeerTabIndex::group, .list = &ffi->groupModel->peersModel()}.build(
            *instance));
    EXPECT_EQ(harness::widgetNamed<QLabel>(lan, "peersViewEmptyText")->text(), "empty_lan_tip");
    EXPECT_EQ(harness::widgetNamed<QLabel>(group, "peersViewEmptyText")->text(), "Empty");
    // `isVisible` is true only when all ancestors are shown too, so this also covers the view
    // around the text.
    EXPECT_TRUE(harness::widgetNamed<QWidget>(lan, "peersViewEmpty")->isVisible());
}

// Building alone must trigger the requests: no event is dispatched here. The counts are taken
// after all three views exist, so a view that repeated another's request would show up as a 2.
TEST_F(PeersViewTest, EachViewAsksTheCoreForItsRecordsWhenBuilt) {
    show(peers_view::buildRecentPeersView(*instance));
    show(peers_view::buildFavoritePeersView(*instance));
    show(peers_view::buildDiscoveredPeersView(*instance));
    EXPECT_EQ(script.count("main_load_recent_peers"), 1);
    EXPECT_EQ(script.count("main_load_fav_peers"), 1);
    EXPECT_EQ(script.count("main_load_lan_peers"), 1);
    EXPECT_EQ(script.count("main_discover"), 1);
}

TEST_F(PeersViewTest, FifteenHundredRecordsShowAThousandCardsAndASearchReachesBeyondThem) {
    QWidget* view = show(peers_view::buildFavoritePeersView(*instance));
    // 1490 numbered records and 10 "zz" ones make 1500, which is 500 over the cap.
    QJsonArray records = numbered(1490);
    for (int i = 0; i < 10; ++i) records.append(QJsonObject{{"id", QString("zz%1").arg(i)}});
    load("load_fav_peers", records);
    // The clock moves by 0 ms, so only work that is due at once can run before the cards are
    // counted.
    timers.advance(0);
    settle();
    EXPECT_EQ(cards(view), 1000);
    EXPECT_EQ(harness::widgetNamed<QWidget>(view, "peerCard:zz9"), nullptr);
    // The tab model's cache holds the capped list as well, not all 1500 records.
    EXPECT_EQ(ffi->peerTabModel->currentTabCachedPeers().size(), 1000);
    // The "zz" IDs sort behind the first thousand.
    peers_view::peerSearchText(*instance).set(" ZZ");
    settle();
    // All ten matches lie beyond the cap, so the search has to run over the full list before the
    // cap cuts it. Capping first would leave no card at all.
    EXPECT_EQ(cards(view), 10);
    EXPECT_NE(harness::widgetNamed<QWidget>(view, "peerCard:zz9"), nullptr);
}

TEST_F(PeersViewTest, AnUnknownStoredSortKeySortsByRemoteIdAndStoresIt) {
    // Stored before the view is built, so that the view meets the unknown key when it first sorts.
    script.localUiOptions["peer-sorting"] = "Colour";
    QWidget* view = show(peers_view::buildFavoritePeersView(*instance));
    load("load_fav_peers", QJsonArray{QJsonObject{{"id", "9"}}, QJsonObject{{"id", "1"}}});
    const auto stores = argsOf("set_local_ui_option");
    ASSERT_FALSE(stores.empty());
    // Only the last write counts; earlier writes of other options would not matter.
    EXPECT_EQ(stores.back(), (std::vector<std::string>{"peer-sorting", "Remote ID"}));
    // Restricted to direct children so that nothing nested inside a card can slip in. The list
    // follows the container's child order, which the next checks compare with the names and with
    // the places on screen.
    const QList<QWidget*> shown =
        view->findChild<QWidget*>("peerCards")
            ->findChildren<QWidget*>(QRegularExpression("^peerCard:"), Qt::FindDirectChildrenOnly);
    ASSERT_EQ(shown.size(), 2);
    EXPECT_LT(shown[0]->objectName(), shown[1]->objectName()) << "card 1 before card 9";
    // Turns a position into one number in reading order: y weighs 1000 times x, and x stays below
    // 1000 in a view 760 px wide. A card at (230, 0) gives 230 and one at (0, 150) gives 150000,
    // so a lower row always ranks later.
    EXPECT_LT(shown[0]->x() + shown[0]->y() * 1000, shown[1]->x() + shown[1]->y() * 1000);
}

TEST_F(PeersViewTest, TheRecentListKeepsTheCoresOrder) {
    QWidget* view = show(peers_view::buildRecentPeersView(*instance));
    load("load_recent_peers", QJsonArray{QJsonObject{{"id", "9"}}, QJsonObject{{"id", "1"}}});
    // Comparing x alone is enough only while both cards share a row; two cards 220 px wide fit
    // into 760 px. Sorting by ID would have put 1 on the left.
    EXPECT_LT(harness::widgetNamed<QWidget>(view, "peerCard:9")->x(),
              harness::widgetNamed<QWidget>(view, "peerCard:1")->x());
}

TEST_F(PeersViewTest, ACardSizeChangeLaysTheSameCardsOutAgain) {
    QWidget* view = show(peers_view::buildFavoritePeersView(*instance));
    load("load_fav_peers", numbered(4));
    // The pointer is kept to show below that the change of size moves and resizes the existing
    // widget instead of building a new one.
    QWidget* first = harness::widgetNamed<QWidget>(view, "peerCard:000000");
    ASSERT_NE(first, nullptr);
    EXPECT_EQ(first->size(), QSize(220, 140));
    peer_card::peerCardUiType(*instance).set(peer_card::PeerUiType::list);
    settle();
    EXPECT_EQ(harness::widgetNamed<QWidget>(view, "peerCard:000000"), first);
    EXPECT_EQ(first->height(), 45);
    // In the list style a card fills the container's width, and the next one follows at y = 45
    // with no gap.
    EXPECT_EQ(first->width(), view->findChild<QWidget*>("peerCards")->width());
    EXPECT_EQ(harness::widgetNamed<QWidget>(view, "peerCard:000001")->y(), 45);
}

TEST_F(PeersViewTest, AReloadAsksForEveryShownCardAndScrollingAsksForTheNewlyVisibleOnes) {
    // Set before the view is built, so the rows are 45 px high from the start and the visible
    // range can be worked out.
    peer_card::peerCardUiType(*instance).set(peer_card::PeerUiType::list);
    QWidget* view = show(peers_view::buildFavoritePeersView(*instance));
    load("load_fav_peers", numbered(40));
    ASSERT_EQ(queries().size(), 1u);
    // A copy is needed: `queries()` returns a temporary vector, and a reference into it would
    // dangle.
    const std::string all = queries()[0];
    // 40 IDs are joined by 39 commas, so this first query covers every card and not just the
    // visible ones.
    EXPECT_EQ(std::count(all.begin(), all.end(), ','), 39) << all;
    // The view shows rows 0 to 11 of 45 px; the first check after the load narrows the set, which
    // is asked for on the first turn more than a second later.
    timers.advance(1200);
    settle();
    ASSERT_EQ(queries().size(), 2u);
    EXPECT_TRUE(queries()[1].starts_with("000000,000001,")) << queries()[1];
    // Row 20 starts at 900 px, far below the 500 px view, so its ID must be missing once the set
    // is narrowed.
    EXPECT_EQ(queries()[1].find("000020"), std::string::npos);
    timers.advance(300);
    settle();
    EXPECT_EQ(queries().size(), 3u) << "the repeat 300 ms later";
    auto* area = harness::widgetNamed<QScrollArea>(view, "peersViewScroll");
    // Brings row 20 to the top edge. 40 rows make 1800 px, so the bar can go to about 1300 and the
    // value 900 is not clamped.
    area->verticalScrollBar()->setValue(45 * 20);
    settle();
    timers.advance(600);
    settle();
    // The clock stands at 2100 ms, only 600 ms after the scroll at 1500 ms. The repeats for the
    // old rows have stopped as well, so the count stays at 3.
    EXPECT_EQ(queries().size(), 3u) << "not before the visible set has settled for a second";
    // Settled at 1500 ms: asked for at the turn of 2700 ms and again at 3000 ms.
    timers.advance(900);
    settle();
    // Turns come every 300 ms. The one at 2400 ms is only 900 ms after the scroll, so 2700 ms is
    // the first that is more than a second later; 3000 ms then brings the repeat.
    ASSERT_EQ(queries().size(), 5u);
    EXPECT_TRUE(queries()[3].starts_with("000020,")) << queries()[3];
    EXPECT_EQ(queries()[4], queries()[3]);
}

TEST_F(PeersViewTest, TheWindowsBlurStopsTheRepeats) {
    peer_card::peerCardUiType(*instance).set(peer_card::PeerUiType::list);
    show(peers_view::buildFavoritePeersView(*instance));
    load("load_fav_peers", numbered(3));
    timers.advance(1500);
    settle();
    // Taken after the polling has had 1.5 s to run, so that the comparison below starts from a
    // view that was already asking.
    const size_t before = queries().size();
    host.emitEvent(instance->windowId(), host_api::WindowEvent::Blur);
    // A whole minute passes without focus, and not a single query may be added.
    timers.advance(60'000);
    settle();
    EXPECT_EQ(queries().size(), before);
    host.emitEvent(instance->windowId(), host_api::WindowEvent::Focus);
    timers.advance(20'400);
    settle();
    // Only checks that queries come again after the focus returns; how many is left open.
    EXPECT_GT(queries().size(), before);
}

TEST_F(PeersViewTest, OnlineAnswersRedrawTheDotsWithoutANewQuery) {
    QWidget* view = show(peers_view::buildFavoritePeersView(*instance));
    load("load_fav_peers", numbered(2));
    // Read after the load, whose own query is thereby left out. The clock does not move
    // afterwards, so any extra query could only come from handling the answer.
    const size_t before = queries().size();
    dispatch({{"name", "callback_query_onlines"}, {"onlines", "000001"}, {"offlines", "000000"}});
    // The lookup goes through the card first, because each card has a dot of the same name and a
    // search from the view could return the wrong one.
    auto* dot = harness::widgetNamed<QWidget>(harness::widgetNamed<QWidget>(view, "peerCard:000001"), "peerCardOnline");
    ASSERT_NE(dot, nullptr);
    EXPECT_TRUE(dot->property("online").toBool());
    EXPECT_EQ(queries().size(), before);
}

// One picture: the label names the test case and also becomes part of the file name, so it has to
// be unique.
struct PictureRow {
    std::string label;
    peer_card::PeerUiType type;
    bool dark;
};

void PrintTo(const PictureRow& row, std::ostream* os) { *os << row.label; }

// `WithParamInterface` adds only the parameter; the `Test` base comes from `PeersViewTest` alone.
class PeersViewPictures : public PeersViewTest, public ::testing::WithParamInterface<PictureRow> {};

TEST_P(PeersViewPictures, ShowTheCards) {
    const PictureRow& row = GetParam();
    // Brightness, card style and tag colours are all set before the view is built, so the picture
    // shows the final look without a change in between.
    if (row.dark) common::ShellWindow::of(*instance).context().brightness.set(theme::Brightness::dark);
    peer_card::peerCardUiType(*instance).set(row.type);
    books->colors = {{"work", 0xFFE53935}, {"home", 0xFF43A047}, {"lab", 0xFF1E88E5}};
    QWidget* view = show(peers_view::buildFavoritePeersView(*instance));
    // The records differ in what they leave out: one has an alias with markup characters and no
    // username, one has no hostname, and two have no tags. The tag names match the keys of the
    // colours set above.
    QJsonArray records{
        QJsonObject{{"id", "123456789"},
                    {"username", "ann"},
                    {"hostname", "office-pc"},
                    {"platform", "Linux"},
                    {"tags", QJsonArray{"work", "home", "lab"}}},
        QJsonObject{{"id", "987654321"}, {"alias", "<b>x</b>"}, {"hostname", "mac-mini"}, {"platform", "Mac OS"}},
        QJsonObject{{"id", "555000111"}, {"username", "bob"}, {"platform", "Windows"}, {"tags", QJsonArray{"lab"}}},
        QJsonObject{{"id", "222333444"}, {"username", "eve"}, {"hostname", "phone"}, {"platform", "Android"}}};
    load("load_fav_peers", records);
    // Marks two of the four as online, so that the cards in the picture do not all look alike.
    dispatch({{"name", "callback_query_onlines"}, {"onlines", "123456789,555000111"}, {"offlines", ""}});
    const QImage picture = harness::saveScreenshot(view, QString::fromStdString("peers_view_" + row.label + ".png"));
    // Guards against a blank or nearly blank picture; the pixels are not compared with a stored
    // image.
    EXPECT_GT(harness::distinctColours(picture), 20);
}

// clang-format off
INSTANTIATE_TEST_SUITE_P(Rows, PeersViewPictures, ::testing::Values(
    PictureRow{"grid_light", peer_card::PeerUiType::grid, false},
    PictureRow{"grid_dark",  peer_card::PeerUiType::grid, true},
    PictureRow{"tile_light", peer_card::PeerUiType::tile, false},
    PictureRow{"tile_dark",  peer_card::PeerUiType::tile, true},
    PictureRow{"list_light", peer_card::PeerUiType::list, false},
    PictureRow{"list_dark",  peer_card::PeerUiType::list, true}),
    harness::ByLabel());
// clang-format on

}  // namespace

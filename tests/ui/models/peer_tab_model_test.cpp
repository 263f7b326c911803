// The peer tabs: what the build allows and the stored values give at the start, showing, hiding
// and moving tabs, and the multi-selection with its Shift ranges.

#include <gtest/gtest.h>

#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "tests/ui/models/support/session_fixture.h"
#include "tests/ui/support/bridge_harness.h"
#include "ui/models/peer_model.h"

namespace {

using namespace quillmar;
using model::Peer;
using model::PeerTabIndex;
using model::PeerTabModel;
namespace harness = quillmar::testing;

class PeerTabTest : public harness::SessionTest {
  public:
    PeerTabTest() : SessionTest(harness::kRemoteWindowStart, true) {}

    // Builds the model from whatever the script holds at that moment, so a test fills in the
    // stored options and build flags before calling this. A later call would replace the model and
    // leave earlier references dangling.
    PeerTabModel& make() {
        tabs = std::make_unique<PeerTabModel>(ffi, timers);
        return *tabs;
    }
    // Gathers the arguments of the recorded option writes in call order. An entry is the key
    // followed by the value, so back() is the latest write.
    std::vector<std::vector<std::string>> stores() const {
        std::vector<std::vector<std::string>> out;
        for (const auto& call : script.callsOf("set_local_ui_option")) out.push_back(call.args);
        return out;
    }
    std::vector<std::string> tabLog() const { return logs.lines("ui::models::peer_tab"); }
    // Joins the ids in selection order, so comparing with "BAC" checks the order of selection as
    // well as its members. The ids stay distinguishable because peersOf() makes them one letter
    // long.
    static std::string selectedIds(const PeerTabModel& model) {
        std::string ids;
        for (const Peer& peer : model.selectedPeers()) ids += peer.id.toStdString();
        return ids;
    }
    static QList<Peer> peersOf(const std::string& ids) {
        QList<Peer> peers;
        for (char id : ids) peers.append(Peer{.id = QString(QChar(id))});
        return peers;
    }

    // Null until make() runs. The model is given the inherited ffi and timers; as a member of the
    // derived class it is destroyed before them.
    std::unique_ptr<PeerTabModel> tabs;
};

// The defaults stand for a build with nothing disabled and empty stored values, so a row spells
// out only what departs from that.
struct StartRow {
    std::string label;
    std::string order{};
    std::string visible{};
    std::string index{};
    bool disableAb = false;
    bool disableAccount = false;
    QList<int> ordering{0, 1, 2, 3, 4};
    QList<int> bar{0, 1, 2, 3, 4};
    int current = 0;
    std::string logged{};  // the start of the one log line, none when empty
};

// GoogleTest finds this by argument-dependent lookup, so it has to stay in the namespace of
// StartRow. Failures then show the label instead of raw bytes.
void PrintTo(const StartRow& row, std::ostream* os) { *os << row.label; }

class PeerTabStart : public PeerTabTest, public ::testing::WithParamInterface<StartRow> {};

TEST_P(PeerTabStart, ReadsTheBuildAndTheStoredValues) {
    const StartRow& row = GetParam();
    script.localUiOptions = {
        {"peer-tab-order", row.order}, {"peer-tab-visible", row.visible}, {"peer-tab-index", row.index}};
    script.disableAb = row.disableAb;
    script.disableAccount = row.disableAccount;
    // Read straight after construction: taking over the stored values must not count as a change.
    const int before = make().notifications();
    // An order counts only if it names each of the five tabs once; otherwise 0 to 4 stands. A
    // repeat, a wrong length or a number out of range is dropped silently, while a wrong type or
    // broken JSON is also logged.
    EXPECT_EQ(tabs->tabOrdering(), row.ordering);
    // The bar is the ordering without hidden and disabled tabs. Switching accounts off removes 3
    // and 4, switching the book off only 3. A flag that is not a boolean counts as shown: with "x"
    // as the third flag, tab 2 stays and only tab 1 goes.
    EXPECT_EQ(tabs->visibleEnabledOrderedIndexs(), row.bar);
    // A stored index outside the bar gives way to the first tab of the bar, not to tab 0. With
    // order 2,1,0,3,4 and tab 1 hidden the bar is 2,0,3,4, so a stored 1 becomes 2.
    EXPECT_EQ(tabs->currentTab(), row.current);
    EXPECT_EQ(before, 0);
    const auto lines = tabLog();
    if (row.logged.empty()) {
        // The streamed lines.front() is evaluated only when the expectation fails, that is, when
        // there is a line to show.
        EXPECT_TRUE(lines.empty()) << lines.front();
    } else {
        ASSERT_EQ(lines.size(), 1u);
        EXPECT_TRUE(lines[0].starts_with(row.logged)) << lines[0];
    }
    // Starting only reads: even a rejected stored value is not overwritten with the default.
    EXPECT_TRUE(stores().empty());
}

// clang-format off
INSTANTIATE_TEST_SUITE_P(Rows, PeerTabStart, ::testing::Values(
    StartRow{.label = "Defaults"},
    StartRow{.label = "ReversedOrder", .order = "[4,3,2,1,0]", .ordering = {4, 3, 2, 1, 0}, .bar = {4, 3, 2, 1, 0}},
    StartRow{.label = "RepeatedTabIgnored", .order = "[0,1,2,3,3]"},
    StartRow{.label = "FourTabsIgnored", .order = "[0,1,2,3]"},
    StartRow{.label = "TabBeyondRangeIgnored", .order = "[0,1,2,3,5]"},
    StartRow{.label = "TextTabIgnoredAndLogged", .order = R"([0,1,"2",3,4])",
             .logged = "failed to get peer tab order list: "},
    StartRow{.label = "OrderNotJson", .order = "[0,1", .logged = "failed to get peer tab order list: "},
    StartRow{.label = "VisibleWithAText", .visible = R"([true,false,"x",true,true])", .bar = {0, 2, 3, 4}},
    StartRow{.label = "FourVisibleFlagsIgnored", .visible = "[true,false,true,true]"},
    StartRow{.label = "SixVisibleFlagsIgnored", .visible = "[true,false,true,true,true,true]"},
    StartRow{.label = "VisibleNotAList", .visible = "{}", .logged = "failed to get peer tab visible list:"},
    StartRow{.label = "IndexTwo", .index = "2", .current = 2},
    StartRow{.label = "IndexSeven", .index = "7"},
    StartRow{.label = "IndexNegative", .index = "-1"},
    StartRow{.label = "IndexNotANumber", .index = "ab"},
    StartRow{.label = "IndexOfADisabledBook", .order = "[4,3,2,1,0]", .index = "3", .disableAb = true,
             .ordering = {4, 3, 2, 1, 0}, .bar = {4, 2, 1, 0}, .current = 4},
    StartRow{.label = "AccountsOffDisableBookAndGroups", .index = "4", .disableAccount = true,
             .bar = {0, 1, 2}, .current = 0},
    StartRow{.label = "IndexOfAHiddenTab", .order = "[2,1,0,3,4]", .visible = "[true,false,true,true,true]",
             .index = "1", .ordering = {2, 1, 0, 3, 4}, .bar = {2, 0, 3, 4}, .current = 2}),
    harness::ByLabel());
// clang-format on

struct ReorderRow {
    std::string label;
    std::string visible;
    // A place in the bar, not a tab number. With tab 1 hidden the bar has four places, so 4 is
    // already out of range here.
    int from;
    // The place in the bar before the tab is taken out; the tab lands in front of the one standing
    // there. Moving 0 to 3 in 0,1,2,3,4 gives 1,2,0,3,4. The length of the bar is allowed and
    // means behind the last tab.
    int to;
    QList<int> ordering;
    std::string stored;  // none when empty
};

void PrintTo(const ReorderRow& row, std::ostream* os) { *os << row.label; }

class PeerTabReorder : public PeerTabTest, public ::testing::WithParamInterface<ReorderRow> {};

TEST_P(PeerTabReorder, MovesTheTabToTheTargetsPlace) {
    script.localUiOptions = {{"peer-tab-visible", GetParam().visible}};
    make();
    const int before = tabs->notifications();
    tabs->reorder(GetParam().from, GetParam().to);
    // Hidden tabs keep their place in the full ordering. With tab 1 hidden, moving place 0 to 4
    // gives 1,2,3,4,0.
    EXPECT_EQ(tabs->tabOrdering(), GetParam().ordering);
    // A refused move neither writes the order nor notifies.
    if (GetParam().stored.empty()) {
        EXPECT_TRUE(stores().empty());
        EXPECT_EQ(tabs->notifications(), before);
    } else {
        EXPECT_EQ(stores(), (std::vector<std::vector<std::string>>{{"peer-tab-order", GetParam().stored}}));
        EXPECT_EQ(tabs->notifications(), before + 1);
    }
}

// clang-format off
INSTANTIATE_TEST_SUITE_P(Rows, PeerTabReorder, ::testing::Values(
    ReorderRow{"ForwardOverTwo",       "",                            0, 3, {1, 2, 0, 3, 4}, "[1,2,0,3,4]"},
    ReorderRow{"Backward",             "",                            3, 1, {0, 3, 1, 2, 4}, "[0,3,1,2,4]"},
    ReorderRow{"FirstBehindLastHidden", "[true,false,true,true,true]", 0, 4, {1, 2, 3, 4, 0}, "[1,2,3,4,0]"},
    ReorderRow{"OldBeyondTheBar",      "[true,false,true,true,true]", 4, 0, {0, 1, 2, 3, 4}, ""},
    ReorderRow{"NewBeyondTheBar",      "",                            0, 6, {0, 1, 2, 3, 4}, ""}),
    harness::ByLabel());
// clang-format on

TEST_F(PeerTabTest, HidingTheCurrentTabMovesToTheFirstShownAndShowingTheOnlyTabMakesItCurrent) {
    // Tab 3 leads the order, so falling back to the first shown tab can be told apart from falling
    // back to the lowest number.
    script.localUiOptions = {{"peer-tab-order", "[3,2,1,0,4]"}, {"peer-tab-index", "1"}};
    make();
    tabs->setTabVisible(0, false);  // not the current tab
    EXPECT_EQ(tabs->currentTab(), 1);
    tabs->setTabVisible(1, false);
    EXPECT_EQ(tabs->currentTab(), 3);
    // The flags are stored by tab number, not by place in the bar: tabs 0 and 1 are off although
    // they stand fourth and third in the order.
    EXPECT_EQ(stores().back(), (std::vector<std::string>{"peer-tab-visible", "[false,false,true,true,true]"}));
    // Hiding 2 leaves the current 3 alone, hiding 3 leaves 4 as the only choice, and hiding 4
    // empties the bar, so the current tab stays at 4.
    for (int tab : {2, 3, 4}) tabs->setTabVisible(tab, false);
    EXPECT_TRUE(tabs->visibleEnabledOrderedIndexs().isEmpty());
    EXPECT_EQ(tabs->currentTab(), 4);
    const int notified = tabs->notifications();
    const std::size_t stored = stores().size();
    tabs->setTabVisible(4, false);  // no change
    tabs->setTabVisible(5, true);   // no tab
    EXPECT_EQ(tabs->notifications(), notified);
    EXPECT_EQ(stores().size(), stored);
    tabs->setTabVisible(2, true);
    EXPECT_EQ(tabs->currentTab(), 2);
    // Showing the tab and making it current together give one notification.
    EXPECT_EQ(tabs->notifications(), notified + 1);
    EXPECT_EQ(stores().back(), (std::vector<std::string>{"peer-tab-visible", "[false,false,true,false,false]"}));
    // The current tab is never stored by the model.
    for (const auto& call : stores()) EXPECT_NE(call[0], "peer-tab-index");
}

TEST_F(PeerTabTest, NamesItsTabsAndTheirIndexes) {
    make();
    EXPECT_EQ(tabs->tabTooltip(0), "Recent sessions");
    EXPECT_EQ(tabs->tabTooltip(4), "Accessible devices");
    // An index without a tab answers with its number as text.
    EXPECT_EQ(tabs->tabTooltip(7), "7");
    EXPECT_EQ(model::peerTabIndexText(PeerTabIndex::group), "PeerTabIndex.group");
    EXPECT_EQ(model::peerTabIndexText(PeerTabIndex::recent), "PeerTabIndex.recent");
}

TEST_F(PeerTabTest, AShiftClickTogglesTheRangeToTheOppositeOfTheClickedPeer) {
    make().setCurrentTabCachedPeers(peersOf("ABCDE"));
    // The peers are handed over on a later turn, so the list must be let in before it is read
    // below.
    timers.advance(0);
    tabs->setMultiSelectionMode(true);
    const QList<Peer> shown = tabs->currentTabCachedPeers();
    tabs->select(shown[1]);
    EXPECT_EQ(selectedIds(*tabs), "B");
    tabs->setShiftDown(true);
    // D was off, so the range from B, the last clicked, to D goes on. B is already selected and is
    // not added twice.
    tabs->select(shown[3]);
    EXPECT_EQ(selectedIds(*tabs), "BCD");
    tabs->select(shown[2]);  // selected: C back to D, the last clicked, leave
    EXPECT_EQ(selectedIds(*tabs), "B");
    EXPECT_EQ(tabs->lastSelectedId(), "C");
    // A was off, so A to C goes on. B keeps its place at the front, and A and C are appended in
    // list order.
    tabs->select(shown[0]);  // from C down to A, all off before: all on
    EXPECT_EQ(selectedIds(*tabs), "BAC");
    // The last clicked peer left the list: a Shift-click toggles the clicked peer alone.
    tabs->setCurrentTabCachedPeers(peersOf("BDE"));
    timers.advance(0);
    // The last clicked peer is A, which is no longer shown, so there is no range to span. A and C
    // stay selected although they have left the list.
    tabs->select(tabs->currentTabCachedPeers()[2]);
    EXPECT_EQ(selectedIds(*tabs), "BACE");
    // Replaces the selection with the shown peers, which is what finally drops A and C.
    tabs->selectAll();
    EXPECT_EQ(selectedIds(*tabs), "BDE");
    EXPECT_EQ(tabs->lastSelectedId(), "E");
    EXPECT_TRUE(tabs->isPeerSelected("D"));
    EXPECT_FALSE(tabs->isPeerSelected("A"));
}

TEST_F(PeerTabTest, OutsideTheSelectionModeClicksAndShiftChangeNothingVisible) {
    make().setCurrentTabCachedPeers(peersOf("ABC"));
    timers.advance(0);
    const int notified = tabs->notifications();
    tabs->setShiftDown(true);
    EXPECT_TRUE(tabs->shiftDown());
    tabs->select(tabs->currentTabCachedPeers()[0]);
    EXPECT_TRUE(tabs->selectedPeers().isEmpty());
    EXPECT_EQ(tabs->notifications(), notified);
    tabs->setMultiSelectionMode(true);
    tabs->select(tabs->currentTabCachedPeers()[0]);
    tabs->setShiftDown(false);
    // Entering the mode, the click and releasing Shift count one each; Shift notifies only while
    // the mode is on.
    EXPECT_EQ(tabs->notifications(), notified + 3);
    // Leaving forgets the selection and the last clicked peer: the next Shift-click is a single one.
    tabs->setMultiSelectionMode(false);
    EXPECT_TRUE(tabs->selectedPeers().isEmpty());
    EXPECT_TRUE(tabs->lastSelectedId().isEmpty());
    tabs->setMultiSelectionMode(true);
    tabs->setShiftDown(true);
    // Had A been remembered as the last clicked peer, this would select the range "ABC".
    tabs->select(tabs->currentTabCachedPeers()[2]);
    EXPECT_EQ(selectedIds(*tabs), "C");
}

TEST_F(PeerTabTest, TheShownPeersArriveOnTheNextTurnAndNotifyOnlyBetweenEmptyAndNot) {
    make();
    const int start = tabs->notifications();
    tabs->setCurrentTabCachedPeers(peersOf("AB"));
    // Setting the peers only schedules the change, so until the next turn readers still see the
    // old list.
    EXPECT_TRUE(tabs->currentTabCachedPeers().isEmpty());
    EXPECT_EQ(tabs->notifications(), start);
    timers.advance(0);
    EXPECT_EQ(tabs->currentTabCachedPeers().size(), 2);
    EXPECT_EQ(tabs->notifications(), start + 1);
    tabs->setCurrentTabCachedPeers(peersOf("C"));
    timers.advance(0);
    EXPECT_EQ(tabs->currentTabCachedPeers().size(), 1);
    // Going from two peers to one replaces the list without a notification, so code that needs the
    // new peers cannot rely on being notified.
    EXPECT_EQ(tabs->notifications(), start + 1);
    tabs->setCurrentTabCachedPeers({});
    EXPECT_EQ(tabs->notifications(), start + 1);
    timers.advance(0);
    timers.advance(0);
    EXPECT_TRUE(tabs->currentTabCachedPeers().isEmpty());
    EXPECT_EQ(tabs->notifications(), start + 2);
    // A hand-back that finds its model gone does nothing.
    tabs->setCurrentTabCachedPeers(peersOf("A"));
    tabs.reset();
    timers.advance(0);
}

}  // namespace

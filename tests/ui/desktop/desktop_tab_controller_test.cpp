/*
 * Exercises the tab controller without any widgets: which tab is selected after adding, jumping,
 * removing and clearing, and which of those changes are reported. The fixture owns a hand-driven
 * clock, which it passes to the controller, and two lists that the controller's callbacks append
 * to. Tests act on the controller and then compare its observable state with those lists, since a
 * selection can change without being reported. The `page` value trails the selection by a timer,
 * so a test that checks it must advance the clock first.
 */
#include "ui/desktop/widgets/desktop_tab_controller.h"

#include <gtest/gtest.h>

#include <QStringList>

#include "tests/ui/support/manual_timers.h"

namespace quillmar::desktop {
namespace {

class TabControllerTest : public ::testing::Test {
  protected:
    testing::ManualTimers timers;
    QStringList selected;
    QStringList removed;

    // The callbacks are attached after the tabs are added and the first jump is made, so
    // `selected` and `removed` hold only what the test itself causes. The jump still leaves its
    // page timer pending.
    std::unique_ptr<DesktopTabController> make(const QStringList& keys, int select, bool singleDirection = false) {
        auto controller = std::make_unique<DesktopTabController>(DesktopTabType::remoteScreen, singleDirection, timers);
        for (const QString& key : keys) {
            controller->add(TabInfo{key, key, {}, {}, true, {}, {}, {}});
        }
        controller->jumpTo(select);
        controller->onSelected = [this](const QString& key) { selected << key; };
        controller->onRemoved = [this](int index, const QString& key) {
            removed << QString("%1:%2").arg(index).arg(key);
        };
        return controller;
    }

    // The controller can hold a selection past the last tab, which gives an empty key here instead
    // of an out-of-range read.
    static QString selectedKey(const DesktopTabController& c) {
        const auto& s = c.state.value();
        return s.selected < static_cast<int>(s.tabs.size()) ? s.tabs[s.selected].key : QString();
    }
};

// `selectedIndex` counts before the removal and `expectedIndex` after it. With B selected at 1 in
// A, B, C, D, removing A leaves B at 0.
struct RemoveCase {
    QStringList keys;
    int selectedIndex;
    QString removedKey;
    int expectedIndex;
    QString expectedKey;
};

class RemoveSelectionTest : public TabControllerTest, public ::testing::WithParamInterface<RemoveCase> {};

TEST_P(RemoveSelectionTest, PicksTheNextSelectionByWhereTheRemovedTabStood) {
    const RemoveCase& c = GetParam();
    auto controller = make(c.keys, c.selectedIndex);
    controller->closeBy(c.removedKey);
    EXPECT_EQ(controller->state.value().selected, c.expectedIndex);
    EXPECT_EQ(selectedKey(*controller), c.expectedKey);
    // The selection is reported once per removal, even where the selected key stays the same, as
    // when A goes from before B.
    EXPECT_EQ(selected, QStringList{c.expectedKey});
    // The removal carries the index the tab had before it went: removing C from A, B, C, D reports
    // "2:C".
    EXPECT_EQ(removed, QStringList{QString("%1:%2").arg(c.keys.indexOf(c.removedKey)).arg(c.removedKey)});
}

INSTANTIATE_TEST_SUITE_P(
    Table, RemoveSelectionTest,
    ::testing::Values(RemoveCase{{"A", "B", "C", "D"}, 1, "C", 0, "A"},  // after the selection: the first
                      RemoveCase{{"A", "B", "C", "D"}, 1, "D", 0, "A"},  // the last: one back from the selection
                      RemoveCase{{"A", "B", "C", "D"}, 1, "A", 0, "B"},  // before the selection: it follows
                      RemoveCase{{"A", "B", "C"}, 2, "C", 1, "B"}, RemoveCase{{"A", "B", "C"}, 1, "B", 0, "A"},
                      RemoveCase{{"A", "B", "C", "D"}, 3, "B", 2, "D"}));

// With no tab left there is nothing to select, so the index rests at 0 and only the removal
// callback runs.
TEST_F(TabControllerTest, RemovingTheOnlyTabReportsTheRemovalButNoSelection) {
    auto controller = make({"A"}, 0);
    controller->remove(0);
    EXPECT_EQ(controller->length(), 0);
    EXPECT_EQ(controller->state.value().selected, 0);
    EXPECT_TRUE(selected.isEmpty());
    EXPECT_EQ(removed, QStringList{"0:A"});
}

TEST_F(TabControllerTest, AddingAnExistingKeySelectsItWithoutReporting) {
    auto controller = make({"A", "B", "C"}, 0);
    controller->add(TabInfo{"B", "other label", {}, {}, true, {}, {}, {}});
    EXPECT_EQ(controller->length(), 3);
    // The tab that was there first wins: the label passed with the duplicate key is dropped.
    EXPECT_EQ(controller->state.value().tabs[1].label, QStringLiteral("B"));
    EXPECT_EQ(controller->state.value().selected, 1);
    EXPECT_TRUE(selected.isEmpty());
    controller->add(TabInfo{"D", "D", {}, {}, true, {}, {}, {}});
    EXPECT_EQ(controller->state.value().selected, 3);
    EXPECT_TRUE(selected.isEmpty());
}

// The same kinds of calls are silent when the flag is off. Here C is appended and selected, A
// exists already and is selected at 0, and the jump to 1 reports B although its second argument is
// false.
TEST_F(TabControllerTest, SingleDirectionBuildsReportEverySelection) {
    auto controller = make({"A", "B"}, 0, true);
    controller->add(TabInfo{"C", "C", {}, {}, true, {}, {}, {}});
    controller->add(TabInfo{"A", "A", {}, {}, true, {}, {}, {}});
    controller->jumpTo(1, false);
    EXPECT_EQ(selected, QStringList({"C", "A", "B"}));
}

TEST_F(TabControllerTest, JumpToRefusesNegativeIndexesAndToleratesOnesPastTheEnd) {
    auto controller = make({"A", "B"}, 0);
    EXPECT_FALSE(controller->jumpTo(-1));
    EXPECT_EQ(controller->state.value().selected, 0);
    // The index is stored as given, not clamped to the two tabs, so readers of `selected` must
    // check it against the length.
    EXPECT_TRUE(controller->jumpTo(5));
    EXPECT_EQ(controller->state.value().selected, 5);
    EXPECT_TRUE(selected.isEmpty());
    // Without a key, a selection past the end closes nothing.
    controller->closeBy();
    EXPECT_EQ(controller->length(), 2);
    controller->closeBy(QStringLiteral("missing"));
    EXPECT_EQ(controller->length(), 2);
    EXPECT_TRUE(removed.isEmpty());
}

TEST_F(TabControllerTest, ThePageFollowsTheSelectionAHundredMillisecondsLaterAndTheLastWins) {
    auto controller = make({"A", "B", "C"}, 0);
    // Lets the page timer started by the jump in `make` run out, so that the later steps measure
    // only their own jumps.
    timers.advance(100);
    EXPECT_EQ(controller->page.value(), 0);
    controller->jumpTo(2);
    controller->jumpTo(1);
    // Both jumps happen at the same moment, so 99 ms later neither has moved the page. The next
    // millisecond brings it to 1, the target of the later jump.
    timers.advance(99);
    EXPECT_EQ(controller->page.value(), 0);
    timers.advance(1);
    EXPECT_EQ(controller->page.value(), 1);
}

TEST_F(TabControllerTest, EveryChangeNotifiesTheViews) {
    auto controller = make({"A", "B"}, 0);
    int notified = 0;
    auto subscription = controller->state.subscribe([&](const DesktopTabState&) { ++notified; });
    controller->add(TabInfo{"C", "C", {}, {}, true, {}, {}, {}});  // append, then select
    controller->jumpTo(0);
    controller->remove(0);  // remove, then select
    // Two for the append, one for the jump and two for the removal. A view therefore also sees the
    // state between the list change and the selection change.
    EXPECT_EQ(notified, 5);
}

TEST_F(TabControllerTest, PendingJumpsDieWithTheController) {
    auto controller = make({"A"}, 0);
    controller->jumpTo(0);
    controller.reset();
    // A timer left pending would fire into a destroyed controller, so destruction has to cancel
    // it.
    EXPECT_EQ(timers.pending(), 0u);
}

TEST_F(TabControllerTest, ClearEmptiesTheTabsWithoutReportingAndKeepsTheSelection) {
    auto controller = make({"A", "B", "C"}, 2);
    controller->clear();
    EXPECT_EQ(controller->length(), 0);
    // The index 2 now points past an empty list until the next `add`, which selects its new tab at
    // 0.
    EXPECT_EQ(controller->state.value().selected, 2);
    EXPECT_TRUE(selected.isEmpty());
    EXPECT_TRUE(removed.isEmpty());
    controller->add(TabInfo{"D", "D", {}, {}, true, {}, {}, {}});
    EXPECT_EQ(controller->state.value().selected, 0);
}

TEST_F(TabControllerTest, JumpToByKeySelectsTheFirstTabOfTheKeyAndReportsIt) {
    auto controller = make({"A", "B"}, 0);
    EXPECT_TRUE(controller->jumpToByKey("B"));
    EXPECT_EQ(controller->state.value().selected, 1);
    EXPECT_EQ(selected, QStringList{"B"});
    // A key that is not found leaves the selection alone and reports nothing.
    EXPECT_FALSE(controller->jumpToByKey("missing"));
    EXPECT_EQ(controller->state.value().selected, 1);
    EXPECT_EQ(selected, QStringList{"B"});
}

// A session page that shows one display of its peer.
class DisplayPage : public QObject, public SessionTabPage {
  public:
    // `std::nullopt` stands for a page that can't name its display; such a page matches no display
    // number in the lookup below.
    DisplayPage(bool camera, std::optional<int> display) : m_camera(camera), m_display(display) {}
    bool isViewCamera() const override { return m_camera; }
    std::optional<int> currentDisplay() const override { return m_display; }

  private:
    bool m_camera;
    std::optional<int> m_display;
};

TEST_F(TabControllerTest, JumpToByKeyAndDisplayLooksForThePageShowingTheDisplay) {
    auto controller = std::make_unique<DesktopTabController>(DesktopTabType::remoteScreen, false, timers);
    DisplayPage second(false, 1);
    DisplayPage camera(true, 2);
    DisplayPage unknown(false, std::nullopt);
    controller->add(TabInfo{"peer", "peer", {}, {}, true, {}, {}, &unknown});
    controller->add(TabInfo{"other", "other", {}, {}, true, {}, {}, &second});
    // Further tabs of the same key (displays of one peer) do not come through `add`.
    controller->state.update([&](DesktopTabState& s) {
        // The tabs are now peer/unknown at 0, other/second at 1, peer/second at 2 and peer/camera
        // at 3. Key and display must both match: tab 0 has the key alone, tab 1 the display alone,
        // so display 1 of "peer" is found at 2.
        s.tabs.push_back(TabInfo{"peer", "peer", {}, {}, true, {}, {}, &second});
        s.tabs.push_back(TabInfo{"peer", "peer", {}, {}, true, {}, {}, &camera});
    });
    EXPECT_TRUE(controller->jumpToByKeyAndDisplay("peer", 1));
    EXPECT_EQ(controller->state.value().selected, 2);
    // Display 2 is shown by the camera page alone, and the lookup skips camera pages unless its
    // third argument asks for them.
    EXPECT_FALSE(controller->jumpToByKeyAndDisplay("peer", 2));
    EXPECT_TRUE(controller->jumpToByKeyAndDisplay("peer", 2, true));
    EXPECT_EQ(controller->state.value().selected, 3);
    EXPECT_FALSE(controller->jumpToByKeyAndDisplay("missing", 0));
    EXPECT_EQ(controller->widget("other"), &second);
    EXPECT_EQ(controller->widget("missing"), nullptr);
}

}  // namespace
}  // namespace quillmar::desktop

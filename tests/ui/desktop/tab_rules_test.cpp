/*
 * Checks the decisions behind the tab strip without building a widget: sizes and visibility by
 * window kind, dividers, the page cache, hidden tabs, double taps and the wait before a
 * full-screen window closes. The rules are plain functions. Where one needs memory, the caller
 * owns it and passes it in, as with the list of hidden tabs and the time of the last tap. The
 * closing wait is the exception, an object that runs on timers the tests advance by hand.
 */
#include "ui/desktop/widgets/tab_rules.h"

#include <gtest/gtest.h>

#include <ostream>

#include "tests/ui/support/manual_timers.h"

namespace quillmar::desktop {
namespace {

// Makes tabs whose key fills the first two members, as the rules tested here tell tabs apart by
// key.
std::vector<TabInfo> tabs(const QStringList& keys) {
    std::vector<TabInfo> out;
    for (const QString& key : keys) {
        out.push_back(TabInfo{key, key, {}, {}, true, {}, {}, {}});
    }
    return out;
}

TEST(TabRules, SizesAndWhatShowsFollowTheWindowKind) {
    EXPECT_EQ(tabHeight(DesktopTabType::main), 27);
    EXPECT_EQ(tabHeight(DesktopTabType::install), 27);
    EXPECT_EQ(tabHeight(DesktopTabType::cm), 28);
    EXPECT_EQ(tabHeight(DesktopTabType::remoteScreen), 28);
    EXPECT_TRUE(isMainLike(DesktopTabType::cm));
    EXPECT_TRUE(isMainLike(DesktopTabType::install));
    EXPECT_FALSE(isMainLike(DesktopTabType::portForward));
    // The main window hides its strip until a second tab exists, and a remote window shows it from
    // the first.
    EXPECT_FALSE(stripShowsTabs(DesktopTabType::main, 1));
    EXPECT_TRUE(stripShowsTabs(DesktopTabType::main, 2));
    EXPECT_FALSE(stripShowsTabs(DesktopTabType::install, 2));
    EXPECT_TRUE(stripShowsTabs(DesktopTabType::remoteScreen, 1));
    EXPECT_FALSE(showTabDropdown(DesktopTabType::main, 5));
    EXPECT_FALSE(showTabDropdown(DesktopTabType::remoteScreen, 1));
    EXPECT_TRUE(showTabDropdown(DesktopTabType::cm, 2));
    EXPECT_TRUE(showTabDropdown(DesktopTabType::fileTransfer, 2));
}

// The divider with a tab's index is hidden for the selected tab and for the one before it. With
// tab 2 selected, 1 and 2 lose theirs.
TEST(TabRules, ADividerHidesNextToTheSelectedTab) {
    // Tabs 0 to 3 with tab 2 selected.
    EXPECT_TRUE(dividerShown(0, 2));
    EXPECT_FALSE(dividerShown(1, 2));
    EXPECT_FALSE(dividerShown(2, 2));
    EXPECT_TRUE(dividerShown(3, 2));
}

// One row of the page cache table: the number of tabs, the number of pages already cached, and the
// step that should follow.
struct CacheCase {
    const char* name;
    DesktopTabType type;
    int tabs;
    int cached;
    PageCacheStep step;
};

// Named by its case in the test list.
void PrintTo(const CacheCase& c, std::ostream* os) { *os << c.name; }

class PageCacheTest : public ::testing::TestWithParam<CacheCase> {};

// A page is appended when there is exactly one more tab than cached pages and the cache is not
// empty. From 0 to 1 everything is rebuilt, as it is after a jump or a removal. The cm kind
// rebuilds even at 3 and 3.
TEST_P(PageCacheTest, KeepsAppendsOrRebuilds) {
    const CacheCase& c = GetParam();
    EXPECT_EQ(pageCacheStep(c.type, c.tabs, c.cached), c.step) << c.name;
}

// clang-format off
INSTANTIATE_TEST_SUITE_P(Table, PageCacheTest, ::testing::Values(
    CacheCase{.name = "same count", .type = DesktopTabType::remoteScreen, .tabs = 3, .cached = 3, .step = PageCacheStep::keep},
    CacheCase{.name = "one more", .type = DesktopTabType::remoteScreen, .tabs = 4, .cached = 3, .step = PageCacheStep::appendLast},
    CacheCase{.name = "first tab", .type = DesktopTabType::remoteScreen, .tabs = 1, .cached = 0, .step = PageCacheStep::rebuild},
    CacheCase{.name = "two more", .type = DesktopTabType::main, .tabs = 5, .cached = 3, .step = PageCacheStep::rebuild},
    CacheCase{.name = "one less", .type = DesktopTabType::fileTransfer, .tabs = 2, .cached = 3, .step = PageCacheStep::rebuild},
    CacheCase{.name = "cm always", .type = DesktopTabType::cm, .tabs = 3, .cached = 3, .step = PageCacheStep::rebuild}));
// clang-format on

TEST(TabRules, ATabBelowThreeQuartersVisibleCountsAsHiddenAndGoneTabsLeaveTheList) {
    // No tab has the key "gone", so the first report also has to drop it from the list.
    QStringList hidden{"gone"};
    auto current = tabs({"a", "b", "c"});
    EXPECT_TRUE(reportTabVisibility(hidden, "c", 0.74, current));
    EXPECT_EQ(hidden, QStringList{"c"});
    // The result says whether the list changed. Tab c is already hidden, so a still lower share
    // reports nothing new.
    EXPECT_FALSE(reportTabVisibility(hidden, "c", 0.2, current));
    EXPECT_TRUE(reportTabVisibility(hidden, "b", 0.0, current));
    EXPECT_EQ(hidden, (QStringList{"c", "b"}));
    // Exactly 0.75 counts as visible, which takes c out again.
    EXPECT_TRUE(reportTabVisibility(hidden, "c", 0.75, current));
    EXPECT_EQ(hidden, QStringList{"b"});
    // Reading keeps only the keys a tab still has, in the list's order.
    EXPECT_EQ(existingInvisibleTabs({"x", "c", "a"}, current), (QStringList{"c", "a"}));
}

TEST(TabRules, EveryTapWithinTheDoubleClickTimeOfThePreviousOneCounts) {
    // Each call stores its own time, whatever it answers. The tap at 1400 is measured from 1200
    // and not from 1000, so a third quick tap counts again.
    std::optional<std::int64_t> last;
    EXPECT_FALSE(isDoubleTap(last, 1000, 500));
    EXPECT_TRUE(isDoubleTap(last, 1200, 500));
    EXPECT_TRUE(isDoubleTap(last, 1400, 500));
    EXPECT_FALSE(isDoubleTap(last, 1900, 500));  // exactly the interval is too late
    EXPECT_EQ(last, 1900);
    // With an interval of 0 no tap is near enough, not even 100 ms after the last one.
    EXPECT_FALSE(isDoubleTap(last, 2000, 0));
}

TEST(FullscreenCloseWait, ClosesSevenHundredMillisecondsAfterTheFirstNo) {
    testing::ManualTimers timers;
    FullscreenCloseWait wait(timers);
    bool fullscreen = true;
    int closed = 0;
    wait.start([&] { return fullscreen; }, [&] { ++closed; });
    // Polls come 30 ms apart, so 60 ms make two, both still seeing full screen.
    timers.advance(60);
    EXPECT_EQ(wait.polls(), 2);
    fullscreen = false;
    // The third poll, at 90 ms, gets the first no. Polling ends there and the 700 ms delay starts,
    // so 699 ms are too few and one more closes.
    timers.advance(30);
    EXPECT_FALSE(wait.polling());
    timers.advance(699);
    EXPECT_EQ(closed, 0);
    timers.advance(1);
    EXPECT_EQ(closed, 1);
    timers.advance(5000);
    EXPECT_EQ(closed, 1);
}

TEST(FullscreenCloseWait, GivesUpAfterThirtyPollsAndDiesWithItsOwner) {
    testing::ManualTimers timers;
    int closed = 0;
    {
        FullscreenCloseWait wait(timers);
        wait.start([] { return true; }, [&] { ++closed; });
        // Thirty polls at 30 ms take 900 ms, so one millisecond earlier there have been 29.
        timers.advance(899);
        EXPECT_EQ(wait.polls(), 29);
        timers.advance(1);
        EXPECT_EQ(wait.polls(), 30);
        EXPECT_FALSE(wait.polling());
        // Giving up ends the waiting and not the closing: the window still closes after the usual
        // 700 ms, although it never left full screen.
        timers.advance(700);
        EXPECT_EQ(closed, 1);
        // Starts a second wait that the end of the block interrupts. The destructor must cancel
        // its timer, because a late callback would use an object that is gone. The unchanged count
        // and the empty timer list prove it.
        wait.start([] { return true; }, [&] { ++closed; });
        timers.advance(100);
    }
    timers.advance(5000);
    EXPECT_EQ(closed, 1);
    EXPECT_EQ(timers.pending(), 0u);
}

}  // namespace
}  // namespace quillmar::desktop

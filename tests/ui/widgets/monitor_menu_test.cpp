// The monitor menu: the miniature of the peer's layout, its buttons in the bar or in the "Select
// Monitor" submenu, and what a press of a monitor button asks for.

#include "ui/desktop/widgets/toolbar_menus/monitor_menu.h"

#include <gtest/gtest.h>

#include <QAbstractButton>

#include <string>

#include "tests/ui/widgets/remote_toolbar_test_support.h"
#include "ui/common/shared_state.h"
#include "ui/desktop/widgets/remote_toolbar_entries.h"
#include "ui/models/input_model.h"

namespace quillmar::testing {
namespace {

// An expected box in the miniature's own pixels, with the size of its label's font.
struct BoxRow {
    double x, y, width, height, font;
};

// The displays go in; width and boxes are what should come out, with boxes in the order of the
// displays.
struct MiniatureCase {
    const char* name{};
    QList<model::Display> displays{};
    double width = 0;
    std::vector<BoxRow> boxes{};
};

class MonitorMiniature : public ToolbarWidgetTest, public ::testing::WithParamInterface<MiniatureCase> {};

// The second box starts where the first ends, 4 + 42.67 = 46.67. A 3840 x 2160 display of scale 2
// counts as 1920 x 1080, so it is 42.67 wide and the whole 42.67 + 8 = 50.67. Without displays the
// width is 0, not the 8 of the two margins.
TEST_P(MonitorMiniature, FillsTwentyFourOfThirtyTwoPixels) {
    const MiniatureCase& c = GetParam();
    // Has to come before the call below, which takes the bounding rectangle from this model.
    ffi->ffiModel->pi->setDisplays(c.displays);
    const remote_toolbar::Miniature miniature =
        remote_toolbar::monitorMiniature(c.displays, ffi->ffiModel->globalDisplaysRect());
    EXPECT_NEAR(miniature.width, c.width, 0.01);
    // Stops the test on a mismatch, because the loop indexes both lists by the expected count.
    ASSERT_EQ(miniature.boxes.size(), c.boxes.size());
    for (size_t i = 0; i < c.boxes.size(); ++i) {
        const remote_toolbar::MiniatureBox& box = miniature.boxes[i];
        EXPECT_NEAR(box.box.x(), c.boxes[i].x, 0.01) << i;
        EXPECT_NEAR(box.box.y(), c.boxes[i].y, 0.01) << i;
        EXPECT_NEAR(box.box.width(), c.boxes[i].width, 0.01) << i;
        EXPECT_NEAR(box.box.height(), c.boxes[i].height, 0.01) << i;
        EXPECT_NEAR(box.fontSize, c.boxes[i].font, 0.01) << i;
    }
}

// clang-format off
INSTANTIATE_TEST_SUITE_P(MonitorMenu, MonitorMiniature, ::testing::Values(
    // 3840 x 1080 drawn 24 high: s = 24/1080, m = 4; 3840 s + 8 = 93.33; 1920 s = 42.67; label 24 x 0.65.
    MiniatureCase{"SideBySide",
                  {model::Display{.x = 0, .y = 0, .width = 1920, .height = 1080},
                   model::Display{.x = 1920, .y = 0, .width = 1920, .height = 1080}},
                  93.33, {{4, 4, 42.67, 24, 15.6}, {46.67, 4, 42.67, 24, 15.6}}},
    MiniatureCase{"ScaleTwoAsHalfItsSize",
                  {model::Display{.x = 0, .y = 0, .width = 3840, .height = 2160, .scale = 2}},
                  50.67, {{4, 4, 42.67, 24, 15.6}}},
    MiniatureCase{"NoDisplays", {}, 0, {}}),
    [](const auto& info) { return std::string(info.param.name); });
// clang-format on

class MonitorMenu : public ToolbarWidgetTest {
  public:
    // Prepares a peer with two 1920 x 1080 displays side by side, the first one current, and then
    // builds and shows the toolbar. Options a test wants in force from the start, such as
    // show_monitors_toolbar, are set before this call. The multiUi flag tells whether the peer
    // supports several sessions.
    void twoDisplays(bool multiUi) {
        describe({.displays = 2});
        ffi->ffiModel->pi->isSupportMultiUiSession = multiUi;
        ffi->ffiModel->pi->setDisplays({model::Display{.x = 0, .y = 0, .width = 1920, .height = 1080},
                                        model::Display{.x = 1920, .y = 0, .width = 1920, .height = 1080}});
        shared_state::CurrentDisplayState::find(*instance, peerId).set(0);
        ffi->ffiModel->rect = QRectF(0, 0, 1920, 1080);
        // On the peer's desktop, so that a pointer refresh is sent.
        ffi->inputModel->lastPointerPos = QPointF(100, 100);
        makeToolbar();
        state.show.set(true);
        settle();
    }
    bool has(const QString& name) { return find(name) != nullptr; }
};

TEST_F(MonitorMenu, APeerWithoutSeveralSessionsGetsNoAllDisplaysButtonAndNoSwitch) {
    twoDisplays(false);
    press("toolbarSelectMonitor");
    EXPECT_TRUE(has("toolbarMonitor:0"));
    EXPECT_TRUE(has("toolbarMonitor:1"));
    // -1 in place of a display index names the button for all displays.
    EXPECT_FALSE(has("toolbarMonitor:-1"));
    EXPECT_EQ(menuLabels(), QStringList{});
}

TEST_F(MonitorMenu, APeerWithSeveralSessionsGetsBoth) {
    twoDisplays(true);
    press("toolbarSelectMonitor");
    EXPECT_TRUE(has("toolbarMonitor:-1"));
    // "---" is a separator and "[ ]" an unchecked entry.
    EXPECT_EQ(menuLabels(), (QStringList{"---", "[ ] Show displays as individual windows"}));
    // Button names count displays from 0 while the tooltip counts from 1, so index 1 reads #2.
    EXPECT_EQ(find("toolbarMonitor:1")->toolTip(), "#2 monitor");
    EXPECT_EQ(find("toolbarMonitor:-1")->toolTip(), "all monitors");
}

TEST_F(MonitorMenu, TheShownDisplaysButtonOnlyRefreshesThePointer) {
    twoDisplays(false);
    // Building the toolbar may already have sent pointer moves, so the check is on the difference
    // and not on the total.
    const int moves = script.count("session_send_mouse");
    press("toolbarSelectMonitor");
    // Display 0 is already current, so no switch is due; the one extra mouse message is the
    // refresh.
    press("toolbarMonitor:0");
    EXPECT_EQ(script.count("session_switch_display"), 0);
    EXPECT_EQ(script.count("session_send_mouse"), moves + 1);
}

TEST_F(MonitorMenu, AnotherDisplaysButtonSwitchesTheTab) {
    twoDisplays(false);
    press("toolbarSelectMonitor");
    press("toolbarMonitor:1");
    // An assertion, since the next line reads the first recorded call.
    ASSERT_EQ(script.count("session_switch_display"), 1);
    // The last argument is a list holding the index of the chosen display.
    EXPECT_EQ(script.callsOf("session_switch_display")[0].args.back(), "[1]");
    // The switch stays in this window: the main window is asked for nothing.
    EXPECT_TRUE(host.calls.empty());
}

TEST_F(MonitorMenu, WithIndividualWindowsTheMainWindowOpensTheDisplay) {
    // Together with a peer that supports several sessions, this sends the press to the main window
    // instead of switching the display in the tab.
    script.displaysAsIndividualWindows = "Y";
    twoDisplays(true);
    press("toolbarSelectMonitor");
    press("toolbarMonitor:1");
    EXPECT_EQ(script.count("session_switch_display"), 0);
    ASSERT_EQ(host.calls.size(), 1u);
    EXPECT_EQ(host.calls[0].method, "open_monitor_session");
}

TEST_F(MonitorMenu, TheBarRowHasNoTooltipsAndNoSubmenu) {
    // Puts the monitor buttons straight into the bar, so they are there without a press on
    // toolbarSelectMonitor.
    script.userDefaults["show_monitors_toolbar"] = "Y";
    twoDisplays(false);
    EXPECT_FALSE(has("toolbarSelectMonitor"));
    ASSERT_TRUE(has("toolbarMonitor:1"));
    EXPECT_EQ(find("toolbarMonitor:1")->toolTip(), "");
    const int moves = script.count("session_send_mouse");
    // The same press on the current display that sends one refresh from the submenu.
    press("toolbarMonitor:0");
    EXPECT_EQ(script.count("session_send_mouse"), moves) << "the bar row sends no pointer refresh";
}

TEST_F(MonitorMenu, TheButtonsFollowTheCurrentDisplay) {
    script.userDefaults["show_monitors_toolbar"] = "Y";
    twoDisplays(false);
    // The cast is unchecked and the result is used at once, so the name has to belong to an
    // existing IconMenuButton.
    auto colourOf = [&](const QString& name) {
        return static_cast<remote_toolbar::IconMenuButton*>(find<QWidget>(name))->options().color.rgba();
    };
    EXPECT_EQ(colourOf("toolbarMonitor:0"), remote_toolbar::ToolbarTheme::activeColor);
    EXPECT_EQ(colourOf("toolbarMonitor:1"), remote_toolbar::ToolbarTheme::inactiveColor);
    // No press and no settle follows: the buttons have to recolour as soon as the shared state
    // changes.
    shared_state::CurrentDisplayState::find(*instance, peerId).set(1);
    EXPECT_EQ(colourOf("toolbarMonitor:0"), remote_toolbar::ToolbarTheme::inactiveColor);
    EXPECT_EQ(colourOf("toolbarMonitor:1"), remote_toolbar::ToolbarTheme::activeColor);
}

}  // namespace
}  // namespace quillmar::testing

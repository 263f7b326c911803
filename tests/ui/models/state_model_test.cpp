#include "ui/models/state_model.h"

#include <gtest/gtest.h>

#include <QStringList>

namespace quillmar::state_model {
namespace {

TEST(StateGlobal, FullscreenHidesTheTabBarAndTheEdges) {
    QStringList requests;
    StateGlobal state([&](int id, bool on) { requests << QString("%1:%2").arg(id).arg(on); });
    state.windowId = 2;
    EXPECT_EQ(state.tabBarHeight(), 28);
    state.setFullscreen(true);
    state.setFullscreen(true);
    EXPECT_EQ(requests, QStringList{"2:1"});
    EXPECT_FALSE(state.showTabBar.value());
    EXPECT_EQ(state.tabBarHeight(), 0);
    EXPECT_DOUBLE_EQ(state.resizeEdgeSize.value(), 0);
    EXPECT_DOUBLE_EQ(state.windowBorderWidth.value(), 0);
}

TEST(StateGlobal, LeavingFullscreenRestoresEdgesUnlessMaximised) {
    StateGlobal state;
    state.setFullscreen(true);
    state.setMaximized(true);
    state.setFullscreen(false);
    EXPECT_DOUBLE_EQ(state.resizeEdgeSize.value(), 0);
    EXPECT_DOUBLE_EQ(state.windowBorderWidth.value(), 1.0);
    EXPECT_TRUE(state.showTabBar.value());

    StateGlobal plain;
    plain.setFullscreen(true);
    plain.setFullscreen(false);
    EXPECT_DOUBLE_EQ(plain.resizeEdgeSize.value(), 5.0);
}

TEST(StateGlobal, StateOnlySwitchesLeaveTheWindowAlone) {
    int requests = 0;
    StateGlobal state([&](int, bool) { ++requests; });
    state.setFullscreen(true, false);
    EXPECT_TRUE(state.fullscreen.value());
    EXPECT_EQ(requests, 0);
}

}  // namespace
}  // namespace quillmar::state_model

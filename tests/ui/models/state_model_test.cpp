/*
 * Drives the StateGlobal of a window without a real window. Fullscreen and maximised switches go
 * in, and the tab bar, the resize edge and the border width that follow from them are read back.
 * What would be asked of the window is caught by the callback given to the constructor, which
 * receives the window id and the flag. A fake core supplies the input source that the state
 * caches. Each test builds its own state, so none depends on another.
 */
#include "ui/models/state_model.h"

#include <gtest/gtest.h>

#include <QStringList>

#include "tests/ui/support/fake_shell_core.h"
#include "tests/ui/support/run_task.h"

namespace quillmar::state_model {
namespace {

TEST(StateGlobal, FullscreenHidesTheTabBarAndTheEdges) {
    QStringList requests;
    StateGlobal state([&](int id, bool on) { requests << QString("%1:%2").arg(id).arg(on); });
    // The callback gets this id, so it has to be set before the first switch for the request to
    // read "2:1".
    state.windowId = 2;
    EXPECT_EQ(state.tabBarHeight(), 28);
    state.setFullscreen(true);
    // Repeats the state already reached, so it must not send a second request.
    state.setFullscreen(true);
    EXPECT_EQ(requests, QStringList{"2:1"});
    EXPECT_FALSE(state.showTabBar.value());
    EXPECT_EQ(state.tabBarHeight(), 0);
    EXPECT_DOUBLE_EQ(state.resizeEdgeSize.value(), 0);
    EXPECT_DOUBLE_EQ(state.windowBorderWidth.value(), 0);
}

TEST(StateGlobal, LeavingFullscreenRestoresEdgesUnlessMaximised) {
    StateGlobal state;
    state.setMaximized(true);
    state.setFullscreen(true);
    state.setFullscreen(false);
    // Leaving fullscreen brings back the border of 1.0, but a maximised window still has no edge
    // to resize by. The window below that was not maximised gets its edge of 5.0 back.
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
    // The false changes the state without asking the window to follow.
    state.setFullscreen(true, false);
    EXPECT_TRUE(state.fullscreen.value());
    EXPECT_EQ(requests, 0);
}

TEST(StateGlobal, AMaximisedChangeWhileFullscreenIsIgnored) {
    StateGlobal state;
    int changes = 0;
    auto subscription = state.isMaximized.subscribe([&](bool) { ++changes; });
    state.setFullscreen(true, false);
    // Ignored and not remembered either: leaving fullscreen does not apply it later, so it has to
    // be set again below.
    state.setMaximized(true);
    EXPECT_FALSE(state.isMaximized.value());
    state.setFullscreen(false, false);
    state.setMaximized(true);
    state.setMaximized(true);
    EXPECT_TRUE(state.isMaximized.value());
    EXPECT_DOUBLE_EQ(state.resizeEdgeSize.value(), 0);
    // Only the first accepted switch notifies. The ignored one, the repeated one and the
    // subscribing itself do not.
    EXPECT_EQ(changes, 1);
}

TEST(StateGlobal, TheInputSourceIsAskedOnceUnlessForced) {
    testing::FakeShellCore core;
    core.inputSource = QStringLiteral("Input source 1");
    StateGlobal state;
    EXPECT_EQ(state.getInputSource(core), QStringLiteral("Input source 1"));
    core.inputSource = QStringLiteral("Input source 2");
    // Still the first answer, since the core is asked again only when the call forces it.
    EXPECT_EQ(state.getInputSource(core), QStringLiteral("Input source 1"));
    EXPECT_EQ(state.getInputSource(core, true), QStringLiteral("Input source 2"));
}

TEST(StateGlobal, SettingTheInputSourceCachesTheCoresAnswer) {
    testing::FakeShellCore core;
    StateGlobal state;
    const QUuid session = QUuid::createUuid();
    // The task must have finished before the cached value is read.
    ASSERT_TRUE(testing::start(state.setInputSource(core, session, QStringLiteral("Input source 2")))->done);
    EXPECT_EQ(core.calls,
              QStringList{"main_set_input_source(" + session.toString(QUuid::WithoutBraces) + ", Input source 2)"});
    // Changed in the core alone, so the old value below can only come from the cache filled while
    // setting.
    core.inputSource = QStringLiteral("changed behind the cache");
    EXPECT_EQ(state.getInputSource(core), QStringLiteral("Input source 2"));
}

TEST(StateGlobal, ResolutionEntriesArePerPeerAndDisplay) {
    StateGlobal state;
    EXPECT_EQ(state.getLastResolutionGroupValue(QStringLiteral("a"), 0), std::nullopt);
    state.setLastResolutionGroupValue(QStringLiteral("a"), 1, QStringLiteral("1920x1080"));
    // An entry may be stored without a value, and then reads the same as one never set.
    state.setLastResolutionGroupValue(QStringLiteral("b"), 0, std::nullopt);
    EXPECT_EQ(state.getLastResolutionGroupValue(QStringLiteral("a"), 1), QStringLiteral("1920x1080"));
    // Same peer but another display, so the entry for display 1 must not answer.
    EXPECT_EQ(state.getLastResolutionGroupValue(QStringLiteral("a"), 0), std::nullopt);
    EXPECT_EQ(state.getLastResolutionGroupValue(QStringLiteral("b"), 0), std::nullopt);
    state.resetLastResolutionGroupValues(QStringLiteral("a"));
    EXPECT_EQ(state.getLastResolutionGroupValue(QStringLiteral("a"), 1), std::nullopt);
}

}  // namespace
}  // namespace quillmar::state_model

/*
 * Checks how a toolbar state object takes its pinned and shown flags from stored options and
 * writes them back. The parameterised cases seed a local UI option, build the state and then look
 * at the pin and the debug log. The remaining tests run the asynchronous show and pin calls to
 * completion with runTask, and settle before reading a toggle that a switch has changed. The
 * scripted core holds the options, so a value has to be in place before the call that reads it.
 */
#include <gtest/gtest.h>

#include "tests/ui/models/support/session_fixture.h"
#include "ui/desktop/widgets/remote_toolbar_state.h"

namespace quillmar::testing {
namespace {

using toolbar::ToolbarState;

struct PinCase {
    const char* name{};
    // No value means the option is not set at all, which is a different case from a stored empty
    // object.
    std::optional<std::string> stored{};
    bool pinned{};
    bool logged{};
};

class ToolbarPin : public SessionTest, public ::testing::WithParamInterface<PinCase> {};

TEST_P(ToolbarPin, StartsFromTheStoredState) {
    if (GetParam().stored) script.localUiOptions["remoteMenubarState"] = *GetParam().stored;
    ToolbarState state(*instance);
    EXPECT_EQ(state.pin(), GetParam().pinned);
    int lines = 0;
    // Counted by prefix, so other debug lines of the toolbar do not matter. A stored null decodes
    // quietly to unpinned, while a pin given as text is logged.
    for (const auto& line : logs.lines("ui::toolbar", vorn_common::log::Level::Debug))
        if (line.starts_with("Failed to decode toolbar state ")) ++lines;
    EXPECT_EQ(lines, GetParam().logged ? 1 : 0);
}

// clang-format off
INSTANTIATE_TEST_SUITE_P(Toolbar, ToolbarPin, ::testing::Values(
    PinCase{"Pinned", R"({"pin":true})", true, false},
    PinCase{"Unpinned", R"({"pin":false})", false, false},
    PinCase{"Unset", std::nullopt, false, false},
    PinCase{"NoPinMember", "{}", false, false},
    PinCase{"Null", "null", false, false},
    PinCase{"NotJson", "pinned", false, true},
    PinCase{"PinIsText", R"({"pin":"true"})", false, true}),
    [](const auto& info) { return std::string(info.param.name); });
// clang-format on

class ToolbarShow : public SessionTest {};

TEST_F(ToolbarShow, ACollapsedPeerStartsCollapsedAndSwitchingExpandsAndTogglesTheOption) {
    script.toggles["collapse_toolbar"] = true;
    ToolbarState state(*instance);
    runTask(state.initShow(ffi->sessionId));
    EXPECT_FALSE(state.show.value());
    EXPECT_TRUE(state.showLoaded);
    runTask(state.switchShow(ffi->sessionId));
    EXPECT_TRUE(state.show.value());
    settle();
    EXPECT_FALSE(script.toggles["collapse_toolbar"]);
}

TEST_F(ToolbarShow, InitShowReadsTheOptionOnceAndSwitchingAfterAnAutoHideToggles) {
    ToolbarState state(*instance);
    runTask(state.initShow(ffi->sessionId));
    EXPECT_TRUE(state.show.value());
    // The option changes after the first initShow. The bar stays shown, so the second call did not
    // take the new value.
    script.toggles["collapse_toolbar"] = true;
    runTask(state.initShow(ffi->sessionId));
    EXPECT_TRUE(state.show.value());

    // The bar collapsed by itself: the stored option is untouched, and switching turns it on.
    script.toggles["collapse_toolbar"] = false;
    state.show.set(false);
    runTask(state.switchShow(ffi->sessionId));
    settle();
    EXPECT_TRUE(state.show.value());
    EXPECT_TRUE(script.toggles["collapse_toolbar"]);
    // Only the switch toggled the option; neither initShow did.
    EXPECT_EQ(script.count("session_toggle_option"), 1);
}

TEST_F(ToolbarShow, PinningOneTabLeavesTheOpenOnesAndReachesTheNextOnes) {
    ToolbarState first(*instance);
    ToolbarState second(*instance);
    runTask(first.switchPin());
    EXPECT_TRUE(first.pin());
    // The second state was built before the pin was stored and keeps its own value; the one built
    // below reads the new one.
    EXPECT_FALSE(second.pin());
    EXPECT_EQ(script.localUiOptions["remoteMenubarState"], R"({"pin":true})");
    EXPECT_TRUE(ToolbarState(*instance).pin());
}

}  // namespace
}  // namespace quillmar::testing

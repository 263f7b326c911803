/*
 * Builds the toolbar's keyboard toggle entries for a described peer and checks which ones appear,
 * whether they are on and what they send. Each test calls describe() before building the entries,
 * since the builder reads the session's state from ffi. The results are then compared as labels,
 * as one entry's value, or as the calls that the session script recorded.
 */
#include <gtest/gtest.h>

#include "tests/ui/widgets/toolbar_test_support.h"
#include "ui/common/widgets/toolbar.h"

namespace quillmar::testing {
namespace {

struct KeyboardCase {
    const char* name{};
    Peer peer{};
    QStringList labels{};
};

class KeyboardToggles : public ToolbarTest, public ::testing::WithParamInterface<KeyboardCase> {};

// The lists are compared whole, so the order of the entries counts too. A label starts with "(x) "
// when its entry has no onChanged handler, which is how view-only rows show up as disabled.
TEST_P(KeyboardToggles, FollowTheKeyboardPermissionThePlatformAndViewOnly) {
    describe(GetParam().peer);
    EXPECT_EQ(labels(toolbar::toolbarKeyboardToggles(*ffi)), GetParam().labels);
}

// clang-format off
INSTANTIATE_TEST_SUITE_P(Toolbar, KeyboardToggles, ::testing::Values(
    KeyboardCase{"Windows", {}, {"Swap control-command key", "Reverse mouse wheel", "swap-left-right-mouse"}},
    KeyboardCase{"Mac", {.platform = "Mac OS"}, {"Reverse mouse wheel", "swap-left-right-mouse"}},
    KeyboardCase{"NoKeyboard", {.permissions = {{"keyboard", false}}}, {}},
    KeyboardCase{"ViewOnly", {.viewOnly = true},
                 {"(x) Swap control-command key", "(x) Reverse mouse wheel", "(x) swap-left-right-mouse"}}),
    [](const auto& info) { return std::string(info.param.name); });
// clang-format on

struct WheelCase {
    const char* name{};
    std::optional<std::string> session{};
    std::string userDefault{};
    bool on{};
};

class ReverseWheel : public ToolbarTest, public ::testing::WithParamInterface<WheelCase> {};

TEST_P(ReverseWheel, TheSessionsChoiceElseTheUsersDefault) {
    describe({});
    // A session value of "N" wins over a default of "Y"; std::nullopt lets the default decide.
    script.reverseMouseWheel = GetParam().session;
    script.userDefaults["reverse_mouse_wheel"] = GetParam().userDefault;
    EXPECT_EQ(entryOf(toolbar::toolbarKeyboardToggles(*ffi), "Reverse mouse wheel").value, GetParam().on);
}

// clang-format off
INSTANTIATE_TEST_SUITE_P(Toolbar, ReverseWheel, ::testing::Values(
    WheelCase{"SessionOn", "Y", "N", true},
    WheelCase{"SessionOff", "N", "Y", false},
    WheelCase{"UnsetDefaultOn", std::nullopt, "Y", true},
    WheelCase{"EmptyDefaultOn", "", "Y", true},
    WheelCase{"UnsetDefaultOff", std::nullopt, "", false}),
    [](const auto& info) { return std::string(info.param.name); });
// clang-format on

TEST_F(ToolbarTest, KeyboardTogglesSendTheirOptions) {
    describe({});
    const auto entries = toolbar::toolbarKeyboardToggles(*ffi);
    entryOf(entries, "Swap control-command key").onChanged(true);
    entryOf(entries, "Reverse mouse wheel").onChanged(true);
    // A change to std::nullopt sends no toggle: the list expected below holds allow_swap_key
    // alone.
    entryOf(entries, "swap-left-right-mouse").onChanged(std::nullopt);
    settle();
    EXPECT_EQ(callsOf("session_toggle_option"), QStringList{"allow_swap_key"});
    EXPECT_EQ(callsOf("session_set_reverse_mouse_wheel"), QStringList{"Y"});
}

}  // namespace
}  // namespace quillmar::testing

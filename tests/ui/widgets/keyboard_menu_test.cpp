// The "Keyboard Settings" submenu: its entries by peer, what its choices send, and the chooser of
// the local keyboard's layout type.

#include "ui/desktop/widgets/toolbar_menus/keyboard_menu.h"

#include <gtest/gtest.h>

#include <QRadioButton>

#include <memory>
#include <string>

#include "tests/ui/widgets/remote_toolbar_test_support.h"
#include "ui/desktop/widgets/kb_layout_type_chooser.h"
#include "ui/models/input_model.h"
#include "ui/utils/ui_instance.h"

namespace quillmar::testing {
namespace {

// Checks the keyboard menu as text: a case describes a peer and its input sources, open() turns it
// into scripted answers and a toolbar, and menuLabels() reads the entries back for comparison.
// Choices made in the menu are checked by the calls recorded for the core and by the models
// afterwards. The layout chooser tests need no toolbar; they build the chooser on its own and
// compare its radio buttons with the value kept in the instance.
const QStringList kModes{"( ) Legacy mode", "(o) Map mode", "( ) Translate mode beta"};
const QStringList kToggles{"[ ] Swap control-command key", "[ ] Reverse mouse wheel", "[ ] swap-left-right-mouse"};

// Appends the parts in order, so shared blocks such as kModes can be mixed with braced literals
// inside one expected list.
QStringList join(std::initializer_list<QStringList> parts) {
    QStringList out;
    for (const QStringList& part : parts) out += part;
    return out;
}

// The defaults produce the full menu with all three modes and toggles, so a case names just the
// fields in which it deviates.
struct KeyboardCase {
    const char* name{};
    Peer peer{};
    bool wayland = false;
    std::string inputSource = "Input source 1";
    // JSON text holding a list of pairs. With two sources the menu gains a group of its own
    // between the modes and View Mode; empty or unparsable text such as "[[" adds no group and
    // leaves the other entries as they are.
    std::string inputSources{};
    // Notation: (o) and ( ) are a chosen and an unchosen radio entry, [x] and [ ] a ticked and an
    // unticked one, --- a separator. A leading (x) marks a disabled entry, so "(x) (o) Map mode"
    // is chosen but cannot be changed.
    QStringList labels{};
};

class KeyboardMenu : public ToolbarWidgetTest {
  public:
    // The case is const, so the Wayland flag is added to a copy of the peer's additions, next to
    // whatever they already hold. The script and the peer are set before the toolbar is built, and
    // the toolbar is shown before its button is pressed.
    void open(const KeyboardCase& c) {
        QJsonObject additions = c.peer.additions;
        if (c.wayland) additions.insert("is_wayland", true);
        Peer peer = c.peer;
        peer.additions = additions;
        script.inputSource = c.inputSource;
        script.inputSources = c.inputSources;
        describe(peer);
        makeToolbar();
        state.show.set(true);
        press("toolbarKeyboardMenu");
    }
};

// The parameter interface is added here and not in KeyboardMenu, because tests written with TEST_F
// use that fixture without any parameter.
class KeyboardEntries : public KeyboardMenu, public ::testing::WithParamInterface<KeyboardCase> {};

// Whole lists are compared, so order and separators count as well as texts. Version limits are
// held from both sides: an Android peer at 1.2.6 ends with "Trackpad speed", while 1.2.7 adds a
// separator and the six entries from "Back" to "Power". A peer at 1.1.9 still lists View Mode, but
// disabled.
TEST_P(KeyboardEntries, FollowThePeer) {
    open(GetParam());
    EXPECT_EQ(menuLabels(), GetParam().labels);
}

// clang-format off
INSTANTIATE_TEST_SUITE_P(KeyboardMenu, KeyboardEntries, ::testing::Values(
    KeyboardCase{.name = "Windows",
                 .labels = join({kModes, {"---", "[ ] View Mode", "---"}, kToggles, {"Trackpad speed"}})},
    KeyboardCase{.name = "ViewOnlyLeavesViewModeEnabled", .peer = {.viewOnly = true},
                 .labels = {"(x) ( ) Legacy mode", "(x) (o) Map mode", "(x) ( ) Translate mode beta", "---",
                            "[x] View Mode", "---", "(x) [ ] Swap control-command key",
                            "(x) [ ] Reverse mouse wheel", "(x) [ ] swap-left-right-mouse", "(x) Trackpad speed"}},
    KeyboardCase{.name = "BeforeOneTwoZero", .peer = {.version = "1.1.9"},
                 .labels = join({kModes, {"---", "(x) [ ] View Mode", "---"}, kToggles, {"Trackpad speed"}})},
    KeyboardCase{.name = "WaylandMapOnly", .wayland = true,
                 .labels = join({{"(o) Map mode", "---", "[ ] View Mode", "---"}, kToggles, {"Trackpad speed"}})},
    KeyboardCase{.name = "InputSourceTwoMapOnly", .inputSource = "Input source 2",
                 .labels = join({{"(o) Map mode", "---", "[ ] View Mode", "---"}, kToggles, {"Trackpad speed"}})},
    KeyboardCase{.name = "MacHasNoSwap", .peer = {.platform = "Mac OS"},
                 .labels = join({kModes, {"---", "[ ] View Mode", "---", "[ ] Reverse mouse wheel",
                                          "[ ] swap-left-right-mouse", "Trackpad speed"}})},
    KeyboardCase{.name = "TwoInputSources",
                 .inputSources = R"([["Input source 1","Input source 1"],["Input source 2","Input source 2"]])",
                 .labels = join({kModes, {"---", "(o) Input source 1", "( ) Input source 2", "---", "[ ] View Mode", "---"},
                                 kToggles, {"Trackpad speed"}})},
    KeyboardCase{.name = "UnreadableInputSources", .inputSources = "[[",
                 .labels = join({kModes, {"---", "[ ] View Mode", "---"}, kToggles, {"Trackpad speed"}})},
    KeyboardCase{.name = "AndroidBeforeOneTwoSeven", .peer = {.platform = "Android", .version = "1.2.6"},
                 .labels = join({kModes, {"---", "[ ] View Mode", "---"}, kToggles, {"Trackpad speed"}})},
    KeyboardCase{.name = "AndroidOneTwoSeven", .peer = {.platform = "Android", .version = "1.2.7"},
                 .labels = join({kModes, {"---", "[ ] View Mode", "---"}, kToggles,
                                 {"Trackpad speed", "---", "Back", "Home", "Apps", "Volume up", "Volume down", "Power"}})}),
    [](const auto& info) { return std::string(info.param.name); });
// clang-format on

TEST_F(KeyboardMenu, WithoutTheKeyboardPermissionThereIsNoButton) {
    describe({.permissions = {{"keyboard", false}}});
    makeToolbar();
    state.show.set(true);
    EXPECT_EQ(find("toolbarKeyboardMenu"), nullptr);
    // The permission arrives as the text "true", not as a JSON boolean. The toolbar is not built
    // again, so the button has to appear in the existing one.
    event(R"({"name":"permission","keyboard":"true"})");
    EXPECT_NE(find("toolbarKeyboardMenu"), nullptr);
}

TEST_F(KeyboardMenu, ChoosingAModeStoresItAndReloadsIt) {
    open({});
    // What the core answers from now on: the input model reads it again after the choice.
    script.keyboardMode = "translate";
    // The chosen mode differs from the scripted answer: "legacy" goes out and "translate" comes
    // back. A model that merely kept the choice would fail the last check.
    choose("Legacy mode");
    EXPECT_EQ(callsOf("session_set_keyboard_mode"), QStringList{"legacy"});
    EXPECT_EQ(ffi->inputModel->keyboardMode, "translate");
}

TEST_F(KeyboardMenu, ViewModeTogglesAndTakesTheCoresAnswer) {
    open({});
    choose("View Mode");
    EXPECT_EQ(callsOf("session_toggle_option"), QStringList{"view-only"});
    EXPECT_TRUE(ffi->ffiModel->viewOnly);
}

// Tested without a fixture, since the lookup takes just the platform name. The name is streamed
// into the failure message because the loop shares one expectation.
TEST(KeyboardLayoutType, NoPeerNeedsItOnThisPlatform) {
    for (const char* platform : {"Mac OS", "Windows", "Linux", "Android", ""})
        EXPECT_EQ(kb_layout_type_chooser::getLocalPlatformForKBLayoutType(platform), "") << platform;
}

// The chooser is built on the fixture's ffi. As a member of the derived class it is destroyed
// before the members of the base fixture.
class KeyboardLayoutChooser : public ToolbarWidgetTest {
  public:
    // Builds a new chooser, clicks the button whose object name ends in the given type and lets
    // the resulting work finish. The returned pointer belongs to the chooser, so another pick()
    // makes it dangle.
    QRadioButton* pick(const QString& type) {
        chooser.reset(kb_layout_type_chooser::makeKBLayoutTypeChooser(*ffi));
        chooser->show();
        auto* radio = chooser->findChild<QRadioButton*>("kbChoice:" + type);
        radio->click();
        settle();
        return radio;
    }
    // Reads the value stored in the instance, independently of what the radio buttons show.
    const QString& chosen() { return instance->component<kb_layout_type_chooser::KBLayoutType>().value.value(); }
    std::unique_ptr<QWidget> chooser;
};

TEST_F(KeyboardLayoutChooser, APickIsStoredAndShownAsReadBack) {
    start();
    QRadioButton* radio = pick(kb_layout_type_chooser::kNotIso);
    EXPECT_EQ(script.callsOf("set_local_kb_layout_type").size(), 1u);
    EXPECT_EQ(chosen(), "Not ISO");
    EXPECT_TRUE(radio->isChecked());
    EXPECT_FALSE(chooser->findChild<QRadioButton*>("kbChoice:ISO")->isChecked());
}

// A click on its own checks a radio button, so finding it unchecked shows that the selection was
// set back to the stored value after the core kept its old one.
TEST_F(KeyboardLayoutChooser, AChoiceTheCoreDoesNotKeepLeavesTheSelection) {
    start();
    script.kbLayoutTypeFixed = true;
    QRadioButton* radio = pick(kb_layout_type_chooser::kIso);
    EXPECT_EQ(chosen(), "");
    EXPECT_FALSE(radio->isChecked());
}

}  // namespace
}  // namespace quillmar::testing

// What the peer holds down, and for whom: the buttons and keys of each connection go up when
// it lets go of them.

#include <gtest/gtest.h>

#include <set>
#include <string>

#include "host/core/peer/peer_input.h"
#include "tests/host/core/peer/sim_peer_test_support.h"

namespace quillmar::core::peer {
namespace {

using Names = std::set<std::string>;

const std::vector<DesktopRect> kDesktop{{0, 0, 100, 100}};

std::string button(const char* name, bool down) {
    return std::string(R"({"buttons":")") + name + R"(","type":")" + (down ? "down" : "up") + R"("})";
}

TEST(PeerInputHolds, KeysOfEveryKindAreHeldFromTheirDownToTheirUp) {
    PeerInput input;
    input.key({.character = "a", .usbHid = 0x70004, .down = true});
    input.rawKey({.name = "q", .platformCode = 'q', .positionCode = 24, .down = true});
    input.inputKey({.name = "VK_A", .down = true});
    input.inputKey({.name = "VK_B", .press = true});  // a stroke: down and up at once
    EXPECT_EQ(input.keys(), (Names{"hid:4", "raw:24", "VK_A"}));
    input.inputKey({.name = "VK_A", .press = true});  // a repeat of a key held
    EXPECT_EQ(input.keys(), (Names{"hid:4", "raw:24", "VK_A"}));
    input.key({.character = "a", .usbHid = 0x70004, .down = false});
    input.rawKey({.name = "q", .platformCode = 'q', .positionCode = 24, .down = false});
    input.inputKey({.name = "VK_A"});
    EXPECT_EQ(input.keys(), Names{});
}

TEST(PeerInputHolds, ReleaseLetsGoOfOneSourcesButtonsAndKeysOnly) {
    PeerInput input;
    input.mouse(button("left", true), kDesktop, 1);
    input.mouse(button("right", true), kDesktop, 2);
    input.mouse(button("wheel", true), kDesktop, 1);
    input.mouse(button("wheel", true), kDesktop, 2);
    input.key({.character = "a", .usbHid = 4, .down = true}, 1);
    input.key({.character = "b", .usbHid = 5, .down = true}, 2);
    input.release(1);
    // What the other source holds stays down, a button both held included.
    EXPECT_EQ(input.buttons(), (Names{"right", "wheel"}));
    EXPECT_EQ(input.keys(), Names{"hid:5"});
    // An up lets go of a button whoever pressed it.
    input.mouse(button("wheel", false), kDesktop, 1);
    EXPECT_EQ(input.buttons(), Names{"right"});
    input.release(2);
    EXPECT_EQ(input.buttons(), Names{});
    EXPECT_EQ(input.keys(), Names{});
}

TEST(PeerInputHolds, AConnectionThatClosesOrDropsLetsGoOfWhatItHeldAndOnlyThat) {
    testing::PeerRig rig(R"({"displays": [{"width": 64, "height": 36}]})");
    auto first = rig.connect("first");
    auto second = rig.connect("second");
    rig.send(first, request::Start{});
    rig.send(second, request::Start{});
    rig.send(first, request::Mouse{button("left", true)});
    rig.send(first, request::KeyEvent{.character = "a", .usbHid = 4, .down = true});
    rig.send(second, request::Mouse{button("right", true)});
    rig.send(second, request::InputKey{.name = "VK_B", .down = true});
    EXPECT_EQ(rig.state()["keys"], nlohmann::json::array({"VK_B", "hid:4"}));
    first->close();
    rig.drain();
    auto state = rig.state();
    EXPECT_EQ(state["buttons"], nlohmann::json::array({"right"}));
    EXPECT_EQ(state["keys"], nlohmann::json::array({"VK_B"}));
    // A connection dropped by the peer lets go too.
    rig.peer->control(nlohmann::json{{"cmd", "drop"}, {"session", "second"}});
    state = rig.state();
    EXPECT_EQ(state["buttons"], nlohmann::json::array());
    EXPECT_EQ(state["keys"], nlohmann::json::array());
}

}  // namespace
}  // namespace quillmar::core::peer

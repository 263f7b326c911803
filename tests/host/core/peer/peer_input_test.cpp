// The peer's side of the user's input: how mouse, pointer and key messages move its cursor,
// press its buttons and type into it.

#include "host/core/peer/peer_input.h"

#include <gtest/gtest.h>

#include <optional>
#include <ostream>
#include <set>
#include <string>
#include <vector>

#include "tests/ui/support/bridge_harness.h"

namespace quillmar::core::peer {
namespace {

// Two displays side by side, the second lower: 0..99 x 0..49 and 100..139 x 20..49.
const std::vector<DesktopRect> kDesktop{{0, 0, 100, 50}, {100, 20, 40, 30}};

// A point and where it should land on kDesktop. The last pixel of a display counts as its edge:
// the second reaches x = 100 + 40 - 1 = 139 and y = 20 + 30 - 1 = 49.
struct ClampCase {
    std::string label;
    double x, y;
    double wantX, wantY;
};

void PrintTo(const ClampCase& c, std::ostream* os) { *os << c.label; }

// The parameterised cases run under the suite name Points/ClampToDisplays, so the plain TEST of
// the same name below forms a suite of its own.
class ClampToDisplays : public ::testing::TestWithParam<ClampCase> {};

TEST_P(ClampToDisplays, KeepsThePointOnTheNearestDisplay) {
    const auto& c = GetParam();
    // The nearest display is the one whose clamped point lies closest. For (100, 60) the first
    // display offers (99, 49), at a squared distance of 1 + 121 = 122, and the second (100, 49),
    // at 121, so the second wins. For (130, 5) the second is 15 away and the first 31, which gives
    // (130, 20).
    EXPECT_EQ(clampToDisplays(c.x, c.y, kDesktop), std::pair(c.wantX, c.wantY));
}

// clang-format off
INSTANTIATE_TEST_SUITE_P(Points, ClampToDisplays, ::testing::Values(
    ClampCase{.label = "inside the first", .x = 10, .y = 20, .wantX = 10, .wantY = 20},
    ClampCase{.label = "inside the second", .x = 120, .y = 30, .wantX = 120, .wantY = 30},
    ClampCase{.label = "left of everything", .x = -50, .y = 10, .wantX = 0, .wantY = 10},
    ClampCase{.label = "past the last pixel", .x = 100, .y = 60, .wantX = 100, .wantY = 49},
    ClampCase{.label = "above the second", .x = 130, .y = 5, .wantX = 130, .wantY = 20},
    ClampCase{.label = "far right", .x = 1e12, .y = 1e12, .wantX = 139, .wantY = 49},
    ClampCase{.label = "far left and up", .x = -1e12, .y = -1e12, .wantX = 0, .wantY = 0}),
    quillmar::testing::ByLabel{});
// clang-format on

TEST(ClampToDisplays, WithoutDisplaysLeavesThePoint) { EXPECT_EQ(clampToDisplays(-5, 7, {}), std::pair(-5.0, 7.0)); }

// Mouse messages in turn from a cursor at (10, 10); what the peer read and where it ended.
struct MouseCase {
    std::string label;
    // Sent in order to one PeerInput, so a later message meets the cursor and the buttons the
    // earlier ones left.
    std::vector<std::string> messages;
    bool read;  // of the last message
    double x, y;
    // The buttons still down after the last message, not all that were pressed on the way.
    std::set<std::string> buttons;
};

void PrintTo(const MouseCase& c, std::ostream* os) { *os << c.label; }

class MouseMessages : public ::testing::TestWithParam<MouseCase> {};

// Coordinates are texts holding whole numbers. They place the cursor only when the type is empty
// or left out; a press or a release happens where the cursor already is, and for the wheel and the
// trackpad they do not move it. A drag shows both: the left button goes down at (10, 10), then the
// move to (60, 5) carries the cursor there with the button still held.
TEST_P(MouseMessages, MoveTheCursorAndPressTheButtons) {
    const auto& c = GetParam();
    PeerInput input;
    // A start away from zero tells a message whose position is ignored from one that moves the
    // cursor to its "0", "0".
    input.place(10, 10);
    bool read = false;
    // Each round overwrites the result, so only the last message's answer is checked.
    for (const auto& message : c.messages) read = input.mouse(message, kDesktop);
    EXPECT_EQ(read, c.read);
    // A message that is not read must change nothing, so those cases expect the starting point and
    // no buttons. The size of a number alone is no reason to refuse it: 9223372036854775807 still
    // fits 64 bits and is clamped to the far corner, while 99999999999999999999 does not fit and
    // is refused.
    EXPECT_EQ(input.cursorX(), c.x);
    EXPECT_EQ(input.cursorY(), c.y);
    EXPECT_EQ(input.buttons(), c.buttons);
}

// clang-format off
INSTANTIATE_TEST_SUITE_P(Messages, MouseMessages, ::testing::Values(
    MouseCase{.label = "a move of the pointer", .messages = {R"({"buttons":"","type":"","x":"40","y":"30"})"},
              .read = true, .x = 40, .y = 30, .buttons = {}},
    MouseCase{.label = "a move only", .messages = {R"({"x":"120","y":"25","ctrl":"true"})"},
              .read = true, .x = 120, .y = 25, .buttons = {}},
    MouseCase{.label = "a press at the cursor, not at zero",
              .messages = {R"({"buttons":"left","type":"down","x":"0","y":"0"})"},
              .read = true, .x = 10, .y = 10, .buttons = {"left"}},
    MouseCase{.label = "a click", .messages = {R"({"buttons":"left","type":"down","x":"0","y":"0"})",
                                                R"({"buttons":"left","type":"up","x":"0","y":"0"})"},
              .read = true, .x = 10, .y = 10, .buttons = {}},
    MouseCase{.label = "two buttons, one let go", .messages = {R"({"type":"down","buttons":"left"})",
                                                               R"({"type":"down","buttons":"right"})",
                                                               R"({"type":"up","buttons":"left"})"},
              .read = true, .x = 10, .y = 10, .buttons = {"right"}},
    MouseCase{.label = "several buttons at once have no name", .messages = {R"({"type":"down","buttons":""})"},
              .read = true, .x = 10, .y = 10, .buttons = {}},
    MouseCase{.label = "a drag", .messages = {R"({"type":"down","buttons":"left"})",
                                              R"({"buttons":"left","type":"","x":"60","y":"5"})"},
              .read = true, .x = 60, .y = 5, .buttons = {"left"}},
    MouseCase{.label = "a move off the displays stays on them", .messages = {R"({"x":"-20","y":"45"})"},
              .read = true, .x = 0, .y = 45, .buttons = {}},
    MouseCase{.label = "huge coordinates go to the far corner",
              .messages = {R"({"x":"9223372036854775807","y":"9223372036854775807"})"},
              .read = true, .x = 139, .y = 49, .buttons = {}},
    MouseCase{.label = "a wheel notch", .messages = {R"({"type":"wheel","x":"0","y":"-1"})"},
              .read = true, .x = 10, .y = 10, .buttons = {}},
    MouseCase{.label = "a touch scroll", .messages = {R"({"id":"123","type":"wheel","y":"2"})"},
              .read = true, .x = 10, .y = 10, .buttons = {}},
    MouseCase{.label = "the trackpad", .messages = {R"({"type":"trackpad","x":"3","y":"-4"})"},
              .read = true, .x = 10, .y = 10, .buttons = {}},
    MouseCase{.label = "coordinates past 64 bits", .messages = {R"({"x":"99999999999999999999","y":"1"})"},
              .read = false, .x = 10, .y = 10, .buttons = {}},
    MouseCase{.label = "numbers instead of texts", .messages = {R"({"x":40,"y":30})"},
              .read = false, .x = 10, .y = 10, .buttons = {}},
    MouseCase{.label = "a fraction", .messages = {R"({"x":"4.5","y":"3"})"},
              .read = false, .x = 10, .y = 10, .buttons = {}},
    MouseCase{.label = "an empty coordinate", .messages = {R"({"x":"","y":"3"})"},
              .read = false, .x = 10, .y = 10, .buttons = {}},
    MouseCase{.label = "a move without y", .messages = {R"({"type":"","x":"40"})"},
              .read = false, .x = 10, .y = 10, .buttons = {}},
    MouseCase{.label = "a press without buttons", .messages = {R"({"type":"down"})"},
              .read = false, .x = 10, .y = 10, .buttons = {}},
    MouseCase{.label = "a button of no name known", .messages = {R"({"type":"down","buttons":"middle"})"},
              .read = false, .x = 10, .y = 10, .buttons = {}},
    MouseCase{.label = "a type of no kind known", .messages = {R"({"type":"hover","x":"1","y":"1"})"},
              .read = false, .x = 10, .y = 10, .buttons = {}},
    MouseCase{.label = "a type that is no text", .messages = {R"({"type":1,"x":"1","y":"1"})"},
              .read = false, .x = 10, .y = 10, .buttons = {}},
    MouseCase{.label = "no JSON", .messages = {"x=1,y=2"}, .read = false, .x = 10, .y = 10, .buttons = {}},
    MouseCase{.label = "an array", .messages = {R"(["x","1"])"}, .read = false, .x = 10, .y = 10, .buttons = {}}),
    quillmar::testing::ByLabel{});
// clang-format on

struct PointerCase {
    // Like MouseCase, but without buttons, since each case here expects none to be down.
    std::string label;
    std::vector<std::string> messages;
    // Whether the last message was understood; a refused one leaves the cursor at (10, 10).
    bool read;
    double x, y;
};

void PrintTo(const PointerCase& c, std::ostream* os) { *os << c.label; }

class PointerMessages : public ::testing::TestWithParam<PointerCase> {};

// Here the coordinates are JSON numbers, not texts. A pan's start and end give a point, its
// updates a distance from the cursor: from (30, 20), two updates of (5, -3) lead to (40, 14). A
// pinch step is read but moves nothing.
TEST_P(PointerMessages, PanTheCursor) {
    const auto& c = GetParam();
    PeerInput input;
    input.place(10, 10);
    bool read = false;
    // The result is clamped after each message. The huge update starts at (10, 10) and flies off
    // to the right with y still 10; the second display is nearest and begins at y = 20, so the
    // cursor lands on (139, 20).
    for (const auto& message : c.messages) read = input.pointer(message, kDesktop);
    EXPECT_EQ(read, c.read);
    EXPECT_EQ(input.cursorX(), c.x);
    EXPECT_EQ(input.cursorY(), c.y);
    // A pan moves the cursor without holding a button, unlike a drag with the mouse.
    EXPECT_TRUE(input.buttons().empty());
}

// clang-format off
INSTANTIATE_TEST_SUITE_P(Messages, PointerMessages, ::testing::Values(
    PointerCase{.label = "a pan starts at its point",
                .messages = {R"({"k":"touch","v":{"t":"pan_start","v":{"x":30,"y":20}}})"},
                .read = true, .x = 30, .y = 20},
    PointerCase{.label = "its updates move by their distance",
                .messages = {R"({"k":"touch","v":{"t":"pan_start","v":{"x":30,"y":20}}})",
                             R"({"k":"touch","v":{"t":"pan_update","v":{"x":5,"y":-3}},"shift":"true"})",
                             R"({"k":"touch","v":{"t":"pan_update","v":{"x":5,"y":-3}}})"},
                .read = true, .x = 40, .y = 14},
    PointerCase{.label = "an update past the edge stays on the display",
                .messages = {R"({"k":"touch","v":{"t":"pan_update","v":{"x":-500,"y":0}}})"},
                .read = true, .x = 0, .y = 10},
    PointerCase{.label = "the end at its point",
                .messages = {R"({"k":"touch","v":{"t":"pan_end","v":{"x":110,"y":40}}})"},
                .read = true, .x = 110, .y = 40},
    PointerCase{.label = "a pinch step", .messages = {R"({"k":"touch","v":{"t":"scale","v":2}})"},
                .read = true, .x = 10, .y = 10},
    PointerCase{.label = "a huge update", .messages = {R"({"k":"touch","v":{"t":"pan_update","v":{"x":18446744073709551615,"y":0}}})"},
                .read = true, .x = 139, .y = 20},
    PointerCase{.label = "a fraction", .messages = {R"({"k":"touch","v":{"t":"pan_start","v":{"x":1.5,"y":2}}})"},
                .read = false, .x = 10, .y = 10},
    PointerCase{.label = "another kind", .messages = {R"({"k":"mouse","v":{"t":"pan_start","v":{"x":1,"y":2}}})"},
                .read = false, .x = 10, .y = 10},
    PointerCase{.label = "a type of no kind known", .messages = {R"({"k":"touch","v":{"t":"rotate","v":3}})"},
                .read = false, .x = 10, .y = 10},
    PointerCase{.label = "no value", .messages = {R"({"k":"touch","v":{"t":"pan_start"}})"},
                .read = false, .x = 10, .y = 10},
    PointerCase{.label = "no JSON", .messages = {"{"}, .read = false, .x = 10, .y = 10}),
    quillmar::testing::ByLabel{});
// clang-format on

request::KeyEvent key(std::string character, int32_t usbHid, bool down = true) {
    // The braces fill the fields by position, so changing the order of KeyEvent's members would
    // change what these tests send. The third field stays 0 throughout.
    return request::KeyEvent{std::move(character), usbHid, 0, down};
}

// The text comes from the character in the message, not from the key's code: "é" arrives with the
// code of the E key and is typed as it is, and "H" is a capital because the message says so. An up
// types nothing. The text grows to "héHH", then a line break and a tab, and two backspaces bring
// it back to "héHH".
TEST(PeerInputKeys, TranslatedKeysTypeTheirCharactersOnTheirWayDown) {
    PeerInput input;
    // The two backspaces differ on purpose: one carries "\b" and the other no character at all,
    // and both have to be recognised, the second by its code 0x2a.
    for (const auto& k : {key("h", 0x0b), key("h", 0x0b, false), key("é", 0x08), key("", 0xe1), key("H", 0x0b),
                          key("H", 0x0b), key("", 0xe1, false), key("\r", 0x28), key("\t", 0x2b), key("\b", 0x2a),
                          key("", 0x2a), key("ui_key", 128), key("ui_key", 128, false), key("", 0x3a)})
        input.key(k);
    // The repeat typed again; the backspaces took back the tab and the line break; the device key
    // and F1 typed nothing.
    EXPECT_EQ(input.typed(), "héHH");
}

// In UTF-8 the text is 1 + 2 + 3 = 6 bytes. The first backspace removes the three bytes of "€" and
// leaves 3, the next two leave 1 and then 0, and the last one finds nothing to remove and does no
// harm. Removing single bytes would leave broken characters behind.
TEST(PeerInputKeys, ABackspaceTakesBackAWholeCharacter) {
    PeerInput input;
    input.typeText("añ€");
    input.key(key("", 0x2a));
    EXPECT_EQ(input.typed(), "añ");
    input.key(key("", 0x2a));
    input.key(key("", 0x2a));
    input.key(key("", 0x2a));
    EXPECT_EQ(input.typed(), "");
}

// One legacy key and what it types on the text "x".
struct LegacyCase {
    std::string label;
    // Flags not named are false. press is a whole stroke, down alone is the first half of one, and
    // a key with neither is an up, which types nothing.
    request::InputKey key;
    // The whole text afterwards, the "x" at its start included.
    std::string typed;
};

void PrintTo(const LegacyCase& c, std::ostream* os) { *os << c.label; }

class LegacyKeys : public ::testing::TestWithParam<LegacyCase> {};

// Names beginning with VK_ are looked up as keys, and shift picks their other character: VK_1
// becomes "!". With control or command held the key is a shortcut and types nothing. Another name
// is typed as it stands if it is a single character; "ß" counts as one although it is two bytes in
// UTF-8, while "ab" is refused.
TEST_P(LegacyKeys, TypeAsTheKeyboardWould) {
    PeerInput input;
    // With a character already there, a backspace has something to remove, and a key that types
    // nothing can be told from one that clears the text.
    input.typeText("x");
    input.inputKey(GetParam().key);
    EXPECT_EQ(input.typed(), GetParam().typed);
}

// clang-format off
INSTANTIATE_TEST_SUITE_P(Keys, LegacyKeys, ::testing::Values(
    LegacyCase{.label = "a stroke", .key = {.name = "VK_A", .press = true}, .typed = "xa"},
    LegacyCase{.label = "a first down", .key = {.name = "VK_Z", .down = true}, .typed = "xz"},
    LegacyCase{.label = "an up", .key = {.name = "VK_A"}, .typed = "x"},
    LegacyCase{.label = "with shift", .key = {.name = "VK_A", .press = true, .shift = true}, .typed = "xA"},
    LegacyCase{.label = "a shifted digit", .key = {.name = "VK_1", .press = true, .shift = true}, .typed = "x!"},
    LegacyCase{.label = "zero", .key = {.name = "VK_0", .press = true}, .typed = "x0"},
    LegacyCase{.label = "the keypad", .key = {.name = "VK_NUMPAD7", .press = true}, .typed = "x7"},
    LegacyCase{.label = "space", .key = {.name = "VK_SPACE", .press = true}, .typed = "x "},
    LegacyCase{.label = "return", .key = {.name = "VK_RETURN", .press = true}, .typed = "x\n"},
    LegacyCase{.label = "backspace", .key = {.name = "VK_BACK", .press = true}, .typed = ""},
    LegacyCase{.label = "a character of the soft keyboard", .key = {.name = "ß", .press = true}, .typed = "xß"},
    LegacyCase{.label = "with control", .key = {.name = "VK_C", .press = true, .ctrl = true}, .typed = "x"},
    LegacyCase{.label = "with command", .key = {.name = "VK_V", .press = true, .command = true}, .typed = "x"},
    LegacyCase{.label = "a key that types nothing", .key = {.name = "VK_F5", .press = true}, .typed = "x"},
    LegacyCase{.label = "a name of two characters", .key = {.name = "ab", .press = true}, .typed = "x"}),
    quillmar::testing::ByLabel{});
// clang-format on

TEST(PeerInputKeys, RawKeysTypeTheirCharacterOrByTheirKeysym) {
    PeerInput input;
    // The down types "q" and the up that follows adds nothing.
    input.rawKey({.name = "q", .platformCode = 'q', .positionCode = 24, .down = true});
    input.rawKey({.name = "q", .platformCode = 'q', .positionCode = 24, .down = false});
    // There is no name to type here, so the X11 keysym decides: 0xff0d is Return and adds a line
    // break.
    input.rawKey({.name = "", .platformCode = 0xff0d, .positionCode = 36, .down = true});
    input.rawKey({.name = "w", .platformCode = 'w', .positionCode = 25, .down = true});
    // 0xff08 is the BackSpace keysym. It removes the "w" typed just before, so the text goes from
    // "q\nw" back to "q\n".
    input.rawKey({.name = "", .platformCode = 0xff08, .positionCode = 22, .down = true});
    EXPECT_EQ(input.typed(), "q\n");
}

// The limit is 1048576 bytes. The three bytes of "€" and 1048575 letters make 1048578, so the
// oldest text has to go. Cutting just the excess of two bytes would leave the last byte of "€" at
// the front, which is not valid UTF-8, so the character goes whole and 1048575 bytes remain.
TEST(PeerInputKeys, TheTypedTextKeepsItsNewestMegabyteInWholeCharacters) {
    PeerInput input;
    input.typeText("€");
    input.typeText(std::string((size_t(1) << 20) - 1, 'a'));
    // One byte too many: the whole "€" goes, not one byte of it.
    EXPECT_EQ(input.typed().size(), (size_t(1) << 20) - 1);
    // A leftover byte of "€" would show up here as the first one.
    EXPECT_EQ(input.typed().front(), 'a');
    input.typeText("b");
    // The text was one byte under the limit, so "b" fills it exactly and nothing is dropped.
    EXPECT_EQ(input.typed().size(), size_t(1) << 20);
    EXPECT_EQ(input.typed().back(), 'b');
}

}  // namespace
}  // namespace quillmar::core::peer

/*
 * Checks the fixed tables that tie key and mouse button values to their names, in both directions,
 * against word lists spelled out here. The position in a list is the expected numeric value, so a
 * variant that is inserted, moved or renamed shows up as a mismatch at its index. Further tests
 * cover what surrounds the names: the debug text of a key, the payloads of the two variants that
 * carry one, and the range of valid Unicode scalars. No test keeps state for another; the key list
 * is built once at start-up and only read.
 */
#include "libs/tappan/src/key.h"

#include "libs/tappan/src/mouse_button.h"

#include <gtest/gtest.h>

#include <sstream>
#include <string>
#include <vector>

namespace {

using tappan::Key;
using tappan::KeyId;
using tappan::MouseButton;

// Stream extraction skips any run of whitespace, so line breaks and indentation in a raw string
// literal yield no empty words.
std::vector<std::string> words(const std::string& text) {
    std::istringstream in(text);
    std::vector<std::string> out;
    for (std::string w; in >> w;) out.push_back(w);
    return out;
}

// The variants in wire order, ten to a line, written independently of the library's own table.
const std::vector<std::string> expected_key_names = words(R"(
    Alt Backspace CapsLock Command Control Delete DownArrow End Escape F1
    F10 F11 F12 F2 F3 F4 F5 F6 F7 F8
    F9 Home LeftArrow Meta Option PageDown PageUp Return RightArrow Shift
    Space Super Tab UpArrow Windows Numpad0 Numpad1 Numpad2 Numpad3 Numpad4
    Numpad5 Numpad6 Numpad7 Numpad8 Numpad9 Cancel Clear Pause Kana Hangul
    Junja Final Hanja Kanji Convert Select Print Execute Snapshot Insert
    Help Sleep Separator VolumeUp VolumeDown Mute Scroll NumLock RWin Apps
    Multiply Add Subtract Decimal Divide Equals NumpadEnter RightShift RightControl RightAlt
    Layout Raw
)");

TEST(KeyNames, EveryVariantHasItsNameAtItsIndexAndReadsBack) {
    // The sizes are asserted, not just expected, because the loop indexes both lists with the same
    // i and would run past the end of a shorter one.
    ASSERT_EQ(expected_key_names.size(), tappan::key_id_count);
    ASSERT_EQ(tappan::all_key_ids().size(), tappan::key_id_count);
    for (std::size_t i = 0; i < expected_key_names.size(); ++i) {
        SCOPED_TRACE(expected_key_names[i]);
        KeyId id = tappan::all_key_ids()[i];
        EXPECT_EQ(static_cast<std::size_t>(id), i);
        EXPECT_EQ(tappan::key_name(id), expected_key_names[i]);
        // Reading the name back must give the same variant, which also shows that no two variants
        // share a name.
        EXPECT_EQ(tappan::key_id_from_name(expected_key_names[i]), id);
    }
}

// Sorted as text, "F10" comes before "F2", so the numbers do not follow the key caps: F1 is 9, F10
// to F12 are 10 to 12, and F2 to F9 are 13 to 20. Code that computes a function key as F1 plus an
// offset would get the wrong key.
TEST(KeyNames, FunctionKeysStandInTextOrder) {
    EXPECT_EQ(static_cast<int>(KeyId::F1), 9);
    EXPECT_EQ(static_cast<int>(KeyId::F10), 10);
    EXPECT_EQ(static_cast<int>(KeyId::F12), 12);
    EXPECT_EQ(static_cast<int>(KeyId::F2), 13);
    EXPECT_EQ(static_cast<int>(KeyId::F9), 20);
    EXPECT_EQ(static_cast<int>(KeyId::Layout), 80);
    EXPECT_EQ(static_cast<int>(KeyId::Raw), 81);
}

// Lookup is case-sensitive and trims nothing. Near misses such as "Alt " or "F13" give nullopt,
// not the closest variant.
TEST(KeyNames, OnlyTheExactSpellingNamesAVariant) {
    for (const char* name :
         {"alt", "ALT", "f1", "F13", "F0", "Alt ", " Alt", "", "layout", "RAW", "Cmd", "AltGr", "Numpad10"}) {
        EXPECT_EQ(tappan::key_id_from_name(name), std::nullopt) << name;
    }
    // The explicit length of 4 keeps the zero byte in the view. A lookup that stopped at the zero
    // byte, as C string functions do, would wrongly find "Alt".
    EXPECT_EQ(tappan::key_id_from_name(std::string_view("Alt\0", 4)), std::nullopt);
}

TEST(KeyNames, OnlyLayoutAndRawCarryAValue) {
    for (KeyId id : tappan::all_key_ids())
        EXPECT_EQ(tappan::key_carries_value(id), id == KeyId::Layout || id == KeyId::Raw) << tappan::key_name(id);
}

struct DebugCase {
    Key key;
    std::string text;

    // Google Test finds this by argument-dependent lookup and shows the text for a failing case
    // instead of the object's raw bytes.
    friend void PrintTo(const DebugCase& c, std::ostream* os) { *os << c.text; }
};

class KeyDebugText : public ::testing::TestWithParam<DebugCase> {};

TEST_P(KeyDebugText, IsTheExpectedText) { EXPECT_EQ(tappan::key_debug_text(GetParam().key), GetParam().text); }

INSTANTIATE_TEST_SUITE_P(
    Table, KeyDebugText,
    ::testing::Values(
        DebugCase{Key{KeyId::Alt}, "Alt"}, DebugCase{Key{KeyId::F10}, "F10"},
        DebugCase{Key{KeyId::RightAlt}, "RightAlt"}, DebugCase{Key{KeyId::Shift}, "Shift"},
        DebugCase{tappan::layout_key(U'a'), "Layout('a')"}, DebugCase{tappan::layout_key(U'\n'), "Layout('\\n')"},
        DebugCase{tappan::layout_key(U'\t'), "Layout('\\t')"}, DebugCase{tappan::layout_key(U'\r'), "Layout('\\r')"},
        DebugCase{tappan::layout_key(U'\''), "Layout('\\'')"}, DebugCase{tappan::layout_key(U'\\'), "Layout('\\\\')"},
        DebugCase{tappan::layout_key(U'"'), "Layout('\"')"}, DebugCase{tappan::layout_key(U'\0'), "Layout('\\0')"},
        DebugCase{tappan::layout_key(U'\x01'), "Layout('\\u{1}')"},
        DebugCase{tappan::layout_key(U'\x7F'), "Layout('\\u{7f}')"},
        DebugCase{tappan::layout_key(U'\x9F'), "Layout('\\u{9f}')"},
        DebugCase{tappan::layout_key(U'\u00E9'), "Layout('\xC3\xA9')"},
        DebugCase{tappan::layout_key(U'\u20AC'), "Layout('\xE2\x82\xAC')"},
        DebugCase{tappan::layout_key(U'\U0001F600'), "Layout('\xF0\x9F\x98\x80')"},
        DebugCase{tappan::layout_key(char32_t{0xD800}), "Layout('\\u{d800}')"},
        DebugCase{tappan::layout_key(char32_t{0x110000}), "Layout('\\u{110000}')"},
        DebugCase{tappan::raw_key(36), "Raw(36)"}, DebugCase{tappan::raw_key(0), "Raw(0)"},
        DebugCase{tappan::raw_key(65535), "Raw(65535)"}));

// The payload field that a variant does not use must be zero, since comparing keys takes it into
// account.
TEST(KeyValues, LayoutAndRawKeepTheirPayloadAndNothingElse) {
    EXPECT_EQ(tappan::layout_key(U'q'), (Key{KeyId::Layout, U'q', 0}));
    EXPECT_EQ(tappan::raw_key(0x24), (Key{KeyId::Raw, 0, 0x24}));
    EXPECT_NE(tappan::layout_key(U'q'), tappan::layout_key(U'a'));
    EXPECT_NE(tappan::raw_key(1), tappan::raw_key(2));
}

// Each edge is tested from both sides: 0xD7FF and 0xE000 enclose the surrogates, and 0x10FFFF is
// the last value allowed.
TEST(UnicodeScalar, SurrogatesAndValuesAboveTheRangeAreNotScalars) {
    EXPECT_TRUE(tappan::is_unicode_scalar(0));
    EXPECT_TRUE(tappan::is_unicode_scalar(0xD7FF));
    EXPECT_FALSE(tappan::is_unicode_scalar(0xD800));
    EXPECT_FALSE(tappan::is_unicode_scalar(0xDFFF));
    EXPECT_TRUE(tappan::is_unicode_scalar(0xE000));
    EXPECT_TRUE(tappan::is_unicode_scalar(0x10FFFF));
    EXPECT_FALSE(tappan::is_unicode_scalar(0x110000));
}

TEST(MouseButtonNames, EveryButtonHasItsNameAtItsIndexAndReadsBack) {
    const auto expected = words("Left Middle Right Back Forward ScrollUp ScrollDown ScrollLeft ScrollRight");
    ASSERT_EQ(expected.size(), tappan::mouse_button_count);
    for (std::size_t i = 0; i < expected.size(); ++i) {
        MouseButton b = tappan::all_mouse_buttons()[i];
        EXPECT_EQ(static_cast<std::size_t>(b), i);
        EXPECT_EQ(tappan::mouse_button_name(b), expected[i]);
        EXPECT_EQ(tappan::mouse_button_from_name(expected[i]), b);
    }
}

// "Alt" is a valid key name, so this also shows that the two name tables are kept apart.
TEST(MouseButtonNames, OnlyTheExactSpellingNamesAButton) {
    for (const char* name : {"scrollleft", "SCROLLLEFT", "left", "Scroll Left", "", "Button4", "Alt"})
        EXPECT_EQ(tappan::mouse_button_from_name(name), std::nullopt) << name;
}

}  // namespace

/*
 * Runs the macOS key synthesis against a recording backend in place of the system's event
 * services. A test first gives the backend input sources, initial flags or failures, then creates
 * a simulator and looks at the key codes it returns, the events the backend recorded and the lines
 * logged. The order matters: the event source and the double-click interval are read when the
 * simulator is created, while the selected layout is looked up again for later characters. The
 * backend is installed process-wide, so the fixture puts it in place before each test and takes it
 * out afterwards.
 */
#include "libs/tappan/src/macos/macos_impl.h"

#include "platform/events/backend.h"
#include "platform/events/recording_backend.h"
#include "tests/support/log_capture.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <memory>
#include <thread>
#include <vector>

namespace {

namespace ev = platform::events;
namespace mac = tappan::macos;
using quillmar::testing::LogCapture;
using tappan::Key;
using tappan::KeyId;
using vorn_common::log::Level;

// Google Test builds a new fixture object for each test, so every test starts with a fresh backend
// that has no sources, failures or recorded events from an earlier one.
class Synthesis : public ::testing::Test {
  protected:
    void SetUp() override { ev::install_backend(rec); }
    // Uninstalling here keeps a later test from reaching this test's backend through the
    // process-wide slot.
    void TearDown() override { ev::install_backend(nullptr); }

    // Without a layout the source still exists but offers no layout data, which is a different
    // case from a query that has no source at all. Tests of the source order depend on that
    // difference.
    void select(ev::SourceQuery query, std::optional<std::string> id, std::optional<ev::KeyLayout> layout) {
        ev::InputSource source{std::move(id), std::nullopt};
        if (layout) source.layout_data = ev::LayoutData{std::make_shared<const ev::KeyLayout>(std::move(*layout))};
        rec->set_input_source(query, std::make_shared<const ev::InputSource>(std::move(source)));
    }
    // Shorthand for the common case, the source that answers the CurrentKeyboard query.
    void select(std::optional<std::string> id, ev::KeyLayout layout) {
        select(ev::SourceQuery::CurrentKeyboard, std::move(id), std::move(layout));
    }

    std::shared_ptr<ev::RecordingBackend> rec = std::make_shared<ev::RecordingBackend>();
};

// The French layout's letter keys that differ from the US one: "q" on 0x00, "a" on 0x0C,
// "z" on 0x0D, "w" on 0x06; "&" on the key that types "1" in the US, "1" nowhere unshifted.
ev::KeyLayout azerty() {
    // The layout is deliberately incomplete: with no "b", for example, tests can see a lookup fall
    // through to the US table. It also puts "=" on 0x2C, the US key for "/", so a wrong choice of
    // table gives a visibly different code.
    ev::KeyLayout l;
    l.output = {{0x00, u"q"}, {0x01, u"s"}, {0x06, u"w"}, {0x0C, u"a"},
                {0x0D, u"z"}, {0x12, u"&"}, {0x2C, u"="}, {0x0E, u"e"}};
    return l;
}

// The map is ordered by key code, so the order in which a caller lists the entries has no effect.
ev::KeyLayout layout_of(std::map<uint16_t, std::u16string> output) {
    ev::KeyLayout l;
    l.output = std::move(output);
    return l;
}

struct KeyCode {
    KeyId id;
    uint16_t code;
};

// Every variant without value and the platform key code it leads to.
const std::vector<KeyCode> key_codes = {
    {KeyId::Alt, 0x3A},          {KeyId::Option, 0x3A},      {KeyId::Command, 0x37},    {KeyId::Meta, 0x37},
    {KeyId::Super, 0x37},        {KeyId::Windows, 0x37},     {KeyId::RWin, 0x36},       {KeyId::Shift, 0x38},
    {KeyId::Control, 0x3B},      {KeyId::CapsLock, 0x39},    {KeyId::RightShift, 0x3C}, {KeyId::RightAlt, 0x3D},
    {KeyId::RightControl, 0x3E}, {KeyId::Backspace, 0x33},   {KeyId::Delete, 0x75},     {KeyId::Return, 0x24},
    {KeyId::Tab, 0x30},          {KeyId::Space, 0x31},       {KeyId::Escape, 0x35},     {KeyId::LeftArrow, 0x7B},
    {KeyId::RightArrow, 0x7C},   {KeyId::DownArrow, 0x7D},   {KeyId::UpArrow, 0x7E},    {KeyId::Home, 0x73},
    {KeyId::End, 0x77},          {KeyId::PageUp, 0x74},      {KeyId::PageDown, 0x79},   {KeyId::Help, 0x72},
    {KeyId::F1, 0x7A},           {KeyId::F2, 0x78},          {KeyId::F3, 0x63},         {KeyId::F4, 0x76},
    {KeyId::F5, 0x60},           {KeyId::F6, 0x61},          {KeyId::F7, 0x62},         {KeyId::F8, 0x64},
    {KeyId::F9, 0x65},           {KeyId::F10, 0x6D},         {KeyId::F11, 0x67},        {KeyId::F12, 0x6F},
    {KeyId::Snapshot, 0x69},     {KeyId::Numpad0, 0x52},     {KeyId::Numpad1, 0x53},    {KeyId::Numpad2, 0x54},
    {KeyId::Numpad3, 0x55},      {KeyId::Numpad4, 0x56},     {KeyId::Numpad5, 0x57},    {KeyId::Numpad6, 0x58},
    {KeyId::Numpad7, 0x59},      {KeyId::Numpad8, 0x5B},     {KeyId::Numpad9, 0x5C},    {KeyId::Decimal, 0x41},
    {KeyId::Multiply, 0x43},     {KeyId::Add, 0x45},         {KeyId::Subtract, 0x4E},   {KeyId::Divide, 0x4B},
    {KeyId::Equals, 0x51},       {KeyId::NumpadEnter, 0x4C}, {KeyId::Clear, 0x47},      {KeyId::NumLock, 0x47},
    {KeyId::VolumeUp, 0x48},     {KeyId::VolumeDown, 0x49},  {KeyId::Mute, 0x4A},       {KeyId::Cancel, 0xFFFF},
    {KeyId::Pause, 0xFFFF},      {KeyId::Kana, 0xFFFF},      {KeyId::Hangul, 0xFFFF},   {KeyId::Junja, 0xFFFF},
    {KeyId::Final, 0xFFFF},      {KeyId::Hanja, 0xFFFF},     {KeyId::Kanji, 0xFFFF},    {KeyId::Convert, 0xFFFF},
    {KeyId::Select, 0xFFFF},     {KeyId::Print, 0xFFFF},     {KeyId::Execute, 0xFFFF},  {KeyId::Insert, 0xFFFF},
    {KeyId::Sleep, 0xFFFF},      {KeyId::Separator, 0xFFFF}, {KeyId::Scroll, 0xFFFF},   {KeyId::Apps, 0xFFFF},
};

TEST_F(Synthesis, EveryKeyWithoutValueGivesItsKeyCode) {
    // There are 82 variants, and Layout and Raw are left out because their code depends on their
    // value. With 80 rows and no duplicates, which the loop checks, no other variant can be
    // missing from the table.
    ASSERT_EQ(key_codes.size(), 80u);
    std::vector<bool> seen(tappan::key_id_count, false);
    auto sim = mac::input_simulator_new();
    for (const auto& [id, code] : key_codes) {
        EXPECT_FALSE(seen[static_cast<std::size_t>(id)]) << "listed twice: " << tappan::key_name(id);
        seen[static_cast<std::size_t>(id)] = true;
        // 0xFFFF in the table stands for a variant that has no key on this platform.
        EXPECT_EQ(mac::key_to_mac_keycode(sim, Key{id}), code) << tappan::key_name(id);
    }
}

// A raw code is not checked against the known keys: 0x1234 and even 0xFFFF, the result for keys
// without a code, pass through as given.
TEST_F(Synthesis, RawKeysGiveTheirCodeUnchanged) {
    auto sim = mac::input_simulator_new();
    for (uint16_t code : {0, 0x24, 0x7F, 0x1234, 0xFFFF})
        EXPECT_EQ(mac::key_to_mac_keycode(sim, tappan::raw_key(code)), code);
}

TEST_F(Synthesis, WithoutASelectedLayoutCharactersComeFromTheUsTable) {
    // The characters are in ascending order of code point, and each pairs with the entry at the
    // same index in the list of codes below.
    const std::u32string typed = U"',-./;=[\\]`0123456789abcdefghijklmnopqrstuvwxyz";
    const std::vector<uint16_t> codes = {0x27, 0x2B, 0x1B, 0x2F, 0x2C, 0x29, 0x18, 0x21, 0x2A, 0x1E, 0x32, 0x1D,
                                         0x12, 0x13, 0x14, 0x15, 0x17, 0x16, 0x1A, 0x1C, 0x19, 0x00, 0x0B, 0x08,
                                         0x02, 0x0E, 0x03, 0x05, 0x04, 0x22, 0x26, 0x28, 0x25, 0x2E, 0x2D, 0x1F,
                                         0x23, 0x0C, 0x0F, 0x01, 0x11, 0x20, 0x09, 0x0D, 0x07, 0x10, 0x06};
    ASSERT_EQ(typed.size(), codes.size());
    auto sim = mac::input_simulator_new();
    for (std::size_t i = 0; i < typed.size(); ++i)
        EXPECT_EQ(mac::key_to_mac_keycode(sim, tappan::layout_key(typed[i])), codes[i]) << i;
    // Characters that need Shift are not reduced to their base key, so "A" gives no code although
    // "a" does. The loop runs over the literal's array, so its terminating zero is tested too.
    for (char32_t c : U"AZ()_:?\" \u00E9\u20AC") EXPECT_EQ(mac::char_to_keycode(sim, c), 0xFFFF) << int(c);
    // With no layout selected there is nothing to build a map from, so the cache stays empty.
    EXPECT_TRUE(sim.keyboard_maps.empty());
}

// The layout contradicts the US table on purpose. It types "1" on 0x30 and "=" on 0x2C, so the
// expected 0x12 and 0x18 can only come from the fixed codes.
TEST_F(Synthesis, DigitsAndFourSymbolsNeverConsultTheLayout) {
    auto l = azerty();
    // azerty() has no "1" of its own; without this entry a layout lookup would fall back to 0x12
    // and the test could not tell the two paths apart.
    l.output.emplace(0x30, u"1");
    select("com.example.French", l);
    LogCapture capture;
    auto sim = mac::input_simulator_new();
    EXPECT_EQ(mac::char_to_keycode(sim, U'1'), 0x12);
    EXPECT_EQ(mac::char_to_keycode(sim, U'='), 0x18);
    EXPECT_EQ(mac::char_to_keycode(sim, U'-'), 0x1B);
    EXPECT_EQ(mac::char_to_keycode(sim, U'.'), 0x2F);
    EXPECT_EQ(mac::char_to_keycode(sim, U'/'), 0x2C);
    // An empty cache and no log line show that the layout was not even loaded, rather than loaded
    // and then overruled.
    EXPECT_TRUE(sim.keyboard_maps.empty());
    EXPECT_TRUE(capture.lines(mac::log_target).empty());
}

// In the US table "q" is 0x0C and "a" is 0x00, the reverse of this layout, so a lookup that
// ignored the selection would swap the two results.
TEST_F(Synthesis, TheSelectedLayoutDecidesAndItsMapIsBuiltOnce) {
    select("com.example.French", azerty());
    LogCapture capture;
    auto sim = mac::input_simulator_new();
    EXPECT_EQ(mac::key_to_mac_keycode(sim, tappan::layout_key(U'q')), 0x00);
    EXPECT_EQ(mac::key_to_mac_keycode(sim, tappan::layout_key(U'a')), 0x0C);
    EXPECT_EQ(mac::char_to_keycode(sim, U'w'), 0x06);
    // Three lookups but one line: the first builds the whole map and the others read it from the
    // cache.
    EXPECT_EQ(capture.lines(mac::log_target, Level::Info),
              std::vector<std::string>{"Create keyboard map for com.example.French"});
    ASSERT_EQ(sim.keyboard_maps.size(), 1u);
    EXPECT_EQ(sim.keyboard_maps.at("com.example.French").at(U'&'), 0x12);
}

// Maps are cached by the layout's identifier, not by its content, and are kept when another layout
// is selected.
TEST_F(Synthesis, ALayoutKeepsItsFirstMapAndEachNewLayoutLogsOnce) {
    select("com.example.French", azerty());
    LogCapture capture;
    auto sim = mac::input_simulator_new();
    EXPECT_EQ(mac::char_to_keycode(sim, U'q'), 0x00);
    select("com.example.French", layout_of({{0x0C, u"q"}}));  // changed while the process runs
    // The new content would give 0x0C. The answer stays 0x00 because the identifier already has a
    // map.
    EXPECT_EQ(mac::char_to_keycode(sim, U'q'), 0x00);
    select("com.example.Other", layout_of({{0x0C, u"q"}}));
    // 0x0C is also the US code for "q", so this value alone proves little; the second log line
    // below shows that a map was built for the new identifier.
    EXPECT_EQ(mac::char_to_keycode(sim, U'q'), 0x0C);
    select("com.example.French", azerty());
    // Back on the first layout, "z" is found on 0x0D in the kept map. The US table would give
    // 0x06, and a rebuild would add a third log line.
    EXPECT_EQ(mac::char_to_keycode(sim, U'z'), 0x0D);
    EXPECT_EQ(capture.lines(mac::log_target, Level::Info),
              (std::vector<std::string>{"Create keyboard map for com.example.French",
                                        "Create keyboard map for com.example.Other"}));
}

// The three keys all type "x", and 0x30 is the highest of them. The US code 0x07 is not among
// them, so the result must come from the map.
TEST_F(Synthesis, TheHigherKeyCodeWinsACharacterTypedByTwoKeys) {
    select("dup", layout_of({{0x05, u"x"}, {0x30, u"x"}, {0x10, u"x"}}));
    auto sim = mac::input_simulator_new();
    EXPECT_EQ(mac::char_to_keycode(sim, U'x'), 0x30);
}

// The keys are translated in ascending order with one dead-key state carried along, so what a key
// enters into the map can depend on the key before it.
TEST_F(Synthesis, ADeadKeyStateCarriesIntoTheNextKeyCode) {
    // 0x21 is a dead circumflex; after it 0x22 types "ê" instead of its own "o".
    ev::KeyLayout l = layout_of({{0x22, u"o"}, {0x23, u"p"}});
    l.dead_keys = {{0x21, 3}};
    // The entry is keyed by state and key code: in state 3, key 0x22 types U+00EA.
    l.compositions = {{{3, 0x22}, u"\u00EA"}};
    l.terminators = {{3, u"^"}};
    select("dead", l);
    auto sim = mac::input_simulator_new();
    EXPECT_EQ(mac::char_to_keycode(sim, U'\u00EA'), 0x22);
    // Key 0x22 has used up the dead-key state, so 0x23 types its plain "p" again.
    EXPECT_EQ(mac::char_to_keycode(sim, U'p'), 0x23);
    EXPECT_EQ(mac::char_to_keycode(sim, U'o'), 0x1F);  // not in the layout's map: the US key for "o"
    // The terminator text is not entered as a character of any key, and the US table has no "^"
    // either, so both lookups come up empty.
    EXPECT_EQ(mac::char_to_keycode(sim, U'^'), 0xFFFF);
}

// The fallback works per character: "b" takes the US code 0x0B although the rest of the layout
// stays in force. A character in neither table gives 0xFFFF, and "A" is not lowered to "a" first.
TEST_F(Synthesis, ACharacterTheLayoutLacksFallsBackToTheUsTable) {
    select("com.example.French", azerty());
    auto sim = mac::input_simulator_new();
    EXPECT_EQ(mac::char_to_keycode(sim, U'b'), 0x0B);
    EXPECT_EQ(mac::char_to_keycode(sim, U'\u20AC'), 0xFFFF);
    EXPECT_EQ(mac::char_to_keycode(sim, U'A'), 0xFFFF);
}

TEST_F(Synthesis, TheMapTakesTheFirstCharacterOfValidTextFromKeysBelow128) {
    select("odd",
           layout_of({{0x01, u"\xD800"}, {0x02, u"\xD83D\xDE00"}, {0x03, u"\u00F1x"}, {0x7F, u"k"}, {0x80, u"j"}}));
    auto sim = mac::input_simulator_new();
    EXPECT_EQ(mac::char_to_keycode(sim, U'\U0001F600'), 0x02);
    EXPECT_EQ(mac::char_to_keycode(sim, U'\u00F1'), 0x03);
    EXPECT_EQ(mac::char_to_keycode(sim, U'k'), 0x7F);
    EXPECT_EQ(mac::char_to_keycode(sim, U'j'), 0x26);  // 0x80 is never translated: the US key for "j"
    // The three entries are U+1F600, U+00F1 and "k"; the lone surrogate, the trailing "x" and key
    // 0x80 leave nothing behind.
    EXPECT_EQ(sim.keyboard_maps.at("odd").size(), 3u);
}

struct SourceCase {
    const char* name;
    // An entry without a layout makes a source that has no layout data; a query that is not listed
    // has no source.
    std::vector<std::pair<ev::SourceQuery, std::optional<ev::KeyLayout>>> selected;
    std::optional<ev::LayoutData> first_data;  // replaces the first source's layout data when set
    // 0x00 means the French layout was used and 0x0C that the US table was, so "q" alone tells
    // which path was taken.
    uint16_t q_code;

    friend void PrintTo(const SourceCase& c, std::ostream* os) { *os << c.name; }
};

// WithParamInterface adds the parameter to the existing fixture; TestWithParam would bring in a
// second ::testing::Test base.
class LayoutSources : public Synthesis, public ::testing::WithParamInterface<SourceCase> {};

TEST_P(LayoutSources, TheFirstSourceWithLayoutDataIsUsed) {
    const auto& c = GetParam();
    // Each source gets the same identifier, so only the layout data can decide between them.
    for (const auto& [query, layout] : c.selected) select(query, "src", layout);
    if (c.first_data) {
        rec->set_input_source(ev::SourceQuery::CurrentKeyboard,
                              std::make_shared<const ev::InputSource>(ev::InputSource{"src", c.first_data}));
    }
    auto sim = mac::input_simulator_new();
    EXPECT_EQ(mac::char_to_keycode(sim, U'q'), c.q_code);
}

const auto K = ev::SourceQuery::CurrentKeyboard;
const auto L = ev::SourceQuery::CurrentKeyboardLayout;
const auto A = ev::SourceQuery::CurrentAsciiCapableKeyboardLayout;

// In "keyboard" two sources have a layout and the first must win; the second would give 0x20. In
// "third" the middle query has no source, so the search has to pass both an empty source and a
// missing one. In the last row the first source has layout data whose pointer is null. That ends
// the search, so the result is 0x0C although the second source holds a usable layout.
INSTANTIATE_TEST_SUITE_P(
    Table, LayoutSources,
    ::testing::Values(
        SourceCase{"none", {}, std::nullopt, 0x0C},
        SourceCase{"keyboard", {{K, azerty()}, {L, layout_of({{0x20, u"q"}})}}, std::nullopt, 0x00},
        SourceCase{"second_when_first_missing", {{L, azerty()}}, std::nullopt, 0x00},
        SourceCase{"second_when_first_has_no_layout", {{K, std::nullopt}, {L, azerty()}}, std::nullopt, 0x00},
        SourceCase{"third", {{K, std::nullopt}, {A, azerty()}}, std::nullopt, 0x00},
        SourceCase{"null_bytes_fall_back_to_the_us_table", {{L, azerty()}}, ev::LayoutData{nullptr}, 0x0C}),
    [](const auto& info) { return std::string(info.param.name); });

struct IdCase {
    const char* name;
    std::optional<std::string> id;
    std::optional<std::string> logged;  // the identifier the map is built under; none: US table

    friend void PrintTo(const IdCase& c, std::ostream* os) { *os << c.name; }
};

class LayoutIdentifiers : public Synthesis, public ::testing::WithParamInterface<IdCase> {};

// The layout data is the same usable one in every row, so only the identifier decides whether "q"
// gives 0x00 from the map or 0x0C from the US table.
TEST_P(LayoutIdentifiers, OnlyAUsableIdentifierSelectsTheLayout) {
    const auto& c = GetParam();
    select(c.id, azerty());
    LogCapture capture;
    auto sim = mac::input_simulator_new();
    EXPECT_EQ(mac::char_to_keycode(sim, U'q'), c.logged ? 0x00 : 0x0C);
    std::vector<std::string> expected;
    if (c.logged) expected.push_back("Create keyboard map for " + *c.logged);
    // Comparing the whole list also shows that an unusable identifier logs nothing at Info level.
    EXPECT_EQ(capture.lines(mac::log_target, Level::Info), expected);
}

// The limit lies between 254 and 255 bytes, and a longer identifier is rejected, not shortened. In
// "not_utf8" the byte C3 opens a two-byte sequence, but 28 cannot continue one. The last row
// passes the length 7 so that the zero byte becomes part of the string; the identifier then ends
// before it, as "abc".
INSTANTIATE_TEST_SUITE_P(Table, LayoutIdentifiers,
                         ::testing::Values(IdCase{"missing", std::nullopt, std::nullopt},
                                           IdCase{"fits_254_bytes", std::string(254, 'i'), std::string(254, 'i')},
                                           IdCase{"too_long_255_bytes", std::string(255, 'i'), std::nullopt},
                                           IdCase{"not_utf8", std::string("com.\xC3\x28"), std::nullopt},
                                           IdCase{"utf8", std::string("com.\xC3\xA9t\xC3\xA9"),
                                                  std::string("com.\xC3\xA9t\xC3\xA9")},
                                           IdCase{"cut_at_zero_byte", std::string("abc\0def", 7), std::string("abc")}),
                         [](const auto& info) { return std::string(info.param.name); });

struct PostCase {
    const char* name;
    uint64_t flags;
    bool ignore_flags;
    uint16_t keycode;
    uint64_t expected;

    friend void PrintTo(const PostCase& c, std::ostream* os) { *os << c.name; }
};

// These stand for flags an event already carries when the platform creates it, so a test can tell
// whether they were kept, cleared or replaced.
constexpr uint64_t platform_flags = ev::flag::shift | ev::flag::secondary_fn | ev::flag::non_coalesced;

class PostKeyboardEvent : public Synthesis, public ::testing::WithParamInterface<PostCase> {};

TEST_P(PostKeyboardEvent, SetsFlagsMarksAndPostsToTheHidTap) {
    const auto& c = GetParam();
    // This must come before the event is created, because the event takes its initial flags at
    // creation.
    rec->set_initial_flags(platform_flags);
    mac::post_keyboard_event(c.flags, c.ignore_flags, ev::create_keyboard_event(nullptr, c.keycode, false), c.keycode);
    auto posted = rec->posted();
    ASSERT_EQ(posted.size(), 1u);
    EXPECT_EQ(posted[0].tap, ev::Tap::Hid);
    EXPECT_EQ(posted[0].event.flags, c.expected);
    EXPECT_EQ(posted[0].event.source_user_data, 100);
    EXPECT_EQ(posted[0].event.keycode, c.keycode);
}

// Given flags replace the event's own and are not merged with them, so zero clears them. Key code
// 0x67, F11, is the exception: zero leaves its flags alone, while a non-zero value still replaces
// them. With ignore_flags set, the control flag passed in has no effect on any part of the result.
INSTANTIATE_TEST_SUITE_P(
    Table, PostKeyboardEvent,
    ::testing::Values(PostCase{"zero_flags_clear_the_events_own", 0, false, 0x38, 0},
                      PostCase{"f11_keeps_its_own_flags_for_zero", 0, false, 0x67, platform_flags},
                      PostCase{"f11_takes_non_zero_flags", ev::flag::command, false, 0x67, ev::flag::command},
                      PostCase{"flags_replace_the_events_own", ev::flag::control, false, 0x00, ev::flag::control},
                      PostCase{"ignored_flags_keep_the_events_own", ev::flag::control, true, 0x00, platform_flags}),
    [](const auto& info) { return std::string(info.param.name); });

// The three keys show that key_up passes zero flags on: Shift loses the platform's flags, while
// F11 keeps them under its exception. The raw key shows that a code without a named key is posted
// as well.
TEST_F(Synthesis, KeyUpPostsOneKeyUpFromTheSimulatorsSource) {
    rec->set_initial_flags(platform_flags);
    auto sim = mac::input_simulator_new();
    mac::key_up(sim, Key{KeyId::Shift});
    mac::key_up(sim, Key{KeyId::F11});
    mac::key_up(sim, tappan::raw_key(0x1234));
    auto posted = rec->posted();
    ASSERT_EQ(posted.size(), 3u);
    EXPECT_EQ(posted[0].event.type, ev::EventType::KeyUp);
    EXPECT_EQ(posted[0].event.keycode, 0x38);
    EXPECT_EQ(posted[0].event.flags, 0u);
    EXPECT_EQ(posted[0].event.source, ev::SourceState::CombinedSession);
    EXPECT_EQ(posted[0].event.source_user_data, 100);
    EXPECT_EQ(posted[1].event.keycode, 0x67);
    EXPECT_EQ(posted[1].event.flags, platform_flags);
    EXPECT_EQ(posted[2].event.keycode, 0x1234);
}

TEST_F(Synthesis, KeyUpWithoutAnEventSourceCreatesNothing) {
    // The failure has to be set before the simulator is created, since that is when it asks for
    // its event source.
    rec->set_failing(ev::Creation::CombinedSessionSource);
    auto sim = mac::input_simulator_new();
    EXPECT_EQ(sim.event_source, nullptr);
    mac::key_up(sim, Key{KeyId::Shift});
    // Requests are counted even when they fail, so zero means that key_up stopped before trying to
    // create an event.
    EXPECT_EQ(rec->creation_requests(ev::Creation::KeyboardEvent), 0u);
    EXPECT_TRUE(rec->posted().empty());
}

TEST_F(Synthesis, KeyUpPostsNothingWhenTheEventIsNotCreated) {
    rec->set_failing(ev::Creation::KeyboardEvent);
    LogCapture capture;
    auto sim = mac::input_simulator_new();
    mac::key_up(sim, Key{KeyId::Shift});
    // The one request shows that key_up got as far as asking for the event, so the empty list of
    // posts comes from the failed creation.
    EXPECT_EQ(rec->creation_requests(ev::Creation::KeyboardEvent), 1u);
    EXPECT_TRUE(rec->posted().empty());
    // The capture also covers the simulator's creation, which is silent here because no
    // double-click interval was set.
    EXPECT_TRUE(capture.records().empty());
}

struct IntervalCase {
    const char* name;
    std::optional<double> seconds;  // none: the event class is missing
    uint32_t ms;
    // This cannot be derived from ms: 500 is both the default, which is not logged, and the value
    // of a real half second, which is.
    bool logged;

    friend void PrintTo(const IntervalCase& c, std::ostream* os) { *os << c.name; }
};

class DoubleClickInterval : public Synthesis, public ::testing::WithParamInterface<IntervalCase> {};

TEST_P(DoubleClickInterval, IsReadAtCreationAndLoggedWhenPositive) {
    const auto& c = GetParam();
    // Left unset, the backend behaves as if the event class were missing.
    if (c.seconds) rec->set_double_click_seconds(*c.seconds);
    LogCapture capture;
    auto sim = mac::input_simulator_new();
    EXPECT_EQ(sim.double_click_interval_ms, c.ms);
    std::vector<std::string> expected;
    if (c.logged) expected.push_back("double click interval: " + std::to_string(c.ms) + "ms");
    EXPECT_EQ(capture.lines(mac::log_target, Level::Info), expected);
}

// Seconds are multiplied by 1000 and truncated, so 0.3333 gives 333. The test for a positive value
// applies to the seconds, not to the result: 0.0004 becomes 0 ms and is still used and logged.
// Zero, negative values and NaN leave the default of 500. Converting a double that does not fit
// into a uint32_t is undefined in C++, so 1e12 and infinity must be capped at 4294967295 first.
INSTANTIATE_TEST_SUITE_P(
    Table, DoubleClickInterval,
    ::testing::Values(IntervalCase{"class_missing", std::nullopt, 500, false},
                      IntervalCase{"half_a_second", 0.5, 500, true}, IntervalCase{"truncated", 0.3333, 333, true},
                      IntervalCase{"zero", 0.0, 500, false}, IntervalCase{"negative", -1.0, 500, false},
                      IntervalCase{"nan", std::nan(""), 500, false},
                      IntervalCase{"below_a_millisecond", 0.0004, 0, true},
                      IntervalCase{"saturates", 1e12, 4294967295u, true},
                      IntervalCase{"infinite", std::numeric_limits<double>::infinity(), 4294967295u, true}),
    [](const auto& info) { return std::string(info.param.name); });

using SynthesisDeathTest = Synthesis;

// Google Test runs suites whose name ends in DeathTest before the others, so this one comes ahead
// of the test below that starts threads.
TEST_F(SynthesisDeathTest, APlatformExceptionFromTheIntervalStopsTheProgramNamingIt) {
    // In this style the child starts the program afresh and runs the test up to the death
    // statement, so the exception set above each statement is in place there too.
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    rec->set_double_click_exception(
        {platform::guard::PlatformException::Payload{"InternalInconsistency", "no settings"}});
    EXPECT_DEATH((void)mac::input_simulator_new(), "platform exception InternalInconsistency: no settings");
    // An exception without a payload has no name or reason to print, so it has a message of its
    // own.
    rec->set_double_click_exception({});
    EXPECT_DEATH((void)mac::input_simulator_new(), "the exception object was empty");
}

// The shared simulator belongs to the process, not to the fixture. The count of one below
// therefore needs this to be its first use in the process, with this test's backend installed.
TEST_F(Synthesis, TheSharedSimulatorIsCreatedOnceUnderConcurrentFirstUse) {
    std::vector<std::thread> threads;
    // The vector has its full size before any thread starts, so each thread writes to its own
    // element and nothing is reallocated; no lock is needed.
    std::vector<mac::SharedInputSimulator*> seen(8);
    for (std::size_t i = 0; i < seen.size(); ++i)
        threads.emplace_back([&seen, i] { seen[i] = &mac::shared_input_simulator(); });
    // The joins must come before the results are read, as they make the threads' writes visible
    // here.
    for (auto& t : threads) t.join();
    for (auto* s : seen) EXPECT_EQ(s, seen[0]);
    // Equal addresses alone would not rule out that the creation ran twice on the same object; the
    // single request for an event source does.
    EXPECT_EQ(rec->creation_requests(ev::Creation::CombinedSessionSource), 1u);
    ASSERT_NE(seen[0]->simulator.event_source, nullptr);
    EXPECT_EQ(seen[0]->simulator.event_source->state, ev::SourceState::CombinedSession);
}

}  // namespace

/*
 * Checks how input sources are looked up, how a source's id is copied into a caller's buffer and
 * how key presses become text. The lookups are free functions that answer from the installed
 * backend, so their test installs a RecordingBackend and fills it first. The copying and
 * translating tests hand over a source or a hand-made layout directly. Translation cases are
 * sequences of keys, because one state variable passes from key to key and decides what the next
 * one types.
 */
#include "platform/events/input_source.h"

#include "platform/events/backend.h"
#include "platform/events/recording_backend.h"

#include <gtest/gtest.h>

#include <array>
#include <cctype>
#include <string>

namespace {

namespace ev = platform::events;

TEST(InputSources, TheRecordingBackendAnswersEachQueryWithItsOwnSource) {
    auto rec = std::make_shared<ev::RecordingBackend>();
    ev::install_backend(rec);
    auto layout_source = std::make_shared<const ev::InputSource>(ev::InputSource{"layout", ev::LayoutData{}});
    // Just this query gets a source, so the null answers below show that the other two do not fall
    // back to it. Shared pointers compare by address, so the same object has to come back.
    rec->set_input_source(ev::SourceQuery::CurrentKeyboardLayout, layout_source);
    rec->set_keyboard_type(40);
    EXPECT_EQ(ev::copy_input_source(ev::SourceQuery::CurrentKeyboard), nullptr);
    EXPECT_EQ(ev::copy_input_source(ev::SourceQuery::CurrentKeyboardLayout), layout_source);
    EXPECT_EQ(ev::copy_input_source(ev::SourceQuery::CurrentAsciiCapableKeyboardLayout), nullptr);
    EXPECT_EQ(ev::keyboard_type(), 40u);
}

struct IdCase {
    std::optional<std::string> id;
    std::size_t size;
    bool fits;

    friend void PrintTo(const IdCase& c, std::ostream* os) {
        *os << (c.id ? std::to_string(c.id->size()) + " bytes" : "no id") << " into " << c.size;
    }
};

class CopySourceId : public ::testing::TestWithParam<IdCase> {};

TEST_P(CopySourceId, CopiesWithAZeroByteOnlyWhenBothFit) {
    const auto& c = GetParam();
    ev::InputSource source{c.id, std::nullopt};
    std::array<char, 400> buffer;
    // The fill exposes a zero byte that was never written: for "abc" with size 4, the fourth byte
    // must change from x to zero.
    buffer.fill('x');
    // The size passed on must not exceed the real array, or a larger table entry would let the
    // copy run past its end.
    ASSERT_LE(c.size, buffer.size());
    EXPECT_EQ(ev::copy_source_id(source, buffer.data(), c.size), c.fits);
    if (c.fits) {
        EXPECT_EQ(std::string(buffer.data(), c.id->size()), *c.id);
        EXPECT_EQ(buffer[c.id->size()], '\0');
    }
}

// The zero byte needs room of its own: 254 characters plus one fill 255 exactly, while 255 plus
// one do not fit. An empty id still needs one byte, and a missing id fails even with 255 bytes to
// spare.
INSTANTIATE_TEST_SUITE_P(Table, CopySourceId,
                         ::testing::Values(IdCase{"abc", 4, true}, IdCase{"abc", 3, false}, IdCase{"", 1, true},
                                           IdCase{"", 0, false}, IdCase{std::nullopt, 255, false},
                                           IdCase{std::string(254, 'k'), 255, true},
                                           IdCase{std::string(255, 'k'), 255, false}));

// Key 0x21 is a dead circumflex; 0x22 types "e", or "ê" after the circumflex; 0x23 types "p".
ev::KeyLayout circumflex_layout() {
    ev::KeyLayout layout;
    layout.output = {{0x22, u"e"}, {0x23, u"p"}, {0x24, u"long"}};
    // Key 0x21 sets the state to 7, which the two tables below use as their key. Key 0x22 has a
    // composition for 7. Key 0x23 has none, so it yields the terminator and then its own text,
    // "^p".
    layout.dead_keys = {{0x21, 7}};
    layout.compositions = {{{7, 0x22}, u"\u00EA"}};
    layout.terminators = {{7, u"^"}};
    return layout;
}

struct TranslateStep {
    uint16_t keycode;
    // Empty text means that the key typed nothing, nullopt that the translation failed.
    std::optional<std::u16string> text;
    uint32_t state_after;
};

struct TranslateCase {
    const char* name;
    ev::KeyAction action;
    uint32_t modifiers;
    uint32_t options;
    std::vector<TranslateStep> steps;

    friend void PrintTo(const TranslateCase& c, std::ostream* os) { *os << c.name; }
};

class TranslateKey : public ::testing::TestWithParam<TranslateCase> {};

TEST_P(TranslateKey, TypesTheLayoutsTextCarryingTheDeadKeyState) {
    const auto& c = GetParam();
    const auto layout = circumflex_layout();
    // Lives outside the loop because translate_key reads and updates it: 0x21 leaves 7, and the
    // following 0x22 turns that into "ê" and 0.
    uint32_t state = 0;
    for (const auto& step : c.steps) {
        SCOPED_TRACE(step.keycode);
        EXPECT_EQ(ev::translate_key(layout, step.keycode, c.action, c.modifiers, 40, c.options, state, 4), step.text);
        EXPECT_EQ(state, step.state_after);
    }
}

INSTANTIATE_TEST_SUITE_P(
    Table, TranslateKey,
    ::testing::Values(
        TranslateCase{
            "plain", ev::KeyAction::Display, 0, 0x80000000, {{0x22, u"e", 0}, {0x23, u"p", 0}, {0x00, u"", 0}}},
        TranslateCase{"composes", ev::KeyAction::Display, 0, 0x80000000, {{0x21, u"", 7}, {0x22, u"\u00EA", 0}}},
        TranslateCase{"state survives silent keys",
                      ev::KeyAction::Display,
                      0,
                      0,
                      {{0x21, u"", 7}, {0x00, u"", 7}, {0x22, u"\u00EA", 0}}},
        TranslateCase{"terminator", ev::KeyAction::Display, 0, 0, {{0x21, u"", 7}, {0x23, u"^p", 0}}},
        TranslateCase{
            "no dead keys", ev::KeyAction::Display, 0, ev::translate_no_dead_keys, {{0x21, u"^", 0}, {0x22, u"e", 0}}},
        TranslateCase{"key up types nothing", ev::KeyAction::Up, 0, 0, {{0x22, u"", 0}, {0x21, u"", 0}}},
        TranslateCase{"modifiers are not described", ev::KeyAction::Display, 0x02, 0, {{0x22, std::nullopt, 0}}}),
    [](const auto& info) {
        // Googletest wants names of letters, digits and underscores, so "no dead keys" becomes
        // no_dead_keys.
        std::string n = info.param.name;
        for (auto& ch : n)
            if (!std::isalnum(static_cast<unsigned char>(ch))) ch = '_';
        return n;
    });

TEST(TranslateKeyLimit, FailsWhenTheTextDoesNotFit) {
    const auto layout = circumflex_layout();
    uint32_t state = 0;
    // The limit counts UTF-16 units without a terminator: "long" passes at 4, and at 3 the call
    // fails instead of shortening the text.
    EXPECT_EQ(ev::translate_key(layout, 0x24, ev::KeyAction::Display, 0, 0, 0, state, 3), std::nullopt);
    EXPECT_EQ(ev::translate_key(layout, 0x24, ev::KeyAction::Display, 0, 0, 0, state, 4), u"long");
}

}  // namespace

// What the Display tab offers from the core's answers and what its switches store.

#include "ui/desktop/pages/settings/display_rules.h"

#include <gtest/gtest.h>

#include <ostream>

#include "tests/support/log_capture.h"

namespace quillmar::desktop::settings::display {
namespace {

using quillmar::testing::LogCapture;
using vorn_common::log::Level;

// Checks the rules behind the Display tab without building a widget: the core's texts go in, and
// choices, numbers or texts to store come out. The answers about codecs and privacy modes are
// tables run as parameterised tests, where each row gives the expected result and whether a
// warning must be logged. The remaining rules are checked in plain tests, two of them looping over
// small tables of their own. A LogCapture is made before the rule is called, so that it sees the
// warnings of that call.
struct CodecCase {
    const char* label;
    const char* answer;
    QStringList codecs;
    bool logged;
};
// GoogleTest finds this overload through the namespace of its argument and prints the label in
// place of the struct's bytes, so it must stay in the same namespace as CodecCase.
void PrintTo(const CodecCase& c, std::ostream* os) { *os << c.label; }

// clang-format off
const CodecCase kCodecs[] = {
    {.label = "h264 only", .answer = R"({"h264": true})", .codecs = {"h264"}, .logged = false},
    {.label = "both", .answer = R"({"h265": true, "h264": true})", .codecs = {"h264", "h265"}, .logged = false},
    {.label = "h265 only", .answer = R"({"h264": false, "h265": true})", .codecs = {"h265"}, .logged = false},
    {.label = "none offered", .answer = "{}", .codecs = {}, .logged = false},
    {.label = "not JSON", .answer = "h264", .codecs = {}, .logged = true},
    {.label = "a list", .answer = R"(["h264"])", .codecs = {}, .logged = true},
    {.label = "a first member that is not a boolean ends the list", .answer = R"({"h264": "yes", "h265": true})",
     .codecs = {}, .logged = true},
    {.label = "a second member that is not a boolean", .answer = R"({"h264": true, "h265": 1})",
     .codecs = {"h264"}, .logged = true},
};
// clang-format on

class HardwareCodecs : public ::testing::TestWithParam<CodecCase> {};

TEST_P(HardwareCodecs, FollowTheCoresAnswer) {
    const CodecCase& c = GetParam();
    LogCapture log;
    EXPECT_EQ(hardwareCodecs(QString::fromUtf8(c.answer)), c.codecs);
    const auto lines = log.lines("ui::settings", Level::Warn);
    // Checked both ways: a faulty answer must leave a warning and a good one must leave none. A
    // logged answer can still be used in part: {"h264": true, "h265": 1} gives h264 and a warning.
    EXPECT_EQ(!lines.empty(), c.logged);
    for (const std::string& line : lines) {
        // rfind with position 0 matches only at the start of the line. Just the prefix is
        // compared, because the error text after it depends on the fault.
        EXPECT_EQ(line.rfind("failed to parse supported hwdecodings, err=", 0), 0u) << line;
    }
}

INSTANTIATE_TEST_SUITE_P(DisplayRules, HardwareCodecs, ::testing::ValuesIn(kCodecs));

TEST(DisplayRules, TheCodecCardAddsOfferedHardwareAfterTheSoftwareCodecs) {
    const std::vector<RadioCard> cards = radioCards(QStringLiteral(R"({"h264": true})"));
    ASSERT_EQ(cards.size(), 4u);
    // The codec card is taken by its position, so it has to stay the last of the four; the key
    // check below catches a change of order.
    const RadioCard& codec = cards.back();
    EXPECT_EQ(codec.key, QStringLiteral("codec-preference"));
    QStringList labels;
    QStringList values;
    for (const Choice& choice : codec.choices) {
        labels << choice.label;
        values << choice.value;
    }
    // Labels and values are collected in the same order, so each label can be held against the
    // value at its place: "H264" is shown and "h264" is stored.
    EXPECT_EQ(labels, QStringList({"Auto", "VP8", "VP9", "AV1", "H264"}));
    EXPECT_EQ(values, QStringList({"auto", "vp8", "vp9", "av1", "h264"}));
    // An answer that cannot be parsed leaves the card with auto, vp8, vp9 and av1; it does not
    // remove the card.
    EXPECT_EQ(radioCards(QStringLiteral("{]")).back().choices.size(), 4u);
}

// Without a value, choices means that there is no card. A list that is too short and a list that
// is rejected both end that way, and only logged tells them apart. One bad entry rejects the whole
// list, whereas the codecs keep what was read before the fault.
struct PrivacyCase {
    const char* label;
    const char* answer;
    std::optional<std::vector<Choice>> choices;
    bool logged;
};
void PrintTo(const PrivacyCase& c, std::ostream* os) { *os << c.label; }

// clang-format off
const PrivacyCase kPrivacy[] = {
    {.label = "two implementations in their order",
     .answer = R"([["privacy_mode_impl_mag", "privacy_mode_impl_mag_tip"], ["privacy_mode_impl_virtual_display", "privacy_mode_impl_virtual_display_tip"]])",
     .choices = std::vector<Choice>{{"privacy_mode_impl_mag_tip", "privacy_mode_impl_mag"},
                                    {"privacy_mode_impl_virtual_display_tip", "privacy_mode_impl_virtual_display"}},
     .logged = false},
    {.label = "one implementation shows no card", .answer = R"([["privacy_mode_impl_mag", "Mag"]])",
     .choices = std::nullopt, .logged = false},
    {.label = "none", .answer = "[]", .choices = std::nullopt, .logged = false},
    {.label = "not JSON", .answer = "[[", .choices = std::nullopt, .logged = true},
    {.label = "an object", .answer = R"({"a": "b"})", .choices = std::nullopt, .logged = true},
    {.label = "an entry that is not a pair of texts", .answer = R"([["a", "A"], ["b", 2]])",
     .choices = std::nullopt, .logged = true},
    {.label = "an entry of three texts", .answer = R"([["a", "A"], ["b", "B", "x"]])",
     .choices = std::nullopt, .logged = true},
};
// clang-format on

class PrivacyModes : public ::testing::TestWithParam<PrivacyCase> {};

TEST_P(PrivacyModes, OfferACardOnlyForTwoOrMore) {
    const PrivacyCase& c = GetParam();
    LogCapture log;
    // The comparison covers the order of the choices too. The core sends the value first and the
    // text second, while a Choice holds the label first, so the pairs come out swapped.
    EXPECT_EQ(privacyModeChoices(QString::fromUtf8(c.answer)), c.choices);
    const auto lines = log.lines("ui::settings", Level::Warn);
    EXPECT_EQ(!lines.empty(), c.logged);
    for (const std::string& line : lines) {
        EXPECT_EQ(line.rfind("failed to parse supported privacy mode impls, err=", 0), 0u) << line;
    }
}

INSTANTIATE_TEST_SUITE_P(DisplayRules, PrivacyModes, ::testing::ValuesIn(kPrivacy));

TEST(DisplayRules, AStoredTrackpadSpeedThatIsNotAWholeNumberReadsAsAHundred) {
    // A text has to be a whole number from end to end: "12.5" gives 100 and is not cut to 12. The
    // empty text gives 100 as well.
    const std::pair<const char*, int> cases[] = {{"300", 300}, {"abc", 100}, {"", 100}, {"12.5", 100}, {"10", 10}};
    for (const auto& [stored, speed] : cases) {
        EXPECT_EQ(trackpadSpeed(QString::fromLatin1(stored)), speed) << stored;
    }
}

// checked and customClient go into the rule, and stored is the text expected back. An empty text
// and "N" are different results here, although both stand for an unticked box.
struct ToggleCase {
    const char* key;
    bool checked;
    bool customClient;
    const char* stored;
};

// view_only runs through all four combinations of tick and build, so each input is seen to matter
// by itself. The file copy rows show the key that stores "N" in an ordinary build too, and
// privacy_mode shows that the empty text is not special to view_only.
TEST(DisplayRules, AnUntickedDefaultOptionStoresNOnlyForFileCopyOrACustomisedBuild) {
    // clang-format off
    const ToggleCase cases[] = {
        {.key = "view_only", .checked = true, .customClient = false, .stored = "Y"},
        {.key = "view_only", .checked = true, .customClient = true, .stored = "Y"},
        {.key = "view_only", .checked = false, .customClient = false, .stored = ""},
        {.key = "view_only", .checked = false, .customClient = true, .stored = "N"},
        {.key = "enable-file-copy-paste", .checked = false, .customClient = false, .stored = "N"},
        {.key = "enable-file-copy-paste", .checked = true, .customClient = false, .stored = "Y"},
        {.key = "privacy_mode", .checked = false, .customClient = false, .stored = ""},
    };
    // clang-format on
    for (const ToggleCase& c : cases) {
        EXPECT_EQ(otherOptionValue(QString::fromLatin1(c.key), c.checked, c.customClient), QLatin1String(c.stored))
            << c.key << " " << c.checked << " " << c.customClient;
    }
    // Reading is exact: a lower-case "y" counts as off, just like the empty text, so a tick has to
    // be stored as the capital letter.
    EXPECT_TRUE(otherOptionChecked(QStringLiteral("Y")));
    EXPECT_FALSE(otherOptionChecked(QString()));
    EXPECT_FALSE(otherOptionChecked(QStringLiteral("y")));
}

}  // namespace
}  // namespace quillmar::desktop::settings::display

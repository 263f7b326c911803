/*
 * Runs texts through lists of validation rules and through the password strength estimate, and
 * compares the results with tables. The rule tables expect the names of the failed rules in list
 * order, which depends on a translator that returns its key unchanged. Further tests swap in
 * translators that alter each key, to show when translation happens and how the failure message is
 * put together. The strength tests first fix the score limits and then follow real passwords
 * through score, strength and level.
 */
#include "ui/common/password_rules.h"

#include <gtest/gtest.h>

namespace quillmar::common {
namespace {

// Used as the translator, it leaves the built-in keys as the rule names, so the tables can spell
// them directly.
QString identity(const QString& key) { return key; }

// Keeps the order of the rules, so a changed order in passwordRules or changeIdRules fails the
// tables as well as a changed verdict. An empty list means that the text passes.
QStringList failedNames(const ValidationRules& rules, const QString& text) {
    QStringList names;
    for (const auto& rule : rules) {
        if (!rule->validate(text)) {
            names << rule->name();
        }
    }
    return names;
}

struct RuleCase {
    const char* name;
    QString text;
    QStringList failed;
};

// clang-format off
const RuleCase kPasswordCases[] = {
    {.name = "ThreeCharactersOfEachKind", .text = "aB3", .failed = {"length>=8"}},
    {.name = "SharpSIsLowerCase", .text = "\u00df", .failed = {"digit", "uppercase", "length>=8"}},
    {.name = "CapitalSharpSIsUpperCase", .text = "\u1e9e", .failed = {"digit", "lowercase", "length>=8"}},
    {.name = "DigitsAndSymbolsHaveNoCase", .text = "12#$%^&*", .failed = {"uppercase", "lowercase"}},
    {.name = "UncasedLettersHaveNoCase", .text = "\u4e2d\u6587\u5b57\u5b57\u5b57\u5b57\u5b57\u5b57",
     .failed = {"digit", "uppercase", "lowercase"}},
    {.name = "FullWidthDigitsAreNotDigits", .text = "Abcdefg\uff11", .failed = {"digit"}},
    {.name = "EightCodeUnits", .text = "Abcdef1\U0001F600", .failed = {}},
    {.name = "Empty", .text = "", .failed = {"digit", "uppercase", "lowercase", "length>=8"}},
};

// Both ends of the length range are allowed: 6 and 16 characters pass, 5 and 17 fail. The rules
// are independent, so "1abcdef" fails just for its first character, while the empty text fails all
// three.
const RuleCase kIdCases[] = {
    {.name = "SixteenCharacters", .text = "abcdefghijklmnop", .failed = {}},
    {.name = "SeventeenCharacters", .text = "abcdefghijklmnopq", .failed = {"length 6 to 16"}},
    {.name = "FiveCharacters", .text = "a1234", .failed = {"length 6 to 16"}},
    {.name = "SixCharacters", .text = "a12345", .failed = {}},
    {.name = "ADigitFirst", .text = "1abcdef", .failed = {"starts with a letter"}},
    {.name = "AFullStopInside", .text = "abc.def", .failed = {"allowed characters"}},
    {.name = "DashAndUnderscore", .text = "a-b_c-d", .failed = {}},
    {.name = "ALetterBeyondAscii", .text = "abc\u00e4ef", .failed = {"allowed characters"}},
    {.name = "Empty", .text = "", .failed = {"starts with a letter", "length 6 to 16", "allowed characters"}},
};
// clang-format on

class PasswordRulesTest : public ::testing::TestWithParam<RuleCase> {};

TEST_P(PasswordRulesTest, FailTheRulesOfTheText) {
    EXPECT_EQ(failedNames(passwordRules(identity), GetParam().text), GetParam().failed);
}

// GoogleTest builds the test name from this text, so the name of each row must be unique and hold
// no spaces or punctuation.
INSTANTIATE_TEST_SUITE_P(Texts, PasswordRulesTest, ::testing::ValuesIn(kPasswordCases),
                         [](const auto& info) { return std::string(info.param.name); });

class IdRulesTest : public ::testing::TestWithParam<RuleCase> {};

TEST_P(IdRulesTest, FailTheRulesOfTheText) {
    EXPECT_EQ(failedNames(changeIdRules(identity), GetParam().text), GetParam().failed);
}

INSTANTIATE_TEST_SUITE_P(Ids, IdRulesTest, ::testing::ValuesIn(kIdCases),
                         [](const auto& info) { return std::string(info.param.name); });

TEST(ValidationRules, NamesAreTranslatedAndTheRangeIsFilledInAfterwards) {
    const Translate german = [](const QString& key) {
        // The translation still contains the placeholders, so the numbers have to be filled in
        // after the lookup. Filled in before, the key would be "length 6 to 16", which matches
        // nothing here and would come out as "[length 6 to 16]".
        if (key == "length %min% to %max%") return QStringLiteral("Länge %min% bis %max%");
        if (key == "lowercase") return QStringLiteral("Kleinbuchstabe");
        return QStringLiteral("[") + key + "]";
    };
    EXPECT_EQ(LengthRangeValidationRule(german, 6, 16).name(), QStringLiteral("Länge 6 bis 16"));
    EXPECT_EQ(LowercaseValidationRule(german).name(), QStringLiteral("Kleinbuchstabe"));
    // The minimum is part of the key itself: 8 gives "length>=8" before the translator sees it.
    EXPECT_EQ(MinCharactersValidationRule(german, 8).name(), QStringLiteral("[length>=8]"));
    EXPECT_EQ(RegexValidationRule(german, "starts with a letter", "^[a-zA-Z]").name(),
              QStringLiteral("[starts with a letter]"));
}

TEST(ValidationRules, APatternThatMatchesTheEmptyTextStillFailsIt) {
    // ".*" does match the empty text, so this false needs a check for emptiness apart from the
    // pattern.
    EXPECT_FALSE(RegexValidationRule(identity, "anything", ".*").validate(""));
    EXPECT_TRUE(RegexValidationRule(identity, "anything", ".*").validate(" "));
}

TEST(ValidationRules, TheMessageNamesTheFailedRulesAfterPromptAndTwoSpaces) {
    const Translate german = [](const QString& key) {
        return key == "Prompt" ? QStringLiteral("Hinweis") : QStringLiteral("<") + key + ">";
    };
    const ValidationRules rules = changeIdRules(german);
    // "a1234" has five characters and breaks the length rule alone. Several failures are joined
    // with a comma and a space, and a text that passes gives an empty string without the prompt.
    EXPECT_EQ(failedRulesMessage(rules, "a1234", german), QStringLiteral("Hinweis:  <length 6 to 16>"));
    EXPECT_EQ(failedRulesMessage(rules, "", german),
              QStringLiteral("Hinweis:  <starts with a letter>, <length 6 to 16>, <allowed characters>"));
    EXPECT_EQ(failedRulesMessage(rules, "alice_01", german), QString());
}

struct ScoreCase {
    double log10Guesses;
    int score;
};

// A limit belongs to the higher score: 2.999 still gives 0 and 3 gives 1. From 10 upwards the
// score stays at 4.
TEST(PasswordStrength, GuessesGiveScoresAtThreeSixEightAndTen) {
    // clang-format off
    const ScoreCase cases[] = {{0, 0}, {2.999, 0}, {3, 1}, {5.999, 1}, {6, 2}, {7.999, 2}, {8, 3}, {9.999, 3},
                               {10, 4}, {40, 4}};
    // clang-format on
    for (const ScoreCase& c : cases) {
        // The guess count is streamed so that a failure names its row; the loop itself gives no
        // hint.
        EXPECT_EQ(strengthScore(c.log10Guesses), c.score) << c.log10Guesses;
    }
}

struct LevelCase {
    const char* name;
    QString password;
    double strength;
    StrengthLevel level;
};

// The estimator's bits for these, times 0.301: 0, 1.15, 4.59, 6.91, 8.96, 14.07.
// clang-format off
const LevelCase kLevelCases[] = {
    {.name = "Empty", .password = "", .strength = 0, .level = StrengthLevel::none},
    {.name = "AWordOfTheDictionary", .password = "password", .strength = 0, .level = StrengthLevel::weak},
    {.name = "ASequence", .password = "abc123", .strength = 0, .level = StrengthLevel::weak},
    {.name = "AWordAndAYear", .password = "Summer2019", .strength = 0.25, .level = StrengthLevel::weak},
    {.name = "AWordADigitAndALetter", .password = "zebra7q", .strength = 0.5, .level = StrengthLevel::medium},
    {.name = "FiveMixedCharacters", .password = "Xq7zR", .strength = 0.75, .level = StrengthLevel::strong},
    {.name = "ALongMixedPassword", .password = "Tr0ub4dor&3", .strength = 1, .level = StrengthLevel::strong},
};
// clang-format on

class StrengthLevelTest : public ::testing::TestWithParam<LevelCase> {};

// The strength is the score in quarters. "Summer2019" at 4.59 scores 1, so 0.25, which is below
// 0.33 and weak; "zebra7q" at 6.91 scores 2, so 0.5 and medium; "Xq7zR" at 8.96 scores 3, so 0.75,
// which is above 0.67 and strong. The empty text and "password" both have strength 0, yet only the
// empty one has level none.
TEST_P(StrengthLevelTest, FollowsTheEstimateAndTheThresholdsOfTheSetPasswordDialog) {
    EXPECT_DOUBLE_EQ(passwordStrength(GetParam().password), GetParam().strength);
    EXPECT_EQ(strengthLevel(GetParam().password, 0.33, 0.67), GetParam().level);
}

INSTANTIATE_TEST_SUITE_P(Passwords, StrengthLevelTest, ::testing::ValuesIn(kLevelCases),
                         [](const auto& info) { return std::string(info.param.name); });

}  // namespace
}  // namespace quillmar::common

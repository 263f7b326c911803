/*
 * Checks how a key and a language become a text. A Translations object holds a table for each
 * language added to it; translate() tries the wanted language, then English, and at last gives
 * back the key itself. effectiveLanguage() comes before that and picks the language from the
 * option and the system's locale. The small tables of sample() fix these rules, and the tests on
 * builtIn() check the texts that the core brings along.
 */
#include <gtest/gtest.h>

#include <nlohmann/json.hpp>

#include "host/core/state/translations.h"

namespace quillmar::core::state {
namespace {

struct LanguageCase {
    const char* langOption;
    const char* locale;
    const char* expected;
};

class EffectiveLanguage : public ::testing::TestWithParam<LanguageCase> {};

// An empty option and "default" both leave the choice to the locale, which is passed on whole:
// "de_DE" is not cut to "de" at this stage.
INSTANTIATE_TEST_SUITE_P(Rule, EffectiveLanguage,
                         ::testing::Values(LanguageCase{"", "de_DE", "de_DE"},
                                           LanguageCase{"default", "de_DE", "de_DE"}, LanguageCase{"fr", "de_DE", "fr"},
                                           LanguageCase{"en", "de", "en"}));

TEST_P(EffectiveLanguage, OptionWinsUnlessUnsetOrDefault) {
    EXPECT_EQ(Translations::effectiveLanguage(GetParam().langOption, GetParam().locale), GetParam().expected);
}

// A table line is a key, a tab and the text. The tables also hold a comment, an empty line and a
// line without a tab, which must not disturb the entries around them. The doubled backslash puts a
// backslash and an n into the table, which reading turns into a line break, whereas a plain \n
// ends the entry.
Translations sample() {
    Translations t;
    t.addLanguage({"en", "English"}, "# comment\nHello\tHello\nTwo\tLine one\\nline two\nOnlyEn\tEnglish only\n");
    t.addLanguage({"de", "Deutsch"}, "Hello\tHallo\n\nbroken line without tab\n");
    t.addLanguage({"zh_TW", "Chinese (Taiwan)"}, "Hello\tHi-TW\n");
    return t;
}

struct TranslateCase {
    const char* key;
    const char* language;
    const char* expected;
};

class Translate : public ::testing::TestWithParam<TranslateCase> {};

// A region or character set without a table of its own falls back to the bare language, so "de_AT"
// and "de-DE.UTF-8" both find "de". Hyphen, underscore and letter case make no difference, so
// "zh-TW" and "zh_tw" both reach "zh_TW".
INSTANTIATE_TEST_SUITE_P(
    Lookup, Translate,
    ::testing::Values(TranslateCase{"Hello", "de", "Hallo"}, TranslateCase{"Hello", "de_AT", "Hallo"},
                      TranslateCase{"Hello", "de-DE.UTF-8", "Hallo"}, TranslateCase{"Hello", "zh-TW", "Hi-TW"},
                      TranslateCase{"Hello", "zh_tw", "Hi-TW"}, TranslateCase{"Hello", "xx", "Hello"},
                      TranslateCase{"OnlyEn", "de", "English only"}, TranslateCase{"Two", "en", "Line one\nline two"},
                      TranslateCase{"no such key", "de", "no such key"}, TranslateCase{"", "en", ""}));

TEST_P(Translate, FallsBackToEnglishThenToTheKey) {
    EXPECT_EQ(sample().translate(GetParam().key, GetParam().language), GetParam().expected);
}

TEST(Languages, ListInTableOrderAsCodeNamePairs) {
    // The order is that of the addLanguage() calls; sorted by code, "de" would come first. The J
    // in the raw string's delimiter is needed because the text itself contains a closing
    // parenthesis followed by a quote.
    EXPECT_EQ(nlohmann::json::parse(sample().languagesJson()),
              nlohmann::json::parse(R"J([["en","English"],["de","Deutsch"],["zh_TW","Chinese (Taiwan)"]])J"));
}

TEST(BuiltIn, EnglishComesFirstAndCoversTheCoreAnswers) {
    const auto& t = Translations::builtIn();
    ASSERT_FALSE(t.languages().empty());
    EXPECT_EQ(t.languages().front().code, "en");
    // hasKey() is asked here because translate() hides a gap: it gives back the key when no table
    // has it.
    for (const char* key : {"not supported on this platform", "wrong-2fa-code", "Invalid server address",
                            "Failed to set the PIN", "Timeout"})
        EXPECT_TRUE(t.hasKey(key, "en")) << key;
    EXPECT_FALSE(t.hasKey("no such key", "en"));
}

TEST(BuiltIn, ThePeerAreasKeysReadAsEnglishSentences) {
    const auto& t = Translations::builtIn();
    // German is asked for but English is expected, so these keys rest on the fallback, and adding
    // a different German text for one would fail the test. A null `english` demands only that some
    // text other than the key comes back.
    for (auto [key, english] : {std::pair{"WOL", "Wake on LAN"},
                                {"Exist in", "Exists in"},
                                {"Can not be empty", "Cannot be empty"},
                                {"Username missed", "The username is missing"},
                                {"Failed to push to server", "Failed to push to the server"},
                                {"empty_address_book_tip", nullptr},
                                {"ab_web_console_tip", nullptr}})
        if (english)
            EXPECT_EQ(t.translate(key, "de"), english) << key;
        else
            EXPECT_NE(t.translate(key, "de"), key) << key;
}

TEST(BuiltIn, TheSettingsAndPluginKeysReadAsEnglishSentences) {
    const auto& t = Translations::builtIn();
    // "Unlock Security Settings" and "Uninstall" have texts equal to their keys. The braces around
    // the name belong to the key and are absent from the text.
    for (auto [key, english] : {std::pair{"Logout", "Log out"},
                                {"ScrollAuto", "Scroll automatically"},
                                {"Accept sessions via both", "Accept sessions via password and click"},
                                {"Install {Quillmar} Printer", "Install Quillmar Printer"},
                                {"Unlock Security Settings", "Unlock Security Settings"},
                                {"Uninstall", "Uninstall"},
                                {"Slogan_tip", nullptr},
                                {"printer-{Quillmar}-ready-tip", nullptr},
                                {"confirm_clear_Wayland_screen_selection_tip", nullptr}})
        if (english)
            EXPECT_EQ(t.translate(key, "de"), english) << key;
        else
            EXPECT_NE(t.translate(key, "de"), key) << key;
}

}  // namespace
}  // namespace quillmar::core::state

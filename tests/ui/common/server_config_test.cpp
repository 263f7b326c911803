/*
 * Pins down the text form in which a server configuration is exported and read back. encode()
 * writes the trimmed fields as a JSON object, turns that into URL-safe Base64 and reverses the
 * characters. decode() takes such a text in either Base64 alphabet, or a plain JSON object whose
 * values keep their spaces. One table of cases drives the decode tests and a second one drives
 * trimSpace().
 */
#include "ui/common/server_config.h"

#include <gtest/gtest.h>

#include <algorithm>

namespace quillmar::common {
namespace {

// Works on its own copy, so a table entry can be written as ordinary Base64 and flipped into the
// order an export has.
std::string reversed(std::string text) {
    std::reverse(text.begin(), text.end());
    return text;
}

TEST(ServerConfigCodec, HostAbcExportsTheKnownText) {
    // {"host":"abc","relay":"","api":"","key":""} is 43 characters; its export text is 60.
    const ServerConfig config{.idServer = "abc"};
    // 43 bytes are 14 groups of three and one byte over, so the Base64 has 15 groups of four, 60
    // characters, and ends in two padding signs. Reversed, those signs lead the text.
    const std::string text = config.encode();
    EXPECT_EQ(text, "==QfiIiOikXZrJCLiIiOikGchJCLiIiOikXYsVmciwiIjJWYiojI0N3boJye");
    EXPECT_EQ(text.size(), 60u);
    const auto decoded = ServerConfig::decode(text);
    ASSERT_TRUE(decoded.ok());
    EXPECT_EQ(*decoded, config);
}

TEST(ServerConfigCodec, TheExportIsOfTheTrimmedFieldsAndDecodesBackToThem) {
    // The blanks differ on purpose: ASCII ones around the first three fields, a no-break and an
    // ideographic space around the key. A trim that knew ASCII alone would leave the key wrong.
    const ServerConfig config{.idServer = "  id.example.com\n",
                              .relayServer = "\trelay.example.com:21117",
                              .apiServer = "https://api.example.com ",
                              .key = "\u00a0OeVuKk5nlHiXp+APNn0Y3pC1Iwpwn44JGqrQCsWqmBw=\u3000"};
    const auto decoded = ServerConfig::decode(config.encode());
    ASSERT_TRUE(decoded.ok());
    EXPECT_EQ(*decoded, ServerConfig::trimmed(config));
    EXPECT_EQ(decoded->key, "OeVuKk5nlHiXp+APNn0Y3pC1Iwpwn44JGqrQCsWqmBw=");
}

TEST(ServerConfigCodec, TheExportUsesTheUrlSafeAlphabetAndEitherAlphabetDecodes) {
    // "~~~" and "???" make the Base64 digits 62 and 63.
    const ServerConfig config{.idServer = "~~~?\?\?>>>"};
    const std::string text = config.encode();
    // Without one of these two characters the replacements below would change nothing and the
    // second half would prove nothing.
    ASSERT_TRUE(text.find('-') != std::string::npos || text.find('_') != std::string::npos) << text;
    EXPECT_EQ(text.find_first_of("+/"), std::string::npos);
    std::string standard = text;
    std::replace(standard.begin(), standard.end(), '-', '+');
    std::replace(standard.begin(), standard.end(), '_', '/');
    const auto decoded = ServerConfig::decode(standard);
    ASSERT_TRUE(decoded.ok());
    EXPECT_EQ(decoded->idServer, config.idServer);
}

struct DecodeCase {
    const char* name;
    std::string text;
    bool ok;
    // Compared only when ok is true; the failing cases leave it empty.
    ServerConfig expected;
};

// clang-format off
const DecodeCase kDecodeCases[] = {
    {.name = "PlainJsonWithOnlyAHost", .text = R"({"host":"id.example.com"})", .ok = true,
     .expected = {.idServer = "id.example.com"}},
    {.name = "PlainJsonKeepsItsSpaces", .text = R"( {"host":" a ","key":"k"} )", .ok = true,
     .expected = {.idServer = " a ", .key = "k"}},
    {.name = "AnEmptyObject", .text = "{}", .ok = true, .expected = {}},
    {.name = "OtherMembersAreIgnored", .text = R"({"host":"h","port":21116})", .ok = true,
     .expected = {.idServer = "h"}},
    {.name = "ANumberMember", .text = R"({"host":"h","relay":1})", .ok = false, .expected = {}},
    {.name = "ANullMember", .text = R"({"host":null})", .ok = false, .expected = {}},
    {.name = "NotJsonNorBase64", .text = "hello", .ok = false, .expected = {}},
    {.name = "TheEmptyText", .text = "", .ok = false, .expected = {}},
    {.name = "AJsonListNotReversedBase64", .text = "[1]", .ok = false, .expected = {}},
    // "[1]" in Base64 is "WzFd": an export text must hold an object.
    {.name = "AnExportOfAList", .text = reversed("WzFd"), .ok = false, .expected = {}},
    // {"host":"a"} without its padding.
    {.name = "AnExportWhoseBase64NeedsNoPadding", .text = reversed("eyJob3N0IjoiYSJ9"), .ok = true,
     .expected = {.idServer = "a"}},
    {.name = "AnExportWithoutItsPaddingCharacters", .text = reversed("eyJob3N0IjoiYWIifQ"), .ok = false,
     .expected = {}},
    {.name = "AnExportWithItsPaddingCharacters", .text = reversed("eyJob3N0IjoiYWIifQ=="), .ok = true,
     .expected = {.idServer = "ab"}},
    // {"host":"\xff"} as bytes: not UTF-8.
    {.name = "AnExportOfIllFormedUtf8", .text = reversed("eyJob3N0Ijoi/yJ9"), .ok = false, .expected = {}},
    {.name = "AnExportWithALineBreakInside", .text = reversed("eyJob3N0Ijoi\nYSJ9"), .ok = false, .expected = {}},
};
// clang-format on

class ServerConfigDecodeTest : public ::testing::TestWithParam<DecodeCase> {};

TEST_P(ServerConfigDecodeTest, ReadsExportTextsAndPlainJson) {
    const DecodeCase& c = GetParam();
    const auto decoded = ServerConfig::decode(c.text);
    // Stops here on a mismatch, so the value is not read from a failed result. The message
    // likewise asks for the error only when there is one.
    ASSERT_EQ(decoded.ok(), c.ok) << (decoded.ok() ? "" : decoded.error().text);
    if (c.ok) {
        EXPECT_EQ(*decoded, c.expected);
    }
}

// The case name becomes part of the test name, so it has to be unique in its table and made of
// letters, digits or underscores.
INSTANTIATE_TEST_SUITE_P(Texts, ServerConfigDecodeTest, ::testing::ValuesIn(kDecodeCases),
                         [](const auto& info) { return std::string(info.param.name); });

// The options use their own names: the host comes from "custom-rendezvous-server", and "relay", a
// member name in the JSON form, is passed over here.
TEST(ServerConfigCodec, OptionsGiveTheFieldsUntrimmedAndMissingOnesEmpty) {
    const ServerConfig config =
        ServerConfig::fromOptions({{"custom-rendezvous-server", " id "}, {"key", "k"}, {"relay", "ignored"}});
    // Fields left out of the initializer are empty, so the comparison also covers the relay and
    // API servers.
    EXPECT_EQ(config, (ServerConfig{.idServer = " id ", .key = "k"}));
}

struct TrimCase {
    const char* name;
    std::string text;
    std::string trimmed;
};

// clang-format off
const TrimCase kTrimCases[] = {
    {.name = "AsciiBlanksAndBreaks", .text = " \t\r\n a b \v\f", .trimmed = "a b"},
    {.name = "NoBreakSpaceAndIdeographicSpace", .text = "\u00a0x\u3000", .trimmed = "x"},
    {.name = "LineAndParagraphSeparators", .text = "\u2028x\u2029", .trimmed = "x"},
    {.name = "OnlySpace", .text = " \u2003 ", .trimmed = ""},
    {.name = "LettersBeyondAsciiStay", .text = " \u00e9t\u00e9 ", .trimmed = "\u00e9t\u00e9"},
    {.name = "AFourByteLetterAtTheEnd", .text = "a\U0001F600 ", .trimmed = "a\U0001F600"},
    {.name = "IllFormedBytesAreNotSpace", .text = "\xC2 x \xA0", .trimmed = "\xC2 x \xA0"},
};
// clang-format on

class TrimSpaceTest : public ::testing::TestWithParam<TrimCase> {};

// Spaces between words stay, as in "a b". Bytes that are not valid UTF-8 stop the trimming: a lone
// 0xA0 at the end stays, although a no-break space ends in that byte.
TEST_P(TrimSpaceTest, RemovesUnicodeSpaceAtBothEnds) { EXPECT_EQ(trimSpace(GetParam().text), GetParam().trimmed); }

INSTANTIATE_TEST_SUITE_P(Texts, TrimSpaceTest, ::testing::ValuesIn(kTrimCases),
                         [](const auto& info) { return std::string(info.param.name); });

}  // namespace
}  // namespace quillmar::common

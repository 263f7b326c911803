/*
 * Checks how whitelist text typed by a user is judged, split, stored and shown again. Single
 * entries go through isValidWhitelistEntry, and whole texts through checkWhitelist, which answers
 * with either a comma-joined list or the first piece that failed. The joined list then makes a
 * round trip: whitelistStoredValue turns it into the form that is kept, and whitelistShownText
 * turns that back into one address per line.
 */
#include "ui/common/whitelist.h"

#include <gtest/gtest.h>

namespace quillmar::common {
namespace {

struct EntryCase {
    const char* entry;
    bool valid;
};

class WhitelistEntryTest : public ::testing::TestWithParam<EntryCase> {};

// The prefix may be absent but not zero: for IPv4, 1, 8 and 32 pass while 0 and 33 fail, and for
// IPv6, 128 passes while 0 and 129 fail. A slash with nothing after it fails too, as does an octet
// with a leading zero.
TEST_P(WhitelistEntryTest, AcceptsIpv4AndIpv6WithOptionalPrefix) {
    EXPECT_EQ(isValidWhitelistEntry(QString::fromUtf8(GetParam().entry)), GetParam().valid) << GetParam().entry;
}

INSTANTIATE_TEST_SUITE_P(
    Entries, WhitelistEntryTest,
    ::testing::Values(EntryCase{"1.2.3.4", true}, EntryCase{"0.0.0.0", true}, EntryCase{"255.255.255.255", true},
                      EntryCase{"10.0.0.0/8", true}, EntryCase{"10.0.0.0/32", true}, EntryCase{"10.0.0.0/1", true},
                      EntryCase{"10.0.0.0/0", false}, EntryCase{"10.0.0.0/33", false}, EntryCase{"256.1.1.1", false},
                      EntryCase{"01.2.3.4", false}, EntryCase{"1.2.3", false}, EntryCase{"1.2.3.4.5", false},
                      EntryCase{"1.2.3.4/", false}, EntryCase{"", false}, EntryCase{"::1", true}, EntryCase{"::", true},
                      EntryCase{"fe80::1", true}, EntryCase{"2001:db8::/32", true},
                      EntryCase{"2001:db8:0:0:0:0:0:1", true}, EntryCase{"2001:DB8:0:0:0:0:0:1/128", true},
                      EntryCase{"::1/0", false}, EntryCase{"::1/129", false}, EntryCase{"1:2:3:4:5:6:7", false},
                      EntryCase{"1::2::3", false}, EntryCase{"g::1", false},
                      // The pattern alone takes these groups of more than four digits; the address parser does not.
                      EntryCase{"12345::1", false}, EntryCase{"1::23456", false},
                      EntryCase{"ffff:ffff:ffff:ffff:ffff:ffff:ffff:ffff/128", true},
                      EntryCase{"ffff:ffff:ffff:ffff:ffff:ffff:ffff:fffff/128", false},
                      // Both must agree: the parser takes an embedded IPv4 tail, the pattern does not.
                      EntryCase{"::ffff:1.2.3.4", false}, EntryCase{"1:2:3:4:5:6:7:8", true},
                      EntryCase{"aaaa:aaaa:aaaa:aaaa:aaaa:aaaa:aaaa:aaaa/128", true},
                      // Hex runs and colons just under the length limit, the pattern's worst inputs.
                      EntryCase{"aaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaa:", false},
                      EntryCase{"aaaaaaaaaaaaaaaaaaaa::aaaaaaaaaaaaaaaaaaa/0", false},
                      EntryCase{"::aaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaag", false}));

// A run of separators counts as one: the comma and blank, the semicolon and line break, and the
// two tabs each make a single cut. Blanks at either end are dropped, so four entries come out
// joined by bare commas.
TEST(Whitelist, SplitsAtBlanksCommasSemicolonsAndLineBreaks) {
    const WhitelistCheck check = checkWhitelist("  1.2.3.4, 5.6.7.8;\n::1\t\t10.0.0.0/8  ");
    EXPECT_TRUE(check.ok);
    EXPECT_EQ(check.joined, QStringLiteral("1.2.3.4,5.6.7.8,::1,10.0.0.0/8"));
}

struct ListCase {
    const char* name;
    QString text;
    bool ok;
    // Empty on success, but also when the refused piece is itself empty, as for a leading comma,
    // so ok has to be read first.
    QString badEntry;
    // Empty in the failing cases, even where an earlier entry was good.
    QString joined;
};

// clang-format off
const ListCase kListCases[] = {
    {.name = "FourKindsWithMixedSeparators",
     .text = "192.168.1.20,\n10.1.2.0/24 ;\n::1;  ,\n2001:db8:1234:5678::/64\n", .ok = true, .badEntry = "",
     .joined = "192.168.1.20,10.1.2.0/24,::1,2001:db8:1234:5678::/64"},
    {.name = "ALeadingZeroInAnOctet", .text = "1.2.3.4\n10.01.2.3\n::1/129", .ok = false, .badEntry = "10.01.2.3",
     .joined = ""},
    {.name = "AnIpv4PrefixOfZero", .text = "10.0.0.0/0 10.0.0.0/33", .ok = false, .badEntry = "10.0.0.0/0",
     .joined = ""},
    {.name = "AnIpv4PrefixOfThirtyThree", .text = "10.0.0.0/33", .ok = false, .badEntry = "10.0.0.0/33",
     .joined = ""},
    {.name = "AnIpv6PrefixOf129", .text = "::1\n2001:db8::/129", .ok = false, .badEntry = "2001:db8::/129",
     .joined = ""},
    {.name = "OnlyWhiteSpace", .text = " \t\n\n ", .ok = true, .badEntry = "", .joined = ""},
    {.name = "ACommaFirst", .text = ",1.2.3.4", .ok = false, .badEntry = "", .joined = ""},
    {.name = "ASemicolonLast", .text = "1.2.3.4;", .ok = false, .badEntry = "", .joined = ""},
    {.name = "OnlySeparators", .text = ",;,", .ok = false, .badEntry = "", .joined = ""},
};
// clang-format on

class WhitelistListTest : public ::testing::TestWithParam<ListCase> {};

TEST_P(WhitelistListTest, ChecksEveryPieceInOrder) {
    const WhitelistCheck check = checkWhitelist(GetParam().text);
    EXPECT_EQ(check.ok, GetParam().ok);
    EXPECT_EQ(check.badEntry, GetParam().badEntry);
    EXPECT_EQ(check.joined, GetParam().joined);
}

// The case name becomes part of the test name, so it has to be unique and hold only letters,
// digits and underscores.
INSTANTIATE_TEST_SUITE_P(Lists, WhitelistListTest, ::testing::ValuesIn(kListCases),
                         [](const auto& info) { return std::string(info.param.name); });

TEST(Whitelist, NamesTheFirstBadEntry) {
    const WhitelistCheck check = checkWhitelist("1.2.3.4 bad 999.1.1.1");
    EXPECT_FALSE(check.ok);
    EXPECT_EQ(check.badEntry, QStringLiteral("bad"));
}

TEST(Whitelist, AnEmptyTextIsAnEmptyList) {
    const WhitelistCheck check = checkWhitelist(" \n ");
    EXPECT_TRUE(check.ok);
    EXPECT_TRUE(check.joined.isEmpty());
    EXPECT_EQ(whitelistStoredValue(check.joined, false), QString());
    // With the flag set, an empty list is kept as a lone comma, which can be told from an empty
    // string; a list with entries is stored unchanged.
    EXPECT_EQ(whitelistStoredValue(check.joined, true), QStringLiteral(","));
    EXPECT_EQ(whitelistStoredValue("1.2.3.4", true), QStringLiteral("1.2.3.4"));
}

TEST(Whitelist, StoredListsOpenOneAddressPerLine) {
    EXPECT_EQ(whitelistShownText("1.2.3.4,::1", false), QStringLiteral("1.2.3.4\n::1"));
    // The lone comma is the stored form of an empty list, so it must open as an empty text and not
    // as two blank lines.
    EXPECT_EQ(whitelistShownText(",", true), QString());
    EXPECT_EQ(whitelistShownText("", false), QString());
}

// How long answering takes is the whitelist benchmark's to show; this checks the answers only.
TEST(Whitelist, ATenThousandCharacterPieceIsRefusedAndNamed) {
    // The letter a is a hex digit, so no single character gives the piece away.
    const QString hostile = QString(10000, u'a');
    EXPECT_FALSE(isValidWhitelistEntry(hostile));
    const WhitelistCheck check = checkWhitelist(hostile + QStringLiteral(" 1.2.3.4"));
    EXPECT_FALSE(check.ok);
    // The refused piece comes back whole, not shortened.
    EXPECT_EQ(check.badEntry.size(), 10000);
}

}  // namespace
}  // namespace quillmar::common

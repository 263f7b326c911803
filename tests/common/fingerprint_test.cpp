/*
 * Checks that a key is printed as lower-case hex in groups of four digits, separated by single
 * spaces.
 */
#include "src/common/fingerprint.h"

#include <gtest/gtest.h>

#include <vector>

namespace {

using quillmar::common::format_key_fingerprint;

struct Case {
    std::vector<uint8_t> key;
    const char* text;
    friend void PrintTo(const Case& c, std::ostream* os) { *os << '"' << c.text << '"'; }
};

class Fingerprint : public testing::TestWithParam<Case> {};

TEST_P(Fingerprint, GroupsFourHexDigits) { EXPECT_EQ(format_key_fingerprint(GetParam().key), GetParam().text); }

// A byte keeps its leading zero, and an odd number of bytes leaves a last group of two digits, as
// in "cdef 10".
INSTANTIATE_TEST_SUITE_P(Table, Fingerprint,
                         testing::Values(Case{{}, ""}, Case{{0x0f}, "0f"}, Case{{0x01, 0xAB}, "01ab"},
                                         Case{{0x01, 0xAB, 0xCD, 0xEF, 0x10}, "01ab cdef 10"},
                                         Case{{0, 0, 0, 0}, "0000 0000"}));

TEST(Fingerprint, AThirtyTwoByteKeyGivesSixteenGroups) {
    std::vector<uint8_t> key(32, 0xff);
    const auto text = format_key_fingerprint(key);
    // 32 bytes give 64 digits, so 16 groups with 15 spaces between them and none at the end: 79
    // characters.
    EXPECT_EQ(text.size(), 16u * 4 + 15);
    EXPECT_EQ(std::count(text.begin(), text.end(), ' '), 15);
    EXPECT_EQ(text.substr(0, 10), "ffff ffff ");
}

}  // namespace

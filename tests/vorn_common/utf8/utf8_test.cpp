/*
 * Checks the lossy decoder and the scalar counter against the same byte strings, well-formed and
 * broken. The two can disagree: a truncated sequence is one replacement character in the decoded
 * text, but counts once per byte.
 */
#include "libs/vorn_common/src/utf8/utf8.h"

#include <gtest/gtest.h>

namespace {

namespace utf8 = vorn_common::utf8;

constexpr const char* kReplacement = "\xEF\xBF\xBD";

struct Utf8Case {
    const char* name;
    std::string bytes;
    std::string lossy;
    size_t scalars;
};

// GoogleTest calls this to print a parameter, so messages show the row's name and not its raw
// bytes.
void PrintTo(const Utf8Case& c, std::ostream* os) { *os << c.name; }

std::string replacements(int n) {
    std::string out;
    for (int i = 0; i < n; ++i) out += kReplacement;
    return out;
}

class Utf8 : public ::testing::TestWithParam<Utf8Case> {};

// Every maximal ill-formed subsequence becomes one U+FFFD, as Unicode recommends.
TEST_P(Utf8, DecodesLossilyAndCountsScalars) {
    EXPECT_EQ(utf8::decode_lossy(GetParam().bytes), GetParam().lossy);
    EXPECT_EQ(utf8::count_scalars(GetParam().bytes), GetParam().scalars);
}

// F0 needs a second byte from 90 to BF and ED one from 80 to 9F, so in F0 80 80 and ED A0 80 each
// byte is replaced by itself. F1 80 80 is a valid start cut short: one replacement, yet three in
// the count, 4 with the 'a'. Some literals are split because a following 'a' or 'b' would be read
// as part of the hex escape.
INSTANTIATE_TEST_SUITE_P(Texts, Utf8,
                         ::testing::Values(Utf8Case{"empty", "", "", 0}, Utf8Case{"ascii", "abc", "abc", 3},
                                           Utf8Case{"two_three_four_bytes", "\xC3\xA9\xE2\x82\xAC\xF0\x9F\x98\x80",
                                                    "\xC3\xA9\xE2\x82\xAC\xF0\x9F\x98\x80", 3},
                                           Utf8Case{"stray_byte",
                                                    "a\xFF"
                                                    "b",
                                                    "a" + replacements(1) + "b", 3},
                                           Utf8Case{"overlong_lead", "\xC0\xAF", replacements(2), 2},
                                           Utf8Case{"truncated_prefix_is_one",
                                                    "\xF1\x80\x80"
                                                    "a",
                                                    replacements(1) + "a", 4},
                                           Utf8Case{"bad_second_byte", "\xF0\x80\x80", replacements(3), 3},
                                           Utf8Case{"surrogate", "\xED\xA0\x80", replacements(3), 3},
                                           Utf8Case{"beyond_unicode", "\xF4\x90\x80\x80", replacements(4), 4},
                                           Utf8Case{"truncated_at_end", "ok\xE2\x82", "ok" + replacements(1), 4}));

}  // namespace

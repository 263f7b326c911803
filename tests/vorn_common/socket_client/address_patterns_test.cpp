#include "libs/vorn_common/src/socket_client/address_patterns.h"

#include <string>

#include <gtest/gtest.h>

namespace {

using vorn_common::socket_client::matches_ipv4_pattern;
using vorn_common::socket_client::matches_ipv6_pattern;

struct PatternCase {
    const char* name;
    std::string text;
    bool ipv4;
    bool ipv6;
};

void PrintTo(const PatternCase& c, std::ostream* os) { *os << c.name; }
std::string case_name(const ::testing::TestParamInfo<PatternCase>& info) { return info.param.name; }

class AddressPatterns : public ::testing::TestWithParam<PatternCase> {};

TEST_P(AddressPatterns, MatchTheWholeText) {
    EXPECT_EQ(matches_ipv4_pattern(GetParam().text), GetParam().ipv4);
    EXPECT_EQ(matches_ipv6_pattern(GetParam().text), GetParam().ipv6);
}

// clang-format off
INSTANTIATE_TEST_SUITE_P(Ipv4, AddressPatterns, ::testing::Values(
    PatternCase{.name = "address", .text = "192.0.2.7", .ipv4 = true, .ipv6 = false},
    PatternCase{.name = "address_and_port", .text = "192.0.2.7:21116", .ipv4 = true, .ipv6 = false},
    PatternCase{.name = "lowest", .text = "0.0.0.0", .ipv4 = true, .ipv6 = false},
    PatternCase{.name = "highest", .text = "255.255.255.255", .ipv4 = true, .ipv6 = false},
    PatternCase{.name = "leading_zeros", .text = "001.02.099.000", .ipv4 = true, .ipv6 = false},
    PatternCase{.name = "parts_199_249_250", .text = "199.249.250.1", .ipv4 = true, .ipv6 = false},
    PatternCase{.name = "part_256", .text = "256.0.0.1", .ipv4 = false, .ipv6 = false},
    PatternCase{.name = "part_260", .text = "1.260.0.1", .ipv4 = false, .ipv6 = false},
    PatternCase{.name = "part_300", .text = "1.2.300.1", .ipv4 = false, .ipv6 = false},
    PatternCase{.name = "four_digits", .text = "1.2.3.0004", .ipv4 = false, .ipv6 = false},
    PatternCase{.name = "three_parts", .text = "1.2.3", .ipv4 = false, .ipv6 = false},
    PatternCase{.name = "five_parts", .text = "1.2.3.4.5", .ipv4 = false, .ipv6 = false},
    PatternCase{.name = "empty_part", .text = "1..3.4", .ipv4 = false, .ipv6 = false},
    PatternCase{.name = "trailing_dot", .text = "1.2.3.4.", .ipv4 = false, .ipv6 = false},
    PatternCase{.name = "hex_part", .text = "1.2.3.a", .ipv4 = false, .ipv6 = false},
    PatternCase{.name = "port_zero", .text = "1.2.3.4:0", .ipv4 = true, .ipv6 = false},
    PatternCase{.name = "empty_port", .text = "1.2.3.4:", .ipv4 = false, .ipv6 = false},
    PatternCase{.name = "signed_port", .text = "1.2.3.4:+80", .ipv4 = false, .ipv6 = false},
    PatternCase{.name = "negative_port", .text = "1.2.3.4:-1", .ipv4 = false, .ipv6 = false},
    PatternCase{.name = "two_ports", .text = "1.2.3.4:80:80", .ipv4 = false, .ipv6 = false},
    PatternCase{.name = "leading_blank", .text = " 1.2.3.4", .ipv4 = false, .ipv6 = false},
    PatternCase{.name = "trailing_line_end", .text = "1.2.3.4\n", .ipv4 = false, .ipv6 = false},
    PatternCase{.name = "non_ascii_digit", .text = "1.2.3.\xd9\xa4", .ipv4 = false, .ipv6 = false},
    PatternCase{.name = "nul_inside", .text = std::string("1.2.3.4\0", 8), .ipv4 = false, .ipv6 = false},
    PatternCase{.name = "empty", .text = "", .ipv4 = false, .ipv6 = false}), case_name);

INSTANTIATE_TEST_SUITE_P(Ipv6, AddressPatterns, ::testing::Values(
    PatternCase{.name = "documentation", .text = "2001:db8::5", .ipv4 = false, .ipv6 = true},
    PatternCase{.name = "link_local", .text = "fe80::1", .ipv4 = false, .ipv6 = true},
    PatternCase{.name = "eight_groups", .text = "1:2:3:4:5:6:7:8", .ipv4 = false, .ipv6 = true},
    PatternCase{.name = "upper_case", .text = "FE80::ABCD", .ipv4 = false, .ipv6 = true},
    PatternCase{.name = "two_gaps", .text = "1::2::3", .ipv4 = false, .ipv6 = true},
    PatternCase{.name = "host_and_port_shape", .text = "abc:1234", .ipv4 = false, .ipv6 = true},
    PatternCase{.name = "bracketed_with_port", .text = "[2001:db8::5]:21116", .ipv4 = false, .ipv6 = true},
    PatternCase{.name = "bracketed_port_zero", .text = "[fe80::1]:0", .ipv4 = false, .ipv6 = true},
    PatternCase{.name = "leading_gap", .text = "::1", .ipv4 = false, .ipv6 = false},
    PatternCase{.name = "bracketed_leading_gap", .text = "[::1]:9", .ipv4 = false, .ipv6 = false},
    PatternCase{.name = "only_colons", .text = "::", .ipv4 = false, .ipv6 = false},
    PatternCase{.name = "trailing_gap", .text = "fe80::", .ipv4 = false, .ipv6 = false},
    PatternCase{.name = "three_colons", .text = "1:::2", .ipv4 = false, .ipv6 = false},
    PatternCase{.name = "five_hex_digits", .text = "12345::1", .ipv4 = false, .ipv6 = false},
    PatternCase{.name = "one_group", .text = "abcd", .ipv4 = false, .ipv6 = false},
    PatternCase{.name = "not_hex", .text = "g::1", .ipv4 = false, .ipv6 = false},
    PatternCase{.name = "zone", .text = "fe80::1%eth0", .ipv4 = false, .ipv6 = false},
    PatternCase{.name = "embedded_ipv4", .text = "ffff::1.2.3.4", .ipv4 = false, .ipv6 = false},
    PatternCase{.name = "bracketed_without_port", .text = "[2001:db8::5]", .ipv4 = false, .ipv6 = false},
    PatternCase{.name = "bracketed_empty_port", .text = "[2001:db8::5]:", .ipv4 = false, .ipv6 = false},
    PatternCase{.name = "bracketed_signed_port", .text = "[2001:db8::5]:+9", .ipv4 = false, .ipv6 = false},
    PatternCase{.name = "bracketed_port_and_text", .text = "[a:b]:80x", .ipv4 = false, .ipv6 = false},
    PatternCase{.name = "bracketed_one_group", .text = "[a]:80", .ipv4 = false, .ipv6 = false},
    PatternCase{.name = "double_brackets", .text = "[[a:b]]:80", .ipv4 = false, .ipv6 = false},
    PatternCase{.name = "unopened_bracket", .text = "a:b]:80", .ipv4 = false, .ipv6 = false},
    PatternCase{.name = "trailing_line_end", .text = "a:b\n", .ipv4 = false, .ipv6 = false},
    PatternCase{.name = "empty", .text = "", .ipv4 = false, .ipv6 = false}), case_name);
// clang-format on

}  // namespace

#pragma once

#include <string_view>

// Whole-text matchers of the two address-literal patterns, written by hand so that any length of
// text is read in one pass, with no recursion and no limit:
//
//   IPv4: ^P\.P\.P\.P(:\d+)?$   where P is (?:25[0-5]|2[0-4][0-9]|[01]?[0-9][0-9]?)
//   IPv6: ^((([a-fA-F0-9]{1,4}:{1,2})+[a-fA-F0-9]{1,4})|(\[([a-fA-F0-9]{1,4}:{1,2})+[a-fA-F0-9]{1,4}\]:\d+))$
//
// (\d is an ASCII digit.) Neither is a full address parser: the IPv6 pattern takes "abc:1234" and
// "1::2::3", and refuses "::1" and "[::1]:9", which must begin with a hex digit.
namespace vorn_common::socket_client {

// A dotted IPv4 address (each part 0 to 255, in one to three digits) with an optional ":digits".
bool matches_ipv4_pattern(std::string_view text);
// Groups of one to four hex digits joined by one or two colons (at least two groups), bare or as
// "[groups]:digits".
bool matches_ipv6_pattern(std::string_view text);

}  // namespace vorn_common::socket_client

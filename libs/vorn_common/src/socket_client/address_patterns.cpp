#include "libs/vorn_common/src/socket_client/address_patterns.h"

#include <cstddef>

namespace vorn_common::socket_client {
namespace {

constexpr size_t kNoMatch = std::string_view::npos;

bool is_digit(char c) { return c >= '0' && c <= '9'; }
bool is_hex_digit(char c) { return is_digit(c) || (c >= 'a' && c <= 'f') || (c >= 'A' && c <= 'F'); }
bool is_colon(char c) { return c == ':'; }

// The length of the run of characters taken by `take` that begins at `at`.
size_t run_length(std::string_view text, size_t at, bool (*take)(char)) {
    size_t end = at;
    while (end < text.size() && take(text[end])) ++end;
    return end - at;
}

// True when `text` from `at` on is one or more digits and nothing else.
bool digits_to_end(std::string_view text, size_t at) {
    const size_t n = run_length(text, at, is_digit);
    return n > 0 && at + n == text.size();
}

// One part of a dotted address: one or two digits, or three digits up to 255. (Three digits that
// begin with 0 or 1 are all below 200; "2xx" must compare at most "255"; anything else is over.)
bool is_ipv4_part(std::string_view digits) {
    return digits.size() >= 1 && digits.size() <= 3 && (digits.size() < 3 || digits <= "255");
}

// The end of the hex groups that begin at `at`, each of one to four hex digits, joined by one or
// two colons, at least two groups; kNoMatch when the text there is not such a run. Every group
// ends at a colon or at a character that is not a hex digit, so the runs are read greedily: no
// other split of the text could match.
size_t hex_groups_end(std::string_view text, size_t at) {
    size_t groups = 0;
    for (;;) {
        const size_t digits = run_length(text, at, is_hex_digit);
        if (digits == 0 || digits > 4) return kNoMatch;
        at += digits;
        ++groups;
        const size_t colons = run_length(text, at, is_colon);
        if (colons == 0) return groups >= 2 ? at : kNoMatch;
        if (colons > 2) return kNoMatch;
        at += colons;
    }
}

}  // namespace

bool matches_ipv4_pattern(std::string_view text) {
    size_t at = 0;
    for (int part = 0; part < 4; ++part) {
        if (part > 0) {
            if (at >= text.size() || text[at] != '.') return false;
            ++at;
        }
        const size_t digits = run_length(text, at, is_digit);
        if (!is_ipv4_part(text.substr(at, digits))) return false;
        at += digits;
    }
    return at == text.size() || (text[at] == ':' && digits_to_end(text, at + 1));
}

bool matches_ipv6_pattern(std::string_view text) {
    if (!text.starts_with('[')) return hex_groups_end(text, 0) == text.size();
    const size_t end = hex_groups_end(text, 1);
    return end != kNoMatch && text.substr(end).starts_with("]:") && digits_to_end(text, end + 2);
}

}  // namespace vorn_common::socket_client

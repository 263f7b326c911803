#pragma once

#include <cstddef>
#include <cstdint>
#include <cstring>
#include <string_view>

namespace vorn_common::json_text::detail {

// Length of the well-formed UTF-8 sequence that starts with a non-ASCII byte at `i`, or 0 when
// the bytes there are not one (overlong forms, surrogates, values beyond U+10FFFF, truncation).
inline size_t utf8_sequence_length(std::string_view s, size_t i) {
    auto at = [&](size_t k) -> unsigned { return i + k < s.size() ? static_cast<unsigned char>(s[i + k]) : 0x100u; };
    auto cont = [&](size_t k, unsigned lo = 0x80, unsigned hi = 0xBF) { return at(k) >= lo && at(k) <= hi; };
    const unsigned b = at(0);
    if (b >= 0xC2 && b <= 0xDF) return cont(1) ? 2 : 0;
    if (b == 0xE0) return cont(1, 0xA0) && cont(2) ? 3 : 0;
    if ((b >= 0xE1 && b <= 0xEC) || b == 0xEE || b == 0xEF) return cont(1) && cont(2) ? 3 : 0;
    if (b == 0xED) return cont(1, 0x80, 0x9F) && cont(2) ? 3 : 0;
    if (b == 0xF0) return cont(1, 0x90) && cont(2) && cont(3) ? 4 : 0;
    if (b >= 0xF1 && b <= 0xF3) return cont(1) && cont(2) && cont(3) ? 4 : 0;
    if (b == 0xF4) return cont(1, 0x80, 0x8F) && cont(2) && cont(3) ? 4 : 0;
    return 0;
}

// Eight bytes of `s` from `i` as one word (the caller keeps i + 8 within s).
inline uint64_t load_word(std::string_view s, size_t i) {
    uint64_t word;
    std::memcpy(&word, s.data() + i, sizeof word);
    return word;
}

constexpr uint64_t kEveryByte = 0x0101010101010101u;
constexpr uint64_t kHighBits = 0x8080808080808080u;

// True when some byte of `word` is not ASCII.
inline bool has_non_ascii(uint64_t word) { return (word & kHighBits) != 0; }

// True when some byte of `word` may end a plain run of a string: a control character, a quotation
// mark, a backslash or a non-ASCII byte. It may also answer true for a word without one (the caller
// then looks at the bytes one by one), never false for a word with one.
inline bool may_end_string_run(uint64_t word) {
    auto has_zero = [](uint64_t v) { return (v - kEveryByte) & ~v & kHighBits; };
    const uint64_t below_space = (word - kEveryByte * 0x20) & ~word & kHighBits;
    return (below_space | has_zero(word ^ (kEveryByte * '"')) | has_zero(word ^ (kEveryByte * '\\')) |
            (word & kHighBits)) != 0;
}

}  // namespace vorn_common::json_text::detail

/*
 * Walks a byte string one sequence at a time. A shared classifier reports how many bytes belong
 * together at a position and whether they are well formed, and the scalar count and the lossy
 * decoder both advance by its answer. On ill-formed input they part: the count steps a single
 * byte, the decoder skips the whole bad subpart.
 */
#include "libs/vorn_common/src/utf8/utf8.h"

namespace vorn_common::utf8 {
namespace {

struct Step {
    size_t length;  // bytes taken: the whole sequence, or the maximal ill-formed subpart
    bool valid;
};

// Classifies the sequence that starts at `i` by the ranges of Unicode's table of well-formed
// byte sequences.
Step step_at(std::string_view s, size_t i) {
    const auto byte = [&](size_t k) { return static_cast<unsigned char>(s[k]); };
    const unsigned b = byte(i);
    if (b < 0x80) return {1, true};
    size_t trailing = 0;
    unsigned lo = 0x80, hi = 0xBF;
    if (b >= 0xC2 && b <= 0xDF) {
        trailing = 1;
    } else if (b == 0xE0) {
        // A second byte below A0 would make an overlong form, so E0 80 stops at once with length
        // 1, invalid.
        trailing = 2, lo = 0xA0;
    } else if ((b >= 0xE1 && b <= 0xEC) || b == 0xEE || b == 0xEF) {
        trailing = 2;
    } else if (b == 0xED) {
        trailing = 2, hi = 0x9F;
    } else if (b == 0xF0) {
        trailing = 3, lo = 0x90;
    } else if (b >= 0xF1 && b <= 0xF3) {
        trailing = 3;
    } else if (b == 0xF4) {
        trailing = 3, hi = 0x8F;
    } else {
        return {1, false};
    }
    for (size_t k = 1; k <= trailing; ++k) {
        // A text cut short ends here: a final E2 82 gives length 2, invalid, which decodes to one
        // U+FFFD but counts as two.
        if (i + k >= s.size()) return {k, false};
        const unsigned c = byte(i + k);
        if (c < (k == 1 ? lo : 0x80u) || c > (k == 1 ? hi : 0xBFu)) return {k, false};
    }
    return {trailing + 1, true};
}

}  // namespace

size_t count_scalars(std::string_view text) {
    size_t n = 0;
    for (size_t i = 0; i < text.size(); ++n) {
        const Step st = step_at(text, i);
        i += st.valid ? st.length : 1;
    }
    return n;
}

std::string decode_lossy(std::string_view bytes) {
    std::string out;
    out.reserve(bytes.size());
    for (size_t i = 0; i < bytes.size();) {
        const Step st = step_at(bytes, i);
        if (st.valid)
            out.append(bytes.substr(i, st.length));
        else
            out.append("\xEF\xBF\xBD");
        i += st.length;
    }
    return out;
}

}  // namespace vorn_common::utf8

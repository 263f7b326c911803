/*
 * Counts hex digits, not bytes, to place the spaces.
 */
#include "src/common/fingerprint.h"

namespace quillmar::common {

std::string format_key_fingerprint(std::span<const uint8_t> key) {
    static constexpr char kDigits[] = "0123456789abcdef";
    std::string out;
    size_t position = 0;
    for (uint8_t byte : key) {
        for (char digit : {kDigits[byte >> 4], kDigits[byte & 0xf]}) {
            // A space is written only before a further digit, so none trails: 01 ab cd gives "01ab
            // cd".
            if (position > 0 && position % 4 == 0) out += ' ';
            out += digit;
            ++position;
        }
    }
    return out;
}

}  // namespace quillmar::common

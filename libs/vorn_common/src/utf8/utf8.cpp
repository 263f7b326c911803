#include "libs/vorn_common/src/utf8/utf8.h"

namespace vorn_common::utf8 {

bool valid_utf8(std::span<const uint8_t> text) {
    size_t i = 0;
    while (i < text.size()) {
        const uint8_t b = text[i];
        if (b < 0x80) {
            ++i;
            continue;
        }
        size_t extra;
        uint32_t code;
        uint32_t minimum;
        if ((b & 0xe0) == 0xc0) {
            extra = 1, code = b & 0x1f, minimum = 0x80;
        } else if ((b & 0xf0) == 0xe0) {
            extra = 2, code = b & 0x0f, minimum = 0x800;
        } else if ((b & 0xf8) == 0xf0) {
            extra = 3, code = b & 0x07, minimum = 0x10000;
        } else {
            return false;
        }
        if (text.size() - i <= extra) return false;
        for (size_t k = 1; k <= extra; ++k) {
            if ((text[i + k] & 0xc0) != 0x80) return false;
            code = (code << 6) | (text[i + k] & 0x3f);
        }
        if (code < minimum || code > 0x10ffff || (code >= 0xd800 && code <= 0xdfff)) return false;
        i += extra + 1;
    }
    return true;
}

}  // namespace vorn_common::utf8

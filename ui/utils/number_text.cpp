/*
 * Formats a double through std::to_chars, so the text does not depend on the locale.
 */
#include "ui/utils/number_text.h"

#include <charconv>

namespace quillmar::utils {

std::string decimalText(double value) {
    char buffer[64];
    auto [end, ec] = std::to_chars(buffer, buffer + sizeof buffer, value);
    std::string text(buffer, ec == std::errc() ? end : buffer);
    // An 'e' marks an exponent and an 'n' inf or nan: 1280 becomes 1280.0, 1e+21 stays.
    if (text.find_first_of(".eni") == std::string::npos) {
        text += ".0";
    }
    return text;
}

}  // namespace quillmar::utils

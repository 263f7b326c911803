#include "libs/shotline/src/common/hwcodec/hwcodec_file.h"

#include <fmt/format.h>

namespace shotline::common::hwcodec {
namespace {

// Body of a multi-line basic string: line breaks and tabs stay as they are, quotes and backslashes
// and every other control character are escaped.
std::string basic_string_body(std::string_view text) {
    std::string out;
    for (unsigned char c : text) {
        if (c == '"' || c == '\\') {
            out += '\\';
            out += static_cast<char>(c);
        } else if ((c < 0x20 && c != '\n' && c != '\t') || c == 0x7f) {
            out += fmt::format("\\u{:04X}", c);
        } else {
            out += static_cast<char>(c);
        }
    }
    return out;
}

// A literal string cannot hold three apostrophes in a row, nor control characters besides tab and
// line feed.
bool fits_literal_string(std::string_view text) {
    if (text.find("'''") != std::string_view::npos) return false;
    for (unsigned char c : text)
        if ((c < 0x20 && c != '\n' && c != '\t') || c == 0x7f) return false;
    // A trailing apostrophe would run into the closing delimiter.
    return text.empty() || text.back() != '\'';
}

}  // namespace

std::string hwcodec_file_toml(const HwCodecConfigFile& file) {
    if (fits_literal_string(file.config)) return "config = '''\n" + file.config + "'''\n";
    return "config = \"\"\"\n" + basic_string_body(file.config) + "\"\"\"\n";
}

}  // namespace shotline::common::hwcodec

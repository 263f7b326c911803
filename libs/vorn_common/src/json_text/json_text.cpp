/*
 * Validates and encodes UTF-8 and builds the error texts that the JSON decoders share. Validation
 * passes over ASCII a word at a time and leaves other sequences to the helpers of utf8.h. The
 * error builders only format a message of the kind InvalidData and know no position; a text source
 * adds that afterwards.
 */
#include "libs/vorn_common/src/json_text/json_text.h"

#include <fmt/format.h>

#include "libs/vorn_common/src/json_text/utf8.h"

namespace vorn_common::json_text {

bool is_valid_utf8(std::string_view bytes) {
    size_t i = 0;
    while (i < bytes.size()) {
        // Tests eight bytes at once. The size check comes first so that the load stays inside the
        // text; a tail shorter than eight bytes is checked byte by byte.
        if (i + 8 <= bytes.size() && !detail::has_non_ascii(detail::load_word(bytes, i))) {
            i += 8;
            continue;
        }
        if (static_cast<unsigned char>(bytes[i]) < 0x80) {
            ++i;
            continue;
        }
        const size_t n = detail::utf8_sequence_length(bytes, i);
        // A length of 0 marks a malformed sequence. It has to end the loop, since `i` would not
        // advance.
        if (n == 0) return false;
        i += n;
    }
    return true;
}

// The first byte carries the length and the top bits, each further byte six bits: U+20AC becomes
// E2 82 AC. Surrogates are not checked here, so the caller must join pairs first, as
// TextReader::scan_string does.
void append_utf8(std::string& out, char32_t c) {
    if (c < 0x80) {
        out += static_cast<char>(c);
    } else if (c < 0x800) {
        out += static_cast<char>(0xC0 | (c >> 6));
        out += static_cast<char>(0x80 | (c & 0x3F));
    } else if (c < 0x10000) {
        out += static_cast<char>(0xE0 | (c >> 12));
        out += static_cast<char>(0x80 | ((c >> 6) & 0x3F));
        out += static_cast<char>(0x80 | (c & 0x3F));
    } else {
        out += static_cast<char>(0xF0 | (c >> 18));
        out += static_cast<char>(0x80 | ((c >> 12) & 0x3F));
        out += static_cast<char>(0x80 | ((c >> 6) & 0x3F));
        out += static_cast<char>(0x80 | (c & 0x3F));
    }
}

std::string describe_number(const Number& n) {
    switch (n.type) {
        case Number::Type::Unsigned:
            return fmt::format("integer `{}`", n.unsigned_value);
        case Number::Type::Negative:
            return fmt::format("integer `{}`", n.negative_value);
        case Number::Type::Real:
            break;
    }
    // The value 5.0 prints as `5` and gets `.0` added below, while `1e+30` contains other
    // characters and stays as it is.
    std::string text = fmt::format("{}", n.real_value);
    // Whole values print without a fraction; keep them recognisable as floating point.
    if (text.find_first_not_of("-0123456789") == std::string::npos) text += ".0";
    return fmt::format("floating point `{}`", text);
}

Error invalid_type_error(std::string_view unexpected, std::string_view expected) {
    return make_error(ErrorKind::InvalidData, fmt::format("invalid type: {}, expected {}", unexpected, expected));
}

Error invalid_value_error(std::string_view unexpected, std::string_view expected) {
    return make_error(ErrorKind::InvalidData, fmt::format("invalid value: {}, expected {}", unexpected, expected));
}

Error invalid_length_error(size_t length, std::string_view expected) {
    return make_error(ErrorKind::InvalidData, fmt::format("invalid length {}, expected {}", length, expected));
}

Error missing_field_error(std::string_view field) {
    return make_error(ErrorKind::InvalidData, fmt::format("missing field `{}`", field));
}

Error duplicate_field_error(std::string_view field) {
    return make_error(ErrorKind::InvalidData, fmt::format("duplicate field `{}`", field));
}

Error unknown_variant_error(std::string_view name, std::span<const std::string_view> names) {
    std::string text = fmt::format("unknown variant `{}`, expected one of ", name);
    // The separator goes before each name but the first, so an empty list leaves the text ending
    // after "one of".
    for (size_t i = 0; i < names.size(); ++i) {
        if (i > 0) text += ", ";
        text += '`';
        text += names[i];
        text += '`';
    }
    return make_error(ErrorKind::InvalidData, std::move(text));
}

Error syntax_error(std::string_view text) { return make_error(ErrorKind::InvalidData, std::string(text)); }

}  // namespace vorn_common::json_text

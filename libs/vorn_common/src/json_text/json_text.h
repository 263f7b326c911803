#pragma once

#include <cassert>
#include <concepts>
#include <cstddef>
#include <cstdint>
#include <limits>
#include <optional>
#include <span>
#include <string>
#include <string_view>

#include "libs/vorn_common/src/result.h"

// A strict JSON reader (RFC 8259) for the formats whose reading rules are fixed: exact integer
// kinds, duplicate members, raw control characters, nesting depth. It reads; it never writes.
//
// Two sources share one interface, so that a decoder written once as a template over the source
// reads a value both straight from the text (`TextReader`) and from an already parsed generic
// value (`ContentReader` over `Content`, the form a reader keeps when it must parse a value
// before it knows what the value is). Each source has `static constexpr bool buffered`, which a
// decoder tests where the rules of the two forms differ.
//
// The shared interface (`Src` below is either source):
//   Result<Kind> peek()                      kind of the next value, not consumed
//   Status read_null()
//   Result<bool> read_bool()
//   Result<Number> read_number()
//   Result<std::string> read_string(RawControls)
//   Status begin_array()                     then next_element() until it answers false
//   Result<bool> next_element()              true: an element follows and is the next value
//   Status begin_object()                    then next_member(name) until it answers false
//   Result<bool> next_member(std::string&)   true: `name` holds the unescaped member name and
//                                            its value is the next value
//   Status skip_value()                      any well-formed value, any depth, no recursion
//   Result<Content> read_content()           the next value as a generic value
//   Error invalid_type(std::string_view)     "invalid type: <next value>, expected <what>"
//   Error located(Error)                     adds the position to an error (text only)
// Every read consumes exactly the next value. The first error ends the reading: a source that
// returned an error is not used again.
namespace vorn_common::json_text {

enum class Kind : uint8_t { Null, Bool, Number, String, Array, Object };

// A JSON number as read. Integers within 64 bits keep their exact value; every other number
// (a fraction, an exponent, -0, an integer beyond 64 bits) is Real, so that readers of integer
// kinds can refuse it even when its value is whole.
struct Number {
    enum class Type : uint8_t { Unsigned, Negative, Real };
    Type type = Type::Unsigned;
    uint64_t unsigned_value = 0;  // Type::Unsigned
    int64_t negative_value = 0;   // Type::Negative: always below 0
    double real_value = 0;        // Type::Real

    static Number from_unsigned(uint64_t v) { return Number{Type::Unsigned, v, 0, 0}; }
    static Number from_negative(int64_t v) { return Number{Type::Negative, 0, v, 0}; }
    static Number from_real(double v) { return Number{Type::Real, 0, 0, v}; }
    bool operator==(const Number&) const = default;
};

// Whether a string read straight from the text may hold raw control characters (U+0000 to
// U+001F), which then become bytes as they stand. Strict JSON rejects them; a few byte-buffer
// fields accept them.
enum class RawControls : uint8_t { Reject, Accept };

struct Options {
    // The most arrays and objects that may be open at once while reading values; opening one
    // more fails. The values of skipped members are exempt and may nest to any depth.
    uint32_t max_depth = 127;
};

// True when `bytes` is well-formed UTF-8 (no overlong forms, no surrogates, nothing beyond
// U+10FFFF).
bool is_valid_utf8(std::string_view bytes);
// Appends the UTF-8 form of the Unicode scalar value `c`.
void append_utf8(std::string& out, char32_t c);

// Describes a value for an error text: string "x", integer `5`, floating point `1.5`,
// boolean `true`, null, sequence, map.
std::string describe_number(const Number& n);

// Error texts shared by the decoders; all have the kind InvalidData.
Error invalid_type_error(std::string_view unexpected, std::string_view expected);
Error invalid_value_error(std::string_view unexpected, std::string_view expected);
Error invalid_length_error(size_t length, std::string_view expected);
Error missing_field_error(std::string_view field);
Error duplicate_field_error(std::string_view field);
// "unknown variant `name`, expected one of `A`, `B`, ..." with every name in the given order.
Error unknown_variant_error(std::string_view name, std::span<const std::string_view> names);
Error syntax_error(std::string_view text);

template <std::integral T>
constexpr std::string_view integer_kind_name() {
    static_assert(!std::is_same_v<T, bool>);
    if constexpr (std::is_signed_v<T>) {
        if constexpr (sizeof(T) == 1) return "i8";
        if constexpr (sizeof(T) == 2) return "i16";
        if constexpr (sizeof(T) == 4) return "i32";
        if constexpr (sizeof(T) == 8) return "i64";
    } else {
        if constexpr (sizeof(T) == 1) return "u8";
        if constexpr (sizeof(T) == 2) return "u16";
        if constexpr (sizeof(T) == 4) return "u32";
        if constexpr (sizeof(T) == 8) return "u64";
    }
}

// The number as an integer of kind T: Real numbers are refused whatever their value, and so is
// an integer outside T's range.
template <std::integral T>
Result<T> integer_from(const Number& n) {
    using Limits = std::numeric_limits<T>;
    switch (n.type) {
        case Number::Type::Unsigned:
            if (n.unsigned_value <= static_cast<uint64_t>(Limits::max())) return static_cast<T>(n.unsigned_value);
            break;
        case Number::Type::Negative:
            if constexpr (std::is_signed_v<T>) {
                if (n.negative_value >= static_cast<int64_t>(Limits::min())) return static_cast<T>(n.negative_value);
            }
            break;
        case Number::Type::Real:
            return invalid_type_error(describe_number(n), integer_kind_name<T>());
    }
    return invalid_value_error(describe_number(n), integer_kind_name<T>());
}

// Reads the next value of `src` as an integer of kind T.
template <std::integral T, class Src>
Result<T> read_integer(Src& src) {
    auto kind = src.peek();
    if (!kind) return kind.error();
    if (*kind != Kind::Number) return src.invalid_type(integer_kind_name<T>());
    auto n = src.read_number();
    if (!n) return n.error();
    auto v = integer_from<T>(*n);
    if (!v) return src.located(v.error());
    return v;
}

// The fields of a record, for readers that take members in any order: finds a member's field,
// refuses a field given twice and names the first missing field in declaration order.
// Holds at most 64 fields.
class FieldSet {
  public:
    explicit FieldSet(std::span<const std::string_view> names) : names_(names) { assert(names.size() <= 64); }

    std::optional<size_t> find(std::string_view name) const {
        for (size_t i = 0; i < names_.size(); ++i)
            if (names_[i] == name) return i;
        return std::nullopt;
    }
    // Marks field `index` as seen; a second mark is the duplicate-field error.
    Status mark(size_t index) {
        const uint64_t bit = uint64_t{1} << index;
        if (seen_ & bit) return duplicate_field_error(names_[index]);
        seen_ |= bit;
        return {};
    }
    bool seen(size_t index) const { return (seen_ >> index) & 1; }
    // The missing-field error for the first field in declaration order that was not seen.
    Status require_all() const {
        for (size_t i = 0; i < names_.size(); ++i)
            if (!seen(i)) return missing_field_error(names_[i]);
        return {};
    }

  private:
    std::span<const std::string_view> names_;
    uint64_t seen_ = 0;
};

}  // namespace vorn_common::json_text

#pragma once

#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "libs/vorn_common/src/config/records.h"
#include "libs/vorn_common/src/json_text/json_text.h"
#include "libs/vorn_common/src/result.h"

// Lenient readers of single JSON fields over either source of json_text. Each consumes exactly
// the next value and answers it, or none when it does not have the field's form (the field then
// takes its default). Only a failure of the source itself (bad JSON, too deep) is an error.
namespace vorn_common::config::json_fields {

// The next value read by `read` when it is of `kind`; skipped otherwise.
template <class T, class Src, class Read>
Result<std::optional<T>> lenient_of_kind(Src& src, json_text::Kind kind, Read read) {
    auto next = src.peek();
    if (!next) return next.error();
    if (*next != kind) {
        if (auto s = src.skip_value(); !s) return s.error();
        return std::optional<T>();
    }
    auto value = read(src);
    if (!value) return value.error();
    return std::optional<T>(std::move(*value));
}

template <class Src>
Result<std::optional<std::string>> lenient_string(Src& src) {
    return lenient_of_kind<std::string>(src, json_text::Kind::String, [](Src& s) { return s.read_string(); });
}

template <class Src>
Result<std::optional<bool>> lenient_bool(Src& src) {
    return lenient_of_kind<bool>(src, json_text::Kind::Bool, [](Src& s) { return s.read_bool(); });
}

// An integer of kind T: numbers with a fraction or exponent, -0 and values out of range are not.
template <class T, class Src>
Result<std::optional<T>> lenient_integer(Src& src) {
    auto n = lenient_of_kind<json_text::Number>(src, json_text::Kind::Number, [](Src& s) { return s.read_number(); });
    if (!n) return n.error();
    if (!*n) return std::optional<T>();
    auto v = json_text::integer_from<T>(**n);
    return v ? std::optional<T>(*v) : std::optional<T>();
}

// Runs `each(src)` for every element of an array, which must consume it and answer whether it
// had the element's form. Answers whether the value was an array with only such elements; the
// whole value is consumed in any case.
template <class Src, class Each>
Result<bool> lenient_array(Src& src, Each each) {
    auto kind = src.peek();
    if (!kind) return kind.error();
    if (*kind != json_text::Kind::Array) {
        if (auto s = src.skip_value(); !s) return s.error();
        return false;
    }
    if (auto s = src.begin_array(); !s) return s.error();
    bool all = true;
    for (;;) {
        auto more = src.next_element();
        if (!more) return more.error();
        if (!*more) return all;
        auto ok = each(src);
        if (!ok) return ok.error();
        all = all && *ok;
    }
}

template <class Src>
Result<std::optional<Bytes>> lenient_bytes(Src& src) {
    Bytes bytes;
    auto all = lenient_array(src, [&](Src& s) -> Result<bool> {
        auto b = lenient_integer<uint8_t>(s);
        if (!b) return b.error();
        if (*b) bytes.push_back(**b);
        return b->has_value();
    });
    if (!all) return all.error();
    return *all ? std::optional<Bytes>(std::move(bytes)) : std::optional<Bytes>();
}

// An array of exactly two byte lists: the secret key, then the public key.
template <class Src>
Result<std::optional<KeyPair>> lenient_key_pair(Src& src) {
    std::vector<Bytes> lists;
    auto all = lenient_array(src, [&](Src& s) -> Result<bool> {
        auto b = lenient_bytes(s);
        if (!b) return b.error();
        if (*b) lists.push_back(std::move(**b));
        return b->has_value();
    });
    if (!all) return all.error();
    if (!*all || lists.size() != 2) return std::optional<KeyPair>();
    return std::optional<KeyPair>(KeyPair{std::move(lists[0]), std::move(lists[1])});
}

// An object whose every value `read` accepts; a member given twice keeps its later value.
template <class Map, class Src, class Read>
Result<std::optional<Map>> lenient_map(Src& src, Read read) {
    auto kind = src.peek();
    if (!kind) return kind.error();
    if (*kind != json_text::Kind::Object) {
        if (auto s = src.skip_value(); !s) return s.error();
        return std::optional<Map>();
    }
    if (auto s = src.begin_object(); !s) return s.error();
    Map map;
    bool all = true;
    std::string name;
    for (;;) {
        auto more = src.next_member(name);
        if (!more) return more.error();
        if (!*more) break;
        auto value = read(src);
        if (!value) return value.error();
        if (*value)
            map.insert_or_assign(name, std::move(**value));
        else
            all = false;
    }
    return all ? std::optional<Map>(std::move(map)) : std::optional<Map>();
}

template <class Src>
Result<std::optional<OptionMap>> lenient_string_map(Src& src) {
    return lenient_map<OptionMap>(src, [](Src& s) { return lenient_string(s); });
}

template <class Src>
Result<std::optional<FlagMap>> lenient_flag_map(Src& src) {
    return lenient_map<FlagMap>(src, [](Src& s) { return lenient_bool(s); });
}

// Reads a record given as an object (members in any order, unknown ones skipped with their
// values, a field given twice an error) or as an array of its fields in order (missing ones keep
// their defaults, more values than fields are an error). `field(index, src)` reads the field with
// that index from the next value. Any other value is an invalid-type error naming `expected`.
template <class Src, class Field>
Status read_record(Src& src, std::span<const std::string_view> names, std::string_view expected, Field field) {
    auto kind = src.peek();
    if (!kind) return kind.error();
    if (*kind == json_text::Kind::Object) {
        if (auto s = src.begin_object(); !s) return s;
        json_text::FieldSet fields(names);
        std::string name;
        for (;;) {
            auto more = src.next_member(name);
            if (!more) return more.error();
            if (!*more) return {};
            auto index = fields.find(name);
            if (!index) {
                if (auto s = src.skip_value(); !s) return s;
                continue;
            }
            if (auto s = fields.mark(*index); !s) return src.located(s.error());
            if (auto s = field(*index, src); !s) return s;
        }
    }
    if (*kind == json_text::Kind::Array) {
        if (auto s = src.begin_array(); !s) return s;
        for (size_t index = 0;; ++index) {
            auto more = src.next_element();
            if (!more) return more.error();
            if (!*more) return {};
            if (index >= names.size())
                return src.located(json_text::invalid_length_error(
                    index + 1, std::string(expected) + " with " + std::to_string(names.size()) + " elements"));
            if (auto s = field(index, src); !s) return s;
        }
    }
    return src.invalid_type(expected);
}

// Sets `field` from a lenient reading: the value read, or the default when it had another form.
template <class T, class U>
void assign_or_default(T& field, std::optional<U>&& read) {
    field = read ? T(std::move(*read)) : T();
}

}  // namespace vorn_common::config::json_fields

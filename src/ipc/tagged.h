#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <tuple>
#include <utility>
#include <variant>
#include <vector>

#include <fmt/format.h>

#include "libs/vorn_common/src/json_text/content.h"
#include "libs/vorn_common/src/json_text/json_text.h"
#include "libs/vorn_common/src/result.h"
#include "src/ipc/json_writer.h"

// The tagged-message form shared by every message of the IPC protocol, and the payload kinds.
//
// A tagged-message type is a std::variant of `Tagged<"Name", Kind>` alternatives: the
// alternative's position is the variant's index, its name the wire name. It is written as
// {"t":"Name","c":payload} ("c" left out for a unit variant, null for an absent optional
// payload) and read in every accepted form: members in any order with others skipped, the tag
// as "Name" or {"Name":null}, the array form ["Name",payload], and a "c" that comes before its
// "t" held as buffered content and decoded once the tag is known. Buffered content admits two
// more forms: the variant's index as the array form's tag, and {} in place of null in a tag
// object.
//
// A payload kind is a type with `value_type`, `static void write(JsonWriter&, const value_type&)`
// and `template <class Src> static Result<value_type> read(Src&)`, Src being a json_text source.
namespace quillmar::ipc {

using vorn_common::Error;
using vorn_common::Result;
using vorn_common::Status;
namespace json = vorn_common::json_text;

// A string literal as a template argument.
template <size_t N>
struct FixedName {
    char text[N];
    constexpr FixedName(const char (&s)[N]) {
        for (size_t i = 0; i < N; ++i) text[i] = s[i];
    }
    constexpr std::string_view view() const { return {text, N - 1}; }
};

// ---- payload kinds

struct Unit {
    using value_type = std::monostate;
};

struct Text {
    using value_type = std::string;
    static void write(JsonWriter& w, const std::string& v) { w.string(v); }
    template <class Src>
    static Result<std::string> read(Src& src) {
        auto kind = src.peek();
        if (!kind) return kind.error();
        if (*kind != json::Kind::String) return src.invalid_type("a string");
        return src.read_string();
    }
};

struct Bool {
    using value_type = bool;
    static void write(JsonWriter& w, bool v) { w.boolean(v); }
    template <class Src>
    static Result<bool> read(Src& src) {
        auto kind = src.peek();
        if (!kind) return kind.error();
        if (*kind != json::Kind::Bool) return src.invalid_type("a boolean");
        return src.read_bool();
    }
};

template <std::integral T>
struct Int {
    using value_type = T;
    static void write(JsonWriter& w, T v) { w.integer(v); }
    template <class Src>
    static Result<T> read(Src& src) {
        return json::read_integer<T>(src);
    }
};

using Byte = uint8_t;
using ByteString = std::vector<Byte>;

// An array of integers 0 to 255.
struct Bytes {
    using value_type = ByteString;
    static void write(JsonWriter& w, const ByteString& v) {
        w.begin_array();
        for (Byte b : v) w.integer(b);
        w.end_array();
    }
    template <class Src>
    static Result<ByteString> read(Src& src) {
        auto kind = src.peek();
        if (!kind) return kind.error();
        if (*kind != json::Kind::Array) return src.invalid_type("a sequence of bytes");
        return read_elements(src);
    }
    template <class Src>
    static Result<ByteString> read_elements(Src& src) {
        if (auto s = src.begin_array(); !s) return s.error();
        ByteString out;
        for (;;) {
            auto more = src.next_element();
            if (!more) return more.error();
            if (!*more) return out;
            auto b = json::read_integer<Byte>(src);
            if (!b) return b.error();
            out.push_back(*b);
        }
    }
};

// Bytes that a reader also takes as a JSON string, whose bytes after unescaping become the buffer.
// Read straight from the text, the string may hold raw control characters, kept as they stand.
struct Buffer {
    using value_type = ByteString;
    static void write(JsonWriter& w, const ByteString& v) { Bytes::write(w, v); }
    template <class Src>
    static Result<ByteString> read(Src& src) {
        auto kind = src.peek();
        if (!kind) return kind.error();
        if (*kind == json::Kind::String) {
            auto s = src.read_string(json::RawControls::Accept);
            if (!s) return s.error();
            return ByteString(s->begin(), s->end());
        }
        if (*kind != json::Kind::Array) return src.invalid_type("a byte buffer");
        return Bytes::read_elements(src);
    }
};

template <class K>
struct Optional {
    using value_type = std::optional<typename K::value_type>;
    static void write(JsonWriter& w, const value_type& v) {
        if (v)
            K::write(w, *v);
        else
            w.null();
    }
    template <class Src>
    static Result<value_type> read(Src& src) {
        auto kind = src.peek();
        if (!kind) return kind.error();
        if (*kind == json::Kind::Null) {
            if (auto s = src.read_null(); !s) return s.error();
            return value_type{};
        }
        auto v = K::read(src);
        if (!v) return v.error();
        return value_type{std::move(*v)};
    }
};

// Reads the end of an array that must hold `expected` elements and has given them all; more
// elements are counted for the error.
template <class Src>
Status end_of_tuple(Src& src, size_t expected) {
    size_t count = expected;
    for (;;) {
        auto more = src.next_element();
        if (!more) return more.error();
        if (!*more) break;
        if (auto s = src.skip_value(); !s) return s;
        ++count;
    }
    if (count == expected) return {};
    return src.located(json::invalid_length_error(count, fmt::format("a tuple of size {}", expected)));
}

// A fixed sequence of values as an array of exactly that many elements: std::pair or std::tuple.
template <class V, class... Ks>
struct TupleOf {
    using value_type = V;
    static constexpr size_t size = sizeof...(Ks);

    static void write(JsonWriter& w, const V& v) {
        w.begin_array();
        [&]<size_t... I>(std::index_sequence<I...>) { (Ks::write(w, std::get<I>(v)), ...); }
        (std::index_sequence_for<Ks...>{});
        w.end_array();
    }
    template <class Src>
    static Result<V> read(Src& src) {
        auto kind = src.peek();
        if (!kind) return kind.error();
        if (*kind != json::Kind::Array) return src.invalid_type(fmt::format("a tuple of size {}", size));
        if (auto s = src.begin_array(); !s) return s.error();
        V out{};
        Status status;
        [&]<size_t... I>(std::index_sequence<I...>) { (read_element<I, Ks>(src, std::get<I>(out), status) && ...); }
        (std::index_sequence_for<Ks...>{});
        if (!status) return status.error();
        if (auto s = end_of_tuple(src, size); !s) return s.error();
        return out;
    }

  private:
    template <size_t I, class K, class Src, class Slot>
    static bool read_element(Src& src, Slot& slot, Status& status) {
        auto more = src.next_element();
        if (!more) {
            status = more.error();
            return false;
        }
        if (!*more) {
            status = src.located(json::invalid_length_error(I, fmt::format("a tuple of size {}", size)));
            return false;
        }
        auto v = K::read(src);
        if (!v) {
            status = v.error();
            return false;
        }
        slot = std::move(*v);
        return true;
    }
};

template <class A, class B>
using Pair = TupleOf<std::pair<typename A::value_type, typename B::value_type>, A, B>;
template <class A, class B, class C>
using Triple = TupleOf<std::tuple<typename A::value_type, typename B::value_type, typename C::value_type>, A, B, C>;

template <class K>
struct List {
    using value_type = std::vector<typename K::value_type>;
    static void write(JsonWriter& w, const value_type& v) {
        w.begin_array();
        for (const auto& e : v) K::write(w, e);
        w.end_array();
    }
    template <class Src>
    static Result<value_type> read(Src& src) {
        auto kind = src.peek();
        if (!kind) return kind.error();
        if (*kind != json::Kind::Array) return src.invalid_type("a sequence");
        if (auto s = src.begin_array(); !s) return s.error();
        value_type out;
        for (;;) {
            auto more = src.next_element();
            if (!more) return more.error();
            if (!*more) return out;
            auto e = K::read(src);
            if (!e) return e.error();
            out.push_back(std::move(*e));
        }
    }
};

// Ordered by bytes and searchable with a string_view; the same type as the store's option maps.
using TextMap = std::map<std::string, std::string, std::less<>>;

// An object of string values; when a key repeats, the later value stands.
struct StringMap {
    using value_type = TextMap;
    static void write(JsonWriter& w, const TextMap& v) {
        w.begin_object();
        for (const auto& [k, value] : v) {
            w.key(k);
            w.string(value);
        }
        w.end_object();
    }
    template <class Src>
    static Result<TextMap> read(Src& src) {
        auto kind = src.peek();
        if (!kind) return kind.error();
        if (*kind != json::Kind::Object) return src.invalid_type("a map");
        if (auto s = src.begin_object(); !s) return s.error();
        TextMap out;
        std::string name;
        for (;;) {
            auto more = src.next_member(name);
            if (!more) return more.error();
            if (!*more) return out;
            auto value = Text::read(src);
            if (!value) return value.error();
            out.insert_or_assign(name, std::move(*value));
        }
    }
};

// ---- records: named fields in declaration order

template <FixedName Name, class K, auto Member>
struct Field {
    static constexpr std::string_view name = Name.view();
    using kind = K;
    static constexpr auto member = Member;
};

template <class... Fs>
struct FieldList {
    static constexpr std::array<std::string_view, sizeof...(Fs)> names{Fs::name...};
};

// Specialised for every record type T: `static constexpr std::string_view name` and
// `using fields = FieldList<Field<"name", Kind, &T::member>, ...>` in declaration order.
template <class T>
struct RecordInfo;

// A record is written with every field, in declaration order. A reader takes a JSON object only,
// members in any order, every field exactly once, other members skipped; no field has a default.
template <class T>
struct Record {
    using value_type = T;
    using Info = RecordInfo<T>;

    static void write(JsonWriter& w, const T& v) {
        w.begin_object();
        write_fields(w, v, typename Info::fields{});
        w.end_object();
    }
    template <class Src>
    static Result<T> read(Src& src) {
        auto kind = src.peek();
        if (!kind) return kind.error();
        if (*kind != json::Kind::Object) return src.invalid_type(fmt::format("struct {}", Info::name));
        if (auto s = src.begin_object(); !s) return s.error();
        T out{};
        json::FieldSet seen(Info::fields::names);
        std::string name;
        for (;;) {
            auto more = src.next_member(name);
            if (!more) return more.error();
            if (!*more) break;
            auto index = seen.find(name);
            if (!index) {
                if (auto s = src.skip_value(); !s) return s.error();
                continue;
            }
            if (auto s = seen.mark(*index); !s) return src.located(s.error());
            if (auto s = read_field(src, *index, out, typename Info::fields{}); !s) return s.error();
        }
        if (auto s = seen.require_all(); !s) return src.located(s.error());
        return out;
    }

  private:
    template <class... Fs>
    static void write_fields(JsonWriter& w, const T& v, FieldList<Fs...>) {
        ((w.key(Fs::name), Fs::kind::write(w, v.*Fs::member)), ...);
    }
    template <class Src, class... Fs>
    static Status read_field(Src& src, size_t index, T& out, FieldList<Fs...>) {
        Status status;
        size_t i = 0;
        (void)((i++ == index ? (status = read_one<Fs>(src, out), true) : false) || ...);
        return status;
    }
    template <class F, class Src>
    static Status read_one(Src& src, T& out) {
        auto v = F::kind::read(src);
        if (!v) return v.error();
        out.*F::member = std::move(*v);
        return {};
    }
};

// ---- tagged messages

template <FixedName Name, class K>
struct Tagged {
    static constexpr std::string_view name = Name.view();
    using kind = K;
    typename K::value_type value{};
    bool operator==(const Tagged&) const = default;
};

// Specialised for every tagged-message type: its name in error texts.
template <class T>
inline constexpr std::string_view tagged_type_name = "";

template <class T>
inline constexpr auto variant_names = []<size_t... I>(std::index_sequence<I...>) {
    return std::array<std::string_view, sizeof...(I)>{std::variant_alternative_t<I, T>::name...};
}
(std::make_index_sequence<std::variant_size_v<T>>{});

// The position of alternative A in the variant V.
template <class V, class A>
inline constexpr size_t variant_index_v = []<size_t... I>(std::index_sequence<I...>) {
    size_t index = sizeof...(I);
    (void)((std::is_same_v<std::variant_alternative_t<I, V>, A> ? (index = I, true) : false) || ...);
    return index;
}
(std::make_index_sequence<std::variant_size_v<V>>{});

template <class K>
inline constexpr bool is_unit_kind = std::is_same_v<K, Unit>;
template <class K>
inline constexpr bool is_optional_kind = false;
template <class K>
inline constexpr bool is_optional_kind<Optional<K>> = true;

namespace detail {

template <class T>
std::optional<size_t> variant_index_of(std::string_view name) {
    const auto& names = variant_names<T>;
    for (size_t i = 0; i < names.size(); ++i)
        if (names[i] == name) return i;
    return std::nullopt;
}

template <class T, class Src>
Result<size_t> variant_from_name(Src& src, std::string_view name) {
    if (auto i = variant_index_of<T>(name)) return *i;
    return src.located(json::unknown_variant_error(name, variant_names<T>));
}

// The value of a unit name inside a one-member object: null; from buffered content also {}.
template <class Src>
Status read_unit(Src& src) {
    auto kind = src.peek();
    if (!kind) return kind.error();
    if (*kind == json::Kind::Null) return src.read_null();
    if (Src::buffered && *kind == json::Kind::Object) {
        if (auto s = src.begin_object(); !s) return s;
        std::string name;
        auto more = src.next_member(name);
        if (!more) return more.error();
        if (!*more) return {};
    }
    return src.invalid_type("unit");
}

// A name given as a string, or as the only member's name of an object; for an object the member's
// value is the next value, and end_single_member must follow it.
template <class Src>
Result<std::string> read_name_or_single_member(Src& src, std::string_view expected) {
    auto kind = src.peek();
    if (!kind) return kind.error();
    if (*kind == json::Kind::String) return src.read_string();
    if (*kind != json::Kind::Object) return src.invalid_type(expected);
    if (auto s = src.begin_object(); !s) return s.error();
    std::string name;
    auto more = src.next_member(name);
    if (!more) return more.error();
    if (!*more) return src.located(json::invalid_length_error(0, "a map with a single key"));
    return name;
}

template <class Src>
Status end_single_member(Src& src) {
    std::string name;
    auto more = src.next_member(name);
    if (!more) return more.error();
    if (*more) return src.located(json::syntax_error("expected a map with a single key"));
    return {};
}

// The tag of the object form: "Name", or an object whose only member is the name with a unit value.
template <class T, class Src>
Result<size_t> read_tag(Src& src) {
    auto kind = src.peek();
    if (!kind) return kind.error();
    const bool as_object = *kind == json::Kind::Object;
    auto name = read_name_or_single_member(src, "variant identifier");
    if (!name) return name.error();
    auto index = variant_from_name<T>(src, *name);
    if (!index || !as_object) return index;
    if (auto s = read_unit(src); !s) return s.error();
    if (auto s = end_single_member(src); !s) return s.error();
    return *index;
}

// The tag of the array form: "Name"; from buffered content also the index.
template <class T, class Src>
Result<size_t> read_array_tag(Src& src) {
    auto kind = src.peek();
    if (!kind) return kind.error();
    if (*kind == json::Kind::String) {
        auto s = src.read_string();
        if (!s) return s.error();
        return variant_from_name<T>(src, *s);
    }
    if (Src::buffered && *kind == json::Kind::Number) {
        constexpr size_t count = std::variant_size_v<T>;
        auto n = src.read_number();
        if (!n) return n.error();
        auto index = json::integer_from<uint64_t>(*n);
        if (!index) return index.error();
        if (*index < count) return static_cast<size_t>(*index);
        return json::invalid_value_error(json::describe_number(*n), fmt::format("variant index 0 <= i < {}", count));
    }
    return src.invalid_type("variant identifier");
}

template <class T, size_t I, class Src>
Result<T> decode_present(Src& src) {
    using Alt = std::variant_alternative_t<I, T>;
    using K = typename Alt::kind;
    if constexpr (is_unit_kind<K>) {
        // A unit variant's payload, when given, is null in both forms.
        auto kind = src.peek();
        if (!kind) return kind.error();
        if (*kind != json::Kind::Null) return src.invalid_type("unit");
        if (auto s = src.read_null(); !s) return s.error();
        return T{std::in_place_index<I>};
    } else {
        auto v = K::read(src);
        if (!v) return v.error();
        return T{std::in_place_index<I>, Alt{std::move(*v)}};
    }
}

template <class T, class Src>
Result<T> decode_payload(Src& src, size_t index) {
    using Decoder = Result<T> (*)(Src&);
    static constexpr auto table = []<size_t... I>(std::index_sequence<I...>) {
        return std::array<Decoder, sizeof...(I)>{&decode_present<T, I, Src>...};
    }
    (std::make_index_sequence<std::variant_size_v<T>>{});
    return table[index](src);
}

template <class T, size_t I>
Result<T> decode_absent() {
    using Alt = std::variant_alternative_t<I, T>;
    using K = typename Alt::kind;
    if constexpr (is_unit_kind<K>) {
        return T{std::in_place_index<I>};
    } else if constexpr (is_optional_kind<K>) {
        return T{std::in_place_index<I>, Alt{}};
    } else {
        return json::missing_field_error("c");
    }
}

template <class T>
Result<T> payload_absent(size_t index) {
    using Decoder = Result<T> (*)();
    static constexpr auto table = []<size_t... I>(std::index_sequence<I...>) {
        return std::array<Decoder, sizeof...(I)>{&decode_absent<T, I>...};
    }
    (std::make_index_sequence<std::variant_size_v<T>>{});
    return table[index]();
}

template <class T, class Src>
Result<T> read_object_form(Src& src) {
    if (auto s = src.begin_object(); !s) return s.error();
    std::optional<size_t> tag;
    std::optional<json::Content> buffered;
    std::optional<Result<T>> result;
    bool have_payload = false;
    std::string name;
    for (;;) {
        auto more = src.next_member(name);
        if (!more) return more.error();
        if (!*more) break;
        if (name == "t") {
            if (tag) return src.located(json::duplicate_field_error("t"));
            auto t = read_tag<T>(src);
            if (!t) return t.error();
            tag = *t;
            if (buffered) {
                json::ContentReader content(std::move(*buffered));
                buffered.reset();
                result = decode_payload<T>(content, *tag);
                if (!*result) return std::move(*result);
            }
        } else if (name == "c") {
            if (have_payload) return src.located(json::duplicate_field_error("c"));
            have_payload = true;
            if (tag) {
                result = decode_payload<T>(src, *tag);
                if (!*result) return std::move(*result);
            } else {
                auto content = src.read_content();
                if (!content) return content.error();
                buffered = std::move(*content);
            }
        } else if (auto s = src.skip_value(); !s) {
            return s.error();
        }
    }
    if (!tag) return src.located(json::missing_field_error("t"));
    if (!have_payload) return payload_absent<T>(*tag);
    return std::move(*result);
}

template <class T, class Src>
Result<T> read_array_form(Src& src) {
    if (auto s = src.begin_array(); !s) return s.error();
    auto more = src.next_element();
    if (!more) return more.error();
    if (!*more) return src.located(json::invalid_length_error(0, "a tuple of size 2"));
    auto tag = read_array_tag<T>(src);
    if (!tag) return tag.error();
    more = src.next_element();
    if (!more) return more.error();
    if (!*more) return src.located(json::invalid_length_error(1, "a tuple of size 2"));
    auto result = decode_payload<T>(src, *tag);
    if (!result) return result;
    if (auto s = end_of_tuple(src, 2); !s) return s.error();
    return result;
}

}  // namespace detail

// Reads one tagged message of type T from `src`.
template <class T, class Src>
Result<T> read_tagged(Src& src) {
    auto kind = src.peek();
    if (!kind) return kind.error();
    if (*kind == json::Kind::Object) return detail::read_object_form<T>(src);
    if (*kind == json::Kind::Array) return detail::read_array_form<T>(src);
    return src.invalid_type(fmt::format("adjacently tagged enum {}", tagged_type_name<T>));
}

// Writes one tagged message: "t" first, "c" unless the variant is a unit variant.
template <class T>
void write_tagged(JsonWriter& w, const T& message) {
    std::visit(
        [&](const auto& alt) {
            using Alt = std::decay_t<decltype(alt)>;
            w.begin_object();
            w.key("t");
            w.string(Alt::name);
            if constexpr (!is_unit_kind<typename Alt::kind>) {
                w.key("c");
                Alt::kind::write(w, alt.value);
            }
            w.end_object();
        },
        message);
}

// A tagged message nested as a payload.
template <class T>
struct Nested {
    using value_type = T;
    static void write(JsonWriter& w, const T& v) { write_tagged(w, v); }
    template <class Src>
    static Result<T> read(Src& src) {
        return read_tagged<T>(src);
    }
};

// The variant's name.
template <class T>
std::string_view variant_name(const T& message) {
    return variant_names<T>[message.index()];
}

}  // namespace quillmar::ipc

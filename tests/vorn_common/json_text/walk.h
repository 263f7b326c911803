/*
 * Peeks at the kind of the next value, calls the matching read on the source and appends a fixed
 * text form to a string. Arrays and objects recurse through walk_value with the same source and
 * output string, so the text grows in document order. walk is the entry point: it runs walk_value
 * once, then calls finish, and returns the whole text or the first error.
 */
#pragma once

#include <string>

#include <fmt/format.h>

#include "libs/vorn_common/src/json_text/json_text.h"

// Reads a whole value through any json_text source and renders what the source delivered in
// one unambiguous form, so two sources can be compared on the same document.
namespace quillmar::testing {

inline void render_text(std::string& out, const std::string& s) {
    out += '"';
    // The unsigned type keeps bytes from 0x80 up positive, so they print as two hex digits: a
    // newline becomes \x0a and a euro sign \xe2\x82\xac.
    for (unsigned char c : s) {
        if (c == '"' || c == '\\' || c < 0x20 || c >= 0x7F)
            out += fmt::format("\\x{:02x}", c);
        else
            out += static_cast<char>(c);
    }
    out += '"';
}

// On an error, text already appended stays in out; walk drops it by returning the error alone.
template <class Src>
vorn_common::Status walk_value(Src& src, std::string& out) {
    using vorn_common::json_text::Kind;
    using vorn_common::json_text::Number;
    auto kind = src.peek();
    if (!kind) return kind.error();
    switch (*kind) {
        case Kind::Null:
            if (auto s = src.read_null(); !s) return s;
            out += "null";
            return {};
        case Kind::Bool: {
            auto b = src.read_bool();
            if (!b) return b.error();
            out += *b ? "true" : "false";
            return {};
        }
        case Kind::Number: {
            auto n = src.read_number();
            if (!n) return n.error();
            // The leading letter keeps the type visible: 1 gives u1 as unsigned and r0x1p+0 as
            // real. Hexadecimal floating point is exact, so reals that differ in the last bit
            // render differently.
            switch (n->type) {
                case Number::Type::Unsigned:
                    out += fmt::format("u{}", n->unsigned_value);
                    break;
                case Number::Type::Negative:
                    out += fmt::format("n{}", n->negative_value);
                    break;
                case Number::Type::Real:
                    out += fmt::format("r{:a}", n->real_value);
                    break;
            }
            return {};
        }
        case Kind::String: {
            auto s = src.read_string();
            if (!s) return s.error();
            render_text(out, *s);
            return {};
        }
        case Kind::Array: {
            if (auto s = src.begin_array(); !s) return s;
            out += '[';
            // The source is asked before each element and ends the loop with false, so an empty
            // array gives [] and two unsigned elements give [u1,u2].
            for (bool first = true;; first = false) {
                auto more = src.next_element();
                if (!more) return more.error();
                if (!*more) break;
                if (!first) out += ',';
                if (auto s = walk_value(src, out); !s) return s;
            }
            out += ']';
            return {};
        }
        case Kind::Object: {
            if (auto s = src.begin_object(); !s) return s;
            out += '{';
            // The buffer is reused for all members of this object. It is rendered before the
            // recursion, and a nested object has its own.
            std::string name;
            for (bool first = true;; first = false) {
                auto more = src.next_member(name);
                if (!more) return more.error();
                if (!*more) break;
                if (!first) out += ',';
                render_text(out, name);
                out += ':';
                if (auto s = walk_value(src, out); !s) return s;
            }
            out += '}';
            return {};
        }
    }
    // Every case above returns, so only a kind outside the listed ones gets here, and it adds no
    // text.
    return {};
}

// The rendering of the one value of `src`, or the first error; the source must then be at its end.
template <class Src>
vorn_common::Result<std::string> walk(Src& src) {
    std::string out;
    if (auto s = walk_value(src, out); !s) return s.error();
    if (auto s = src.finish(); !s) return s.error();
    return out;
}

}  // namespace quillmar::testing

#pragma once

#include <string>

#include "libs/tappan/src/key.h"
#include "libs/tappan/src/mouse_button.h"
#include "src/ipc/tagged.h"

// The JSON forms of the input library's `Key` and `MouseButton`. They are not tagged messages:
// a variant without value is its name as a string ("Alt"); `Layout` is {"Layout":"c"} with
// exactly one character and `Raw` is {"Raw":n} with n from 0 to 65535. A reader also takes a
// variant without value as {"Alt":null} (from buffered content also {"Alt":{}}); the object
// must hold exactly one member. Names match exactly, with case.
namespace quillmar::ipc {

namespace detail {

// The one Unicode scalar value that `s` holds, or none when it holds none or more than one.
std::optional<char32_t> single_scalar(std::string_view s);

}  // namespace detail

struct KeyKind {
    using value_type = tappan::Key;

    static void write(JsonWriter& w, const tappan::Key& key) {
        if (!tappan::key_carries_value(key.id)) {
            w.string(tappan::key_name(key.id));
            return;
        }
        w.begin_object();
        w.key(tappan::key_name(key.id));
        if (key.id == tappan::KeyId::Layout) {
            std::string c;
            json::append_utf8(c, key.character);
            w.string(c);
        } else {
            w.integer(key.code);
        }
        w.end_object();
    }

    template <class Src>
    static Result<tappan::Key> read(Src& src) {
        auto kind = src.peek();
        if (!kind) return kind.error();
        const bool as_object = *kind == json::Kind::Object;
        auto name = detail::read_name_or_single_member(src, "enum Key");
        if (!name) return name.error();
        auto id = tappan::key_id_from_name(*name);
        if (!id) return src.located(json::unknown_variant_error(*name, key_names()));
        if (!as_object) {
            if (tappan::key_carries_value(*id))
                return src.located(json::invalid_type_error("unit variant", "newtype variant"));
            return tappan::Key{*id, 0, 0};
        }
        tappan::Key key{*id, 0, 0};
        if (*id == tappan::KeyId::Layout) {
            auto s = Text::read(src);
            if (!s) return s.error();
            auto c = detail::single_scalar(*s);
            if (!c) return src.located(json::invalid_value_error(fmt::format("string \"{}\"", *s), "a character"));
            key.character = *c;
        } else if (*id == tappan::KeyId::Raw) {
            auto code = json::read_integer<uint16_t>(src);
            if (!code) return code.error();
            key.code = *code;
        } else if (auto s = detail::read_unit(src); !s) {
            return s.error();
        }
        if (auto s = detail::end_single_member(src); !s) return s.error();
        return key;
    }

    static std::span<const std::string_view> key_names();
};

struct MouseButtonKind {
    using value_type = tappan::MouseButton;

    static void write(JsonWriter& w, tappan::MouseButton b) { w.string(tappan::mouse_button_name(b)); }

    template <class Src>
    static Result<tappan::MouseButton> read(Src& src) {
        auto kind = src.peek();
        if (!kind) return kind.error();
        const bool as_object = *kind == json::Kind::Object;
        auto name = detail::read_name_or_single_member(src, "enum MouseButton");
        if (!name) return name.error();
        auto button = tappan::mouse_button_from_name(*name);
        if (!button) return src.located(json::unknown_variant_error(*name, button_names()));
        if (as_object) {
            if (auto s = detail::read_unit(src); !s) return s.error();
            if (auto s = detail::end_single_member(src); !s) return s.error();
        }
        return *button;
    }

    static std::span<const std::string_view> button_names();
};

}  // namespace quillmar::ipc

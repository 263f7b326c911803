#pragma once

#include <ostream>
#include <string>
#include <string_view>

#include "libs/vorn_common/src/json_text/content.h"
#include "libs/vorn_common/src/json_text/text_reader.h"
#include "src/ipc/tagged.h"

// Reading a value of one payload kind straight from a text, or from the buffered form that a
// reader keeps when "c" comes before "t", and writing it back in canonical form.
namespace quillmar::ipc::testing {

enum class Form { Text, Buffered };

template <class K>
vorn_common::Result<typename K::value_type> read_kind(std::string_view text, Form form) {
    if (form == Form::Text) {
        json::TextReader reader(text);
        auto v = K::read(reader);
        if (!v) return v;
        if (auto s = reader.finish(); !s) return s.error();
        return v;
    }
    auto content = json::parse(text);
    if (!content) return content.error();
    json::ContentReader reader(std::move(*content));
    return K::read(reader);
}

template <class K>
std::string write_kind(const typename K::value_type& v) {
    std::string out;
    JsonWriter w(out);
    K::write(w, v);
    return out;
}

// The canonical text of what `text` reads as, or the reader's error.
template <class K>
vorn_common::Result<std::string> canonical(std::string_view text, Form form) {
    auto v = read_kind<K>(text, form);
    if (!v) return v.error();
    return write_kind<K>(*v);
}

// One row of a codec table: the input, how it is read, and what it reads as (the canonical text),
// or empty when it must be rejected.
struct CodecCase {
    std::string input;
    std::string canonical;
    Form form = Form::Text;
};

inline std::string form_name(Form f) { return f == Form::Text ? "text" : "buffered"; }

inline void PrintTo(const CodecCase& c, std::ostream* os) { *os << c.input << " (" << form_name(c.form) << ")"; }

}  // namespace quillmar::ipc::testing

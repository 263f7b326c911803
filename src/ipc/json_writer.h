#pragma once

#include <charconv>
#include <concepts>
#include <string>
#include <string_view>

// Appends compact JSON (no whitespace anywhere) to a text in one pass, without building a tree.
// Separators are placed by the writer: a value after another in the same container gets ",",
// a member name is followed by ":". Strings are escaped as RFC 8259 requires: the quotation mark
// and the backslash with a backslash, U+0008, U+0009, U+000A, U+000C and U+000D as \b \t \n \f \r,
// other code points below U+0020 as \u00xx with lower-case digits; everything else, the solidus,
// U+007F and non-ASCII included, as its UTF-8 bytes. Bytes that are not UTF-8 are written as
// U+FFFD, so writing never fails.
namespace quillmar::ipc {

class JsonWriter {
  public:
    explicit JsonWriter(std::string& out) : out_(out) {}

    void null() {
        before_value();
        out_ += "null";
    }
    void boolean(bool b) {
        before_value();
        out_ += b ? "true" : "false";
    }
    template <std::integral T>
    void integer(T v) {
        static_assert(!std::is_same_v<T, bool>);
        before_value();
        char buf[24];
        auto [end, ec] = std::to_chars(buf, buf + sizeof buf, v);
        out_.append(buf, end);
    }
    void string(std::string_view s) {
        before_value();
        append_string(s);
    }
    // A JSON text that another writer produced, taken as one value.
    void raw_value(std::string_view json) {
        before_value();
        out_ += json;
    }
    void begin_object() {
        before_value();
        out_ += '{';
        need_separator_ = false;
    }
    void key(std::string_view name) {
        if (need_separator_) out_ += ',';
        append_string(name);
        out_ += ':';
        need_separator_ = false;
    }
    void end_object() {
        out_ += '}';
        need_separator_ = true;
    }
    void begin_array() {
        before_value();
        out_ += '[';
        need_separator_ = false;
    }
    void end_array() {
        out_ += ']';
        need_separator_ = true;
    }

  private:
    void before_value() {
        if (need_separator_) out_ += ',';
        need_separator_ = true;
    }
    void append_string(std::string_view s);

    std::string& out_;
    bool need_separator_ = false;
};

}  // namespace quillmar::ipc

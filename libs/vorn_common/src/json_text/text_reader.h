#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

#include "libs/vorn_common/src/json_text/content.h"
#include "libs/vorn_common/src/json_text/json_text.h"

namespace vorn_common::json_text {

// The reader interface of json_text.h, pulling values straight from a JSON text in one pass.
// JSON whitespace (space, tab, line feed, carriage return) may stand around every token.
// Strings must be well-formed UTF-8; escapes are decoded, surrogate pairs joined and lone
// surrogates refused. The text must stay alive while the reader is used.
class TextReader {
  public:
    static constexpr bool buffered = false;

    explicit TextReader(std::string_view text, Options options = {}) : text_(text), options_(options) {}

    Result<Kind> peek();
    Status read_null();
    Result<bool> read_bool();
    Result<Number> read_number();
    Result<std::string> read_string(RawControls raw = RawControls::Reject);
    // Appends the unescaped string to `out` (cleared first).
    Status read_string_into(std::string& out, RawControls raw = RawControls::Reject);
    Status begin_array();
    Result<bool> next_element();
    Status begin_object();
    Result<bool> next_member(std::string& name);
    Status skip_value();
    // Parses the next value into a generic value; its containers count against the depth limit
    // on top of those already open.
    Result<Content> read_content();
    // Succeeds when only whitespace is left.
    Status finish();

    Error invalid_type(std::string_view expected);
    // Adds " at line L column C" for the current position.
    Error located(Error e) const;

    uint32_t depth() const { return depth_; }
    size_t position() const { return pos_; }

  private:
    void skip_whitespace();
    Error fail(std::string_view text) const;
    Status expect_literal(std::string_view word);
    Status scan_number(Number* out);
    Status scan_string(std::string* out, RawControls raw);
    Status open_container();
    void close_container();

    std::string_view text_;
    Options options_;
    size_t pos_ = 0;
    uint32_t depth_ = 0;
    // True right after "[" or "{": the next element or member needs no separator before it.
    bool at_container_start_ = false;
};

}  // namespace vorn_common::json_text

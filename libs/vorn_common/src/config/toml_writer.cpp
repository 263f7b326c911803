/*
 * Builds the document by appending to one string: a value call writes its key, then the value,
 * then a line end. Invalid UTF-8 does not stop the writing; it clears a flag that `finish` tests
 * once, so callers need no check between calls. Repeated keys are not detected, so the caller must
 * write each key once per table.
 */
#include "libs/vorn_common/src/config/toml_writer.h"

#include <fmt/format.h>

#include "libs/vorn_common/src/json_text/json_text.h"

namespace vorn_common::config {
namespace {

// The empty key must be quoted, and so must one with a dot: a bare `a.b` would mean key `b` inside
// table `a`.
bool is_bare_key(std::string_view key) {
    if (key.empty()) return false;
    for (char c : key) {
        const bool bare =
            (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '_' || c == '-';
        if (!bare) return false;
    }
    return true;
}

}  // namespace

void TomlWriter::quoted(std::string_view text) {
    if (!json_text::is_valid_utf8(text)) valid_ = false;
    out_.push_back('"');
    for (char ch : text) {
        // Where `char` is signed, a UTF-8 byte such as 0xC3 would be negative and pass for a
        // control character below; as unsigned it is copied raw.
        const auto c = static_cast<unsigned char>(ch);
        switch (c) {
            case '"':
                out_.append("\\\"");
                break;
            case '\\':
                out_.append("\\\\");
                break;
            case '\b':
                out_.append("\\b");
                break;
            case '\t':
                out_.append("\\t");
                break;
            case '\n':
                out_.append("\\n");
                break;
            case '\f':
                out_.append("\\f");
                break;
            case '\r':
                out_.append("\\r");
                break;
            default:
                if (c < 0x20 || c == 0x7F)
                    out_.append(fmt::format("\\u{:04X}", c));
                else
                    out_.push_back(ch);
        }
    }
    out_.push_back('"');
}

void TomlWriter::key(std::string_view key) {
    if (is_bare_key(key))
        out_.append(key);
    else
        quoted(key);
    out_.append(" = ");
}

void TomlWriter::string(std::string_view k, std::string_view value) {
    key(k);
    quoted(value);
    out_.push_back('\n');
}

void TomlWriter::integer(std::string_view k, int64_t value) {
    key(k);
    out_.append(std::to_string(value));
    out_.push_back('\n');
}

void TomlWriter::boolean(std::string_view k, bool value) {
    key(k);
    out_.append(value ? "true" : "false");
    out_.push_back('\n');
}

// The values 1 and 2 under the key `k` give `k = [1, 2]`, and an empty list gives `k = []`.
void TomlWriter::integer_array(std::string_view k, const std::vector<int64_t>& values) {
    key(k);
    out_.append(fmt::format("[{}]\n", fmt::join(values, ", ")));
}

// The lists {1, 2} and {3} give `[[1, 2], [3]]`; an empty inner list stays as `[]`, so positions
// are kept.
void TomlWriter::integer_arrays(std::string_view k, const std::vector<std::vector<int64_t>>& arrays) {
    key(k);
    out_.push_back('[');
    for (size_t i = 0; i < arrays.size(); ++i) {
        if (i) out_.append(", ");
        out_.append(fmt::format("[{}]", fmt::join(arrays[i], ", ")));
    }
    out_.append("]\n");
}

void TomlWriter::string_array(std::string_view k, const std::vector<std::string>& values) {
    key(k);
    out_.push_back('[');
    for (size_t i = 0; i < values.size(); ++i) {
        if (i) out_.append(", ");
        quoted(values[i]);
    }
    out_.append("]\n");
}

// The name is a single key, not a path: "a.b" gives `["a.b"]`, not a table nested in `a`. The line
// break in front leaves a blank line after the previous entry.
void TomlWriter::table(std::string_view name) {
    out_.append("\n[");
    if (is_bare_key(name))
        out_.append(name);
    else
        quoted(name);
    out_.append("]\n");
}

// Callable only on an expiring writer, because it moves the text out; the writer is not meant to
// be used afterwards. After invalid UTF-8 the whole document is withheld, even if just one text
// was bad.
Result<std::string> TomlWriter::finish() && {
    if (!valid_) return make_error(ErrorKind::InvalidData, "a key or text is not valid UTF-8");
    return std::move(out_);
}

}  // namespace vorn_common::config

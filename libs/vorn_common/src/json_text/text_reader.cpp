/*
 * Reads strict JSON from a text by moving one position through it. A typed read peeks at the first
 * byte to learn the kind, and a scanner then checks and consumes the token. Arrays and objects are
 * stepped through by begin and next calls, which share the position, the nesting depth and a flag
 * telling that a container was just opened. The scanners accept a null output, which checks a
 * value without converting it and serves skipping. Syntax errors get their line and column from
 * the current position, so the position must still be at the fault when one is made.
 */
#include "libs/vorn_common/src/json_text/text_reader.h"

#include <charconv>
#include <cmath>
#include <cstdlib>

#include <fmt/format.h>

#include "libs/vorn_common/src/json_text/utf8.h"

namespace vorn_common::json_text {

namespace {

bool is_digit(char c) { return c >= '0' && c <= '9'; }

// Returns -1 for a character that is not a hex digit, which makes the whole escape invalid in
// scan_string.
int hex_value(char c) {
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    return -1;
}

}  // namespace

// Only the four JSON whitespace characters are passed over; a form feed, for example, stays and is
// refused by the code that reads next.
void TextReader::skip_whitespace() {
    while (pos_ < text_.size()) {
        const char c = text_[pos_];
        if (c != ' ' && c != '\t' && c != '\n' && c != '\r') return;
        ++pos_;
    }
}

Error TextReader::located(Error e) const {
    size_t line = 1;
    size_t line_start = 0;
    const size_t end = std::min(pos_, text_.size());
    for (size_t i = 0; i < end; ++i) {
        if (text_[i] == '\n') {
            ++line;
            line_start = i + 1;
        }
    }
    e.text += fmt::format(" at line {} column {}", line, end - line_start + 1);
    return e;
}

Error TextReader::fail(std::string_view text) const { return located(syntax_error(text)); }

// Leaves pos_ on the first byte of the value, which expect_literal and both scanners rely on. The
// kind rests on that byte alone: `nul` is reported as Null here and only fails when it is read.
Result<Kind> TextReader::peek() {
    skip_whitespace();
    if (pos_ >= text_.size()) return fail("EOF while parsing a value");
    switch (text_[pos_]) {
        case 'n':
            return Kind::Null;
        case 't':
        case 'f':
            return Kind::Bool;
        case '"':
            return Kind::String;
        case '[':
            return Kind::Array;
        case '{':
            return Kind::Object;
        default:
            if (text_[pos_] == '-' || is_digit(text_[pos_])) return Kind::Number;
            return fail("expected value");
    }
}

Status TextReader::expect_literal(std::string_view word) {
    // substr stops at the end of the text, so a cut-off `tru` simply compares unequal. What
    // follows the word is not checked: in `nullx` the x is left for the next step to refuse.
    if (text_.substr(pos_, word.size()) != word) return fail("expected ident");
    pos_ += word.size();
    at_container_start_ = false;
    return {};
}

Status TextReader::read_null() {
    auto kind = peek();
    if (!kind) return kind.error();
    // At this point nothing of the value is consumed, so invalid_type can still describe it from
    // its first byte.
    if (*kind != Kind::Null) return invalid_type("null");
    return expect_literal("null");
}

Result<bool> TextReader::read_bool() {
    auto kind = peek();
    if (!kind) return kind.error();
    if (*kind != Kind::Bool) return invalid_type("a boolean");
    // peek has established that the letter is t or f, so anything other than t means false;
    // expect_literal then checks the whole word.
    const bool value = text_[pos_] == 't';
    if (auto s = expect_literal(value ? "true" : "false"); !s) return s.error();
    return value;
}

// Scans a number by the grammar of RFC 8259; with `out` set, also converts it.
Status TextReader::scan_number(Number* out) {
    // Expects pos_ on a minus sign or a digit, as peek leaves it. The start is kept because the
    // conversion below reads the token a second time.
    const size_t start = pos_;
    const bool negative = text_[pos_] == '-';
    if (negative) ++pos_;
    if (pos_ >= text_.size()) return fail("EOF while parsing a value");
    if (text_[pos_] == '0') {
        ++pos_;
        // A leading zero must stand alone: `0` and `0.5` are numbers, `01` is not.
        if (pos_ < text_.size() && is_digit(text_[pos_])) return fail("invalid number");
    } else if (is_digit(text_[pos_])) {
        while (pos_ < text_.size() && is_digit(text_[pos_])) ++pos_;
    } else {
        return fail("invalid number");
    }
    // Marks where the integer part ends, so the conversion can tell whether it used all the
    // digits.
    const size_t integer_end = pos_;
    bool real = false;
    if (pos_ < text_.size() && text_[pos_] == '.') {
        ++pos_;
        // A digit must follow the point, so `1.` fails here. `.5` does not get this far, because
        // peek refuses it.
        if (pos_ >= text_.size() || !is_digit(text_[pos_])) return fail("invalid number");
        while (pos_ < text_.size() && is_digit(text_[pos_])) ++pos_;
        real = true;
    }
    if (pos_ < text_.size() && (text_[pos_] == 'e' || text_[pos_] == 'E')) {
        ++pos_;
        if (pos_ < text_.size() && (text_[pos_] == '+' || text_[pos_] == '-')) ++pos_;
        if (pos_ >= text_.size() || !is_digit(text_[pos_])) return fail("invalid number");
        while (pos_ < text_.size() && is_digit(text_[pos_])) ++pos_;
        real = true;
    }
    at_container_start_ = false;
    // Without an output only the grammar is checked. A skipped 1e999 therefore passes, while
    // reading it fails as out of range.
    if (!out) return {};

    if (!real) {
        // The minus sign is left out because the digits are converted to an unsigned magnitude.
        const char* first = text_.data() + start + (negative ? 1 : 0);
        uint64_t magnitude = 0;
        auto [ptr, ec] = std::from_chars(first, text_.data() + integer_end, magnitude);
        // An integer that does not fit 64 bits sets `ec` and falls through to the real conversion:
        // 18446744073709551615 stays an integer, and one more becomes a Real.
        if (ec == std::errc{} && ptr == text_.data() + integer_end) {
            if (!negative) {
                *out = Number::from_unsigned(magnitude);
                return {};
            }
            constexpr uint64_t kMinMagnitude = uint64_t{1} << 63;
            // The magnitude 2^63 belongs to the smallest int64_t, and negating it as an int64_t
            // would overflow, so that case takes the limit directly. -9223372036854775808 stays an
            // integer, and one below it becomes a Real.
            if (magnitude != 0 && magnitude <= kMinMagnitude) {
                *out = Number::from_negative(magnitude == kMinMagnitude ? std::numeric_limits<int64_t>::min()
                                                                        : -static_cast<int64_t>(magnitude));
                return {};
            }
            // -0 and integers below the 64-bit range are real numbers.
        }
    }
    // strtod needs a terminated string, hence the copy of the token.
    const std::string token(text_.substr(start, pos_ - start));
    const double value = std::strtod(token.c_str(), nullptr);
    // Only overflow is refused, as with 1e400. A number too small for a double, such as 1e-400, is
    // accepted as what strtod returns.
    if (std::isinf(value)) return fail("number out of range");
    *out = Number::from_real(value);
    return {};
}

Result<Number> TextReader::read_number() {
    auto kind = peek();
    if (!kind) return kind.error();
    if (*kind != Kind::Number) return invalid_type("a number");
    Number n;
    if (auto s = scan_number(&n); !s) return s.error();
    return n;
}

// Scans the string that starts at the quotation mark under pos_; with `out` set, also decodes it.
Status TextReader::scan_string(std::string* out, RawControls raw) {
    // Steps over the opening quotation mark, which the caller has already seen.
    ++pos_;
    for (;;) {
        // A run is a stretch of bytes that can be copied unchanged. It is passed eight bytes at a
        // time while no byte in the word may end it, then byte by byte to the exact stop.
        const size_t run = pos_;
        while (pos_ + 8 <= text_.size() && !detail::may_end_string_run(detail::load_word(text_, pos_))) pos_ += 8;
        while (pos_ < text_.size()) {
            const auto b = static_cast<unsigned char>(text_[pos_]);
            // These bytes need a decision of their own: control characters, the closing quote, a
            // backslash and the start of a non-ASCII sequence.
            if (b < 0x20 || b == '"' || b == '\\' || b >= 0x80) break;
            ++pos_;
        }
        // The run is appended before the stopping byte is handled, which keeps the output in text
        // order.
        if (out) out->append(text_.data() + run, pos_ - run);
        if (pos_ >= text_.size()) return fail("EOF while parsing a string");
        const auto b = static_cast<unsigned char>(text_[pos_]);
        if (b == '"') {
            ++pos_;
            at_container_start_ = false;
            return {};
        }
        if (b < 0x20) {
            // The caller decides about raw control bytes. When accepted they are copied as they
            // stand, a line feed included.
            if (raw == RawControls::Reject)
                return fail("control character (\\u0000-\\u001F) found while parsing a string");
            if (out) *out += static_cast<char>(b);
            ++pos_;
            continue;
        }
        if (b >= 0x80) {
            // A sequence is copied only after its length was found valid, so malformed UTF-8 does
            // not get into the result.
            const size_t n = detail::utf8_sequence_length(text_, pos_);
            if (n == 0) return fail("invalid UTF-8 in string");
            if (out) out->append(text_.data() + pos_, n);
            pos_ += n;
            continue;
        }
        // A backslash.
        ++pos_;
        if (pos_ >= text_.size()) return fail("EOF while parsing a string");
        const char e = text_[pos_++];
        char plain = 0;
        switch (e) {
            case '"':
                plain = '"';
                break;
            case '\\':
                plain = '\\';
                break;
            case '/':
                plain = '/';
                break;
            case 'b':
                plain = '\b';
                break;
            case 'f':
                plain = '\f';
                break;
            case 'n':
                plain = '\n';
                break;
            case 'r':
                plain = '\r';
                break;
            case 't':
                plain = '\t';
                break;
            case 'u':
                break;
            default:
                return fail("invalid escape");
        }
        if (plain != 0) {
            if (out) *out += plain;
            continue;
        }
        // Reads exactly four hex digits and moves pos_ only when all are valid. For `20AC` v
        // becomes 0x2, 0x20, 0x20A and 0x20AC. The subtraction cannot wrap, since pos_ is at most
        // the size of the text here.
        auto hex4 = [&](uint32_t& v) -> bool {
            if (text_.size() - pos_ < 4) return false;
            v = 0;
            for (int k = 0; k < 4; ++k) {
                const int h = hex_value(text_[pos_ + k]);
                if (h < 0) return false;
                v = v * 16 + static_cast<uint32_t>(h);
            }
            pos_ += 4;
            return true;
        };
        uint32_t cp = 0;
        if (!hex4(cp)) return fail("invalid escape");
        // A trailing surrogate is valid only as the second half of a pair, and the branch below
        // consumes that half itself.
        if (cp >= 0xDC00 && cp <= 0xDFFF) return fail("lone trailing surrogate in hex escape");
        if (cp >= 0xD800 && cp <= 0xDBFF) {
            uint32_t low = 0;
            if (text_.substr(pos_, 2) != "\\u") return fail("lone leading surrogate in hex escape");
            pos_ += 2;
            if (!hex4(low)) return fail("invalid escape");
            if (low < 0xDC00 || low > 0xDFFF) return fail("lone leading surrogate in hex escape");
            cp = 0x10000 + ((cp - 0xD800) << 10) + (low - 0xDC00);
        }
        // Surrogates were refused or joined above, so `cp` is a scalar value, as append_utf8
        // requires.
        if (out) append_utf8(*out, cp);
    }
}

Status TextReader::read_string_into(std::string& out, RawControls raw) {
    // The scanner appends, so old content has to go first. After an error the string may hold the
    // part decoded so far.
    out.clear();
    auto kind = peek();
    if (!kind) return kind.error();
    if (*kind != Kind::String) return invalid_type("a string");
    return scan_string(&out, raw);
}

Result<std::string> TextReader::read_string(RawControls raw) {
    std::string out;
    if (auto s = read_string_into(out, raw); !s) return s.error();
    return out;
}

// Expects pos_ on the opening bracket. The depth is tested before it is raised, so with a limit of
// 127 the 128th nested container fails. The flag lets the first element or member come without a
// comma.
Status TextReader::open_container() {
    if (depth_ >= options_.max_depth) return fail("recursion limit exceeded");
    ++depth_;
    ++pos_;
    at_container_start_ = true;
    return {};
}

void TextReader::close_container() {
    ++pos_;
    --depth_;
    // The closed container is now a finished value of its parent, so a comma must follow. Without
    // this reset `[[] 1]` would be accepted, as the flag would still be set from opening the inner
    // array.
    at_container_start_ = false;
}

Status TextReader::begin_array() {
    auto kind = peek();
    if (!kind) return kind.error();
    if (*kind != Kind::Array) return invalid_type("a sequence");
    return open_container();
}

// Expects the previous element to be fully read. For `[1,2]` the first call clears the flag, the
// second consumes the comma and the third closes the array and answers false.
Result<bool> TextReader::next_element() {
    skip_whitespace();
    if (pos_ >= text_.size()) return fail("EOF while parsing a list");
    if (text_[pos_] == ']') {
        close_container();
        return false;
    }
    if (at_container_start_) {
        at_container_start_ = false;
        return true;
    }
    if (text_[pos_] != ',') return fail("expected `,` or `]`");
    ++pos_;
    skip_whitespace();
    // Only a closing bracket is looked for here. If the text ends after the comma, the read of the
    // element reports it.
    if (pos_ < text_.size() && text_[pos_] == ']') return fail("trailing comma");
    return true;
}

Status TextReader::begin_object() {
    auto kind = peek();
    if (!kind) return kind.error();
    if (*kind != Kind::Object) return invalid_type("a map");
    return open_container();
}

Result<bool> TextReader::next_member(std::string& name) {
    skip_whitespace();
    if (pos_ >= text_.size()) return fail("EOF while parsing an object");
    if (text_[pos_] == '}') {
        close_container();
        return false;
    }
    if (!at_container_start_) {
        if (text_[pos_] != ',') return fail("expected `,` or `}`");
        ++pos_;
        skip_whitespace();
        if (pos_ < text_.size() && text_[pos_] == '}') return fail("trailing comma");
    }
    at_container_start_ = false;
    // The text may have ended after the comma, so the size is checked again before the byte is
    // read.
    if (pos_ >= text_.size()) return fail("EOF while parsing an object");
    if (text_[pos_] != '"') return fail("key must be a string");
    name.clear();
    // Names reject raw control characters, even where the caller accepts them in a value.
    if (auto s = scan_string(&name, RawControls::Reject); !s) return s.error();
    skip_whitespace();
    if (pos_ >= text_.size()) return fail("EOF while parsing an object");
    if (text_[pos_] != ':') return fail("expected `:`");
    ++pos_;
    return true;
}

// Skips one value of any depth without recursion: the open containers are kept as a stack of
// bytes on the heap, and nothing counts against the depth limit.
Status TextReader::skip_value() {
    // Holds the closing byte expected for each open container, innermost last: after `[{"a":[` it
    // is `]}]`.
    std::string open;
    // Tells what must come next: a value, a member name, or whatever may follow a finished value.
    enum class Next { Value, Key, AfterValue } next = Next::Value;
    for (;;) {
        switch (next) {
            case Next::Value: {
                auto kind = peek();
                if (!kind) return kind.error();
                switch (*kind) {
                    case Kind::Null:
                        if (auto s = expect_literal("null"); !s) return s;
                        break;
                    case Kind::Bool:
                        if (auto s = expect_literal(text_[pos_] == 't' ? "true" : "false"); !s) return s;
                        break;
                    case Kind::Number:
                        if (auto s = scan_number(nullptr); !s) return s;
                        break;
                    case Kind::String:
                        if (auto s = scan_string(nullptr, RawControls::Reject); !s) return s;
                        break;
                    case Kind::Array:
                    case Kind::Object: {
                        const char close = *kind == Kind::Array ? ']' : '}';
                        ++pos_;
                        skip_whitespace();
                        // An empty container is a finished value at once and does not reach the
                        // stack. The `break` leaves the inner switch and goes on to AfterValue.
                        if (pos_ < text_.size() && text_[pos_] == close) {
                            ++pos_;
                            break;
                        }
                        open += close;
                        // Both branches use `continue`, since leaving the switch would set
                        // AfterValue. An object needs a name first, while for an array `next` is
                        // still Value.
                        if (close == '}') {
                            next = Next::Key;
                            continue;
                        }
                        continue;
                    }
                }
                next = Next::AfterValue;
                break;
            }
            case Next::Key:
                skip_whitespace();
                if (pos_ >= text_.size()) return fail("EOF while parsing an object");
                if (text_[pos_] != '"') return fail("key must be a string");
                if (auto s = scan_string(nullptr, RawControls::Reject); !s) return s;
                skip_whitespace();
                if (pos_ >= text_.size()) return fail("EOF while parsing an object");
                if (text_[pos_] != ':') return fail("expected `:`");
                ++pos_;
                next = Next::Value;
                break;
            case Next::AfterValue: {
                // With nothing left open, the value that the call started on is complete.
                if (open.empty()) {
                    at_container_start_ = false;
                    return {};
                }
                skip_whitespace();
                if (pos_ >= text_.size())
                    return fail(open.back() == ']' ? "EOF while parsing a list" : "EOF while parsing an object");
                const char c = text_[pos_];
                if (c == open.back()) {
                    ++pos_;
                    // The state stays AfterValue, so in `]]` the next turn handles the end of the
                    // parent.
                    open.pop_back();
                } else if (c == ',') {
                    ++pos_;
                    // A trailing comma is refused by the state chosen here: in `[1,]` peek finds
                    // no value at the bracket, and in an object the name is missing its quotation
                    // mark.
                    next = open.back() == ']' ? Next::Value : Next::Key;
                } else {
                    return fail(open.back() == ']' ? "expected `,` or `]`" : "expected `,` or `}`");
                }
                break;
            }
        }
    }
}

// Builds the generic value without recursion; only the containers it opens count against the
// depth limit, on top of those already open.
Result<Content> TextReader::read_content() {
    Content root;
    // Points to the open containers inside the tree, innermost last. The pointers stay valid
    // because a parent's vector grows only after the containers within it are closed and removed
    // from this list.
    std::vector<Content*> open;
    // The place where the next value goes: first the root, later the element or member added last.
    Content* slot = &root;
    std::string key;
    for (;;) {
        auto kind = peek();
        if (!kind) return kind.error();
        switch (*kind) {
            case Kind::Null:
                // Nothing is assigned, because a new slot already holds null.
                if (auto s = expect_literal("null"); !s) return s.error();
                break;
            case Kind::Bool: {
                auto b = read_bool();
                if (!b) return b.error();
                *slot = Content(*b);
                break;
            }
            case Kind::Number: {
                Number n;
                if (auto s = scan_number(&n); !s) return s.error();
                *slot = Content(n);
                break;
            }
            case Kind::String: {
                std::string s;
                if (auto st = scan_string(&s, RawControls::Reject); !st) return st.error();
                *slot = Content(std::move(s));
                break;
            }
            case Kind::Array:
            case Kind::Object:
                if (auto s = open_container(); !s) return s.error();
                *slot = *kind == Kind::Array ? Content(Content::Array{}) : Content(Content::Object{});
                // The empty container is put in its slot before the slot is remembered, so the
                // loop below can add elements to it.
                open.push_back(slot);
                break;
        }
        // Find the slot of the next value, closing the containers that end here.
        slot = nullptr;
        // Asks the innermost container for its next value and, when that one has ended, its
        // parent. In `[[1],2]` the inner array closes after 1, and the outer one then provides the
        // slot for 2.
        while (!open.empty()) {
            Content* top = open.back();
            if (auto* array = top->array()) {
                auto more = next_element();
                if (!more) return more.error();
                if (*more) {
                    array->emplace_back();
                    slot = &array->back();
                    break;
                }
            } else {
                auto more = next_member(key);
                if (!more) return more.error();
                if (*more) {
                    // The name is copied because `key` is filled again for the next member. A
                    // repeated name is appended as a second member.
                    top->object()->push_back(Member{key, Content()});
                    slot = &top->object()->back().value;
                    break;
                }
            }
            open.pop_back();
        }
        // No slot means that no container is open any more. A root that is a plain value gets here
        // directly.
        if (!slot) return root;
    }
}

// Call this after the outermost value: whitespace may follow it, and any other byte is an error.
Status TextReader::finish() {
    skip_whitespace();
    if (pos_ != text_.size()) return fail("trailing characters");
    return {};
}

Error TextReader::invalid_type(std::string_view expected) {
    // Describing a number or string scans it and moves pos_, so the state is saved to leave the
    // value unread.
    const size_t saved_pos = pos_;
    const uint32_t saved_depth = depth_;
    const bool saved_start = at_container_start_;
    std::string unexpected;
    auto kind = peek();
    if (!kind) return kind.error();
    switch (*kind) {
        case Kind::Null:
            unexpected = "null";
            break;
        case Kind::Bool:
            unexpected = text_[pos_] == 't' ? "boolean `true`" : "boolean `false`";
            break;
        case Kind::Number: {
            Number n;
            // If the value itself is malformed, its syntax error is returned in place of the type
            // error.
            if (auto s = scan_number(&n); !s) return s.error();
            unexpected = describe_number(n);
            break;
        }
        case Kind::String: {
            std::string s;
            // Raw control characters are accepted for the description, so that a string holding
            // them still gives the type error.
            if (auto st = scan_string(&s, RawControls::Accept); !st) return st.error();
            unexpected = fmt::format("string \"{}\"", s);
            break;
        }
        case Kind::Array:
            unexpected = "sequence";
            break;
        case Kind::Object:
            unexpected = "map";
            break;
    }
    pos_ = saved_pos;
    depth_ = saved_depth;
    at_container_start_ = saved_start;
    // Moves to the first byte of the value, so that the reported column is that of the value and
    // not of the space before it.
    skip_whitespace();
    return located(invalid_type_error(unexpected, expected));
}

}  // namespace vorn_common::json_text

/*
 * Compares, describes and parses generic JSON values, and lets a decoder read such a value through
 * the same interface as text. Parsing builds the tree with a TextReader and then requires the text
 * to end. ContentReader walks a tree with a pointer to the next value and a stack of open
 * containers: a successful read clears the pointer, and stepping to the next element or member
 * sets it again. Strings, names and nested values are moved out on the way, so a tree can be read
 * only once.
 */
#include "libs/vorn_common/src/json_text/content.h"

#include <fmt/format.h>

#include "libs/vorn_common/src/json_text/text_reader.h"

namespace vorn_common::json_text {

// Compares the trees recursively. Member order counts, so {"a":1,"b":2} differs from
// {"b":2,"a":1}, and so does the type of a number: 1 and 1.0 are unequal.
bool Content::operator==(const Content& other) const {
    if (kind() != other.kind()) return false;
    switch (kind()) {
        case Kind::Null:
            return true;
        case Kind::Bool:
            return *boolean() == *other.boolean();
        case Kind::Number:
            return *number() == *other.number();
        case Kind::String:
            return *string() == *other.string();
        case Kind::Array: {
            const Array& a = *array();
            const Array& b = *other.array();
            if (a.size() != b.size()) return false;
            for (size_t i = 0; i < a.size(); ++i)
                if (!(a[i] == b[i])) return false;
            return true;
        }
        case Kind::Object: {
            const Object& a = *object();
            const Object& b = *other.object();
            if (a.size() != b.size()) return false;
            for (size_t i = 0; i < a.size(); ++i)
                if (a[i].name != b[i].name || !(a[i].value == b[i].value)) return false;
            return true;
        }
    }
    return false;
}

std::string describe(const Content& c) {
    switch (c.kind()) {
        case Kind::Null:
            return "null";
        case Kind::Bool:
            return *c.boolean() ? "boolean `true`" : "boolean `false`";
        case Kind::Number:
            return describe_number(*c.number());
        case Kind::String:
            // The string is inserted as it stands, without escaping quotes inside it.
            return fmt::format("string \"{}\"", *c.string());
        case Kind::Array:
            return "sequence";
        case Kind::Object:
            return "map";
    }
    return "value";
}

Result<Content> parse(std::string_view text, Options options) {
    TextReader reader(text, options);
    auto content = reader.read_content();
    if (!content) return content.error();
    if (auto s = reader.finish(); !s) return s.error();
    return content;
}

namespace {

Error no_value() { return syntax_error("no value to read here"); }

}  // namespace

// The typed reads all consume through here. On a wrong kind current_ stays set, because
// invalid_type describes the value it points to. The returned pointer leads into root_, which this
// reader owns.
Result<Content*> ContentReader::take(Kind kind, std::string_view expected) {
    if (!current_) return no_value();
    if (current_->kind() != kind) return invalid_type(expected);
    Content* c = current_;
    current_ = nullptr;
    return c;
}

Result<Kind> ContentReader::peek() {
    if (!current_) return no_value();
    return current_->kind();
}

Status ContentReader::read_null() {
    auto c = take(Kind::Null, "null");
    if (!c) return c.error();
    return {};
}

Result<bool> ContentReader::read_bool() {
    auto c = take(Kind::Bool, "a boolean");
    if (!c) return c.error();
    return *(*c)->boolean();
}

Result<Number> ContentReader::read_number() {
    auto c = take(Kind::Number, "a number");
    if (!c) return c.error();
    return *(*c)->number();
}

// Strings of a generic value never hold raw control characters, whatever `raw` allows.
Result<std::string> ContentReader::read_string(RawControls) {
    auto c = take(Kind::String, "a string");
    if (!c) return c.error();
    return std::move(*(*c)->string());
}

Status ContentReader::begin_array() {
    auto c = take(Kind::Array, "a sequence");
    if (!c) return c.error();
    // take has cleared current_, so a read before the first next_element fails instead of reading
    // the container again.
    frames_.push_back(Frame{*c, 0});
    return {};
}

Result<bool> ContentReader::next_element() {
    // array() is null when the innermost open container is an object, so a call that does not
    // match the container is an error.
    if (frames_.empty() || !frames_.back().container->array()) return no_value();
    Frame& top = frames_.back();
    auto& elements = *top.container->array();
    if (top.next < elements.size()) {
        // For [10, 20] `next` goes from 0 to 1 to 2, and the third call removes the frame and
        // answers false.
        current_ = &elements[top.next++];
        return true;
    }
    // current_ is left as it is: if the last element was never read it is still set, and finish
    // reports it.
    frames_.pop_back();
    return false;
}

Status ContentReader::begin_object() {
    auto c = take(Kind::Object, "a map");
    if (!c) return c.error();
    frames_.push_back(Frame{*c, 0});
    return {};
}

Result<bool> ContentReader::next_member(std::string& name) {
    if (frames_.empty() || !frames_.back().container->object()) return no_value();
    Frame& top = frames_.back();
    auto& members = *top.container->object();
    if (top.next < members.size()) {
        Member& m = members[top.next++];
        // The name is moved out of the tree, which leaves the member's own name unspecified.
        name = std::move(m.name);
        current_ = &m.value;
        return true;
    }
    frames_.pop_back();
    return false;
}

Status ContentReader::skip_value() {
    if (!current_) return no_value();
    // Dropping the pointer passes over the whole subtree, so the cost does not depend on its size.
    current_ = nullptr;
    return {};
}

Result<Content> ContentReader::read_content() {
    if (!current_) return no_value();
    Content out = std::move(*current_);
    current_ = nullptr;
    return out;
}

Status ContentReader::finish() const {
    // An unread value and a container not stepped to its end both count as unfinished.
    if (current_ || !frames_.empty()) return syntax_error("value not read to its end");
    return {};
}

Error ContentReader::invalid_type(std::string_view expected) const {
    if (!current_) return no_value();
    return invalid_type_error(describe(*current_), expected);
}

}  // namespace vorn_common::json_text

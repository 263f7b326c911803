#pragma once

#include <string>
#include <string_view>
#include <variant>
#include <vector>

#include "libs/vorn_common/src/json_text/json_text.h"

namespace vorn_common::json_text {

struct Member;

// A generic JSON value parsed from strict JSON. Numbers keep their exact kind (-0 and
// non-integers are Real); strings never hold raw control characters; objects keep their members
// in text order, duplicates included, so a reader can refuse or resolve them.
class Content {
  public:
    using Array = std::vector<Content>;
    using Object = std::vector<Member>;

    // Defined below, once Member is complete.
    Content();  // null
    explicit Content(bool b);
    explicit Content(Number n);
    explicit Content(std::string s);
    explicit Content(Array a);
    explicit Content(Object o);
    Content(const Content&);
    Content(Content&&) noexcept;
    Content& operator=(const Content&);
    Content& operator=(Content&&) noexcept;
    ~Content();

    Kind kind() const { return static_cast<Kind>(value_.index()); }
    bool is_null() const { return kind() == Kind::Null; }
    const bool* boolean() const { return std::get_if<bool>(&value_); }
    const Number* number() const { return std::get_if<Number>(&value_); }
    const std::string* string() const { return std::get_if<std::string>(&value_); }
    std::string* string() { return std::get_if<std::string>(&value_); }
    const Array* array() const { return std::get_if<Array>(&value_); }
    Array* array() { return std::get_if<Array>(&value_); }
    const Object* object() const { return std::get_if<Object>(&value_); }
    Object* object() { return std::get_if<Object>(&value_); }

    bool operator==(const Content&) const;

  private:
    // The alternatives stand in the order of Kind.
    std::variant<std::monostate, bool, Number, std::string, Array, Object> value_;
};

struct Member {
    std::string name;
    Content value;
};

inline Content::Content() = default;
inline Content::Content(bool b) : value_(b) {}
inline Content::Content(Number n) : value_(n) {}
inline Content::Content(std::string s) : value_(std::move(s)) {}
inline Content::Content(Array a) : value_(std::move(a)) {}
inline Content::Content(Object o) : value_(std::move(o)) {}
inline Content::Content(const Content&) = default;
inline Content::Content(Content&&) noexcept = default;
inline Content& Content::operator=(const Content&) = default;
inline Content& Content::operator=(Content&&) noexcept = default;
inline Content::~Content() = default;

// Describes a value for an error text, as `invalid_type` does.
std::string describe(const Content& c);

// Parses one whole document: whitespace may stand around the value, nothing else may follow.
Result<Content> parse(std::string_view text, Options options = {});

// The reader interface of json_text.h over a generic value that it owns. Strings and nested
// values are moved out as they are read.
class ContentReader {
  public:
    static constexpr bool buffered = true;

    explicit ContentReader(Content content) : root_(std::move(content)), current_(&root_) {}
    ContentReader(const ContentReader&) = delete;
    ContentReader& operator=(const ContentReader&) = delete;

    Result<Kind> peek();
    Status read_null();
    Result<bool> read_bool();
    Result<Number> read_number();
    Result<std::string> read_string(RawControls raw = RawControls::Reject);
    Status begin_array();
    Result<bool> next_element();
    Status begin_object();
    Result<bool> next_member(std::string& name);
    Status skip_value();
    Result<Content> read_content();
    // Succeeds once the value it was given has been read completely.
    Status finish() const;

    Error invalid_type(std::string_view expected) const;
    Error located(Error e) const { return e; }

  private:
    struct Frame {
        Content* container;
        size_t next;
    };
    Result<Content*> take(Kind kind, std::string_view expected);

    Content root_;
    Content* current_;  // the next value to read; null between elements and after the end
    std::vector<Frame> frames_;
};

}  // namespace vorn_common::json_text

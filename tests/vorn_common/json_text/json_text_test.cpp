/*
 * Checks JSON reading from two sides: `TextReader` pulls values straight from the text, while
 * `parse` builds a generic value that `ContentReader` hands out through the same calls. Several
 * tables run through both paths, which must agree on values and on errors, except that errors from
 * a `ContentReader` carry no position. A caller opens a container, asks for the next member or
 * element until the answer is false, and calls `finish` to make sure nothing is left over.
 * Separate tests cover skipping, the depth limit, repeated names and UTF-8.
 */
#include <cmath>
#include <optional>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "libs/vorn_common/src/json_text/content.h"
#include "libs/vorn_common/src/json_text/json_text.h"
#include "libs/vorn_common/src/json_text/text_reader.h"
#include "tests/vorn_common/json_text/walk.h"

namespace vorn_common::json_text {
namespace {

using quillmar::testing::walk;

// nested_arrays(3) is `[[[]]]`: the depth is the number of opening brackets.
std::string nested_arrays(size_t depth) { return std::string(depth, '[') + std::string(depth, ']'); }

// ---- syntax: every document either reads completely or fails with the exact text

struct SyntaxCase {
    std::string text;
    std::string error;  // empty: the document reads
};

class Syntax : public ::testing::TestWithParam<SyntaxCase> {};

// `walk` goes through the document with the pull calls and `parse` builds a value from it. Both
// must fail with the same message and position, so a change that moves an error column in just one
// path shows up here. Text behind the value has to fail in both as well.
TEST_P(Syntax, TextReaderAndParseAgree) {
    const auto& c = GetParam();
    TextReader reader(c.text);
    auto walked = walk(reader);
    auto parsed = parse(c.text);
    if (c.error.empty()) {
        ASSERT_TRUE(walked.ok()) << walked.error().text;
        ASSERT_TRUE(parsed.ok()) << parsed.error().text;
    } else {
        ASSERT_FALSE(walked.ok());
        EXPECT_EQ(walked.error().text, c.error);
        EXPECT_EQ(walked.error().kind, ErrorKind::InvalidData);
        ASSERT_FALSE(parsed.ok());
        EXPECT_EQ(parsed.error().text, c.error);
    }
}

INSTANTIATE_TEST_SUITE_P(
    Documents, Syntax,
    ::testing::Values(
        SyntaxCase{" \t\r\n{ \"a\" :\n[ 1 , 2 ,{ } ] , \"b\":null }\n ", ""},
        SyntaxCase{"[true,false,null,\"\",0,-1,2.5e-3]", ""},
        SyntaxCase{"", "EOF while parsing a value at line 1 column 1"},
        SyntaxCase{"   ", "EOF while parsing a value at line 1 column 4"},
        SyntaxCase{"[1,]", "trailing comma at line 1 column 4"},
        SyntaxCase{"{\"a\":1,}", "trailing comma at line 1 column 8"},
        SyntaxCase{"[1 2]", "expected `,` or `]` at line 1 column 4"},
        SyntaxCase{"{\"a\":1 \"b\":2}", "expected `,` or `}` at line 1 column 8"},
        SyntaxCase{"{1:2}", "key must be a string at line 1 column 2"},
        SyntaxCase{"{\"a\" 1}", "expected `:` at line 1 column 6"},
        SyntaxCase{"[,1]", "expected value at line 1 column 2"}, SyntaxCase{"tru", "expected ident at line 1 column 1"},
        SyntaxCase{"nul", "expected ident at line 1 column 1"},
        SyntaxCase{"[", "EOF while parsing a list at line 1 column 2"},
        SyntaxCase{"{", "EOF while parsing an object at line 1 column 2"},
        SyntaxCase{"{\"a\"", "EOF while parsing an object at line 1 column 5"},
        SyntaxCase{"1 2", "trailing characters at line 1 column 3"},
        SyntaxCase{"{}x", "trailing characters at line 1 column 3"},
        SyntaxCase{"\n\n  x", "expected value at line 3 column 3"},
        SyntaxCase{"\"abc", "EOF while parsing a string at line 1 column 5"},
        SyntaxCase{"'a'", "expected value at line 1 column 1"}, SyntaxCase{"01", "invalid number at line 1 column 2"},
        SyntaxCase{"-01", "invalid number at line 1 column 3"}, SyntaxCase{"1.", "invalid number at line 1 column 3"},
        SyntaxCase{"1.e5", "invalid number at line 1 column 3"}, SyntaxCase{".5", "expected value at line 1 column 1"},
        SyntaxCase{"+1", "expected value at line 1 column 1"},
        SyntaxCase{"-", "EOF while parsing a value at line 1 column 2"},
        SyntaxCase{"--1", "invalid number at line 1 column 2"}, SyntaxCase{"1e", "invalid number at line 1 column 3"},
        SyntaxCase{"1e+", "invalid number at line 1 column 4"},
        SyntaxCase{"1e400", "number out of range at line 1 column 6"},
        SyntaxCase{"\"\\x\"", "invalid escape at line 1 column 4"},
        SyntaxCase{"\"\\u12\"", "invalid escape at line 1 column 4"},
        SyntaxCase{"\"\\ud800\"", "lone leading surrogate in hex escape at line 1 column 8"},
        SyntaxCase{"\"\\ud800\\u0041\"", "lone leading surrogate in hex escape at line 1 column 14"},
        SyntaxCase{"\"\\udc00\"", "lone trailing surrogate in hex escape at line 1 column 8"},
        SyntaxCase{"\"a\tb\"", "control character (\\u0000-\\u001F) found while parsing a string at line 1 column 3"},
        SyntaxCase{"{\"a\nb\":1}",
                   "control character (\\u0000-\\u001F) found while parsing a string at line 1 column 4"},
        SyntaxCase{"\"\xC0\xAF\"", "invalid UTF-8 in string at line 1 column 2"},
        SyntaxCase{"\"\xED\xA0\x80\"", "invalid UTF-8 in string at line 1 column 2"},
        SyntaxCase{"\"\xF4\x90\x80\x80\"", "invalid UTF-8 in string at line 1 column 2"},
        SyntaxCase{"\"\xE2\x82\"", "invalid UTF-8 in string at line 1 column 2"},
        SyntaxCase{"\xFF", "expected value at line 1 column 1"}));

// ---- numbers keep their exact kind

struct NumberCase {
    std::string text;
    Number expected;
};

class Numbers : public ::testing::TestWithParam<NumberCase> {};

TEST_P(Numbers, ReadFromTextAndFromContent) {
    const auto& c = GetParam();
    TextReader reader(c.text);
    auto n = reader.read_number();
    ASSERT_TRUE(n.ok()) << n.error().text;
    EXPECT_EQ(*n, c.expected);
    // Comparing doubles treats 0.0 and -0.0 as equal, so the sign bit is checked on its own.
    EXPECT_EQ(std::signbit(n->real_value), std::signbit(c.expected.real_value));
    auto parsed = parse(c.text);
    ASSERT_TRUE(parsed.ok());
    ASSERT_NE(parsed->number(), nullptr);
    EXPECT_EQ(*parsed->number(), c.expected);
}

// Whole numbers stay integers while they fit: 18446744073709551615 is the largest unsigned 64-bit
// value and -9223372036854775808 the smallest signed one, and one step beyond either becomes a
// real. A fraction or an exponent makes a real even when the value is whole, so 1e3 is 1000.0.
// `-0` is a real too, because an integer cannot hold its sign.
INSTANTIATE_TEST_SUITE_P(
    Kinds, Numbers,
    ::testing::Values(NumberCase{"0", Number::from_unsigned(0)}, NumberCase{"-0", Number::from_real(-0.0)},
                      NumberCase{"-0.0", Number::from_real(-0.0)}, NumberCase{"-1", Number::from_negative(-1)},
                      NumberCase{"18446744073709551615", Number::from_unsigned(18446744073709551615u)},
                      NumberCase{"18446744073709551616", Number::from_real(18446744073709551616.0)},
                      NumberCase{"-9223372036854775808", Number::from_negative(INT64_MIN)},
                      NumberCase{"-9223372036854775809", Number::from_real(-9223372036854775809.0)},
                      NumberCase{"1.0", Number::from_real(1.0)}, NumberCase{"1e3", Number::from_real(1000.0)},
                      NumberCase{"1E+3", Number::from_real(1000.0)}, NumberCase{"25e-2", Number::from_real(0.25)}));

// ---- integer kinds: no fraction, exponent or -0; exact ranges

struct IntegerCase {
    std::string text;
    std::string kind;   // i8 .. u64
    std::string value;  // the value read, or empty
    std::string error;  // the error without its position, or empty
};

template <class T>
Result<std::string> read_as(auto& src) {
    auto v = read_integer<T>(src);
    if (!v) return v.error();
    // `std::to_string` promotes the 8-bit types to int, so a uint8_t of 255 gives "255" and not a
    // character.
    return std::to_string(*v);
}

// Turns the type name from the table into a template argument, for either reader. i64 is the
// fallback, so a name that matches no line above it is read as i64 too.
template <class Src>
Result<std::string> read_kind(Src& src, const std::string& kind) {
    if (kind == "u8") return read_as<uint8_t>(src);
    if (kind == "u16") return read_as<uint16_t>(src);
    if (kind == "u32") return read_as<uint32_t>(src);
    if (kind == "u64") return read_as<uint64_t>(src);
    if (kind == "i8") return read_as<int8_t>(src);
    if (kind == "i16") return read_as<int16_t>(src);
    if (kind == "i32") return read_as<int32_t>(src);
    return read_as<int64_t>(src);
}

class Integers : public ::testing::TestWithParam<IntegerCase> {};

TEST_P(Integers, SameRuleFromTextAndFromContent) {
    const auto& c = GetParam();
    TextReader text(c.text);
    auto from_text = read_kind(text, c.kind);
    auto parsed = parse(c.text);
    ASSERT_TRUE(parsed.ok());
    ContentReader content(std::move(*parsed));
    auto from_content = read_kind(content, c.kind);
    if (c.error.empty()) {
        ASSERT_TRUE(from_text.ok()) << from_text.error().text;
        EXPECT_EQ(*from_text, c.value);
        ASSERT_TRUE(from_content.ok()) << from_content.error().text;
        EXPECT_EQ(*from_content, c.value);
    } else {
        ASSERT_FALSE(from_text.ok());
        // Only the text path knows a position. The 9 is the length of " at line ", so the message
        // and the start of its position are compared but not the numbers; the content path must
        // give the bare message.
        EXPECT_EQ(from_text.error().text.substr(0, c.error.size() + 9), c.error + " at line ");
        ASSERT_FALSE(from_content.ok());
        EXPECT_EQ(from_content.error().text, c.error);
    }
}

// Two failures are kept apart. An integer outside the target range is an invalid value, such as
// 256 for u8 or -1 for u32. What was not read as an integer is an invalid type; that includes 1.0,
// 1e3 and -0, and also 18446744073709551616, which is too large for 64 bits and so arrives as a
// real.
INSTANTIATE_TEST_SUITE_P(
    Ranges, Integers,
    ::testing::Values(
        IntegerCase{"-9223372036854775808", "i64", "-9223372036854775808", ""},
        IntegerCase{"9223372036854775807", "i64", "9223372036854775807", ""},
        IntegerCase{"9223372036854775808", "i64", "", "invalid value: integer `9223372036854775808`, expected i64"},
        IntegerCase{"1.0", "i64", "", "invalid type: floating point `1.0`, expected i64"},
        IntegerCase{"1e3", "i64", "", "invalid type: floating point `1000.0`, expected i64"},
        IntegerCase{"-0", "i64", "", "invalid type: floating point `-0.0`, expected i64"},
        IntegerCase{"-0", "u64", "", "invalid type: floating point `-0.0`, expected u64"},
        IntegerCase{"0", "u64", "0", ""}, IntegerCase{"18446744073709551615", "u64", "18446744073709551615", ""},
        IntegerCase{"18446744073709551616", "u64", "",
                    "invalid type: floating point `1.8446744073709552e+19`, expected u64"},
        IntegerCase{"4294967295", "u32", "4294967295", ""},
        IntegerCase{"4294967296", "u32", "", "invalid value: integer `4294967296`, expected u32"},
        IntegerCase{"-1", "u32", "", "invalid value: integer `-1`, expected u32"},
        IntegerCase{"2147483647", "i32", "2147483647", ""}, IntegerCase{"-2147483648", "i32", "-2147483648", ""},
        IntegerCase{"2147483648", "i32", "", "invalid value: integer `2147483648`, expected i32"},
        IntegerCase{"-2147483649", "i32", "", "invalid value: integer `-2147483649`, expected i32"},
        IntegerCase{"65535", "u16", "65535", ""},
        IntegerCase{"65536", "u16", "", "invalid value: integer `65536`, expected u16"},
        IntegerCase{"255", "u8", "255", ""}, IntegerCase{"256", "u8", "", "invalid value: integer `256`, expected u8"},
        IntegerCase{"-128", "i8", "-128", ""},
        IntegerCase{"\"5\"", "i32", "", "invalid type: string \"5\", expected i32"},
        IntegerCase{"true", "u8", "", "invalid type: boolean `true`, expected u8"},
        IntegerCase{"null", "i16", "", "invalid type: null, expected i16"},
        IntegerCase{"[1]", "i64", "", "invalid type: sequence, expected i64"},
        IntegerCase{"{}", "u64", "", "invalid type: map, expected u64"}));

// ---- strings

struct StringCase {
    std::string text;
    std::string bytes;
};

class Strings : public ::testing::TestWithParam<StringCase> {};

TEST_P(Strings, EscapesAreDecoded) {
    const auto& c = GetParam();
    TextReader reader(c.text);
    auto s = reader.read_string();
    ASSERT_TRUE(s.ok()) << s.error().text;
    EXPECT_EQ(*s, c.bytes);
    auto parsed = parse(c.text);
    ASSERT_TRUE(parsed.ok());
    EXPECT_EQ(*parsed->string(), c.bytes);
}

INSTANTIATE_TEST_SUITE_P(
    Escapes, Strings,
    ::testing::Values(StringCase{R"("")", ""}, StringCase{R"("a\"b\\c\/d")", "a\"b\\c/d"},
                      StringCase{R"("\b\f\n\r\t")", "\b\f\n\r\t"}, StringCase{R"("\u0000x")", std::string("\0x", 2)},
                      StringCase{R"("\u001f\u007F")", "\x1f\x7f"}, StringCase{R"("\u00e9\u00E9")", "\xC3\xA9\xC3\xA9"},
                      StringCase{R"("\u20ac")", "\xE2\x82\xAC"}, StringCase{R"("\ud83d\ude00")", "\xF0\x9F\x98\x80"},
                      StringCase{"\"\xC3\xA9\xE2\x82\xAC\xF0\x9F\x98\x80\"", "\xC3\xA9\xE2\x82\xAC\xF0\x9F\x98\x80"},
                      StringCase{"\"\x7F\"", "\x7F"}));

// Plain runs are scanned eight bytes at a time: a byte that ends the run is found at every offset.
TEST(Strings, EveryByteThatEndsAPlainRunIsSeenAtAnyOffset) {
    // Offsets 0 to 19 put the byte at each of the eight positions in a word and also beyond the
    // first two words; the 11 bytes behind it leave room for another full word.
    for (size_t offset = 0; offset < 20; ++offset) {
        const std::string before(offset, 'a');
        const std::string after(11, 'b');
        struct Case {
            std::string inside;
            // None: the text must be refused, by the read or by `finish`.
            std::optional<std::string> bytes;
        };
        for (const Case& c : {Case{"\\n", "\n"}, Case{"\xC3\xA9", "\xC3\xA9"}, Case{"\t", std::nullopt},
                              Case{"\x7F", "\x7F"}, Case{"\xC3", std::nullopt}, Case{"\"x", std::nullopt}}) {
            const std::string text = "\"" + before + c.inside + after + "\"";
            TextReader reader(text);
            auto s = reader.read_string();
            // A bare quote ends the string early, so that read succeeds and it is `finish` that
            // notices the leftover text. After a failed read the placeholder status plays no part,
            // because the check below tests `s.ok()` first.
            auto done = s.ok() ? reader.finish() : vorn_common::Status{};
            SCOPED_TRACE(offset);
            if (c.bytes) {
                ASSERT_TRUE(s.ok()) << s.error().text;
                EXPECT_EQ(*s, before + *c.bytes + after);
            } else {
                EXPECT_FALSE(s.ok() && done.ok());
            }
        }
        // The validator gets the same sweep: 0xFF occurs in no UTF-8 sequence, while the three
        // bytes E2 82 AC cross a word boundary at some offsets.
        std::string invalid = before + "\xFF" + after;
        EXPECT_FALSE(is_valid_utf8(invalid)) << offset;
        EXPECT_TRUE(is_valid_utf8(before + "\xE2\x82\xAC" + after)) << offset;
    }
}

TEST(RawControls, AcceptedFromTextOnlyWhenAsked) {
    const std::string text = "\"a\tb\x01\x1f\\n\"";
    // Accept concerns only raw control bytes; the escape at the end of the text is still decoded.
    // Reading moves a reader forward, so each mode starts with a new one.
    TextReader accepting(text);
    auto s = accepting.read_string(RawControls::Accept);
    ASSERT_TRUE(s.ok()) << s.error().text;
    EXPECT_EQ(*s, "a\tb\x01\x1f\n");

    TextReader rejecting(text);
    EXPECT_FALSE(rejecting.read_string(RawControls::Reject).ok());
    // A generic value is strict JSON: a raw control character never reaches it.
    EXPECT_FALSE(parse(text).ok());
    // Skipping is strict as well.
    TextReader skipping(text);
    EXPECT_FALSE(skipping.skip_value().ok());
}

TEST(RawControls, EscapedControlsSurviveInContent) {
    auto parsed = parse(R"("a\tb")");
    ASSERT_TRUE(parsed.ok());
    ContentReader reader(std::move(*parsed));
    // Reject is about raw bytes in JSON text. This tab came from an escape and the value holds
    // just the decoded byte, so refusing it here would turn down valid JSON.
    auto s = reader.read_string(RawControls::Reject);
    ASSERT_TRUE(s.ok());
    EXPECT_EQ(*s, "a\tb");
}

// ---- objects: names after unescaping, duplicates kept in order

TEST(Members, NamesAreComparedAfterUnescaping) {
    TextReader reader(R"({"\u0074":"Close","\u0063" : null})");
    ASSERT_TRUE(reader.begin_object().ok());
    std::string name;
    // `next_member` fills in the name, and the value is read before asking again. False means that
    // the object has been closed, after which `finish` can succeed.
    ASSERT_TRUE(*reader.next_member(name));
    EXPECT_EQ(name, "t");
    EXPECT_EQ(*reader.read_string(), "Close");
    ASSERT_TRUE(*reader.next_member(name));
    EXPECT_EQ(name, "c");
    EXPECT_TRUE(reader.read_null().ok());
    EXPECT_FALSE(*reader.next_member(name));
    EXPECT_TRUE(reader.finish().ok());
}

TEST(Members, DuplicatesAreKeptInTextOrder) {
    auto parsed = parse(R"({"k":"1","j":true,"k":"2"})");
    ASSERT_TRUE(parsed.ok());
    // The generic object is a list in text order, not a map, so `k` is there twice. Refusing
    // repeats is left to code that tracks its fields, as `FieldSet::mark` does.
    const auto& members = *parsed->object();
    ASSERT_EQ(members.size(), 3u);
    EXPECT_EQ(members[0].name, "k");
    EXPECT_EQ(*members[0].value.string(), "1");
    EXPECT_EQ(members[2].name, "k");
    EXPECT_EQ(*members[2].value.string(), "2");
}

// A field is identified by its index here, and this order also decides which missing field is
// reported first.
constexpr std::string_view kFields[] = {"minx", "maxx", "miny", "maxy"};

TEST(FieldSet, FindsMarksAndNamesTheFirstMissingField) {
    FieldSet fields(kFields);
    EXPECT_EQ(fields.find("miny"), 2u);
    EXPECT_EQ(fields.find("MINY"), std::nullopt);
    // With 2 and 3 marked, `minx` is the first one missing; marking 0 moves the report on to
    // `maxx`. The second mark of 2 is an error but does not undo the first, since `require_all`
    // succeeds in the end.
    ASSERT_TRUE(fields.mark(2).ok());
    ASSERT_TRUE(fields.mark(3).ok());
    auto twice = fields.mark(2);
    ASSERT_FALSE(twice.ok());
    EXPECT_EQ(twice.error().text, "duplicate field `miny`");
    auto missing = fields.require_all();
    ASSERT_FALSE(missing.ok());
    EXPECT_EQ(missing.error().text, "missing field `minx`");
    ASSERT_TRUE(fields.mark(0).ok());
    EXPECT_EQ(fields.require_all().error().text, "missing field `maxx`");
    ASSERT_TRUE(fields.mark(1).ok());
    EXPECT_TRUE(fields.require_all().ok());
}

// ---- skipping any depth, without the depth limit, and still strictly

TEST(Skip, ValueOfAnyDepthIsSkippedWithoutCountingDepth) {
    // 200000 levels against a limit of 3: counting skipped levels would fail at once. The value of
    // `y` would exceed the limit too, as its innermost array is at depth 5 including the outer
    // object.
    const std::string deep = nested_arrays(200000);
    const std::string text = R"({"x":)" + deep + R"(,"y":{"a":[{"b":[1,"s",null]}]},"z":7})";
    TextReader reader(text, Options{3});
    ASSERT_TRUE(reader.begin_object().ok());
    std::string name;
    ASSERT_TRUE(*reader.next_member(name));
    ASSERT_TRUE(reader.skip_value().ok());
    EXPECT_EQ(reader.depth(), 1u);
    ASSERT_TRUE(*reader.next_member(name));
    ASSERT_TRUE(reader.skip_value().ok());
    ASSERT_TRUE(*reader.next_member(name));
    EXPECT_EQ(name, "z");
    EXPECT_EQ(*read_integer<int>(reader), 7);
    EXPECT_FALSE(*reader.next_member(name));
    EXPECT_EQ(reader.depth(), 0u);
    EXPECT_TRUE(reader.finish().ok());
}

class SkipRejects : public ::testing::TestWithParam<std::string> {};

TEST_P(SkipRejects, MalformedValue) {
    TextReader reader(GetParam());
    EXPECT_FALSE(reader.skip_value().ok()) << GetParam();
}

// Skipping still checks the grammar: `[}` and `{]` show that closers must match their openers, and
// `[[[[` that input may not end inside a value. Merely counting brackets would let `[01]` and
// `{"a" 1}` pass.
INSTANTIATE_TEST_SUITE_P(Malformed, SkipRejects,
                         ::testing::Values("[1,]", "{\"a\":}", "[tru]", "[}", "{]", "{\"a\" 1}", "{1:1}", "[01]",
                                           "[\"\\q\"]", "[[[[", "{\"a\":[1,2}", "", "\"\xFF\""));

TEST(Skip, StopsBehindTheValue) {
    TextReader reader("[[1],{\"a\":[]}] , 5");
    ASSERT_TRUE(reader.skip_value().ok());
    // The value is 14 bytes long, and the space behind it is left unread. `finish` passes over
    // that space and fails at the comma, which is column 16.
    EXPECT_EQ(reader.position(), 14u);
    EXPECT_EQ(reader.finish().error().text, "trailing characters at line 1 column 16");
}

// ---- the container-depth counter

TEST(Depth, OpeningOneMoreThanTheLimitFails) {
    const std::string text = nested_arrays(128);
    TextReader reader(text);
    // 127 open containers are the default limit. The bracket that fails below is the 128th byte of
    // the text, hence column 128.
    for (int i = 0; i < 127; ++i) ASSERT_TRUE(reader.begin_array().ok()) << i;
    EXPECT_EQ(reader.depth(), 127u);
    auto more = reader.next_element();
    ASSERT_TRUE(more.ok() && *more);
    auto one_more = reader.begin_array();
    ASSERT_FALSE(one_more.ok());
    EXPECT_EQ(one_more.error().text, "recursion limit exceeded at line 1 column 128");
}

TEST(Depth, GenericValuesCountOnTopOfOpenContainers) {
    EXPECT_TRUE(parse(nested_arrays(127)).ok());
    EXPECT_FALSE(parse(nested_arrays(128)).ok());
    EXPECT_TRUE(parse(nested_arrays(128), Options{128}).ok());
    EXPECT_FALSE(parse(nested_arrays(129), Options{128}).ok());

    // The outer object already counts as 1: 1 + 126 = 127 is within the default limit, 1 + 127 =
    // 128 is not. A successful read closes what it opened, so the depth is back at 1.
    for (size_t inner : {126u, 127u}) {
        const std::string text = "{\"c\":" + nested_arrays(inner) + "}";
        TextReader reader(text);
        ASSERT_TRUE(reader.begin_object().ok());
        std::string name;
        ASSERT_TRUE(*reader.next_member(name));
        auto content = reader.read_content();
        EXPECT_EQ(content.ok(), inner == 126) << inner;
        if (content.ok()) {
            EXPECT_EQ(reader.depth(), 1u);
        }
    }
}

// ---- generic values

TEST(Content, KeepsEveryKindApart) {
    auto parsed = parse(R"([null,true,false,-0,1.5,7,-7,"s",[],{}])");
    ASSERT_TRUE(parsed.ok());
    const auto& a = *parsed->array();
    ASSERT_EQ(a.size(), 10u);
    EXPECT_TRUE(a[0].is_null());
    // The dereference matters: the accessor alone tells whether there is a boolean, not whether it
    // is true.
    EXPECT_TRUE(*a[1].boolean());
    EXPECT_FALSE(*a[2].boolean());
    EXPECT_EQ(a[3].number()->type, Number::Type::Real);
    EXPECT_TRUE(std::signbit(a[3].number()->real_value));
    EXPECT_EQ(a[4].number()->type, Number::Type::Real);
    EXPECT_EQ(*a[5].number(), Number::from_unsigned(7));
    EXPECT_EQ(*a[6].number(), Number::from_negative(-7));
    EXPECT_EQ(*a[7].string(), "s");
    EXPECT_EQ(a[8].kind(), Kind::Array);
    EXPECT_TRUE(a[8].array()->empty());
    EXPECT_EQ(a[9].kind(), Kind::Object);
}

// The same document read straight from the text and from its generic value gives the same
// values in the same order.
class BothSources : public ::testing::TestWithParam<std::string> {};

TEST_P(BothSources, DeliverTheSameValues) {
    TextReader text(GetParam());
    auto from_text = walk(text);
    ASSERT_TRUE(from_text.ok()) << from_text.error().text;
    auto parsed = parse(GetParam());
    ASSERT_TRUE(parsed.ok());
    ContentReader content(std::move(*parsed));
    auto from_content = walk(content);
    ASSERT_TRUE(from_content.ok()) << from_content.error().text;
    EXPECT_EQ(*from_text, *from_content);
}

// The inputs aim at what a generic value could lose: the order of repeated names, an escaped name,
// the sign of -0, a number just beyond 64 bits and empty containers.
INSTANTIATE_TEST_SUITE_P(Documents, BothSources,
                         ::testing::Values("null", "-0", "[1,-2,3.5,1e2,18446744073709551616]",
                                           R"({"t":"x","c":[{"a":null,"a":[]}],"\u0041":"\ud83d\ude00"})",
                                           R"([[[["deep"]]],{},[],""])", R"({"k":{"k":{"k":{}}}})"));

TEST(ContentReader, ReportsWhatWasNotRead) {
    auto parsed = parse(R"([1,{"a":2}])");
    ASSERT_TRUE(parsed.ok());
    ContentReader reader(std::move(*parsed));
    ASSERT_TRUE(reader.begin_array().ok());
    // The array is open with its elements unread, so `finish` has to fail. It succeeds once both
    // elements are taken and `next_element` has returned false.
    EXPECT_FALSE(reader.finish().ok());
    ASSERT_TRUE(*reader.next_element());
    ASSERT_TRUE(reader.skip_value().ok());
    ASSERT_TRUE(*reader.next_element());
    auto inner = reader.read_content();
    ASSERT_TRUE(inner.ok());
    EXPECT_EQ(inner->object()->at(0).name, "a");
    EXPECT_FALSE(*reader.next_element());
    EXPECT_TRUE(reader.finish().ok());
    // With nothing left, asking for a value is an error and not a null, and the message has no
    // position.
    EXPECT_EQ(reader.peek().error().text, "no value to read here");
}

// ---- error texts

struct DescribeCase {
    std::string text;
    std::string description;
};

class Describe : public ::testing::TestWithParam<DescribeCase> {};

TEST_P(Describe, InvalidTypeNamesTheValueAndTheExpectation) {
    const auto& c = GetParam();
    const std::string expected = "invalid type: " + c.description + ", expected struct Socks5Server";
    // The two leading spaces show that the reported position is that of the value, column 3, and
    // not of the whitespace before it.
    const std::string document = "  " + c.text;
    TextReader text(document);
    const auto from_text = text.invalid_type("struct Socks5Server");
    EXPECT_EQ(from_text.text, expected + " at line 1 column 3");
    // Describing does not consume the value.
    EXPECT_TRUE(text.skip_value().ok());
    EXPECT_TRUE(text.finish().ok());
    auto parsed = parse(c.text);
    ASSERT_TRUE(parsed.ok());
    ContentReader content(std::move(*parsed));
    EXPECT_EQ(content.invalid_type("struct Socks5Server").text, expected);
}

// Numbers, booleans and strings are described with their value, a string in decoded form with its
// newline raw; arrays and objects appear only as `sequence` and `map`.
INSTANTIATE_TEST_SUITE_P(Values, Describe,
                         ::testing::Values(DescribeCase{R"("x\n")", "string \"x\n\""}, DescribeCase{"5", "integer `5`"},
                                           DescribeCase{"-5", "integer `-5`"},
                                           DescribeCase{"1.5", "floating point `1.5`"},
                                           DescribeCase{"true", "boolean `true`"},
                                           DescribeCase{"false", "boolean `false`"}, DescribeCase{"null", "null"},
                                           DescribeCase{"[1]", "sequence"}, DescribeCase{"{\"a\":1}", "map"}));

TEST(Errors, SharedTexts) {
    constexpr std::string_view names[] = {"OffSucceeded", "OffByPeer", "OffUnknown"};
    // The names are listed in the order given, not sorted. These helpers are called without a
    // reader, so their messages have no position.
    EXPECT_EQ(unknown_variant_error("Off", names).text,
              "unknown variant `Off`, expected one of `OffSucceeded`, `OffByPeer`, `OffUnknown`");
    EXPECT_EQ(invalid_length_error(1, "a tuple of size 2").text, "invalid length 1, expected a tuple of size 2");
    EXPECT_EQ(missing_field_error("id").text, "missing field `id`");
    EXPECT_EQ(invalid_length_error(1, "x").kind, ErrorKind::InvalidData);
}

// ---- UTF-8

struct Utf8Case {
    std::string bytes;
    bool valid;
};

class Utf8 : public ::testing::TestWithParam<Utf8Case> {};

TEST_P(Utf8, WellFormedOnly) { EXPECT_EQ(is_valid_utf8(GetParam().bytes), GetParam().valid); }

// Refused are forms longer than needed (C0 80 for U+0000, E0 9F BF for U+07FF), surrogates (ED A0
// 80 is U+D800), values above the last code point (F4 90 80 80 is U+110000, one past F4 8F BF BF),
// five-byte forms, and lead or continuation bytes on their own. EF BF BF is U+FFFF, a noncharacter
// but still well-formed.
INSTANTIATE_TEST_SUITE_P(Sequences, Utf8,
                         ::testing::Values(Utf8Case{"", true}, Utf8Case{"plain", true},
                                           Utf8Case{std::string("a\0b", 3), true}, Utf8Case{"\xC3\xA9", true},
                                           Utf8Case{"\xEF\xBF\xBF", true}, Utf8Case{"\xF4\x8F\xBF\xBF", true},
                                           Utf8Case{"\xC3", false}, Utf8Case{"\xC0\x80", false},
                                           Utf8Case{"\xE0\x9F\xBF", false}, Utf8Case{"\xED\xA0\x80", false},
                                           Utf8Case{"\xF4\x90\x80\x80", false}, Utf8Case{"\xF8\x88\x80\x80\x80", false},
                                           Utf8Case{"\x80", false}, Utf8Case{"ok\xFF", false}));

}  // namespace
}  // namespace vorn_common::json_text

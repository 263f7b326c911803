/*
 * Checks how the nested IPC messages, along with keys, mouse buttons and privacy states, are read
 * from JSON and written back. Table rows flow through check, which reads a row's input in the Text
 * or Buffered form, writes the value out again and compares that with the row's canonical text, or
 * expects a refusal when that text is empty. Accepted output must also survive a second reading in
 * both forms. The remaining tests pin error wording, the round trip of the known keys and the
 * numeric value of one mouse button.
 */
#include <gtest/gtest.h>

#include "src/ipc/fs_message.h"
#include "src/ipc/input_messages.h"
#include "src/ipc/key_json.h"
#include "src/ipc/privacy_mode_state.h"
#include "tests/ipc/codec_support.h"

namespace quillmar::ipc {
namespace {

using testing::canonical;
using testing::CodecCase;
using testing::Form;
// Rows without this mark are read in the Text form. An input listed twice pins both forms, which
// can disagree: a numeric tag as in [1,{...}] is refused as Text but reads as ReadDir when
// Buffered.
constexpr Form B = Form::Buffered;

// Shared body of the tables: K selects the codec, the row gives the input, the form and the
// expected output. An empty canonical text stands for "must be refused", so a row cannot expect an
// accepted value that writes as empty text.
template <class K>
void check(const CodecCase& c) {
    auto out = canonical<K>(c.input, c.form);
    // The rows of a table fail on the same source lines, so the trace adds the input and form that
    // tell them apart.
    SCOPED_TRACE(c.input + " (" + testing::form_name(c.form) + ")");
    if (c.canonical.empty()) {
        // The streamed *out is evaluated only when the expectation fails, which is when a value
        // exists to print.
        EXPECT_FALSE(out.ok()) << "read as " << *out;
        return;
    }
    // ASSERT leaves check on a refused input, because the comparisons below dereference out.
    ASSERT_TRUE(out.ok()) << out.error().text;
    EXPECT_EQ(*out, c.canonical);
    // The canonical form reads back to itself, in both forms.
    EXPECT_EQ(canonical<K>(*out, Form::Text).value(), *out);
    // Both forms are tried whatever form the row used, so a spelling that only one form accepts
    // must still be written in a spelling that both accept.
    EXPECT_EQ(canonical<K>(*out, Form::Buffered).value(), *out);
}

// ---- FS

class FsCodec : public ::testing::TestWithParam<CodecCase> {};
// A nested message is an object whose "t" names the variant and whose "c" holds its content, in
// either order, or the two-element array [tag, content]. The tag may also be a one-member object
// such as {"CancelWrite":null}. These spellings are all written back as the object with "t" first.
TEST_P(FsCodec, Reads) { check<Nested<FS>>(GetParam()); }

// Expected output shared by the rows that spell one message differently: members reordered, an
// unknown member "x" dropped, or the array form used.
const std::string kReadDir = R"({"t":"ReadDir","c":{"dir":"/","include_hidden":true}})";

// The rows sit on the edges of each field. An id of 2147483648 is one past the signed 32-bit range
// and is refused, while offset_blk takes 4294967295 but not -1, and a file_size of 1.0 is no
// integer. Block data may be a string, so "hi" becomes [104,105], while the element 256 does not
// fit a byte. A raw tab inside that string passes only as Text with "t" ahead of "c". Duplicate or
// missing members are refused, as is a positional array in place of the content object.
INSTANTIATE_TEST_SUITE_P(
    Table, FsCodec,
    ::testing::Values(
        CodecCase{R"({"t":"ReadDir","c":{"include_hidden":false,"dir":"/tmp"}})",
                  R"({"t":"ReadDir","c":{"dir":"/tmp","include_hidden":false}})"},
        CodecCase{R"({"t":"ReadDir","c":{"dir":"/","x":[{"a":[]}],"include_hidden":true}})", kReadDir},
        CodecCase{R"({"c":{"dir":"/","include_hidden":true},"t":"ReadDir"})", kReadDir},
        CodecCase{R"({"t":"ReadDir","c":{"dir":"/"}})", ""},
        CodecCase{R"({"t":"RemoveFile","c":{"path":"p","id":1,"id":2,"file_num":0}})", ""},
        CodecCase{R"({"t":"RemoveDir","c":{"path":"p","id":-1,"recursive":true}})",
                  R"({"t":"RemoveDir","c":{"path":"p","id":-1,"recursive":true}})"},
        CodecCase{R"({"t":"RemoveDir","c":{"path":"p","id":2147483648,"recursive":true}})", ""},
        CodecCase{R"({"t":"WriteOffset","c":{"id":7,"file_num":0,"offset_blk":4294967295}})",
                  R"({"t":"WriteOffset","c":{"id":7,"file_num":0,"offset_blk":4294967295}})"},
        CodecCase{R"({"t":"WriteOffset","c":{"id":7,"file_num":0,"offset_blk":-1}})", ""},
        CodecCase{R"({"t":"CheckDigest","c":{"id":7,"file_num":0,"file_size":1.0,"last_modified":1,"is_upload":true}})",
                  ""},
        CodecCase{
            R"({"t":"CheckDigest","c":{"id":7,"file_num":0,"file_size":12,"last_modified":18446744073709551615,"is_upload":true}})",
            R"({"t":"CheckDigest","c":{"id":7,"file_num":0,"file_size":12,"last_modified":18446744073709551615,"is_upload":true}})"},
        CodecCase{R"({"t":"WriteBlock","c":{"id":7,"file_num":0,"data":[],"compressed":false}})",
                  R"({"t":"WriteBlock","c":{"id":7,"file_num":0,"data":[],"compressed":false}})"},
        CodecCase{R"({"t":"WriteBlock","c":{"id":7,"file_num":0,"data":"hi","compressed":false}})",
                  R"({"t":"WriteBlock","c":{"id":7,"file_num":0,"data":[104,105],"compressed":false}})"},
        CodecCase{R"({"t":"WriteBlock","c":{"id":7,"file_num":0,"data":[256],"compressed":false}})", ""},
        CodecCase{"{\"t\":\"WriteBlock\",\"c\":{\"id\":7,\"file_num\":0,\"data\":\"a\tb\",\"compressed\":true}}",
                  R"({"t":"WriteBlock","c":{"id":7,"file_num":0,"data":[97,9,98],"compressed":true}})"},
        CodecCase{"{\"t\":\"WriteBlock\",\"c\":{\"id\":7,\"file_num\":0,\"data\":\"a\tb\",\"compressed\":true}}", "",
                  B},
        CodecCase{"{\"c\":{\"id\":7,\"file_num\":0,\"data\":\"a\tb\",\"compressed\":true},\"t\":\"WriteBlock\"}", ""},
        CodecCase{
            R"({"t":"NewWrite","c":{"path":"/tmp/in","id":7,"file_num":0,"files":[["a.txt",12],["b.bin",0]],"overwrite_detection":true,"total_size":12,"conn_id":3}})",
            R"({"t":"NewWrite","c":{"path":"/tmp/in","id":7,"file_num":0,"files":[["a.txt",12],["b.bin",0]],"overwrite_detection":true,"total_size":12,"conn_id":3}})"},
        CodecCase{
            R"({"t":"NewWrite","c":{"path":"p","id":7,"file_num":0,"files":[],"overwrite_detection":true,"total_size":0,"conn_id":3}})",
            R"({"t":"NewWrite","c":{"path":"p","id":7,"file_num":0,"files":[],"overwrite_detection":true,"total_size":0,"conn_id":3}})"},
        CodecCase{
            R"({"t":"NewWrite","c":{"path":"p","id":7,"file_num":0,"files":[["a",1,2]],"overwrite_detection":true,"total_size":0,"conn_id":3}})",
            ""},
        CodecCase{R"({"t":"ReadDir","c":["/",true]})", ""},
        CodecCase{R"({"t":"readdir","c":{"dir":"/","include_hidden":true}})", ""}, CodecCase{R"({"t":"ReadDir"})", ""},
        CodecCase{R"(["ReadDir",{"dir":"/","include_hidden":true}])", kReadDir},
        CodecCase{R"([1,{"dir":"/","include_hidden":true}])", ""},
        CodecCase{R"([1,{"dir":"/","include_hidden":true}])", kReadDir, B},
        CodecCase{R"([13,{"dir":"/","include_hidden":true}])", "", B},
        CodecCase{R"({"t":{"CancelWrite":null},"c":{"id":1}})", R"({"t":"CancelWrite","c":{"id":1}})"},
        CodecCase{R"({"t":{"CancelWrite":{}},"c":{"id":1}})", ""},
        CodecCase{R"({"t":{"CancelWrite":{}},"c":{"id":1}})", R"({"t":"CancelWrite","c":{"id":1}})", B},
        CodecCase{R"({"t":"Rename","c":{"id":1,"path":"a","new_name":"b"}})",
                  R"({"t":"Rename","c":{"id":1,"path":"a","new_name":"b"}})"}));

// With only path given, both id and file_num are absent, and the error must name id because it is
// declared first.
TEST(FsCodec, MissingFieldsNameTheFirstInDeclarationOrder) {
    auto v = testing::read_kind<Nested<FS>>(R"({"t":"RemoveFile","c":{"path":"p"}})", Form::Text);
    ASSERT_FALSE(v.ok());
    // The expected prefix is 18 characters long; whatever follows it in the Text form's message is
    // left unchecked.
    EXPECT_EQ(v.error().text.substr(0, 18), "missing field `id`");
}

// ---- the five input and control messages

class KeyboardCodec : public ::testing::TestWithParam<CodecCase> {};
TEST_P(KeyboardCodec, Reads) { check<Nested<DataKeyboard>>(GetParam()); }
// The content of a key event is itself a key: a bare name such as "Shift", or a one-member object
// when the key carries a value, as Layout and Raw do. Tags are case-sensitive, and a variant with
// content is refused when "c" is absent.
INSTANTIATE_TEST_SUITE_P(
    Table, KeyboardCodec,
    ::testing::Values(CodecCase{R"({"t":"Sequence","c":"hello"})", R"({"t":"Sequence","c":"hello"})"},
                      CodecCase{R"({"t":"KeyDown","c":"Shift"})", R"({"t":"KeyDown","c":"Shift"})"},
                      CodecCase{R"({"t":"KeyUp","c":{"Layout":"a"}})", R"({"t":"KeyUp","c":{"Layout":"a"}})"},
                      CodecCase{R"({"t":"KeyClick","c":{"Raw":36}})", R"({"t":"KeyClick","c":{"Raw":36}})"},
                      CodecCase{R"({"t":{"KeyDown":null},"c":"Alt"})", R"({"t":"KeyDown","c":"Alt"})"},
                      CodecCase{R"({"t":"keydown","c":"Alt"})", ""}, CodecCase{R"({"t":"KeyDown"})", ""},
                      CodecCase{R"({"t":"GetKeyState"})", ""}));

class KeyboardResponseCodec : public ::testing::TestWithParam<CodecCase> {};
TEST_P(KeyboardResponseCodec, Reads) { check<Nested<DataKeyboardResponse>>(GetParam()); }
// The content must be a JSON boolean: 1 does not count as true, and leaving it out does not count
// as false.
INSTANTIATE_TEST_SUITE_P(
    Table, KeyboardResponseCodec,
    ::testing::Values(CodecCase{R"({"t":"GetKeyState","c":true})", R"({"t":"GetKeyState","c":true})"},
                      CodecCase{R"({"t":"GetKeyState","c":1})", ""}, CodecCase{R"({"t":"GetKeyState"})", ""}));

class MouseCodec : public ::testing::TestWithParam<CodecCase> {};
TEST_P(MouseCodec, Reads) { check<Nested<DataMouse>>(GetParam()); }
// Refresh carries no content, so "c" may be absent or null, but 0 is refused. The array form needs
// exactly two elements: ["Refresh"] and ["Refresh",null,null] fail where ["Refresh",null] reads.
// MoveTo takes exactly two signed 32-bit integers, so -2147483648 and 2147483647 pass and
// 2147483648 does not. As Buffered, a number can be the tag: 5 gives ScrollX, 7 gives Refresh and
// 8 is out of range. A bare "Refresh" or 7 outside an object or array is not a message.
INSTANTIATE_TEST_SUITE_P(
    Table, MouseCodec,
    ::testing::Values(
        CodecCase{R"({"t":"Refresh"})", R"({"t":"Refresh"})"},
        CodecCase{R"({"t":"Refresh","c":null})", R"({"t":"Refresh"})"}, CodecCase{R"({"t":"Refresh","c":0})", ""},
        CodecCase{R"({"c":[1,2],"t":"MoveTo"})", R"({"t":"MoveTo","c":[1,2]})"},
        CodecCase{R"({"t":"MoveTo","c":[640,-12]})", R"({"t":"MoveTo","c":[640,-12]})"},
        CodecCase{R"(["ScrollY",-3])", R"({"t":"ScrollY","c":-3})"}, CodecCase{R"(["Refresh"])", ""},
        CodecCase{R"(["Refresh",null])", R"({"t":"Refresh"})"}, CodecCase{R"(["Refresh",null,null])", ""},
        CodecCase{R"({"t":"MoveTo","c":[1]})", ""}, CodecCase{R"({"t":"MoveTo","c":[1,2,3]})", ""},
        CodecCase{R"({"t":"MoveTo","c":[1.0,2]})", ""}, CodecCase{R"({"t":"MoveTo","c":[2147483648,0]})", ""},
        CodecCase{R"({"t":"MoveTo","c":[-2147483648,2147483647]})", R"({"t":"MoveTo","c":[-2147483648,2147483647]})"},
        CodecCase{R"({"t":"Click","c":"Left"})", R"({"t":"Click","c":"Left"})"},
        CodecCase{R"({"t":"Down","c":{"ScrollLeft":null}})", R"({"t":"Down","c":"ScrollLeft"})"},
        CodecCase{R"({"t":"Down","c":"scrollleft"})", ""}, CodecCase{R"([5,3])", ""},
        CodecCase{R"([5,3])", R"({"t":"ScrollX","c":3})", B}, CodecCase{R"([8,3])", "", B},
        CodecCase{R"([7,null])", R"({"t":"Refresh"})", B}, CodecCase{R"("Refresh")", ""}, CodecCase{R"(7)", ""}));

class ControlCodec : public ::testing::TestWithParam<CodecCase> {};
TEST_P(ControlCodec, Reads) { check<Nested<DataControl>>(GetParam()); }
// Serves as both input and expected output, and fixes the order in which members are written:
// minx, maxx, miny, maxy.
const std::string kResolution = R"({"t":"Resolution","c":{"minx":0,"maxx":1919,"miny":0,"maxy":1079}})";
// Members may come in any order and unknown ones are skipped, but a missing or repeated member is
// refused, and so is a positional array. The reader does not compare the bounds with each other:
// minx 9 with maxx 1 is kept as given.
INSTANTIATE_TEST_SUITE_P(
    Table, ControlCodec,
    ::testing::Values(CodecCase{kResolution, kResolution},
                      CodecCase{R"({"t":"Resolution","c":{"maxy":1079,"miny":0,"other":[[]],"maxx":1919,"minx":0}})",
                                kResolution},
                      CodecCase{R"({"t":"Resolution","c":[0,1919,0,1079]})", ""},
                      CodecCase{R"({"t":"Resolution","c":{"minx":0,"maxx":1919,"miny":0}})", ""},
                      CodecCase{R"({"t":"Resolution","c":{"minx":0,"minx":0,"maxx":1919,"miny":0,"maxy":1}})", ""},
                      CodecCase{R"({"t":"Resolution","c":{"minx":9,"maxx":1,"miny":0,"maxy":1}})",
                                R"({"t":"Resolution","c":{"minx":9,"maxx":1,"miny":0,"maxy":1}})"}));

// Three members are absent here, and minx must be reported although the input supplies the last
// one, maxy.
TEST(ControlCodec, MissingMembersNameTheFirstInOrder) {
    auto v = testing::read_kind<Nested<DataControl>>(R"({"t":"Resolution","c":{"maxy":1}})", Form::Buffered);
    ASSERT_FALSE(v.ok());
    // The whole message is compared, so in the Buffered form no position may follow the field
    // name.
    EXPECT_EQ(v.error().text, "missing field `minx`");
}

class PortableServiceCodec : public ::testing::TestWithParam<CodecCase> {};
TEST_P(PortableServiceCodec, Reads) { check<Nested<DataPortableService>>(GetParam()); }
// ConnCount has optional content: leaving it out is accepted and written as an explicit null,
// whereas Ping has none and is written without "c". Its number spans the unsigned 64-bit range, so
// 18446744073709551615 passes and -1 does not. Pointer and Mouse pair a byte list with an integer,
// and either list may be empty or the integer negative, as in [[],-7]. Key takes a byte list only:
// unlike the data of a file block, the string "ab" is refused.
INSTANTIATE_TEST_SUITE_P(
    Table, PortableServiceCodec,
    ::testing::Values(CodecCase{R"({"t":"ConnCount"})", R"({"t":"ConnCount","c":null})"},
                      CodecCase{R"({"t":"ConnCount","c":18446744073709551615})",
                                R"({"t":"ConnCount","c":18446744073709551615})"},
                      CodecCase{R"({"t":"ConnCount","c":-1})", ""}, CodecCase{R"({"t":"ConnCount","c":1.5})", ""},
                      CodecCase{R"({"t":"Pointer"})", ""},
                      CodecCase{R"({"t":"Pointer","c":[[1,2,3],7]})", R"({"t":"Pointer","c":[[1,2,3],7]})"},
                      CodecCase{R"({"t":"Mouse","c":[[],-7]})", R"({"t":"Mouse","c":[[],-7]})"},
                      CodecCase{R"({"t":"CmShowElevation"})", ""},
                      CodecCase{R"({"t":"CmShowElevation","c":false})", R"({"t":"CmShowElevation","c":false})"},
                      CodecCase{R"({"t":"Key","c":[]})", R"({"t":"Key","c":[]})"},
                      CodecCase{R"({"t":"Key","c":[256]})", ""}, CodecCase{R"({"t":"Key","c":"ab"})", ""},
                      CodecCase{R"({"t":"Ping"})", R"({"t":"Ping"})"},
                      CodecCase{R"(["WillClose",null])", R"({"t":"WillClose"})"}));

// ---- Key and MouseButton

class KeyCodec : public ::testing::TestWithParam<CodecCase> {};
TEST_P(KeyCodec, Reads) { check<KeyKind>(GetParam()); }
INSTANTIATE_TEST_SUITE_P(
    Table, KeyCodec,
    ::testing::Values(
        CodecCase{R"("F1")", R"("F1")"}, CodecCase{R"("F10")", R"("F10")"}, CodecCase{R"("alt")", ""},
        CodecCase{R"("ALT")", ""}, CodecCase{R"({"Alt":null})", R"("Alt")"}, CodecCase{R"({"Alt":{}})", ""},
        CodecCase{R"({"Alt":{}})", R"("Alt")", B}, CodecCase{R"({"Alt":null,"Shift":null})", ""},
        CodecCase{R"({"Alt":null,"Shift":null})", "", B}, CodecCase{R"({})", ""}, CodecCase{R"({})", "", B},
        CodecCase{"{\"Layout\":\"\xC3\xA9\"}", "{\"Layout\":\"\xC3\xA9\"}"},
        CodecCase{R"({"Layout":"\u00e9"})", "{\"Layout\":\"\xC3\xA9\"}"},
        CodecCase{R"({"Layout":"\ud83d\ude00"})", "{\"Layout\":\"\xF0\x9F\x98\x80\"}"},
        CodecCase{R"({"Layout":""})", ""}, CodecCase{R"({"Layout":"ab"})", ""}, CodecCase{R"("Layout")", ""},
        CodecCase{R"("Raw")", ""}, CodecCase{R"({"Layout":"\""})", R"({"Layout":"\""})"},
        CodecCase{R"({"Layout":"\u0001"})", R"({"Layout":"\u0001"})"}, CodecCase{R"({"Raw":0})", R"({"Raw":0})"},
        CodecCase{R"({"Raw":65535})", R"({"Raw":65535})"}, CodecCase{R"({"Raw":65536})", ""},
        CodecCase{R"({"Raw":-1})", ""}, CodecCase{R"({"Raw":-0})", ""}, CodecCase{R"({"Raw":-0})", "", B},
        CodecCase{R"({"Raw":1.0})", ""}, CodecCase{R"({"Raw":1e2})", ""}, CodecCase{R"({"Raw":"7"})", ""},
        CodecCase{R"(7)", ""}, CodecCase{R"(true)", ""}, CodecCase{R"(null)", ""}, CodecCase{R"(["Alt"])", ""}));

// Walks the full list of key ids, so a key added there without matching reader and writer names
// fails here and not in the table above.
TEST(KeyCodec, EveryKeyRoundTrips) {
    for (auto id : tappan::all_key_ids()) {
        tappan::Key key{id, 0, 0};
        // Layout and Raw carry a value beside the id, so they get a real one; the other keys keep
        // both payload fields at zero.
        if (id == tappan::KeyId::Layout) key = tappan::layout_key(U'\u00e9');
        if (id == tappan::KeyId::Raw) key = tappan::raw_key(0x38);
        const std::string text = testing::write_kind<KeyKind>(key);
        for (Form form : {Form::Text, Form::Buffered}) {
            auto back = testing::read_kind<KeyKind>(text, form);
            ASSERT_TRUE(back.ok()) << text;
            // Compares the whole key and not its id alone, so a lost Layout character or Raw code
            // is noticed too.
            EXPECT_EQ(*back, key) << text;
        }
    }
}

class MouseButtonCodec : public ::testing::TestWithParam<CodecCase> {};
TEST_P(MouseButtonCodec, Reads) { check<MouseButtonKind>(GetParam()); }
// Buttons follow the naming rules of plain keys: exact case, or a one-member object with null, and
// {"Left":{}} only as Buffered. Any other value, such as 1, or an array around the name is
// refused.
INSTANTIATE_TEST_SUITE_P(Table, MouseButtonCodec,
                         ::testing::Values(CodecCase{R"({"ScrollLeft":null})", R"("ScrollLeft")"},
                                           CodecCase{R"("scrollleft")", ""}, CodecCase{R"("Forward")", R"("Forward")"},
                                           CodecCase{R"({"Left":{}})", ""}, CodecCase{R"({"Left":{}})", R"("Left")", B},
                                           CodecCase{R"({"Left":1})", ""}, CodecCase{R"(["Left"])", ""}));

// Inserting or moving an enumerator ahead of ScrollLeft changes its number and fails this test.
TEST(MouseButtonCodec, IndexOrder) {
    auto v = testing::read_kind<MouseButtonKind>(R"("ScrollLeft")", Form::Text);
    ASSERT_TRUE(v.ok());
    EXPECT_EQ(static_cast<int>(*v), 7);
}

// ---- PrivacyModeState

class PrivacyModeStateCodec : public ::testing::TestWithParam<CodecCase> {};
TEST_P(PrivacyModeStateCodec, Reads) { check<PrivacyModeStateKind>(GetParam()); }
// No state carries content, so "c" may be absent or null, while {} is refused. As Buffered, the
// tag may be a number counted from 0: 1 is OffByPeer, and 3 is past the last of the three states.
INSTANTIATE_TEST_SUITE_P(
    Table, PrivacyModeStateCodec,
    ::testing::Values(CodecCase{R"({"t":"OffUnknown"})", R"({"t":"OffUnknown"})"},
                      CodecCase{R"({"t":"OffUnknown","c":null})", R"({"t":"OffUnknown"})"},
                      CodecCase{R"({"c":null,"t":"OffUnknown"})", R"({"t":"OffUnknown"})"},
                      CodecCase{R"({"t":{"OffSucceeded":null}})", R"({"t":"OffSucceeded"})"},
                      CodecCase{R"(["OffUnknown",null])", R"({"t":"OffUnknown"})"}, CodecCase{R"([1,null])", ""},
                      CodecCase{R"([1,null])", R"({"t":"OffByPeer"})", B}, CodecCase{R"([3,null])", "", B},
                      CodecCase{R"({"t":"OffUnknown","c":{}})", ""}, CodecCase{R"({"t":"Off"})", ""}));

TEST(PrivacyModeStateCodec, ErrorTexts) {
    auto bare = privacy_mode_state_from_json(R"("OffUnknown")");
    ASSERT_FALSE(bare.ok());
    // Compared in full, position included: a bare state name is refused because the tagged wrapper
    // is required.
    EXPECT_EQ(bare.error().text,
              "invalid type: string \"OffUnknown\", expected adjacently tagged enum PrivacyModeState at line 1 "
              "column 1");
    auto unknown = privacy_mode_state_from_json(R"({"t":"Off"})");
    ASSERT_FALSE(unknown.ok());
    // The 80 characters compared end right after the last name, leaving out any position. The
    // names are listed in index order, which agrees with 1 reading as OffByPeer.
    EXPECT_EQ(unknown.error().text.substr(0, 80),
              "unknown variant `Off`, expected one of `OffSucceeded`, `OffByPeer`, `OffUnknown`");
    EXPECT_EQ(privacy_mode_state_to_json(PrivacyModeState::OffByPeer), R"({"t":"OffByPeer"})");
    // Whitespace before and after the JSON value is accepted.
    EXPECT_EQ(privacy_mode_state_from_json(" {\"t\":\"OffSucceeded\"}\n").value(), PrivacyModeState::OffSucceeded);
}

}  // namespace
}  // namespace quillmar::ipc

/*
 * Feeds JSON texts to data_from_json, writes what was read with data_to_json, and compares the
 * result with the one accepted spelling or the exact error. Two tables run through the same
 * round-trip test: one holds messages already in canonical form, the other holds different
 * spellings with the form they read as, or nothing where they must be refused. Further tests bound
 * the nesting depth, tie variant names to their indices, and compare error texts down to the
 * column. The cases share no state, so their order doesn't matter.
 */
#include <string>

#include <gtest/gtest.h>

#include "src/ipc/data.h"

namespace quillmar::ipc {
namespace {

// Builds depth opening brackets followed by as many closing ones, so the innermost array is empty:
// a depth of 2 gives [[]], and 0 gives an empty text, which is not a JSON value. The depth tests
// splice the result into a message as one member's value.
std::string nested_arrays(size_t depth) { return std::string(depth, '[') + std::string(depth, ']'); }

// Reads a text and writes what it read: the canonical form, or the reader's error.
Result<std::string> canonical(std::string_view text) {
    auto message = data_from_json(text);
    // The reader's error leaves through the same Result type as a written text, so callers have to
    // ask ok() before they dereference. Nothing is written for a text that failed to read.
    if (!message) return message.error();
    return data_to_json(*message);
}

struct Case {
    // Most rows are raw literals, in which a backslash reaches the JSON reader as it stands. Rows
    // that need a real tab or line break use ordinary literals. Two of these put a bare tab inside
    // a string: RemoveTrustedDevices takes it as byte 9 when "t" comes first and refuses it when
    // "c" comes first.
    std::string input;
    // In the EveryVariant rows this equals the input, which also pins the writer's member order
    // and its lack of spaces. In the ReadingRules rows it may differ, as where an absent optional
    // payload comes out as "c":null.
    std::string canonical;  // empty: rejected
};

// GoogleTest finds this overload by argument-dependent lookup, so it has to stay in the namespace
// of Case. It makes a failing row show its JSON text; without it the parameter would be printed as
// raw bytes.
void PrintTo(const Case& c, std::ostream* os) { *os << c.input; }

// Ties the rows of both tables to the single test body below. The order of "t" and "c" matters in
// those rows. With "t" first the payload's type is known when "c" is reached, and
// {"t":"Mouse","c":[5,3]} is refused. With "c" first the payload is held until the tag arrives,
// and the same [5,3] reads as ScrollX with the value 3.
class DataCodec : public ::testing::TestWithParam<Case> {};

// Covers acceptance and refusal with one body, chosen by whether the row gives a canonical form.
// For example, {"t":"SystemInfo"} must come out as {"t":"SystemInfo","c":null}, while
// {"t":"Theme"} must fail because its payload is required.
TEST_P(DataCodec, ReadsAsTheCanonicalForm) {
    const auto& c = GetParam();
    auto out = canonical(c.input);
    if (c.canonical.empty()) {
        // The streamed part is evaluated only when the expectation fails, which is when out holds
        // a value, so the dereference never meets an error.
        EXPECT_FALSE(out.ok()) << "read as " << *out;
        return;
    }
    // This has to end the test rather than just record a failure, because the lines after it
    // dereference out.
    ASSERT_TRUE(out.ok()) << out.error().text;
    // The comparison is byte for byte, so it covers conversions as well as layout. The string "ab"
    // in RemoveTrustedDevices has to come out as [97,98], and Options with "k" given as "1" and
    // then "2" has to keep only "2".
    EXPECT_EQ(*out, c.canonical);
    // The canonical form must be a fixed point: reading and writing it once more changes nothing.
    // For EveryVariant rows this repeats the check above, but for a ReadingRules row with another
    // spelling it is where the rewritten text gets read back.
    EXPECT_EQ(canonical(*out).value(), *out);
}

// Every variant in its written form: reading it and writing it back gives the same bytes.
INSTANTIATE_TEST_SUITE_P(
    EveryVariant, DataCodec,
    ::testing::ValuesIn(std::vector<Case>{
        {R"({"t":"Login","c":{"id":3,"is_file_transfer":false,"is_view_camera":false,"peer_id":"42","name":"pc","authorized":true,"port_forward":"","keyboard":true,"clipboard":true,"audio":false,"file":true,"file_transfer_enabled":true,"restart":true,"recording":false,"block_input":false,"from_switch":false}})",
         R"({"t":"Login","c":{"id":3,"is_file_transfer":false,"is_view_camera":false,"peer_id":"42","name":"pc","authorized":true,"port_forward":"","keyboard":true,"clipboard":true,"audio":false,"file":true,"file_transfer_enabled":true,"restart":true,"recording":false,"block_input":false,"from_switch":false}})"},
        {R"({"t":"ChatMessage","c":{"text":"a\"b\n"}})", R"({"t":"ChatMessage","c":{"text":"a\"b\n"}})"},
        {R"({"t":"SwitchPermission","c":{"name":"keyboard","enabled":true}})",
         R"({"t":"SwitchPermission","c":{"name":"keyboard","enabled":true}})"},
        {R"({"t":"SystemInfo","c":null})", R"({"t":"SystemInfo","c":null})"},
        {R"({"t":"SystemInfo","c":"x"})", R"({"t":"SystemInfo","c":"x"})"},
        {R"({"t":"ClickTime","c":-5})", R"({"t":"ClickTime","c":-5})"},
        {R"({"t":"MouseMoveTime","c":0})", R"({"t":"MouseMoveTime","c":0})"},
        {R"({"t":"Authorize"})", R"({"t":"Authorize"})"},
        {R"({"t":"Close"})", R"({"t":"Close"})"},
        {R"({"t":"UserSid","c":null})", R"({"t":"UserSid","c":null})"},
        {R"({"t":"UserSid","c":4294967295})", R"({"t":"UserSid","c":4294967295})"},
        {R"({"t":"OnlineStatus","c":[12,true]})", R"({"t":"OnlineStatus","c":[12,true]})"},
        {R"({"t":"Config","c":["salt",null]})", R"({"t":"Config","c":["salt",null]})"},
        {R"({"t":"Config","c":["salt","abc"]})", R"({"t":"Config","c":["salt","abc"]})"},
        {R"({"t":"Options","c":{"allow-websocket":"Y"}})", R"({"t":"Options","c":{"allow-websocket":"Y"}})"},
        {R"({"t":"Options","c":null})", R"({"t":"Options","c":null})"},
        {R"({"t":"NatType","c":null})", R"({"t":"NatType","c":null})"},
        {R"({"t":"NatType","c":2})", R"({"t":"NatType","c":2})"},
        {R"({"t":"ConfirmedKey","c":[[1,2],[]]})", R"({"t":"ConfirmedKey","c":[[1,2],[]]})"},
        {R"({"t":"RawMessage","c":[0,255]})", R"({"t":"RawMessage","c":[0,255]})"},
        {R"({"t":"Socks","c":{"proxy":"socks5://h:1","username":"u","password":"p"}})",
         R"({"t":"Socks","c":{"proxy":"socks5://h:1","username":"u","password":"p"}})"},
        {R"({"t":"Socks","c":null})", R"({"t":"Socks","c":null})"},
        {R"({"t":"FS","c":{"t":"ReadDir","c":{"dir":"/tmp","include_hidden":false}}})",
         R"({"t":"FS","c":{"t":"ReadDir","c":{"dir":"/tmp","include_hidden":false}}})"},
        {R"({"t":"Test"})", R"({"t":"Test"})"},
        {R"({"t":"SyncConfig","c":null})", R"({"t":"SyncConfig","c":null})"},
        {R"({"t":"SyncConfig","c":[{"id":"123","enc_id":"00ab","password":"pw","salt":"s","key_pair":[[1,2],[3]],"key_confirmed":true,"keys_confirmed":{"k":true}},{"rendezvous_server":"r","nat_type":1,"serial":2,"unlock_pin":"1234","trusted_devices":"00x","socks":null,"options":{"a":"b"}}]})",
         R"({"t":"SyncConfig","c":[{"id":"123","enc_id":"00ab","password":"pw","salt":"s","key_pair":[[1,2],[3]],"key_confirmed":true,"keys_confirmed":{"k":true}},{"rendezvous_server":"r","nat_type":1,"serial":2,"unlock_pin":"1234","trusted_devices":"00x","socks":null,"options":{"a":"b"}}]})"},
        {R"({"t":"ClipboardFileEnabled","c":true})", R"({"t":"ClipboardFileEnabled","c":true})"},
        {R"({"t":"PrivacyModeState","c":[7,{"t":"OffByPeer"},"text"]})",
         R"({"t":"PrivacyModeState","c":[7,{"t":"OffByPeer"},"text"]})"},
        {R"({"t":"TestRendezvousServer"})", R"({"t":"TestRendezvousServer"})"},
        {R"({"t":"Keyboard","c":{"t":"KeyDown","c":"Shift"}})", R"({"t":"Keyboard","c":{"t":"KeyDown","c":"Shift"}})"},
        {R"({"t":"KeyboardResponse","c":{"t":"GetKeyState","c":true}})",
         R"({"t":"KeyboardResponse","c":{"t":"GetKeyState","c":true}})"},
        {R"({"t":"Mouse","c":{"t":"Click","c":"Left"}})", R"({"t":"Mouse","c":{"t":"Click","c":"Left"}})"},
        {R"({"t":"Control","c":{"t":"Resolution","c":{"minx":0,"maxx":1919,"miny":0,"maxy":1079}}})",
         R"({"t":"Control","c":{"t":"Resolution","c":{"minx":0,"maxx":1919,"miny":0,"maxy":1079}}})"},
        {R"({"t":"Theme","c":"dark"})", R"({"t":"Theme","c":"dark"})"},
        {R"({"t":"Language","c":"en"})", R"({"t":"Language","c":"en"})"},
        {R"({"t":"Empty"})", R"({"t":"Empty"})"},
        {R"({"t":"Disconnected"})", R"({"t":"Disconnected"})"},
        {R"({"t":"DataPortableService","c":{"t":"ConnCount","c":null}})",
         R"({"t":"DataPortableService","c":{"t":"ConnCount","c":null}})"},
        {R"({"t":"SwitchSidesRequest","c":"123456789"})", R"({"t":"SwitchSidesRequest","c":"123456789"})"},
        {R"({"t":"SwitchSidesBack"})", R"({"t":"SwitchSidesBack"})"},
        {R"({"t":"UrlLink","c":"quillmar://x"})", R"({"t":"UrlLink","c":"quillmar://x"})"},
        {R"({"t":"VoiceCallIncoming"})", R"({"t":"VoiceCallIncoming"})"},
        {R"({"t":"StartVoiceCall"})", R"({"t":"StartVoiceCall"})"},
        {R"({"t":"VoiceCallResponse","c":true})", R"({"t":"VoiceCallResponse","c":true})"},
        {R"({"t":"CloseVoiceCall","c":"reason"})", R"({"t":"CloseVoiceCall","c":"reason"})"},
        {R"({"t":"FileTransferLog","c":["kind","{}"]})", R"({"t":"FileTransferLog","c":["kind","{}"]})"},
        {R"({"t":"CmErr","c":"msg"})", R"({"t":"CmErr","c":"msg"})"},
        {R"({"t":"CheckHwcodec"})", R"({"t":"CheckHwcodec"})"},
        {R"({"t":"VideoConnCount","c":3})", R"({"t":"VideoConnCount","c":3})"},
        {R"({"t":"WaylandScreencastRestoreToken","c":["k","get"]})",
         R"({"t":"WaylandScreencastRestoreToken","c":["k","get"]})"},
        {R"({"t":"HwCodecConfig","c":"{}"})", R"({"t":"HwCodecConfig","c":"{}"})"},
        {R"({"t":"RemoveTrustedDevices","c":[[9,8,7],[0]]})", R"({"t":"RemoveTrustedDevices","c":[[9,8,7],[0]]})"},
        {R"({"t":"ClearTrustedDevices"})", R"({"t":"ClearTrustedDevices"})"},
        {R"({"t":"InstallOption","c":["k","v"]})", R"({"t":"InstallOption","c":["k","v"]})"},
        {R"({"t":"ControllingSessionCount","c":2})", R"({"t":"ControllingSessionCount","c":2})"},
        {R"({"t":"SocksWs","c":[null,"Y"]})", R"({"t":"SocksWs","c":[null,"Y"]})"},
        {R"({"t":"SocksWs","c":[{"proxy":"p","username":"","password":""},""]})",
         R"({"t":"SocksWs","c":[{"proxy":"p","username":"","password":""},""]})"},
    }));

// The reading rules, each with the form it reads as or the rejection.
INSTANTIATE_TEST_SUITE_P(
    ReadingRules, DataCodec,
    ::testing::ValuesIn(std::vector<Case>{
        // optional payloads without "c" are absent; the writer gives "c":null
        {R"({"t":"SystemInfo"})", R"({"t":"SystemInfo","c":null})"},
        {R"({"t":"SocksWs"})", R"({"t":"SocksWs","c":null})"},
        // a unit variant in every accepted form
        {R"({"t":"Close","c":null})", R"({"t":"Close"})"},
        {R"({"c":null,"t":"Close"})", R"({"t":"Close"})"},
        {R"(["Close",null])", R"({"t":"Close"})"},
        {R"({"t":{"Close":null}})", R"({"t":"Close"})"},
        {R"(["Close"])", ""},
        {R"({"t":"Close","c":0})", ""},
        {R"({"t":{"Close":{}}})", ""},
        {R"({"t":{"Close":null,"Test":null}})", ""},
        {R"({"t":{}})", ""},
        // a required payload
        {R"({"t":"Theme"})", ""},
        {R"({"t":"Theme","c":null})", ""},
        {R"({"x":1,"c":"dark","y":[{}],"t":"Theme","z":null})", R"({"t":"Theme","c":"dark"})"},
        {R"({"t":"Theme","c":"a","t":"Theme"})", ""},
        {R"({"c":"a","c":"b","t":"Theme"})", ""},
        {R"({"c":"a"})", ""},
        {R"({})", ""},
        {R"({"x":1})", ""},
        {R"("Close")", ""},
        {R"(7)", ""},
        {R"(["Theme","dark","x"])", ""},
        // names match exactly, after unescaping
        {R"({"t":"theme","c":"a"})", ""},
        {R"({"\u0074":"Close"})", R"({"t":"Close"})"},
        {R"({"t":"\u0043lose"})", R"({"t":"Close"})"},
        // whitespace around every token and after the message, nothing else
        {" \t{ \"t\" : \"Theme\" ,\n\"c\" : \"x\" }\r\n ", R"({"t":"Theme","c":"x"})"},
        {R"({"t":"Close"}x)", ""},
        {R"({"t":"Close"}{})", ""},
        // integer kinds
        {R"({"t":"ClickTime","c":1.0})", ""},
        {R"({"t":"ClickTime","c":1e3})", ""},
        {R"({"t":"ClickTime","c":-0})", ""},
        {R"({"t":"ClickTime","c":-9223372036854775808})", R"({"t":"ClickTime","c":-9223372036854775808})"},
        {R"({"t":"ClickTime","c":9223372036854775808})", ""},
        {R"({"t":"UserSid","c":-1})", ""},
        {R"({"c":4294967296,"t":"UserSid"})", ""},
        {R"({"t":"NatType","c":2147483648})", ""},
        {R"({"t":"ControllingSessionCount","c":-1})", ""},
        {R"({"t":"ClipboardFileEnabled","c":1})", ""},
        {R"({"t":"ClipboardFileEnabled","c":"true"})", ""},
        // bytes and buffers
        {R"({"t":"RawMessage","c":[256]})", ""},
        {R"({"t":"RawMessage","c":"ab"})", ""},
        {R"({"t":"RawMessage","c":[-1]})", ""},
        {R"({"t":"RemoveTrustedDevices","c":["ab",[1]]})", R"({"t":"RemoveTrustedDevices","c":[[97,98],[1]]})"},
        {"{\"t\":\"RemoveTrustedDevices\",\"c\":[\"a\tb\"]}", R"({"t":"RemoveTrustedDevices","c":[[97,9,98]]})"},
        {"{\"c\":[\"a\tb\"],\"t\":\"RemoveTrustedDevices\"}", ""},
        {R"({"t":"ConfirmedKey","c":["ab",[]]})", ""},
        // records
        {R"({"t":"Login","c":{"id":3,"is_file_transfer":false,"is_view_camera":false,"peer_id":"42","name":"pc","authorized":true,"port_forward":"","keyboard":true,"clipboard":true,"audio":false,"file":true,"file_transfer_enabled":true,"restart":true,"recording":false,"block_input":false}})",
         ""},
        {R"({"t":"Login","c":{"extra":[1],"id":3,"is_file_transfer":false,"is_view_camera":false,"peer_id":"42","name":"pc","authorized":true,"port_forward":"","keyboard":true,"clipboard":true,"audio":false,"file":true,"file_transfer_enabled":true,"restart":true,"recording":false,"block_input":false,"from_switch":true}})",
         R"({"t":"Login","c":{"id":3,"is_file_transfer":false,"is_view_camera":false,"peer_id":"42","name":"pc","authorized":true,"port_forward":"","keyboard":true,"clipboard":true,"audio":false,"file":true,"file_transfer_enabled":true,"restart":true,"recording":false,"block_input":false,"from_switch":true}})"},
        {R"({"t":"Login","c":[3,false,false,"42","pc",true,"",true,true,false,true,true,true,false,false,false]})", ""},
        {R"({"c":{"text":"hi"},"t":"ChatMessage"})", R"({"t":"ChatMessage","c":{"text":"hi"}})"},
        {R"({"c":["hi"],"t":"ChatMessage"})", ""},
        {R"({"t":"ChatMessage","c":{"text":"a","text":"b"}})", ""},
        // pairs and triples
        {R"({"t":"Config","c":["id"]})", ""},
        {R"({"t":"Config","c":["id",null,null]})", ""},
        {R"({"t":"FileTransferLog","c":"kind"})", ""},
        // maps: the later key stands
        {R"({"t":"Options","c":{"k":"1","k":"2"}})", R"({"t":"Options","c":{"k":"2"}})"},
        {R"({"t":"Options","c":{"k":1}})", ""},
        // the nested privacy state
        {R"({"t":"PrivacyModeState","c":[1,{"c":null,"t":"OffUnknown"},"x"]})",
         R"({"t":"PrivacyModeState","c":[1,{"t":"OffUnknown"},"x"]})"},
        {R"({"t":"PrivacyModeState","c":[1,["OffUnknown",null],"x"]})",
         R"({"t":"PrivacyModeState","c":[1,{"t":"OffUnknown"},"x"]})"},
        {R"({"t":"PrivacyModeState","c":[1,{"t":{"OffUnknown":null}},"x"]})",
         R"({"t":"PrivacyModeState","c":[1,{"t":"OffUnknown"},"x"]})"},
        {R"({"t":"PrivacyModeState","c":[1,"OffUnknown","x"]})", ""},
        {R"({"t":"PrivacyModeState","c":[1,{"t":"Off"},"x"]})", ""},
        {R"({"c":[2,[1,null],"s"],"t":"PrivacyModeState"})",
         R"({"t":"PrivacyModeState","c":[2,{"t":"OffByPeer"},"s"]})"},
        {R"({"t":"PrivacyModeState","c":[2,[1,null],"s"]})", ""},
        {R"({"c":[2,[3,null],"s"],"t":"PrivacyModeState"})", ""},
        // buffered content ("c" before "t") and the forms only it admits
        {R"({"c":{"t":"ReadDir","c":{"dir":"/","include_hidden":true}},"t":"FS"})",
         R"({"t":"FS","c":{"t":"ReadDir","c":{"dir":"/","include_hidden":true}}})"},
        {R"({"t":"FS","c":[1,{"dir":"/","include_hidden":true}]})", ""},
        {R"({"c":[1,{"dir":"/","include_hidden":true}],"t":"FS"})",
         R"({"t":"FS","c":{"t":"ReadDir","c":{"dir":"/","include_hidden":true}}})"},
        {R"({"c":[13,{"dir":"/","include_hidden":true}],"t":"FS"})", ""},
        {R"({"t":"FS","c":{"t":{"CancelWrite":{}},"c":{"id":1}}})", ""},
        {R"({"c":{"t":{"CancelWrite":{}},"c":{"id":1}},"t":"FS"})",
         R"({"t":"FS","c":{"t":"CancelWrite","c":{"id":1}}})"},
        {R"({"c":[5,3],"t":"Mouse"})", R"({"t":"Mouse","c":{"t":"ScrollX","c":3}})"},
        {R"({"c":[8,3],"t":"Mouse"})", ""},
        {R"({"t":"Mouse","c":[5,3]})", ""},
        {R"({"c":{"c":[1,2],"t":"MoveTo"},"t":"Mouse"})", R"({"t":"Mouse","c":{"t":"MoveTo","c":[1,2]}})"},
        {R"({"c":{"t":"KeyDown","c":{"Alt":{}}},"t":"Keyboard"})", R"({"t":"Keyboard","c":{"t":"KeyDown","c":"Alt"}})"},
        {R"({"t":"Keyboard","c":{"t":"KeyDown","c":{"Alt":{}}}})", ""},
        // a unit variant's buffered payload is still null only
        {R"({"c":{},"t":"Close"})", ""},
        // the array form of Data itself
        {R"(["Theme","dark"])", R"({"t":"Theme","c":"dark"})"},
        {R"([26,"dark"])", ""},
    }));

// ---- nesting: at most 127 containers read as values open at once; skipped values are exempt

TEST(DataDepth, SkippedMembersNestWithoutLimit) {
    // The member "x" is neither the tag nor the payload, so its value is skipped instead of being
    // built. Its 1000 levels are far above the limit of 127, so the message would be refused if
    // skipped values were counted. The "t" after it shows that the reader finds the end of the
    // skipped value and goes on.
    const std::string text = R"({"x":)" + nested_arrays(1000) + R"(,"t":"Close"})";
    EXPECT_TRUE(data_from_json(text).ok());
}

// Having "c" before "t" forces the payload to be read before its variant is known, so the arrays
// count as open values even though Close has no use for them. The two halves differ by one array,
// and only the error text tells which rule refused the message.
TEST(DataDepth, BufferedContentCountsOnTopOfTheMessageObject) {
    // No payload nests this deep legitimately, so both fail; what matters is where. With the
    // message object, 126 arrays make 127 open containers: they are read, and the payload is then
    // refused as the unit variant's value. 127 arrays make 128: the reading stops at the limit.
    auto at_limit = data_from_json(R"({"c":)" + nested_arrays(126) + R"(,"t":"Close"})");
    ASSERT_FALSE(at_limit.ok());
    // There is no line or column here: the refusal comes after the arrays were read in full, when
    // the held payload is matched against Close. The case below fails during the scan and does
    // name its position.
    EXPECT_EQ(at_limit.error().text, "invalid type: sequence, expected unit");
    auto beyond = data_from_json(R"({"c":)" + nested_arrays(127) + R"(,"t":"Close"})");
    ASSERT_FALSE(beyond.ok());
    // The column is that of the bracket that goes one too far. The opening {"c": takes columns 1
    // to 5, so the 127 brackets stand in columns 6 to 132, and the last of them would open the
    // 128th container.
    EXPECT_EQ(beyond.error().text, "recursion limit exceeded at line 1 column 132");
}

// Ties the name table, the lookup by name and the text of the lookup's error to one order. Adding
// or removing a variant changes the count, and an insertion before one of the sampled names shifts
// its index. The 49 names have the indices 0 to 48, so the samples are the first, one in between
// and the last.
TEST(DataVariants, NamesInIndexOrder) {
    EXPECT_EQ(data_variant_names.size(), 49u);
    EXPECT_EQ(data_variant_from_name("Login").value(), 0u);
    EXPECT_EQ(data_variant_from_name("PrivacyModeState").value(), 20u);
    EXPECT_EQ(data_variant_from_name("SocksWs").value(), 48u);
    // Differs from the name Theme only in the case of its first letter, so this also shows that
    // the lookup doesn't fold case.
    auto unknown = data_variant_from_name("theme");
    ASSERT_FALSE(unknown.ok());
    // Searching backwards from position 0 can match only at the very start, so a result of 0 means
    // that the text begins with this prefix.
    EXPECT_EQ(unknown.error().text.rfind("unknown variant `theme`, expected one of `Login`, `ChatMessage`, ", 0), 0u);
    EXPECT_NE(unknown.error().text.find("`ControllingSessionCount`, `SocksWs`"), std::string::npos);
    // Every name is listed once, in index order.
    size_t at = 0;
    // The search position only moves forward, so a name listed ahead of its predecessor would not
    // be found. The backticks are part of the search to keep a name from matching inside a longer
    // one, as Config would inside SyncConfig or Socks inside SocksWs.
    for (auto name : data_variant_names) {
        const size_t found = unknown.error().text.find("`" + std::string(name) + "`", at);
        ASSERT_NE(found, std::string::npos) << name;
        at = found + 1;
    }
}

// ---- exact error texts of malformed frames

struct ErrorCase {
    std::string input;
    std::string error;
};

void PrintTo(const ErrorCase& c, std::ostream* os) { *os << c.input; }

// Kept apart from DataCodec because a row there can only say that a text is refused, whereas these
// rows also fix the wording.
class DataErrors : public ::testing::TestWithParam<ErrorCase> {};

TEST_P(DataErrors, ExactText) {
    auto message = data_from_json(GetParam().input);
    ASSERT_FALSE(message.ok());
    EXPECT_EQ(message.error().text, GetParam().error);
}

// The column depends on when the fault is noticed. In {"t":"Theme","c":1} the value is refused
// where it begins, column 18. A number that is scanned first and then doesn't fit is reported just
// after it: 256 fills columns 24 to 26 of its row, giving 27. A wrong array length is noticed past
// the closing bracket, so ["id"] ending in column 24 gives 25. A missing tag is noticed past the
// end of the object, so {} gives 3. A missing payload has no position.
INSTANTIATE_TEST_SUITE_P(
    Malformed, DataErrors,
    ::testing::ValuesIn(std::vector<ErrorCase>{
        {"", "EOF while parsing a value at line 1 column 1"},
        {"{}", "missing field `t` at line 1 column 3"},
        {R"({"c":"a"})", "missing field `t` at line 1 column 10"},
        {R"({"t":"Theme"})", "missing field `c`"},
        {R"({"t":"Theme","c":1})", "invalid type: integer `1`, expected a string at line 1 column 18"},
        {R"({"t":"Close","c":0})", "invalid type: integer `0`, expected unit at line 1 column 18"},
        {R"({"t":"Theme","c":"a","t":"Theme"})", "duplicate field `t` at line 1 column 26"},
        {R"({"c":"a","c":"b","t":"Theme"})", "duplicate field `c` at line 1 column 14"},
        {R"("Close")", "invalid type: string \"Close\", expected adjacently tagged enum Data at line 1 column 1"},
        {R"(["Close"])", "invalid length 1, expected a tuple of size 2 at line 1 column 10"},
        {R"({"t":"ClickTime","c":1.0})", "invalid type: floating point `1.0`, expected i64 at line 1 column 25"},
        {R"({"t":"UserSid","c":4294967296})", "invalid value: integer `4294967296`, expected u32 at line 1 column 30"},
        {R"({"t":"Config","c":["id"]})", "invalid length 1, expected a tuple of size 2 at line 1 column 25"},
        {R"({"t":"Config","c":["id",null,null]})", "invalid length 3, expected a tuple of size 2 at line 1 column 35"},
        {R"({"t":"RawMessage","c":[256]})", "invalid value: integer `256`, expected u8 at line 1 column 27"},
        {R"({"t":"ChatMessage","c":{}})", "missing field `text` at line 1 column 26"},
        {R"({"t":"ChatMessage","c":["hi"]})",
         "invalid type: sequence, expected struct ChatMessage at line 1 column 24"},
        {R"({"t":"Close"} x)", "trailing characters at line 1 column 15"},
    }));

}  // namespace
}  // namespace quillmar::ipc

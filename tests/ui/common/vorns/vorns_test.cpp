// The account server's payloads: decoding with defaults and strict types, the written forms in
// their key orders, the platform names of devices, share-rule labels and the login request.

#include "ui/common/vorns/vorns.h"

#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "tests/support/log_capture.h"
#include "tests/ui/support/bridge_harness.h"

namespace {

using namespace quillmar;
using namespace quillmar::vorns;
using nlohmann::json;
using nlohmann::ordered_json;
namespace harness = quillmar::testing;

// The decoded status and the number written back are kept apart because they need not match the
// input: 2 is read as kNormal and written as 1.
struct StatusRow {
    std::string label;
    std::string user;
    UserStatus status;
    int written;
};

void PrintTo(const StatusRow& row, std::ostream* os) { *os << row.label; }

class UserStatusDecode : public ::testing::TestWithParam<StatusRow> {};

// The integers -1 and 0 select kUnverified and kDisabled; the other inputs in the rows, a missing
// key, null and the text "0" included, become kNormal without an error. This loses information,
// since writing the user again puts 1 in place of the original value.
TEST_P(UserStatusDecode, ReadsAndWritesBack) {
    const UserPayload user = UserPayload::fromJson(json::parse(GetParam().user));
    EXPECT_EQ(user.status, GetParam().status);
    EXPECT_EQ(user.toJson().dump(), R"({"name":"ann","status":)" + std::to_string(GetParam().written) + "}");
}

// clang-format off
INSTANTIATE_TEST_SUITE_P(Rows, UserStatusDecode, ::testing::Values(
    StatusRow{"MinusOne",    R"({"name":"ann","status":-1})",   UserStatus::kUnverified, -1},
    StatusRow{"Two",         R"({"name":"ann","status":2})",    UserStatus::kNormal,     1},
    StatusRow{"Missing",     R"({"name":"ann"})",               UserStatus::kNormal,     1},
    StatusRow{"Zero",        R"({"name":"ann","status":0})",    UserStatus::kDisabled,   0},
    StatusRow{"One",         R"({"name":"ann","status":1})",    UserStatus::kNormal,     1},
    StatusRow{"TextZero",    R"({"name":"ann","status":"0"})",  UserStatus::kNormal,     1},
    StatusRow{"Null",        R"({"name":"ann","status":null})", UserStatus::kNormal,     1}),
    harness::ByLabel());
// clang-format on

struct AdminRow {
    std::string label;
    std::string user;
    bool admin;
};

void PrintTo(const AdminRow& row, std::ostream* os) { *os << row.label; }

class UserAdminFlag : public ::testing::TestWithParam<AdminRow> {};

// No conversion takes place: the number 1 and the text "true" do not make an admin, and they raise
// no error either, unlike a name of the wrong type.
TEST_P(UserAdminFlag, IsOnlyTheJsonTrue) {
    EXPECT_EQ(UserPayload::fromJson(json::parse(GetParam().user)).isAdmin, GetParam().admin);
}

// clang-format off
INSTANTIATE_TEST_SUITE_P(Rows, UserAdminFlag, ::testing::Values(
    AdminRow{"True",     R"({"is_admin":true})",   true},
    AdminRow{"TextTrue", R"({"is_admin":"true"})", false},
    AdminRow{"One",      R"({"is_admin":1})",      false},
    AdminRow{"False",    R"({"is_admin":false})",  false},
    AdminRow{"Missing",  "{}",                     false}),
    harness::ByLabel());
// clang-format on

TEST(UserPayload, ReadsEveryMemberAndKeepsOnlyTheNameInTheGroupCache) {
    const UserPayload user = UserPayload::fromJson(json::parse(
        R"({"name":"carol","email":"c@example.org","note":"n","verifier":"v","status":-1,"is_admin":true})"));
    EXPECT_EQ(user.name, "carol");
    EXPECT_EQ(user.email, "c@example.org");
    EXPECT_EQ(user.note, "n");
    EXPECT_EQ(user.verifier, std::optional<QString>("v"));
    // An absent verifier is nullopt, so it can be told from an empty text.
    EXPECT_EQ(UserPayload::fromJson(json::object()).verifier, std::nullopt);
    EXPECT_EQ(user.toGroupCacheJson().dump(), R"({"name":"carol"})");
    // Reading the cache back gives a user with defaults: the -1 becomes kNormal and the admin flag
    // false. Code working on cached users can rely on the name alone.
    const UserPayload cached = UserPayload::fromJson(user.toGroupCacheJson());
    EXPECT_EQ(cached.status, UserStatus::kNormal);
    EXPECT_TRUE(cached.email.isEmpty());
    EXPECT_FALSE(cached.isAdmin);
}

struct PlatformRow {
    std::string label;
    std::optional<QString> os;
    std::optional<QString> platform;
};

void PrintTo(const PlatformRow& row, std::ostream* os) { *os << row.label; }

class DevicePlatform : public ::testing::TestWithParam<PlatformRow> {};

// Letter case is ignored and the version after the slash is dropped. The slash matters for
// Windows: "Windows / 10" is recognised, "Windows 10" is not. Linux also matches at the end of a
// longer text, as in "Ubuntu 22.04 Linux". An unrecognised os gives nullopt, not the text itself.
TEST_P(DevicePlatform, NamesTheCardsPlatform) { EXPECT_EQ(PeerPayload::_platform(GetParam().os), GetParam().platform); }

// clang-format off
INSTANTIATE_TEST_SUITE_P(Rows, DevicePlatform, ::testing::Values(
    PlatformRow{"WindowsWithVersion",  "Windows / 10",       "Windows"},
    PlatformRow{"MacosWithVersion",    "macOS / 14.2",       "Mac OS"},
    PlatformRow{"DistributionOfLinux", "Ubuntu 22.04 Linux", "Linux"},
    PlatformRow{"FreeBsd",             "FreeBSD",            std::nullopt},
    PlatformRow{"Missing",             std::nullopt,         std::nullopt},
    PlatformRow{"UpperCaseAndroid",    "ANDROID / 13",       "Android"},
    PlatformRow{"LinuxAlone",          "linux",              "Linux"},
    PlatformRow{"WindowsWithoutSlash", "Windows 10",         std::nullopt},
    PlatformRow{"Empty",               "",                   std::nullopt}),
    harness::ByLabel());
// clang-format on

TEST(PeerPayload, BecomesTheGroupListsPeer) {
    const PeerPayload device = PeerPayload::fromJson(json::parse(
        R"({"id":"42","info":{"username":"u","os":"macOS / 14.2","device_name":"mini"},"status":1,"user":"x",)"
        R"("user_name":"carol","device_group_name":"Lab","note":"desk"})"));
    EXPECT_EQ(device.status, std::optional<int64_t>(1));
    // The outer keys follow a fixed writing order, but info is a plain nlohmann json object, which
    // sorts its keys: device_name moves ahead of os and username.
    EXPECT_EQ(device.toJson().dump(),
              R"({"id":"42","info":{"device_name":"mini","os":"macOS / 14.2","username":"u"},"status":1,"user":"x",)"
              R"("user_name":"carol","device_group_name":"Lab","note":"desk"})");
    const model::Peer peer = device.toPeer();
    // The peer is gathered from two levels: username, hostname and platform come from info (the
    // last two from device_name and os), while loginName is the outer user_name. The outer "user",
    // status and note do not reach the cache form.
    EXPECT_EQ(peer.toGroupCacheJson().dump(), R"({"id":"42","username":"u","hostname":"mini","platform":"Mac OS",)"
                                              R"("loginName":"carol","device_group_name":"Lab"})");
}

TEST(PeerPayload, WithoutInfoHasAnEmptyUserPlatformAndHost) {
    // A missing info, one of the wrong type and null all end up as an empty object, so toPeer can
    // read it without a special case.
    for (const char* text : {R"({"id":"7"})", R"({"id":"7","info":"text"})", R"({"id":"7","info":null})"}) {
        SCOPED_TRACE(text);
        const PeerPayload device = PeerPayload::fromJson(json::parse(text));
        EXPECT_EQ(device.info, json::object());
        EXPECT_EQ(device.status, std::nullopt);
        // An absent status leaves its key out, while absent texts are written as empty strings.
        EXPECT_EQ(device.toJson().dump(),
                  R"({"id":"7","info":{},"user":"","user_name":"","device_group_name":"","note":""})");
        const model::Peer peer = device.toPeer();
        EXPECT_EQ(peer.id, "7");
        EXPECT_TRUE(peer.username.isEmpty());
        EXPECT_TRUE(peer.platform.isEmpty());
        EXPECT_TRUE(peer.hostname.isEmpty());
    }
}

TEST(PeerPayload, AnInfoMemberOfAnotherTypeFailsThePeer) {
    // fromJson accepts the info object without checking this member's type. The mistake surfaces
    // in toPeer, and as PeerRecordError rather than PayloadError, so code that converts decoded
    // peers has a second kind of failure to expect.
    const PeerPayload device = PeerPayload::fromJson(json::parse(R"({"id":"7","info":{"device_name":5}})"));
    EXPECT_THROW((void)device.toPeer(), model::PeerRecordError);
}

TEST(AbRecords, ProfilesAndTagsReadWithDefaultsAndWriteInOrder) {
    // The input has its keys in the reverse of the written order plus an unknown one, so the
    // output order is shown to be independent of the input and the extra key to be dropped.
    const AbProfile profile = AbProfile::fromJson(
        json::parse(R"({"rule":2,"note":"n","owner":"bob","name":"Team","guid":"g-team","extra":1})"));
    EXPECT_EQ(profile.toJson().dump(), R"({"guid":"g-team","name":"Team","owner":"bob","note":"n","rule":2})");
    EXPECT_EQ(AbProfile::fromJson(json::object()).toJson().dump(),
              R"({"guid":"","name":"","owner":"","note":"","rule":0})");

    EXPECT_EQ(AbTag::fromJson(json::parse(R"({"color":4278222079,"name":"work"})")).toJson().dump(),
              R"({"name":"work","color":4278222079})");
    // A negative colour is taken as the signed form of the same 32 bits: -16777216 plus 4294967296
    // is 4278190080, or 0xFF000000.
    EXPECT_EQ(AbTag::fromJson(json::parse(R"({"name":"w","color":-16777216})")).color, 0xFF000000u);
    EXPECT_EQ(AbTag::fromJson(json::parse(R"({"name":"w"})")).color, AbTag::kDefaultColor);
    EXPECT_EQ(DeviceGroupPayload::fromJson(json::parse(R"({"name":"Lab","id":3})")).toGroupCacheJson().dump(),
              R"({"name":"Lab"})");
}

TEST(ShareRule, LabelsKnownRulesThroughTheTranslatorAndOthersAsNumbers) {
    // The brackets reveal whether a label went through the translator. Rules 1 to 3 do, while 0
    // and 4 come out as bare digits, so an unknown rule still yields a label.
    const auto marked = [](const QString& key) { return "[" + key + "]"; };
    EXPECT_EQ(ShareRule::desc(1, marked), "[Read-only]");
    EXPECT_EQ(ShareRule::desc(2, marked), "[Read/Write]");
    EXPECT_EQ(ShareRule::desc(3, marked), "[Full Control]");
    EXPECT_EQ(ShareRule::desc(4, marked), "4");
    EXPECT_EQ(ShareRule::desc(0, marked), "0");
}

struct BadRow {
    std::string label;
    std::function<void()> decode;
    std::string error;  // the whole text of the error
};

void PrintTo(const BadRow& row, std::ostream* os) { *os << row.label; }

class PayloadDecodeError : public ::testing::TestWithParam<BadRow> {};

// The whole text is compared, so changing a record name or a key breaks a row. A user nested in a
// login response reports itself as "user:", because the user's own decoding raises the error. The
// two colour rows lie one above the largest unsigned and one below the smallest signed 32-bit
// value. The rule 4294967296 is refused and not cut to 32 bits, where it would become 0.
TEST_P(PayloadDecodeError, NamesTheRecordAndTheKey) {
    try {
        GetParam().decode();
        // FAIL records the failure and leaves the function, so a payload that decodes after all
        // cannot pass. An exception of another type is not caught here, and GoogleTest then fails
        // the test.
        FAIL() << "decoded";
    } catch (const PayloadError& e) {
        EXPECT_EQ(std::string(e.what()), GetParam().error);
    }
}

// Parsing is put off until the returned function runs inside the test. The lambda keeps just the
// pointer, so text has to outlive it, as the string literals in the rows do.
template <class Record>
std::function<void()> decoding(const char* text) {
    return [text] { (void)Record::fromJson(json::parse(text)); };
}

// clang-format off
INSTANTIATE_TEST_SUITE_P(Rows, PayloadDecodeError, ::testing::Values(
    BadRow{"UserNameNumber",     decoding<UserPayload>(R"({"name":5})"),             R"(user: "name" is not a string)"},
    BadRow{"UserVerifierBool",   decoding<UserPayload>(R"({"verifier":true})"),      R"(user: "verifier" is not a string)"},
    BadRow{"UserArray",          decoding<UserPayload>("[]"),                        "user: not a JSON object"},
    BadRow{"PeerStatusText",     decoding<PeerPayload>(R"({"status":"1"})"),         R"(peer: "status" is not an integer)"},
    BadRow{"PeerStatusReal",     decoding<PeerPayload>(R"({"status":1.5})"),         R"(peer: "status" is not an integer)"},
    BadRow{"PeerUserName",       decoding<PeerPayload>(R"({"user_name":[]})"),       R"(peer: "user_name" is not a string)"},
    BadRow{"GroupName",          decoding<DeviceGroupPayload>(R"({"name":{}})"),     R"(device group: "name" is not a string)"},
    BadRow{"ProfileRuleText",    decoding<AbProfile>(R"({"rule":"2"})"),             R"(address book profile: "rule" is not an integer)"},
    BadRow{"ProfileRuleHuge",    decoding<AbProfile>(R"({"rule":4294967296})"),      R"(address book profile: "rule" is not a share rule)"},
    BadRow{"TagColorText",       decoding<AbTag>(R"({"color":"red"})"),              R"(address book tag: "color" is not an integer)"},
    BadRow{"TagColorTooLarge",   decoding<AbTag>(R"({"color":4294967296})"),         R"(address book tag: "color" is not a 32-bit colour)"},
    BadRow{"TagColorTooSmall",   decoding<AbTag>(R"({"color":-2147483649})"),        R"(address book tag: "color" is not a 32-bit colour)"},
    BadRow{"ResponseTokenNumber", decoding<LoginResponse>(R"({"access_token":1})"),  R"(login response: "access_token" is not a string)"},
    BadRow{"ResponseUserText",   decoding<LoginResponse>(R"({"user":"ann"})"),       "user: not a JSON object"},
    BadRow{"ResponseUserName",   decoding<LoginResponse>(R"({"user":{"name":1}})"),  R"(user: "name" is not a string)"}),
    harness::ByLabel());
// clang-format on

TEST(LoginResponse, ReadsTheSignedInAndTheCodeReplies) {
    const LoginResponse signedIn = LoginResponse::fromJson(
        json::parse(R"({"access_token":"t","type":"access_token","user":{"name":"ann","status":0}})"));
    EXPECT_EQ(signedIn.access_token, std::optional<QString>("t"));
    EXPECT_EQ(signedIn.type, std::optional<QString>("access_token"));
    ASSERT_TRUE(signedIn.user.has_value());
    EXPECT_EQ(signedIn.user->status, UserStatus::kDisabled);
    // A code reply carries no token and no user. Both are then nullopt rather than errors, so
    // callers must test them before use.
    const LoginResponse check =
        LoginResponse::fromJson(json::parse(R"({"type":"email_check","tfa_type":"tfa_check","secret":"s"})"));
    EXPECT_EQ(check.access_token, std::nullopt);
    EXPECT_EQ(check.tfa_type, std::optional<QString>("tfa_check"));
    EXPECT_EQ(check.secret, std::optional<QString>("s"));
    EXPECT_FALSE(check.user.has_value());
}

// json sorts object keys, so this is written as name, os, type whatever the order here.
const json kDeviceInfo = json::parse(R"({"os":"linux","type":"client","name":"box"})");

TEST(LoginRequest, APasswordLoginWritesItsKeysInOrderAndNoCodeOrSecret) {
    // verificationCode, tfaCode and secret are all filled in, yet none is written for
    // LoginType::account: the type decides, not the presence of a value. autoLogin is not set in
    // the initialiser and still comes out as true.
    const LoginRequest request{.username = "ann",
                               .password = "pw",
                               .id = "123",
                               .uuid = "u-1",
                               .type = LoginType::account,
                               .verificationCode = "111111",
                               .tfaCode = "222222",
                               .secret = "s",
                               .deviceInfo = kDeviceInfo};
    EXPECT_EQ(request.toJson().dump(),
              R"({"username":"ann","password":"pw","id":"123","uuid":"u-1","autoLogin":true,"type":"account",)"
              R"("deviceInfo":{"name":"box","os":"linux","type":"client"}})");
}

TEST(LoginRequest, AVerificationStepCarriesWhatIsSetInOrder) {
    // For emailCode the same three fields are written when set. The password has no value here, so
    // its key is missing, while deviceInfo is written as {} even when nothing was given.
    LoginRequest request{.username = "ann",
                         .id = "123",
                         .uuid = "u-1",
                         .type = LoginType::emailCode,
                         .verificationCode = "111111",
                         .tfaCode = "222222",
                         .secret = "s"};
    EXPECT_EQ(request.toJson().dump(),
              R"({"username":"ann","id":"123","uuid":"u-1","autoLogin":true,"type":"email_code",)"
              R"("verificationCode":"111111","tfaCode":"222222","secret":"s","deviceInfo":{}})");
    // Clearing an optional removes its key from the output instead of writing null; the remaining
    // keys keep their order.
    request.tfaCode.reset();
    request.username.reset();
    EXPECT_EQ(request.toJson().dump(), R"({"id":"123","uuid":"u-1","autoLogin":true,"type":"email_code",)"
                                       R"("verificationCode":"111111","secret":"s","deviceInfo":{}})");
}

TEST(LoginRequest, DeviceInformationThatIsNoObjectIsLoggedAndSentEmpty) {
    harness::LogCapture logs;
    EXPECT_EQ(LoginRequest::decodeDeviceInfo(R"({"os":"linux"})"), json::parse(R"({"os":"linux"})"));
    EXPECT_TRUE(logs.lines("ui::vorns").empty());
    // The first text is valid JSON but no object, the other two do not parse. Each gives an empty
    // object and one log line instead of an exception, so a login request can still be built.
    for (const char* text : {"[1]", "not json", ""}) {
        SCOPED_TRACE(text);
        EXPECT_EQ(LoginRequest::decodeDeviceInfo(text), json::object());
    }
    const auto lines = logs.lines("ui::vorns");
    ASSERT_EQ(lines.size(), 3u);
    for (const std::string& line : lines) EXPECT_TRUE(line.starts_with("Failed to decode get device info: ")) << line;
}

TEST(RequestException, SaysItsStatusAndError) {
    const RequestException failure(401, "bad password");
    // what() is a C string, so STREQ compares its characters, where EXPECT_EQ would compare
    // pointers.
    EXPECT_STREQ(failure.what(), "RequestException, statusCode: 401, error: bad password");
    EXPECT_EQ(failure.statusCode(), 401);
    EXPECT_EQ(failure.error(), "bad password");
}

}  // namespace

/*
 * Signs short messages with a fixed test seed, hands them to read_custom_client_config with a
 * chosen public key and compares the outcome. read_ok serves the tests that expect content,
 * failure_of the ones that expect a refusal at a given step. The refusal table moves through
 * Base64 decoding, key parsing, the signature check and JSON parsing; the content tests then
 * follow how members are sorted into settings maps. sort_settings_layer and trim_white_space are
 * also called directly, without any signing.
 */
#include "src/common/custom_client.h"

#include <gtest/gtest.h>
#include <sodium.h>

#include "tools/qm-sign-custom/custom_client_signer.h"

namespace {

using namespace quillmar::common;
using quillmar::tools::parse_sign_seed;
using quillmar::tools::sign_custom_client;
using quillmar::tools::SignSeed;

SignSeed test_seed() { return *parse_sign_seed(QUILLMAR_TEST_CUSTOM_CLIENT_SEED); }

std::string signed_text(std::string_view message) { return sign_custom_client(message, test_seed()); }

// A refusal is recorded as a non-fatal failure and an empty content is returned, so the caller's
// own checks still run instead of std::get throwing on the wrong alternative.
CustomClientContent read_ok(std::string_view message) {
    auto result = read_custom_client_config(signed_text(message), custom_client_public_key());
    EXPECT_TRUE(std::holds_alternative<CustomClientContent>(result)) << message;
    return std::holds_alternative<CustomClientContent>(result) ? std::get<CustomClientContent>(result)
                                                               : CustomClientContent{};
}

// An accepted text gives nullopt, which equals no failure value, so a test that expects a refusal
// also fails when the text is let through.
std::optional<CustomClientFailure> failure_of(std::string_view text, std::string_view key = custom_client_public_key()) {
    auto result = read_custom_client_config(text, key);
    if (auto* f = std::get_if<CustomClientFailure>(&result)) return *f;
    return std::nullopt;
}

// Ties the seed, the test constant and the built-in key together. If one of them changed alone,
// the content tests would stop at the signature step and hide the real cause.
TEST(CustomClientKeys, TheTestBuildKeyIsThePublicKeyOfTheTestSeed) {
    EXPECT_EQ(custom_client_public_key(), QUILLMAR_TEST_CUSTOM_CLIENT_PUBKEY);
    EXPECT_EQ(quillmar::tools::sign_public_key(test_seed()), custom_client_public_key());
}

TEST(CustomClientKeys, TheDefaultBuildKeyRejectsFilesSignedWithTheTestSeed) {
    EXPECT_EQ(failure_of(signed_text("{}"), QUILLMAR_DEFAULT_CUSTOM_CLIENT_PUBKEY), CustomClientFailure::Signature);
    // It is a valid curve point, so the refusal is a signature check and not a malformed key.
    unsigned char key[32];
    size_t length = 0;
    // 32 bytes take 44 characters in padded Base64. With a null end pointer libsodium also fails
    // when some of the 44 characters are left unread.
    ASSERT_EQ(sodium_base642bin(key, sizeof key, QUILLMAR_DEFAULT_CUSTOM_CLIENT_PUBKEY, 44, nullptr, &length, nullptr,
                                sodium_base64_VARIANT_ORIGINAL),
              0);
    EXPECT_EQ(length, 32u);
    EXPECT_EQ(crypto_core_ed25519_is_valid_point(key), 1);
}

struct FailureCase {
    const char* what;
    std::string text;
    std::string key;
    CustomClientFailure failure;
    friend void PrintTo(const FailureCase& c, std::ostream* os) { *os << c.what; }
};

class CustomClientRefuses : public testing::TestWithParam<FailureCase> {};

TEST_P(CustomClientRefuses, AtItsStep) {
    EXPECT_EQ(failure_of(GetParam().text, GetParam().key), GetParam().failure) << GetParam().text;
}

// Flips the lowest bit of one decoded byte and encodes again, so the text stays valid Base64 and
// gets past the decode step. The index counts in the signed bytes, where the 64-byte signature
// comes before the message. Byte 66 of a signed {"a":"b"} is therefore message byte 2, the letter
// a, which turns into a backtick and leaves the JSON well formed.
std::string flipped_bit(std::string text, size_t byte) {
    // Base64 decodes four characters to at most three bytes, so the text's own length is always
    // enough room.
    std::vector<unsigned char> raw(text.size());
    size_t length = 0;
    sodium_base642bin(raw.data(), raw.size(), text.data(), text.size(), nullptr, &length, nullptr,
                      sodium_base64_VARIANT_ORIGINAL);
    raw[byte] ^= 0x01;
    std::string out(sodium_base64_ENCODED_LEN(length, sodium_base64_VARIANT_ORIGINAL), '\0');
    sodium_bin2base64(out.data(), out.size(), raw.data(), length, sodium_base64_VARIANT_ORIGINAL);
    // The encoded length from libsodium counts the terminating zero. Left in, it would be an extra
    // character that is not Base64.
    out.pop_back();
    return out;
}

// The outer object is itself one level, so only depth - 1 arrays go inside: nested(3) gives
// {"x":[[]]}. The depth must be at least 1, as 0 would ask for a string of negative length.
std::string nested(int depth) { return "{\"x\":" + std::string(depth - 1, '[') + std::string(depth - 1, ']') + "}"; }

const std::string kKey = QUILLMAR_TEST_CUSTOM_CLIENT_PUBKEY;
// A well-formed key from a different seed, so the case that uses it gets past key parsing and
// fails at the signature.
const std::string kOtherKey = quillmar::tools::sign_public_key(*parse_sign_seed(std::string(64, '7')));

// Each row is valid up to the step it names, which also pins the order of the steps. "QUJD"
// decodes to three bytes and the empty text to none, so both pass decoding and fail as signatures.
// In "QUJ=" the J stands for 001001, whose last two bits are left over and must be zero; "QUI="
// would be the canonical form. The rows that expect Parse carry a correct signature, so only their
// message is at fault.
INSTANTIATE_TEST_SUITE_P(
    Table, CustomClientRefuses,
    testing::Values(
        FailureCase{"not Base64", "not base64!", kKey, CustomClientFailure::Decode},
        FailureCase{"a trailing line break is not trimmed here", signed_text("{}") + "\n", kKey,
                    CustomClientFailure::Decode},
        FailureCase{"white space inside", signed_text("{}").insert(8, " "), kKey, CustomClientFailure::Decode},
        FailureCase{"missing padding", "QUI", kKey, CustomClientFailure::Decode},
        FailureCase{"non-canonical padding bits", "QUJ=", kKey, CustomClientFailure::Decode},
        FailureCase{"URL-safe alphabet", "-_-_", kKey, CustomClientFailure::Decode},
        FailureCase{"key of 31 bytes", signed_text("{}"), "FMcMfgxMdxJ1brvf0zMXvo/fdjWIJOY2CYkSztgcHw==",
                    CustomClientFailure::PublicKey},
        FailureCase{"key not Base64", signed_text("{}"), "not a key", CustomClientFailure::PublicKey},
        FailureCase{"signed with another key", signed_text("{}"), kOtherKey, CustomClientFailure::Signature},
        FailureCase{"shorter than a signature", "QUJD", kKey, CustomClientFailure::Signature},
        FailureCase{"empty", "", kKey, CustomClientFailure::Signature},
        FailureCase{"a flipped signature bit", flipped_bit(signed_text("{}"), 3), kKey, CustomClientFailure::Signature},
        FailureCase{"a flipped message bit", flipped_bit(signed_text("{\"a\":\"b\"}"), 66), kKey,
                    CustomClientFailure::Signature},
        FailureCase{"an array", signed_text("[]"), kKey, CustomClientFailure::Parse},
        FailureCase{"a string", signed_text("\"x\""), kKey, CustomClientFailure::Parse},
        FailureCase{"trailing text", signed_text("{} x"), kKey, CustomClientFailure::Parse},
        FailureCase{"bad syntax", signed_text("{\"a\":}"), kKey, CustomClientFailure::Parse},
        FailureCase{"invalid UTF-8", signed_text("{\"a\":\"\xff\"}"), kKey, CustomClientFailure::Parse},
        FailureCase{"empty message", signed_text(""), kKey, CustomClientFailure::Parse},
        FailureCase{"129 levels deep", signed_text(nested(129)), kKey, CustomClientFailure::Parse}));

// The texts are compared literally. The signature line says "dec" where the decode line says
// "decode"; that difference is what tells the two apart in a log.
TEST(CustomClientFailureText, IsTheExactLineOfEachStep) {
    EXPECT_EQ(custom_client_failure_text(CustomClientFailure::Decode), "Failed to decode custom client config");
    EXPECT_EQ(custom_client_failure_text(CustomClientFailure::PublicKey), "Failed to parse public key of custom client");
    EXPECT_EQ(custom_client_failure_text(CustomClientFailure::Signature), "Failed to dec custom client config");
    EXPECT_EQ(custom_client_failure_text(CustomClientFailure::Parse), "Failed to parse custom client config");
}

// White space is accepted inside the signed message, unlike in the Base64 around it. 128 is the
// deepest nesting that passes; the refusal table holds the 129 case.
TEST(CustomClientContent, LeadingWhiteSpaceAnd128LevelsAreAccepted) {
    read_ok(" \t\r\n{}");
    read_ok(nested(128));
}

// An empty name is still a text and gives a present but empty value, while a number leaves the
// optional unset.
TEST(CustomClientContent, AppNameMustBeAText) {
    EXPECT_EQ(read_ok(R"({"app-name":5})").app_name, std::nullopt);
    EXPECT_EQ(read_ok(R"({"app-name":"QmCustom"})").app_name, "QmCustom");
    EXPECT_EQ(read_ok(R"({"app-name":""})").app_name, "");
    // Taken out even when not a text: it never lands in the built-in settings.
    EXPECT_TRUE(read_ok(R"({"app-name":5})").builtin_settings.empty());
}

// The number, the object and the null are left out without making the whole file fail.
TEST(CustomClientContent, TopLevelTextsGoToTheBuiltInSettingsOthersAreDropped) {
    const auto c = read_ok(R"({"password":"secret","rendezvous-server":"rs.example:21116","n":5,"o":{},"p":null})");
    EXPECT_EQ(c.builtin_settings, (TextMap{{"password", "secret"}, {"rendezvous-server", "rs.example:21116"}}));
}

TEST(CustomClientContent, ALaterDuplicateMemberReplacesTheEarlierOne) {
    EXPECT_EQ(read_ok(R"({"app-name":"A","app-name":"B","k":"1","k":"2"})").app_name, "B");
    EXPECT_EQ(read_ok(R"({"k":"1","k":"2"})").builtin_settings.at("k"), "2");
}

// A listed key goes to its own map only, and the display map stores it with underscores:
// "view-only" becomes "view_only". The unlisted "ab_cd" goes to all four maps in both spellings.
// "enable-audio" holds true rather than a text and appears nowhere.
TEST(CustomClientContent, SortsDefaultSettingsIntoTheirLayers) {
    const auto c = read_ok(R"({"default-settings":{"view-only":"Y","theme":"dark","enable-keyboard":"N",)"
                           R"("hide-tray":"Y","ab_cd":"1","enable-audio":true}})");
    EXPECT_EQ(c.defaults.display, (TextMap{{"ab-cd", "1"}, {"ab_cd", "1"}, {"view_only", "Y"}}));
    EXPECT_EQ(c.defaults.local, (TextMap{{"ab-cd", "1"}, {"ab_cd", "1"}, {"theme", "dark"}}));
    EXPECT_EQ(c.defaults.service, (TextMap{{"ab-cd", "1"}, {"ab_cd", "1"}, {"enable-keyboard", "N"}}));
    EXPECT_EQ(c.build_in_options, (TextMap{{"ab-cd", "1"}, {"ab_cd", "1"}, {"hide-tray", "Y"}}));
    EXPECT_TRUE(c.overrides.display.empty() && c.overrides.local.empty() && c.overrides.service.empty());
}

// The underscore spelling is not recognised as the listed "view-only", so it is treated like an
// unlisted key and spreads to all maps in both forms.
TEST(CustomClientContent, AListedKeyMatchesOnlyInItsDashForm) {
    const auto c = read_ok(R"({"override-settings":{"view_only":"Y"}})");
    const TextMap everywhere{{"view-only", "Y"}, {"view_only", "Y"}};
    EXPECT_EQ(c.overrides.display, everywhere);
    EXPECT_EQ(c.overrides.local, everywhere);
    EXPECT_EQ(c.overrides.service, everywhere);
    EXPECT_EQ(c.build_in_options, everywhere);
}

// Defaults and overrides write to the same build_in_options map. The override member stands first
// in the message, so its win cannot come from being read last. The two layers themselves stay
// apart, "def" in one and "over" in the other.
TEST(CustomClientContent, OverridesWinInTheSharedBuildInOptions) {
    const auto c = read_ok(R"({"override-settings":{"x-y":"over","hide-tray":"N"},)"
                           R"("default-settings":{"x-y":"def","hide-tray":"Y"}})");
    EXPECT_EQ(c.build_in_options.at("x-y"), "over");
    EXPECT_EQ(c.build_in_options.at("x_y"), "over");
    EXPECT_EQ(c.build_in_options.at("hide-tray"), "N");
    EXPECT_EQ(c.defaults.service.at("x-y"), "def");
    EXPECT_EQ(c.overrides.service.at("x-y"), "over");
}

TEST(CustomClientContent, SettingsThatAreNoObjectChangeNothing) {
    const auto c = read_ok(R"({"default-settings":"x","override-settings":[["a"]]})");
    EXPECT_TRUE(c.defaults.service.empty() && c.overrides.service.empty() && c.build_in_options.empty());
    // "default-settings" holds a text here, yet it must not slip into the built-in settings as
    // other top-level texts do.
    EXPECT_TRUE(c.builtin_settings.empty());
}

TEST(SortSettingsLayer, VisitsKeysInByteOrderSoTheLaterFormWins) {
    // "a-b" and "a_b" both name the unlisted key; byte order puts "a-b" first, so "a_b" wins.
    SettingsLayers layers;
    TextMap build_in;
    // The members are written against byte order ('-' is 0x2d, '_' is 0x5f). Going by text order,
    // "a-b" would come last and the value would be "dash".
    auto settings = vorn_common::json_text::parse(R"({"a_b":"under","a-b":"dash"})");
    ASSERT_TRUE(settings);
    sort_settings_layer(*settings, layers, build_in);
    EXPECT_EQ(layers.service, (TextMap{{"a-b", "under"}, {"a_b", "under"}}));
}

struct TrimCase {
    std::string text;
    std::string trimmed;
    friend void PrintTo(const TrimCase& c, std::ostream* os) { *os << '"' << c.text << '"'; }
};

class TrimWhiteSpace : public testing::TestWithParam<TrimCase> {};

TEST_P(TrimWhiteSpace, RemovesUnicodeWhiteSpaceAtBothEnds) {
    EXPECT_EQ(trim_white_space(GetParam().text), GetParam().trimmed);
}

// Only the ends are trimmed, so "a b" keeps its inner space. Its literal is split because the hex
// escape would otherwise take in the letter a as another digit. The last row ends in a two-byte
// letter, which must stay whole.
INSTANTIATE_TEST_SUITE_P(Table, TrimWhiteSpace,
                         testing::Values(TrimCase{"abc\n", "abc"}, TrimCase{"\r\n\t abc \x0b\x0c", "abc"},
                                         TrimCase{"\xc2\xa0" "a b\xe2\x80\xa8", "a b"},
                                         TrimCase{"\xe3\x80\x80x\xc2\x85", "x"}, TrimCase{" \n ", ""},
                                         TrimCase{"", ""}, TrimCase{"a\xc3\xa9", "a\xc3\xa9"}));

}  // namespace

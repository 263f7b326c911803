/*
 * Checks one-time codes and what surrounds them: base32 text for secrets, the code for a given
 * time, verification with some clock drift, the setup URI and new secrets. Base32 and the codes
 * are held against the published RFC vectors. Verification is tested with codes that codeForTime()
 * makes for nearby times, so it relies on that function being right.
 */
#include <gtest/gtest.h>

#include "host/core/state/account/totp.h"

namespace quillmar::core::state::totp {
namespace {

std::vector<uint8_t> bytes(std::string_view text) { return {text.begin(), text.end()}; }

struct Base32Case {
    const char* plain;
    const char* encoded;
};

class Base32Vectors : public ::testing::TestWithParam<Base32Case> {};

// RFC 4648 section 10, without the "=" fill.
INSTANTIATE_TEST_SUITE_P(Rfc4648, Base32Vectors,
                         ::testing::Values(Base32Case{"", ""}, Base32Case{"f", "MY"}, Base32Case{"fo", "MZXQ"},
                                           Base32Case{"foo", "MZXW6"}, Base32Case{"foob", "MZXW6YQ"},
                                           Base32Case{"fooba", "MZXW6YTB"}, Base32Case{"foobar", "MZXW6YTBOI"}));

TEST_P(Base32Vectors, EncodesAndDecodes) {
    EXPECT_EQ(base32Encode(bytes(GetParam().plain)), GetParam().encoded);
    // Decoding gives an optional, so this also demands that it succeeded: empty text must decode
    // to an empty value, not to a failure.
    EXPECT_EQ(base32Decode(GetParam().encoded), bytes(GetParam().plain));
}

TEST(Base32, DecodeAcceptsLowerCaseAndFillButNotOtherCharacters) {
    EXPECT_EQ(base32Decode("mzxw6ytboi======"), bytes("foobar"));
    // Spaces and hyphens are skipped, so a secret written in groups still decodes.
    EXPECT_EQ(base32Decode("MZXW 6YTB-OI"), bytes("foobar"));
    EXPECT_FALSE(base32Decode("MZXW1").has_value());  // "1" is not in the alphabet
    EXPECT_FALSE(base32Decode("MZ?W").has_value());
}

struct TotpCase {
    int64_t time;
    const char* code;
};

class Rfc6238Vectors : public ::testing::TestWithParam<TotpCase> {};

// RFC 6238 appendix B, SHA-1, the last six of its eight digits.
INSTANTIATE_TEST_SUITE_P(Sha1, Rfc6238Vectors,
                         ::testing::Values(TotpCase{59, "287082"}, TotpCase{1111111109, "081804"},
                                           TotpCase{1111111111, "050471"}, TotpCase{1234567890, "005924"},
                                           TotpCase{2000000000, "279037"}, TotpCase{20000000000, "353130"}));

TEST_P(Rfc6238Vectors, CodeMatches) {
    // The RFC's key is these 20 characters as raw bytes, not base32 text. With steps of 30
    // seconds, time 59 lies in step 59 / 30 = 1. The last vector, 20000000000, does not fit in 32
    // bits.
    EXPECT_EQ(codeForTime(bytes("12345678901234567890"), GetParam().time), GetParam().code);
}

TEST(Verify, AcceptsOneStepOfDriftEitherWayAndNoMore) {
    auto secret = bytes("12345678901234567890");
    // This is 41152263 * 30, the first second of a step, so now - 30 is one whole step back and
    // now - 60 is two.
    const int64_t now = 1234567890;
    EXPECT_TRUE(verify(secret, codeForTime(secret, now), now));
    // White space around the code is ignored.
    EXPECT_TRUE(verify(secret, " " + codeForTime(secret, now - 30) + "\n", now));
    EXPECT_TRUE(verify(secret, codeForTime(secret, now + 30), now));
    EXPECT_FALSE(verify(secret, codeForTime(secret, now - 60), now));
    EXPECT_FALSE(verify(secret, codeForTime(secret, now + 60), now));
}

TEST(Verify, RefusesMalformedCodesAndEmptySecrets) {
    auto secret = bytes("12345678901234567890");
    std::string good = codeForTime(secret, 59);
    EXPECT_FALSE(verify(secret, "", 59));
    EXPECT_FALSE(verify(secret, good.substr(0, 5), 59));
    EXPECT_FALSE(verify(secret, good + "0", 59));
    EXPECT_FALSE(verify({}, good, 59));
}

TEST(SetupUri, HoldsTheSecretUpToTheNextAmpersandAndEncodesTheLabel) {
    std::string uri = setupUri("Quillmar", "my id 12", "ABCDEF");
    EXPECT_EQ(uri, "otpauth://totp/Quillmar:my%20id%2012?secret=ABCDEF&issuer=Quillmar");
    // The 7 is the length of "secret=", so `start` is at the secret's first character.
    auto start = uri.find("secret=") + 7;
    EXPECT_EQ(uri.substr(start, uri.find('&', start) - start), "ABCDEF");
}

TEST(NewSecret, IsRandomAndOfTheFullLength) {
    auto a = newSecret();
    auto b = newSecret();
    EXPECT_EQ(a.size(), kSecretBytes);
    EXPECT_NE(a, b);
    EXPECT_EQ(base32Decode(base32Encode(a)), a);
}

}  // namespace
}  // namespace quillmar::core::state::totp

/*
 * Checks how secrets are sealed for storage and opened again with a key taken from the machine
 * identifier, which the tests set through facts_. A stored value is "00" followed by the Base64
 * text of the sealed box. encrypt_stored_value builds it; decrypt_stored_value opens it, or
 * returns the text unchanged and says whether it still needs storing. The layers below,
 * machine_key_crypt on raw bytes, has_stored_shape and the Base64 functions, are also tested
 * directly. Changing the identifier changes the key for later calls, so the order of those steps
 * matters.
 */
#include "libs/vorn_common/src/password_security/stored_secret.h"

#include <gtest/gtest.h>

#include "libs/vorn_common/src/config/config.h"
#include "tests/support/fake_system_facts.h"
#include "tests/support/log_capture.h"
#include "tests/support/store_test.h"
#include "tests/support/temp_home.h"

namespace {

namespace ps = vorn_common::password_security;
namespace config = vorn_common::config;
using quillmar::testing::LogCapture;
using vorn_common::log::Level;

// A view without a copy: the text must outlive the result. A literal passed here ends at its first
// zero byte.
std::span<const uint8_t> bytes_of(std::string_view s) { return {reinterpret_cast<const uint8_t*>(s.data()), s.size()}; }

class StoredSecret : public quillmar::testing::StoreTest {};

struct VectorCase {
    const char* machine_id;
    const char* plain;
    const char* stored;
};

void PrintTo(const VectorCase& c, std::ostream* os) { *os << c.machine_id << ":" << c.plain; }

// WithParamInterface adds only the parameter. TestWithParam would bring in a second testing::Test
// base beside the one from StoreTest.
class StoredSecretVectors : public StoredSecret, public ::testing::WithParamInterface<VectorCase> {};

// Vectors made with libsodium's crypto_secretbox_easy, zero nonce, key = the identifier's
// first 32 bytes, zero-filled.
TEST_P(StoredSecretVectors, SealAndOpenWithTheMachineKey) {
    facts_->set_machine_id(GetParam().machine_id);
    // Comparing with a fixed text works because the nonce is constant, so the same key and text
    // give the same result on every run.
    EXPECT_EQ(ps::encrypt_stored_value(GetParam().plain, ps::kMaxSecretChars), GetParam().stored);
    ps::DecryptedValue d = ps::decrypt_stored_value(GetParam().stored);
    EXPECT_EQ(d.text, GetParam().plain);
    EXPECT_TRUE(d.decrypted);
    EXPECT_FALSE(d.needs_store);
}

// The identifiers have 32, 36 and 3 characters, so they cover a key that fits exactly, one that is
// cut and one that is filled up. Both fill forms occur as well: 5 characters plus 16 make 21 bytes
// and need no fill, while 9 plus 16 make 25 and end in "==".
INSTANTIATE_TEST_SUITE_P(
    KnownAnswers, StoredSecretVectors,
    ::testing::Values(VectorCase{"0123456789abcdef0123456789abcdef", "hello", "00ZbqnuUINeo9RrbF++C3NMO1YEKio"},
                      VectorCase{"0123456789abcdef0123456789abcdef", "123456789",
                                 "00WgfSBqKn18+oVCdWxqaAV7QPT/DyX3EOhg=="},
                      VectorCase{"12345678-9ABC-DEF0-1234-56789ABCDEF0", "hello", "00aomtFNzi5fNv91wlOZUJG9u+XCJt"},
                      VectorCase{"abc", "hello", "00u7Xuruz0qp5rHqBvmOCLOrg4SOaS"}));

// value is both the input and the text expected back; name only labels the case in test output.
struct DecryptCase {
    const char* name;
    std::string value;
    bool needs_store;
};

void PrintTo(const DecryptCase& c, std::ostream* os) { *os << c.name; }

class StoredSecretPlain : public StoredSecret, public ::testing::WithParamInterface<DecryptCase> {};

TEST_P(StoredSecretPlain, TextsThatDoNotOpenComeBackUnchanged) {
    ps::DecryptedValue d = ps::decrypt_stored_value(GetParam().value);
    EXPECT_EQ(d.text, GetParam().value);
    EXPECT_FALSE(d.decrypted);
    // The flag tells the caller to save the value again in sealed form. In the table it is true
    // for all texts except the empty one.
    EXPECT_EQ(d.needs_store, GetParam().needs_store);
}

// The cases fail at different stages: some are too short or not strict Base64, while the value
// from the other machine is well formed and fails only when it is opened with this machine's key.
INSTANTIATE_TEST_SUITE_P(Values, StoredSecretPlain,
                         ::testing::Values(DecryptCase{"empty", "", false}, DecryptCase{"zero", "0", true},
                                           DecryptCase{"prefix_only", "00", true}, DecryptCase{"plain", "secret", true},
                                           DecryptCase{"plain_with_prefix", "00secret", true},
                                           // "00WgfSBqKn18+oVCdWxqaAV7QPT/DyX3EOhg==" without its fill
                                           DecryptCase{"missing_fill", "00WgfSBqKn18+oVCdWxqaAV7QPT/DyX3EOhg", true},
                                           DecryptCase{"inner_blank", "00WgfSBqKn18 +oVCdWxqaAV7QPT/DyX3EOhg==", true},
                                           // sealed under the identifier "abc"
                                           DecryptCase{"other_machine", "00u7Xuruz0qp5rHqBvmOCLOrg4SOaS", true}));

TEST_F(StoredSecret, TheEmptyTextStaysEmpty) {
    EXPECT_EQ(ps::encrypt_stored_value("", ps::kMaxSecretChars), "");
    // The lower function reports empty input as no result, where the one above returns an empty
    // text.
    EXPECT_EQ(ps::encrypt_to_base64({}), std::nullopt);
}

TEST_F(StoredSecret, TheLimitCountsCharactersNotBytes) {
    const std::string ascii128(128, 'a');
    EXPECT_EQ(ps::decrypt_stored_value(ps::encrypt_stored_value(ascii128, 128)).text, ascii128);
    // One character over the limit gives an empty text, not a shortened secret.
    EXPECT_EQ(ps::encrypt_stored_value(ascii128 + "a", 128), "");
    std::string wide128;
    for (int i = 0; i < 128; ++i) wide128 += "\xE2\x82\xAC";  // three bytes each
    // 128 characters of three bytes are 384 bytes, which a limit counted in bytes would refuse.
    EXPECT_EQ(ps::decrypt_stored_value(ps::encrypt_stored_value(wide128, 128)).text, wide128);
    EXPECT_EQ(ps::encrypt_stored_value(wide128 + "\xE2\x82\xAC", 128), "");
}

TEST_F(StoredSecret, SealingAStoredFormAgainGivesItBackWithOneErrorLine) {
    LogCapture log;
    const std::string stored = ps::encrypt_stored_value("pw", ps::kMaxSecretChars);
    // Sealing the stored form a second time would produce a value that opens to the first sealed
    // text and not to the password.
    EXPECT_EQ(ps::encrypt_stored_value(stored, ps::kMaxSecretChars), stored);
    EXPECT_EQ(log.lines("vorn_common::password_security", Level::Error),
              std::vector<std::string>{"Duplicate encryption!"});
    EXPECT_FALSE(log.any_contains("pw\""));
}

TEST_F(StoredSecret, SealingIsDeterministicPerMachine) {
    EXPECT_EQ(ps::encrypt_stored_value("same", 128), ps::encrypt_stored_value("same", 128));
    const std::string here = ps::encrypt_stored_value("same", 128);
    // Replaces the key from here on. The value sealed before no longer passes the authenticator
    // check and comes back as not decrypted.
    facts_->set_machine_id("another machine identifier text!");
    EXPECT_NE(ps::encrypt_stored_value("same", 128), here);
    EXPECT_FALSE(ps::decrypt_stored_value(here).decrypted);
}

TEST_F(StoredSecret, OpenedBytesThatAreNotUtf8BecomeReplacementCharacters) {
    // The literal is split because a hex escape takes in all hex digits that follow, and b is one
    // of them.
    auto sealed =
        ps::encrypt_to_base64(bytes_of("a\xFF"
                                       "b"));
    ASSERT_TRUE(sealed);
    // encrypt_to_base64 returns the bare Base64 text, so the prefix is added by hand.
    ps::DecryptedValue d = ps::decrypt_stored_value("00" + *sealed);
    EXPECT_TRUE(d.decrypted);
    // The byte 0xFF becomes U+FFFD, which is EF BF BD in UTF-8, and its neighbours stay as they
    // were.
    EXPECT_EQ(d.text,
              "a\xEF\xBF\xBD"
              "b");
}

TEST_F(StoredSecret, TheBoxIsSixteenBytesLongerAndTamperingIsRefused) {
    auto sealed = ps::machine_key_crypt(bytes_of("abc"), ps::Crypt::Seal);
    ASSERT_TRUE(sealed);
    // Three bytes of text plus the 16-byte authenticator.
    ASSERT_EQ(sealed->size(), 19u);
    EXPECT_EQ(ps::machine_key_crypt(*sealed, ps::Crypt::Open), config::Bytes({'a', 'b', 'c'}));
    // Flips one bit at a time, 152 in all for 19 bytes. For i = 10 that is bit 2 of byte 1. The
    // loop covers the authenticator as well as the text.
    for (size_t i = 0; i < sealed->size() * 8; ++i) {
        config::Bytes flipped = *sealed;
        flipped[i / 8] ^= static_cast<uint8_t>(1u << (i % 8));
        EXPECT_EQ(ps::machine_key_crypt(flipped, ps::Crypt::Open), std::nullopt) << "bit " << i;
    }
    // Fifteen bytes cannot even hold the authenticator, so there is nothing to open.
    EXPECT_EQ(ps::machine_key_crypt(config::Bytes(15), ps::Crypt::Open), std::nullopt);
}

TEST_F(StoredSecret, WithoutAMachineIdentifierThePublicKeyIsTheKey) {
    // With no identifier, the key has to come from the public key of the configured key pair.
    facts_->set_machine_id(std::nullopt);
    const std::string stored = ps::encrypt_stored_value("pw", 128);
    const config::KeyPair pair = config::get_key_pair();
    ASSERT_EQ(pair.public_key.size(), 32u);
    // The same public key given as the identifier gives the same key bytes.
    facts_->set_machine_id(std::string(pair.public_key.begin(), pair.public_key.end()));
    // Opening succeeds only with the same key, so this shows that the value was sealed with the
    // public key's bytes.
    EXPECT_EQ(ps::decrypt_stored_value(stored).text, "pw");
    // Waits for outstanding writes so that none is still running when the fixture is taken down.
    config::Store::global().wait_for_pending_stores();
}

struct ShapeCase {
    const char* value;
    bool shaped;
};

void PrintTo(const ShapeCase& c, std::ostream* os) { *os << '"' << c.value << '"'; }

class StoredShape : public ::testing::TestWithParam<ShapeCase> {};

// The shape is judged from the text alone; this fixture sets no machine identifier, and a true
// answer does not mean that the value can be opened.
TEST_P(StoredShape, NeedsThePrefixAndStrictBase64OfAnAuthenticator) {
    EXPECT_EQ(ps::has_stored_shape(GetParam().value), GetParam().shaped);
}

// Sixteen bytes are the smallest possible box, an authenticator with no text. The value that lacks
// its last character has 27 Base64 characters, which is not a multiple of four.
INSTANTIATE_TEST_SUITE_P(Values, StoredShape,
                         ::testing::Values(ShapeCase{"00u7Xuruz0qp5rHqBvmOCLOrg4SOaS", true},
                                           ShapeCase{"00AAAAAAAAAAAAAAAAAAAAAA==", true},  // 16 bytes
                                           ShapeCase{"00AAAAAAAAAAAAAAAAAAAA", false},     // 15 bytes
                                           ShapeCase{"00u7Xuruz0qp5rHqBvmOCLOrg4SOa", false},
                                           ShapeCase{"01u7Xuruz0qp5rHqBvmOCLOrg4SOaS", false}, ShapeCase{"00", false},
                                           ShapeCase{"00secret", false}, ShapeCase{"", false}));

TEST(Base64, StandardAlphabetWithFill) {
    // The bits of FB FF split into 62, 63 and 60, which gives "+", "/" and "8" and so reaches both
    // special characters.
    EXPECT_EQ(ps::base64_encode(bytes_of("\xFB\xFF")), "+/8=");
    EXPECT_EQ(ps::base64_decode("+/8="), config::Bytes({0xFB, 0xFF}));
    EXPECT_EQ(ps::base64_decode("+/8"), std::nullopt);
    // The URL form of the alphabet, with "-" and "_", is refused.
    EXPECT_EQ(ps::base64_decode("-_8="), std::nullopt);
    EXPECT_EQ(ps::base64_decode("+/8=\n"), std::nullopt);
    // An empty text is valid and gives zero bytes, unlike the refused texts above, which give no
    // result.
    EXPECT_EQ(ps::base64_decode(""), config::Bytes{});
}

}  // namespace

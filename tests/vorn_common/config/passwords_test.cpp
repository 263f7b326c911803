/*
 * Checks how the permanent password, the salt, the unlock PIN, key confirmation and the one-time
 * password options act on the settings store. Tests change a value through a setter, then compare
 * what the getter returns with the record that load_config or load_config2 yields. The counts from
 * stores, with "" for the main settings and "2" for the second record, show whether a call wrote
 * at all. A count taken as a baseline has to follow the set-up writes, or those would be charged
 * to the call under test. Sealed values go through decrypt_stored_value before they are compared.
 */
#include "libs/vorn_common/src/config/passwords.h"

#include <gtest/gtest.h>

#include "libs/vorn_common/src/config/config.h"
#include "libs/vorn_common/src/config/config2.h"
#include "libs/vorn_common/src/config/options.h"
#include "libs/vorn_common/src/config/trusted_devices.h"
#include "libs/vorn_common/src/password_security/stored_secret.h"
#include "libs/vorn_common/src/password_security/temporary_password.h"
#include "tests/support/fake_system_facts.h"
#include "tests/support/log_capture.h"
#include "tests/support/store_test.h"
#include "tests/support/temp_home.h"

namespace {

namespace config = vorn_common::config;
namespace ps = vorn_common::password_security;
using quillmar::testing::LogCapture;

// The helpers return decrypted text from a freshly loaded record, so a test can tell what is
// stored from what a getter answers.
class Passwords : public quillmar::testing::StoreTest {
  protected:
    // Differs from get_permanent_password, which falls back to the preset: an empty result here
    // means nothing is stored, even while the getter returns a preset.
    std::string stored_password() const { return ps::decrypt_stored_value(config::load_config().password).text; }
    std::string stored_trusted_devices() const {
        return ps::decrypt_stored_value(config::load_config2().trusted_devices).text;
    }
    // Gives the clearing tests something to lose. The assertion matters because a later comparison
    // with "[]" would also pass if no device had been stored. Being inside a helper, a failed
    // ASSERT leaves this function but not the calling test.
    void trust_one_device() {
        config::set_trusted_devices({config::TrustedDevice{{1, 2}, config::now_ms(), "peer", "laptop", "Linux"}});
        ASSERT_NE(stored_trusted_devices(), "[]");
    }
};

TEST_F(Passwords, ANewPermanentPasswordIsStoredAndClearsTheTrustedDevices) {
    // Comes before the password, since a device added afterwards would survive and hide the
    // clearing.
    trust_one_device();
    config::set_permanent_password("first");
    EXPECT_EQ(config::get_permanent_password(), "first");
    EXPECT_EQ(stored_password(), "first");
    EXPECT_EQ(stored_trusted_devices(), "[]");
}

TEST_F(Passwords, TheCurrentPasswordWritesNothingAndKeepsTheTrustedDevices) {
    config::set_permanent_password("same");
    trust_one_device();
    // Both counts are read after the password and the device are in place, so a difference can
    // come only from the repeated call below.
    const uint64_t config_before = stores(""), config2_before = stores("2");
    config::set_permanent_password("same");
    EXPECT_EQ(stores(""), config_before);
    EXPECT_EQ(stores("2"), config2_before);
    EXPECT_NE(stored_trusted_devices(), "[]");
}

TEST_F(Passwords, ThePresetAppliesWhileNoPasswordIsStored) {
    EXPECT_EQ(config::get_permanent_password(), "");
    // The preset lives in the built-in settings and not in the stored record, so the getter has to
    // consult it whenever the stored password is empty.
    config::builtin_settings().replace({{"password", "preset-pw"}});
    EXPECT_EQ(config::get_permanent_password(), "preset-pw");
}

// Decided fault: setting the preset value clears a stored password (so the preset applies) and
// the trusted devices, instead of silently keeping the old password.
TEST_F(Passwords, SettingThePresetClearsAStoredPasswordAndTheTrustedDevices) {
    // Starts before the first password is set, so a message from either setter call would be
    // caught by the checks at the end.
    LogCapture log;
    config::builtin_settings().replace({{"password", "preset-pw"}});
    config::set_permanent_password("mine");
    trust_one_device();
    config::set_permanent_password("preset-pw");
    EXPECT_EQ(config::get_permanent_password(), "preset-pw");
    // The getter would answer "preset-pw" whether the text had been stored or the record emptied.
    // This line tells the two apart: the password must be gone from the record.
    EXPECT_EQ(stored_password(), "");
    EXPECT_EQ(stored_trusted_devices(), "[]");
    EXPECT_FALSE(log.any_contains("preset-pw"));
    EXPECT_FALSE(log.any_contains("mine"));
}

TEST_F(Passwords, SettingThePresetWithNothingStoredChangesNothing) {
    config::builtin_settings().replace({{"password", "preset-pw"}});
    trust_one_device();
    (void)config::get_id();  // the first start stores its new ID
    // Read after get_id so that storing the new ID is not mistaken for a write by
    // set_permanent_password.
    const uint64_t config_before = stores(""), config2_before = stores("2");
    config::set_permanent_password("preset-pw");
    EXPECT_EQ(stores(""), config_before);
    // With no stored password to clear, the trusted devices stay too, unlike in the test above
    // where "mine" was replaced.
    EXPECT_EQ(stores("2"), config2_before);
    EXPECT_EQ(config::get_permanent_password(), "preset-pw");
}

TEST_F(Passwords, TheSaltIsMadeOnceAndStored) {
    const std::string salt = config::get_salt();
    ASSERT_EQ(salt.size(), 6u);
    // A generated salt draws on the same alphabet as generated passwords. A salt given to set_salt
    // is not held to the generated form: "other" has five characters and is accepted below.
    for (char c : salt) EXPECT_NE(ps::kPasswordAlphabet.find(c), std::string_view::npos) << c;
    EXPECT_EQ(config::get_salt(), salt);
    EXPECT_EQ(config::load_config().salt, salt);
    const uint64_t before = stores("");
    config::set_salt(salt);
    EXPECT_EQ(stores(""), before);
    config::set_salt("other");
    EXPECT_EQ(config::get_salt(), "other");
}

TEST_F(Passwords, TheUnlockPinIsStoredSealedOnAChangeOnly) {
    config::set_unlock_pin("2468");
    EXPECT_EQ(config::get_unlock_pin(), "2468");
    // The record holds the PIN in sealed form, so it is decrypted before the comparison.
    EXPECT_EQ(ps::decrypt_stored_value(config::load_config2().unlock_pin).text, "2468");
    const uint64_t before = stores("2");
    config::set_unlock_pin("2468");
    EXPECT_EQ(stores("2"), before);
}

TEST_F(Passwords, KeyConfirmationStoresOnAChangeAndFalseEmptiesTheMap) {
    // Seeds the map directly, because the test needs an entry in it while key_confirmed is still
    // false.
    config::Store::global().config().write([](config::Config& c) { c.keys_confirmed = {{"k", true}}; });
    const uint64_t before = stores("");
    config::set_key_confirmed(false);  // already false: nothing, the map stays
    EXPECT_EQ(stores(""), before);
    EXPECT_EQ(config::Store::global().config().copy().keys_confirmed.size(), 1u);
    config::set_key_confirmed(true);
    EXPECT_TRUE(config::get_key_confirmed());
    EXPECT_TRUE(config::load_config().key_confirmed);
    // Here the flag really goes from true to false, and that transition empties the map. The
    // earlier call with false found no change and left the entry alone.
    config::set_key_confirmed(false);
    EXPECT_FALSE(config::get_key_confirmed());
    EXPECT_TRUE(config::Store::global().config().copy().keys_confirmed.empty());
    EXPECT_TRUE(config::load_config().keys_confirmed.empty());
    // Two of the three calls changed the flag, true and then false, and each wrote once. Emptying
    // the map adds no write of its own.
    EXPECT_EQ(stores(""), before + 2);
}

// The three option texts that decide together, and the answer expected from hide_cm_allowed.
struct HideCase {
    const char* approve;
    const char* verification;
    const char* allow;
    bool allowed;
};

// GoogleTest finds this by argument-dependent lookup, so it must stay in the namespace of
// HideCase. Without it a failing case would be shown as raw bytes.
void PrintTo(const HideCase& c, std::ostream* os) { *os << c.approve << "/" << c.verification << "/" << c.allow; }

class HideCm : public Passwords, public ::testing::WithParamInterface<HideCase> {};

TEST_P(HideCm, OnlyWithThePermanentPasswordAndTheOption) {
    config::config_set_option("approve-mode", GetParam().approve);
    config::config_set_option("verification-method", GetParam().verification);
    config::config_set_option("allow-hide-cm", GetParam().allow);
    EXPECT_EQ(config::hide_cm_allowed(), GetParam().allowed);
}

// The first row is the one allowed combination, and each later row changes a single text of it, so
// a failure points at one condition. The comparison is exact: "y" does not count as "Y", and an
// empty approve mode or verification method does not count as the required one.
INSTANTIATE_TEST_SUITE_P(Options, HideCm,
                         ::testing::Values(HideCase{"password", "use-permanent-password", "Y", true},
                                           HideCase{"password", "use-temporary-password", "Y", false},
                                           HideCase{"password", "use-permanent-password", "y", false},
                                           HideCase{"click", "use-permanent-password", "Y", false},
                                           HideCase{"", "use-permanent-password", "Y", false},
                                           HideCase{"password", "", "Y", false}));

struct LengthCase {
    const char* option;
    size_t length;
};

void PrintTo(const LengthCase& c, std::ostream* os) { *os << '"' << c.option << '"'; }

class TemporaryPasswordLength : public Passwords, public ::testing::WithParamInterface<LengthCase> {};

TEST_P(TemporaryPasswordLength, IsTenOrEightOnlyForThoseExactTexts) {
    config::config_set_option("temporary-password-length", GetParam().option);
    EXPECT_EQ(ps::generate_temporary_password().size(), GetParam().length);
}

// Texts other than "10" and "8" give the length 6. The rows "08" and " 8" would give 8 if the
// option were parsed as a number, and "12" shows that a larger number is not cut down to 10.
INSTANTIATE_TEST_SUITE_P(Options, TemporaryPasswordLength,
                         ::testing::Values(LengthCase{"10", 10}, LengthCase{"8", 8}, LengthCase{"6", 6},
                                           LengthCase{"", 6}, LengthCase{"12", 6}, LengthCase{"08", 6},
                                           LengthCase{" 8", 6}));

// Collects the union of characters over many passwords. At the default length of 6, 200 passwords
// give 1200 draws and 400 give 2400, enough that a character missing by chance is practically
// ruled out.
std::set<char> characters_of_many(size_t count) {
    std::set<char> seen;
    for (size_t i = 0; i < count; ++i)
        for (char c : ps::generate_temporary_password()) seen.insert(c);
    return seen;
}

TEST_F(Passwords, NumericOneTimePasswordsOnlyForExactlyY) {
    config::config_set_option("allow-numeric-one-time-password", "Y");
    const std::set<char> digits = characters_of_many(200);
    // Comparing the sets for equality checks both directions: no character from outside the
    // alphabet turns up, and none of the alphabet is left out.
    EXPECT_EQ(digits, std::set<char>(ps::kNumericAlphabet.begin(), ps::kNumericAlphabet.end()));
    for (const char* other : {"y", "yes"}) {
        config::config_set_option("allow-numeric-one-time-password", other);
        const std::set<char> letters = characters_of_many(400);
        EXPECT_EQ(letters, std::set<char>(ps::kPasswordAlphabet.begin(), ps::kPasswordAlphabet.end())) << other;
    }
}

TEST_F(Passwords, TheTemporaryPasswordStaysUntilUpdatedAndIsNeverStored) {
    const std::string first = ps::get_temporary_password();
    EXPECT_EQ(first.size(), 6u);
    EXPECT_EQ(ps::get_temporary_password(), first);
    ps::update_temporary_password();
    EXPECT_NE(ps::get_temporary_password(), first);
    // Neither reading nor renewing the password may cause a write, and the directory check below
    // would also reveal a file written by some other route.
    EXPECT_EQ(stores("") + stores("2"), 0u);
    EXPECT_TRUE(home_.preferences_entries().empty());
}

TEST(RandomText, DrawsEveryCharacterOfTheAlphabet) {
    const std::string text = ps::random_text(2000, "ab");
    EXPECT_EQ(text.size(), 2000u);
    // The two counts add up to the full length only if no third character occurs.
    EXPECT_EQ(std::count(text.begin(), text.end(), 'a') + std::count(text.begin(), text.end(), 'b'), 2000);
    // A fair draw gives about 1000 of each letter with a standard deviation near 22, so the bound
    // of 800 lies some nine deviations away and does not fail by chance.
    EXPECT_GT(std::count(text.begin(), text.end(), 'a'), 800);
    EXPECT_GT(std::count(text.begin(), text.end(), 'b'), 800);
}

}  // namespace

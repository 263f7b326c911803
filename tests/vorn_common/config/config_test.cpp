/*
 * Checks the main settings record: where the id comes from, how id and password are sealed in the
 * file, how the key pair is made or reused, and how wrong values are read. Most tests write a TOML
 * file into a temporary home, call a getter that loads the record, and compare the result with the
 * file, the store count and the log. Fake system facts supply the hardware addresses, host name
 * and machine identifier that ids and sealing depend on. A second store over the same files and
 * facts plays the next run of the program. The ConfigToml and ConfigLenient tests use the text
 * conversion alone, without a store.
 */
#include "libs/vorn_common/src/config/config.h"

#include <gtest/gtest.h>
#include <toml++/toml.h>

#include "libs/vorn_common/src/config/passwords.h"
#include "libs/vorn_common/src/password_security/stored_secret.h"
#include "tests/support/fake_system_facts.h"
#include "tests/support/log_capture.h"
#include "tests/support/store_test.h"
#include "tests/support/temp_home.h"

namespace {

namespace config = vorn_common::config;
namespace ps = vorn_common::password_security;
using quillmar::testing::LogCapture;
using quillmar::testing::read_file;
using quillmar::testing::write_file;
using vorn_common::log::Level;

constexpr std::string_view kTarget = "vorn_common::config";
// seal("hello") under the machine identifier "abc": a stored form that does not open here.
constexpr const char* kForeignStored = "00u7Xuruz0qp5rHqBvmOCLOrg4SOaS";

class ConfigRecord : public quillmar::testing::StoreTest {
  protected:
    std::filesystem::path file() const { return home_.settings_file(""); }
    toml::table file_table() const { return toml::parse(*read_file(file())); }
    // Opens the sealed text under a key of the file as it is now. A missing key is reported as a
    // failure but does not stop the helper, because the fatal checks of the test library cannot be
    // used in a function that returns a value.
    std::string opened(std::string_view key) const {
        const auto text = file_table()[key].value<std::string>();
        EXPECT_TRUE(text) << key;
        return ps::decrypt_stored_value(text.value_or("")).text;
    }
};

TEST_F(ConfigRecord, FirstStartMakesTheIdFromTheHardwareAddressAndWritesTheFile) {
    // The id is taken from the last four bytes with the top three bits cleared: 0xE0000005 becomes
    // 5.
    facts_->set_hardware_addresses({{{0x00, 0x11, 0xE0, 0x00, 0x00, 0x05}}});
    EXPECT_EQ(config::get_id(), "5");
    // The file holds secrets, so just its owner may read or write it.
    EXPECT_EQ(quillmar::testing::mode_of(file()), 0600);
    const std::string text = *read_file(file());
    const std::vector<std::string> order{"enc_id = ",           "password = \"\"",       "salt = \"\"",
                                         "key_pair = [[], []]", "key_confirmed = false", "[keys_confirmed]"};
    // Moves past each hit, so the texts must appear in this very order. The table [keys_confirmed]
    // has to be last, or the plain keys after it would belong to it.
    size_t at = 0;
    for (const std::string& key : order) {
        const size_t found = text.find(key, at);
        ASSERT_NE(found, std::string::npos) << key << " in\n" << text;
        at = found + key.size();
    }
    const toml::table t = file_table();
    // The plain id lives in memory; the file has just its sealed form in enc_id.
    EXPECT_FALSE(t.contains("id"));
    EXPECT_TRUE(t["keys_confirmed"].as_table()->empty());
    EXPECT_EQ(opened("enc_id"), "5");
}

struct AddressCase {
    const char* name;
    // nullopt means that the listing itself failed, an empty list that it worked and found no
    // interface. Both must give no id.
    std::optional<std::vector<std::vector<uint8_t>>> addresses;
    std::optional<std::string> id;
};

void PrintTo(const AddressCase& c, std::ostream* os) { *os << c.name; }

class NumericId : public ConfigRecord, public ::testing::WithParamInterface<AddressCase> {};

TEST_P(NumericId, ComesFromTheFirstUsableHardwareAddress) {
    facts_->set_hardware_addresses(GetParam().addresses);
    EXPECT_EQ(config::numeric_id_from_machine(), GetParam().id);
}

// Clearing the top three bits caps the id at 0x1FFFFFFF, which is 536870911. The bytes 01 02 03 04
// give 0x01020304, which is 16909060. The first two bytes do not count, as "small" shows with 7.
// An address that is all zero or not six bytes long is passed over for the next one, and if none
// is left there is no id.
INSTANTIATE_TEST_SUITE_P(
    Addresses, NumericId,
    ::testing::Values(
        AddressCase{"high_bits_cleared", {{{0x00, 0x11, 0xE0, 0x00, 0x00, 0x05}}}, "5"},
        AddressCase{"largest", {{{0xAA, 0xBB, 0xFF, 0xFF, 0xFF, 0xFF}}}, "536870911"},
        AddressCase{"small", {{{0x12, 0x34, 0x00, 0x00, 0x00, 0x07}}}, "7"},
        AddressCase{"zero_address_skipped", {{{0, 0, 0, 0, 0, 0}, {0x02, 0, 0x01, 0x02, 0x03, 0x04}}}, "16909060"},
        AddressCase{"other_lengths_skipped", {{{1, 2, 3, 4}, {1, 2, 3, 4, 5, 6, 7, 8}, {0, 0, 0, 0, 0, 10}}}, "10"},
        AddressCase{"only_zero", {{{0, 0, 0, 0, 0, 0}}}, std::nullopt},
        AddressCase{"no_interfaces", {std::vector<std::vector<uint8_t>>{}}, std::nullopt},
        AddressCase{"listing_fails", std::nullopt, std::nullopt}));

struct HostCase {
    const char* name;
    // nullopt leaves the option unset, which differs from setting it to some other text.
    std::optional<std::string> allow;  // built-in "allow-hostname-as-id"
    vorn_common::Result<std::string> host;
    const char* id;
    const char* warning;  // nullptr: none
};

void PrintTo(const HostCase& c, std::ostream* os) { *os << c.name; }

class GenerateId : public ConfigRecord, public ::testing::WithParamInterface<HostCase> {};

TEST_P(GenerateId, UsesTheHostNameOnlyWhenTheBuiltInOptionIsExactlyY) {
    LogCapture log;
    // Must come before generate_id, which looks at the option to choose between host name and
    // hardware address.
    if (GetParam().allow) config::builtin_options().replace({{"allow-hostname-as-id", *GetParam().allow}});
    facts_->set_host_name(GetParam().host);
    EXPECT_EQ(config::generate_id(), GetParam().id);
    std::vector<std::string> warnings;
    if (GetParam().warning) warnings.push_back(GetParam().warning);
    EXPECT_EQ(log.lines(kTarget, Level::Warn), warnings);
}

// The space in "my mac" becomes a hyphen. "y", "1" and an unset option all lead to 12345, the
// number that the fixture's own facts give. A host name that cannot be read ends there too, but
// with a warning that quotes the error.
INSTANTIATE_TEST_SUITE_P(Options, GenerateId,
                         ::testing::Values(HostCase{"host_name", "Y", std::string("my mac"), "my-mac", nullptr},
                                           HostCase{"lower_case_y", "y", std::string("my mac"), "12345", nullptr},
                                           HostCase{"one", "1", std::string("my mac"), "12345", nullptr},
                                           HostCase{"absent", std::nullopt, std::string("my mac"), "12345", nullptr},
                                           HostCase{"host_name_fails", "Y",
                                                    vorn_common::make_error(vorn_common::ErrorKind::Other, "boom"),
                                                    "12345", "Failed to get hostname, \"boom\", fallback to auto id"}));

// With an empty enc_id the plain id counts as the user's own and is kept; the load then rewrites
// the file so that the id is there in sealed form alone.
TEST_F(ConfigRecord, APlainIdIsTakenOverAndMovedIntoEncId) {
    write_file(file(), "id = \"777\"\nenc_id = \"\"\n");
    EXPECT_EQ(config::get_id(), "777");
    EXPECT_FALSE(file_table().contains("id"));
    EXPECT_EQ(opened("enc_id"), "777");
}

// An enc_id that does not open marks the file as coming from elsewhere, so the plain "999" beside
// it is refused too. Otherwise two machines could share one id after a copied settings file.
TEST_F(ConfigRecord, AnIdFromAnotherMachineIsReplacedByANewOne) {
    write_file(file(), std::string("id = \"999\"\nenc_id = \"") + kForeignStored + "\"\n");
    EXPECT_EQ(config::get_id(), "12345");
    EXPECT_EQ(opened("enc_id"), "12345");
}

TEST_F(ConfigRecord, AStoredIdInTheIdFieldIsNotTakenAsAnId) {
    // This text was sealed here and would open, so the refusal rests on its being a stored form in
    // the plain field, not on a failed opening.
    const std::string stored = ps::encrypt_stored_value("424242", 128);
    write_file(file(), "id = \"" + stored + "\"\n");
    EXPECT_EQ(config::get_id(), "12345");
}

TEST_F(ConfigRecord, AKnownIdWritesNothingOnLaterStarts) {
    EXPECT_EQ(config::get_id(), "12345");
    const uint64_t before = stores("");
    config::Store second;
    home_.share_with(second);
    second.set_facts(facts_);
    EXPECT_EQ(config::get_id(second), "12345");
    // The sealed id opened and nothing needed sealing or making, so a later start leaves the file
    // untouched.
    EXPECT_EQ(second.stores_of(""), 0u);
    EXPECT_EQ(stores(""), before);
}

// The first call logs one error for each of its three attempts. The second call still finds no id
// but adds no error line, which keeps repeated calls from filling the log. The third shows that
// the failure is not remembered: once an address exists, the id is made and stored.
TEST_F(ConfigRecord, WithoutAnyIdentityThreeAttemptsFailAndGetIdTriesAgainLater) {
    LogCapture log;
    facts_->set_hardware_addresses(std::nullopt);
    EXPECT_EQ(config::get_id(), "");
    EXPECT_EQ(log.lines(kTarget, Level::Error), std::vector<std::string>(3, "Failed to generate new id"));
    EXPECT_EQ(config::get_id(), "");
    EXPECT_EQ(log.lines(kTarget, Level::Error).size(), 3u);
    facts_->set_hardware_addresses({{{0, 0, 0, 0, 0, 42}}});
    EXPECT_EQ(config::get_id(), "42");
    EXPECT_EQ(opened("enc_id"), "42");
}

TEST_F(ConfigRecord, SetIdStoresOnlyAChange) {
    EXPECT_EQ(config::get_id(), "12345");
    const uint64_t before = stores("");
    config::set_id("12345");
    // Setting the same id again must not cost a write to disk.
    EXPECT_EQ(stores(""), before);
    config::set_id("new-id");
    EXPECT_EQ(stores(""), before + 1);
    EXPECT_EQ(config::get_id(), "new-id");
    EXPECT_EQ(opened("enc_id"), "new-id");
}

TEST_F(ConfigRecord, APlainPasswordIsSealedAtTheFirstLoad) {
    // A valid sealed id is put in the file first, so that no new id has to be made and the
    // password is what the load has to change.
    const std::string enc_id = ps::encrypt_stored_value("1", 128);
    write_file(file(), "enc_id = \"" + enc_id + "\"\npassword = \"plain pw\"\n");
    EXPECT_EQ(config::get_id(), "1");
    EXPECT_EQ(config::get_permanent_password(), "plain pw");
    EXPECT_EQ(opened("password"), "plain pw");
    EXPECT_NE(read_file(file())->find("00"), std::string::npos);
    EXPECT_EQ(read_file(file())->find("plain pw"), std::string::npos);
}

// A password may begin with 00 by chance. It must be taken whole, prefix included, and sealed, not
// kept as a form that cannot be opened.
TEST_F(ConfigRecord, ATextBeginningWithZeroZeroThatIsNoStoredFormIsAPlainPassword) {
    const std::string enc_id = ps::encrypt_stored_value("1", 128);
    write_file(file(), "enc_id = \"" + enc_id + "\"\npassword = \"00abc\"\n");
    EXPECT_EQ(config::get_permanent_password(), "00abc");
    EXPECT_EQ(opened("password"), "00abc");
}

// Decided fault: a stored password that does not open here is kept as stored, not taken as the
// password and sealed again.
TEST_F(ConfigRecord, AStoredPasswordThatDoesNotOpenIsKeptUnchangedUntilSetAnew) {
    LogCapture log;
    const std::string enc_id = ps::encrypt_stored_value("1", 128);
    write_file(file(), "enc_id = \"" + enc_id + "\"\npassword = \"" + kForeignStored + "\"\n");
    EXPECT_EQ(config::get_id(), "1");
    // Holds because the file also has an id that opens: a newly made id would have caused a store
    // of its own.
    EXPECT_EQ(stores(""), 0u);
    EXPECT_EQ(config::get_permanent_password(), "");
    EXPECT_EQ(log.lines(kTarget, Level::Warn),
              std::vector<std::string>{"The stored password does not open on this machine; it is kept unchanged"});
    // The warning names the field but must not repeat the stored text.
    EXPECT_FALSE(log.any_contains(kForeignStored));

    config::set_id("2");  // any later store writes the kept text back
    EXPECT_EQ(file_table()["password"].value<std::string>(), kForeignStored);

    config::set_permanent_password("fresh");
    EXPECT_EQ(opened("password"), "fresh");
}

struct KeyPairFileCase {
    const char* name;
    // Pasted unquoted after "key_pair = ", so a case that wants a string has to bring its own
    // quotes.
    const char* key_pair;  // the TOML value in the file
};

void PrintTo(const KeyPairFileCase& c, std::ostream* os) { *os << c.name; }

class KeyPairFromFile : public ConfigRecord, public ::testing::WithParamInterface<KeyPairFileCase> {};

// Decided fault: a pair whose lengths are not 64 and 32 bytes counts as none.
TEST_P(KeyPairFromFile, AnUnusablePairIsReplacedByANewOneThatIsStored) {
    LogCapture log;
    write_file(file(), std::string("key_pair = ") + GetParam().key_pair + "\n");
    const config::KeyPair pair = config::get_key_pair();
    EXPECT_EQ(pair.secret_key.size(), 64u);
    EXPECT_EQ(pair.public_key.size(), 32u);
    // The secret key ends with the public key.
    EXPECT_TRUE(std::equal(pair.public_key.begin(), pair.public_key.end(), pair.secret_key.begin() + 32));
    // The id at the end is empty because the file has none and nothing has asked for one before
    // the pair was made.
    EXPECT_EQ(log.lines(kTarget, Level::Info), std::vector<std::string>{"Generated new keypair for id: "});
    // A new pair is stored in the background, so the file may not have it until this wait is over.
    config::Store::global().wait_for_pending_stores();
    const toml::table t = file_table();
    EXPECT_EQ(t["key_pair"][0].as_array()->size(), 64u);
    EXPECT_EQ(t["key_pair"][1].as_array()->size(), 32u);
    EXPECT_EQ(t["key_pair"][1][0].value<int64_t>(), pair.public_key[0]);
}

// Each case fails in its own way: no bytes, wrong lengths, 300 not fitting a byte, three arrays in
// place of two, and a string in place of arrays. All end alike, with a new pair of 64 and 32
// bytes.
INSTANTIATE_TEST_SUITE_P(Files, KeyPairFromFile,
                         ::testing::Values(KeyPairFileCase{"empty", "[[], []]"},
                                           KeyPairFileCase{"short_lengths", "[[1, 2], [3]]"},
                                           KeyPairFileCase{"byte_out_of_range", "[[300], [1]]"},
                                           KeyPairFileCase{"three_arrays", "[[], [], []]"},
                                           KeyPairFileCase{"not_an_array", "\"pair\""}));

TEST_F(ConfigRecord, AUsablePairInTheFileIsTakenAndCachedForTheLifeOfTheStore) {
    std::string secret, pub;
    // The secret key is the bytes 0 to 63 and the public key 32 to 63, so the lengths are right
    // and the secret key ends with the public one, as in a generated pair.
    for (int i = 0; i < 64; ++i) secret += (i ? ", " : "") + std::to_string(i);
    for (int i = 0; i < 32; ++i) pub += (i ? ", " : "") + std::to_string(32 + i);
    write_file(file(), "key_pair = [[" + secret + "], [" + pub + "]]\n");
    const config::KeyPair pair = config::get_key_pair();
    EXPECT_EQ(pair.secret_key[63], 63);
    EXPECT_EQ(pair.public_key[0], 32);
    // With the file gone, a second read could not give this pair again, so an equal result must
    // come from the store's cache.
    std::filesystem::remove(file());
    EXPECT_EQ(config::get_key_pair(), pair);  // not read again
    config::Store::global().wait_for_pending_stores();
    EXPECT_FALSE(std::filesystem::exists(file()));  // and nothing was stored
}

// The first store of a machine without an identifier needs the key pair, whose writer waits for
// the record being initialised: that must not deadlock.
TEST_F(ConfigRecord, AFirstStartWithoutMachineIdentifierSealsUnderThePublicKey) {
    // Without an identifier the sealing key comes from the public key, so storing the new id first
    // needs a key pair, which is made during the same load.
    facts_->set_machine_id(std::nullopt);
    EXPECT_EQ(config::get_id(), "12345");
    // The pair is written by a background store; without the wait the file might still lack the
    // key that its enc_id is sealed under.
    config::Store::global().wait_for_pending_stores();
    const config::KeyPair pair = config::get_key_pair();
    EXPECT_EQ(file_table()["key_pair"][1].as_array()->size(), 32u);

    config::Store second;  // the next run of the program
    home_.share_with(second);
    second.set_facts(facts_);
    EXPECT_EQ(config::get_key_pair(second), pair);
    EXPECT_EQ(config::get_id(second), "12345");
    // No store in the second run means that the saved pair was read and opened the id; a newly
    // made pair would have been written and could not have opened it.
    EXPECT_EQ(second.stores_of(""), 0u);
}

TEST_F(ConfigRecord, TheTraceLineLeavesOutPasswordAndKeyPair) {
    write_file(file(),
               "enc_id = \"e\"\npassword = \"secret-pw\"\nsalt = \"s\"\nkey_pair = [[7], [8]]\n"
               "[keys_confirmed]\nk = true\n");
    LogCapture log;
    (void)config::load_config();
    // The whole line is compared, so a password or key pair added to it fails the test. The id is
    // empty and enc_id is still "e" because load_config gives the record as the file has it,
    // without opening the id.
    EXPECT_EQ(
        log.lines(kTarget, Level::Trace),
        std::vector<std::string>{
            "Config { id: \"\", enc_id: \"e\", salt: \"s\", key_confirmed: false, keys_confirmed: {\"k\": true} }"});
}

// The values aim at the places where writing TOML goes wrong: a quote and a line break inside
// texts, a key with a space, and the byte limits 255 and 0. No store takes part, so the password
// passes through unsealed.
TEST(ConfigToml, RoundTripsEveryFieldButTheUnopenedForms) {
    config::Config c;
    c.id = "id \"1\"";
    c.enc_id = "e";
    c.password = "p\nw";
    c.salt = "salt";
    c.key_pair = {config::Bytes(64, 255), config::Bytes(32, 0)};
    c.key_confirmed = true;
    c.keys_confirmed = {{"a key", true}, {"b", false}};
    auto text = config::config_to_toml(c);
    ASSERT_TRUE(text);
    auto back = config::parse_config_toml(*text);
    ASSERT_TRUE(back) << *text;
    EXPECT_EQ(*back, c);
}

struct LenientCase {
    const char* name;
    const char* toml;
};

void PrintTo(const LenientCase& c, std::ostream* os) { *os << c.name; }

class ConfigLenient : public ::testing::TestWithParam<LenientCase> {};

TEST_P(ConfigLenient, AWrongValueGivesItsFieldTheDefault) {
    // The salt is appended to show that a wrong value costs its own field and not the ones after
    // it. This works as long as no case text opens a table with a header line, since the salt
    // would then land in that table.
    auto c = config::parse_config_toml(std::string(GetParam().toml) + "\nsalt = \"kept\"\n");
    ASSERT_TRUE(c);
    config::Config expected;
    expected.salt = "kept";
    EXPECT_EQ(*c, expected);
}

// Values are not converted: the text "true" is no boolean and 1.0 is no byte. Collections fall
// back as a whole, so the number for "b" also drops "a = true", and -1 in the first key drops the
// pair. An unknown key changes nothing.
INSTANTIATE_TEST_SUITE_P(Values, ConfigLenient,
                         ::testing::Values(LenientCase{"id_number", "id = 5"},
                                           LenientCase{"enc_id_table", "enc_id = {}"},
                                           LenientCase{"password_bool", "password = true"},
                                           LenientCase{"key_confirmed_string", "key_confirmed = \"true\""},
                                           LenientCase{"keys_confirmed_mixed", "keys_confirmed = {a = true, b = 1}"},
                                           LenientCase{"keys_confirmed_array", "keys_confirmed = [true]"},
                                           LenientCase{"key_pair_negative", "key_pair = [[-1], []]"},
                                           LenientCase{"key_pair_float", "key_pair = [[1.0], []]"},
                                           LenientCase{"unknown", "other = 1"}));

}  // namespace

/*
 * Checks the settings record kept in the file with suffix "2", from TOML text to memory and back.
 * The Config2Record tests work through the global store: a test that needs a file writes it before
 * its first call into the store, because that call loads the record, and a setter then rewrites
 * the file from memory. They compare the held record, the file, the store count and the log. The
 * Config2Reading cases leave the store out and give texts straight to the parser, to show which
 * wrong values cost one field and which cost the whole file.
 */
#include "libs/vorn_common/src/config/config2.h"

#include <gtest/gtest.h>
#include <toml++/toml.h>

#include "libs/vorn_common/src/config/passwords.h"
#include "libs/vorn_common/src/config/servers.h"
#include "libs/vorn_common/src/config/socks.h"
#include "libs/vorn_common/src/password_security/stored_secret.h"
#include "tests/support/failure_injection.h"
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
constexpr const char* kForeignStored = "00u7Xuruz0qp5rHqBvmOCLOrg4SOaS";  // sealed under another key

class Config2Record : public quillmar::testing::StoreTest {
  protected:
    std::filesystem::path file() const { return home_.settings_file("2"); }
    // Parses the file anew at each call, so a table taken before a store must be fetched again
    // after it. The file must exist, as the optional text is dereferenced directly.
    toml::table file_table() const { return toml::parse(*read_file(file())); }
    // Loads the record if nothing has done so yet, so calling it can itself cause log lines and
    // stores.
    config::Config2 held() const { return config::Store::global().config2().copy(); }
};

TEST_F(Config2Record, NoFileGivesTheDefaultRecordAndWritesNothing) {
    LogCapture log;
    EXPECT_EQ(held(), config::Config2{});
    // A missing file is a normal first start, not a load failure, so nothing may be logged at any
    // level.
    EXPECT_TRUE(log.records().empty());
    EXPECT_EQ(stores("2"), 0u);
    EXPECT_FALSE(std::filesystem::exists(file()));
}

TEST_F(Config2Record, APlainPinIsSealedRightAfterLoading) {
    write_file(file(), "unlock_pin = \"1234\"\n");
    EXPECT_EQ(config::get_unlock_pin(), "1234");
    // The getter alone caused this store: loading found a plain pin and wrote it back sealed.
    EXPECT_EQ(stores("2"), 1u);
    const auto stored = file_table()["unlock_pin"].value<std::string>();
    ASSERT_TRUE(stored);
    EXPECT_TRUE(stored->starts_with("00"));
    // The prefix alone would also fit a plain text that begins with 00; opening it proves that the
    // pin was sealed.
    EXPECT_EQ(ps::decrypt_stored_value(*stored).text, "1234");
}

// The prefix 00 is not enough to count as a stored form. If it were, "00zz" would be kept as a
// secret that does not open, and the pin would read as empty.
TEST_F(Config2Record, APinBeginningWithZeroZeroThatIsNoStoredFormIsPlainAndSealed) {
    write_file(file(), "unlock_pin = \"00zz\"\n");
    EXPECT_EQ(config::get_unlock_pin(), "00zz");
    EXPECT_EQ(ps::decrypt_stored_value(file_table()["unlock_pin"].value_or(std::string())).text, "00zz");
}

// Decided fault: stored secrets that do not open here are kept as they are, never re-sealed as
// if their stored text were the secret.
TEST_F(Config2Record, StoredSecretsThatDoNotOpenAreKeptAsStoredUntilSetAnew) {
    LogCapture log;
    write_file(file(), std::string("unlock_pin = \"") + kForeignStored + "\"\n[socks]\nproxy = \"socks5://h:1\"\n" +
                           "username = \"u\"\npassword = \"" + kForeignStored + "\"\n");
    const config::Config2 c = held();
    EXPECT_EQ(c.unlock_pin, "");
    ASSERT_TRUE(c.socks);
    EXPECT_EQ(c.socks->password, "");
    // Unlike a plain pin, a form that does not open gives loading nothing to seal, so the file is
    // left alone.
    EXPECT_EQ(stores("2"), 0u);
    EXPECT_EQ(log.lines(kTarget, Level::Warn),
              (std::vector<std::string>{"The stored socks.password does not open on this machine; it is kept unchanged",
                                        "The stored unlock_pin does not open on this machine; it is kept unchanged"}));

    config::set_nat_type(3);  // an unrelated change stores the kept texts back
    toml::table t = file_table();
    EXPECT_EQ(t["unlock_pin"].value<std::string>(), kForeignStored);
    EXPECT_EQ(t["socks"]["password"].value<std::string>(), kForeignStored);

    config::set_unlock_pin("");  // setting the field anew, even to the empty text, drops the kept form
    config::set_socks(config::Socks5Server{"socks5://h:1", "u", "pw"});
    t = file_table();
    // An empty pin is written as the empty text, not as a sealed form of it.
    EXPECT_EQ(t["unlock_pin"].value<std::string>(), "");
    EXPECT_EQ(ps::decrypt_stored_value(t["socks"]["password"].value_or(std::string())).text, "pw");
}

TEST_F(Config2Record, TheFileHasTheKeysInOrderAndTheSecretsSealed) {
    config::Config2 c;
    c.rendezvous_server = "rs.example:21116";
    c.nat_type = 2;
    c.serial = 7;
    c.unlock_pin = "4321";
    // Expected in the file exactly as given here: this field is written as it stands, while the
    // pin and the proxy password are sealed on the way out.
    c.trusted_devices = "00opaque";
    c.socks = config::Socks5Server{"http://p:8080", "user", "proxy-secret"};
    c.options = {{"allow-websocket", "Y"}, {"key with space", "v"}};
    config::store_config2(c);
    const std::string text = *read_file(file());
    // Each search starts where the last one hit, so a key written too early is not found and the
    // test fails. The two tables must come last, because in TOML a plain key after a table header
    // belongs to that table.
    size_t at = 0;
    for (const char* key : {"rendezvous_server = \"rs.example:21116\"", "nat_type = 2", "serial = 7",
                            "unlock_pin = \"00", "trusted_devices = \"00opaque\"", "[socks]",
                            "proxy = \"http://p:8080\"", "username = \"user\"", "password = \"00", "[options]"}) {
        const size_t found = text.find(key, at);
        ASSERT_NE(found, std::string::npos) << key << " in\n" << text;
        at = found;
    }
    EXPECT_EQ(text.find("proxy-secret"), std::string::npos);
    EXPECT_EQ(text.find("4321"), std::string::npos);
    // Reads the file again and opens the secrets, so equality shows that sealing loses nothing.
    EXPECT_EQ(config::load_config2(), c);
}

// The table must be absent, not empty: an empty [socks] reads back as proxy settings that are
// present with empty fields, as the case socks_empty_table shows.
TEST_F(Config2Record, WithoutProxySettingsThereIsNoSocksTable) {
    config::set_nat_type(1);
    EXPECT_FALSE(file_table().contains("socks"));
    EXPECT_EQ(read_file(file())->find("socks"), std::string::npos);
}

// A pin of 129 characters is too long to be sealed. The file then gets the empty text rather than
// the plain pin, so memory and file differ from here on.
TEST_F(Config2Record, ALongPinIsWrittenEmptyButKeptInMemory) {
    const std::string pin(129, '7');
    config::set_unlock_pin(pin);
    EXPECT_EQ(file_table()["unlock_pin"].value<std::string>(), "");
    EXPECT_EQ(config::get_unlock_pin(), pin);
}

TEST_F(Config2Record, UnknownKeysAreIgnoredAndGoneAfterTheNextStore) {
    write_file(file(), "serial = 4\nfuture_key = \"x\"\n[future_table]\na = 1\n");
    EXPECT_EQ(config::get_nat_type(), 0);
    EXPECT_EQ(held().serial, 4);
    // The store writes the whole record from memory, where unknown keys never arrived; serial
    // survives because it was read into a field.
    config::set_nat_type(9);
    const toml::table t = file_table();
    EXPECT_FALSE(t.contains("future_key"));
    EXPECT_FALSE(t.contains("future_table"));
    EXPECT_EQ(t["serial"].value<int64_t>(), 4);
}

TEST_F(Config2Record, AFailedWriteKeepsThePreviousFileAndTheNewValueInMemory) {
    config::set_nat_type(1);
    const std::string before = *read_file(file());
    LogCapture log;
    {
        // Holds just for this block, so the store fails inside it and the checks below run without
        // the limit.
        quillmar::testing::FileSizeLimit limit(16);
        config::set_nat_type(2);
    }
    EXPECT_EQ(log.lines(kTarget, Level::Error),
              std::vector<std::string>{"Failed to store 2 config: Failed to write configuration file"});
    // The file still says nat_type 1 while memory says 2: a failed store neither damages the old
    // file nor takes the change back.
    EXPECT_EQ(read_file(file()), before);
    EXPECT_EQ(config::get_nat_type(), 2);
}

struct FileCase {
    const char* name;
    const char* toml;
    std::function<void(config::Config2&)> expect;  // applied to a default record; nullptr: unreadable
};

void PrintTo(const FileCase& c, std::ostream* os) { *os << c.name; }

// Needs no fixture with a home or store, since the parser works on the text alone.
class Config2Reading : public ::testing::TestWithParam<FileCase> {};

TEST_P(Config2Reading, IsLenientExceptForSocks) {
    auto read = config::parse_config2_toml(GetParam().toml);
    // An empty function marks a text that must be refused as a whole, so there is no record to
    // compare.
    if (!GetParam().expect) {
        ASSERT_FALSE(read);
        EXPECT_EQ(read.error().text, "Bad TOML data");
        return;
    }
    ASSERT_TRUE(read) << read.error().text;
    config::Config2 expected;
    GetParam().expect(expected);
    EXPECT_EQ(*read, expected);
}

// 2147483648 is one above the 32-bit range and falls back to the default, while -2147483648 just
// fits. One number among the options drops the entire options table, "a" included. For socks, a
// table is read field by field and an array by position, but four elements or a bare string,
// number or boolean refuse the file.
INSTANTIATE_TEST_SUITE_P(
    Files, Config2Reading,
    ::testing::Values(FileCase{"nat_type_string", "nat_type = \"2\"\nserial = 5", [](auto& c) { c.serial = 5; }},
                      FileCase{"nat_type_too_big", "nat_type = 2147483648\nserial = -2147483648",
                               [](auto& c) { c.serial = -2147483648; }},
                      FileCase{"nat_type_float", "nat_type = 1.0", [](auto&) {}},
                      FileCase{"pin_table", "unlock_pin = {a = 1}\nrendezvous_server = \"r\"",
                               [](auto& c) { c.rendezvous_server = "r"; }},
                      FileCase{"options_string", "options = \"x\"", [](auto&) {}},
                      FileCase{"options_with_number", "[options]\na = \"1\"\nb = 2", [](auto&) {}},
                      FileCase{"options_inline", "options = {a = \"1\", \"b c\" = \"2\"}",
                               [](auto& c) {
                                   c.options = {{"a", "1"}, {"b c", "2"}};
                               }},
                      FileCase{"socks_proxy_number", "[socks]\nproxy = 5\nusername = \"u\"",
                               [](auto& c) {
                                   // Just the proxy falls back to the empty text; the user name
                                   // beside it is kept.
                                   c.socks = config::Socks5Server{"", "u", ""};
                               }},
                      FileCase{"socks_empty_table", "[socks]", [](auto& c) { c.socks = config::Socks5Server{}; }},
                      FileCase{"socks_array", "socks = [\"p\", \"u\"]",
                               [](auto& c) {
                                   // The array is read as proxy, user name, password; a missing
                                   // third element leaves the password empty.
                                   c.socks = config::Socks5Server{"p", "u", ""};
                               }},
                      FileCase{"socks_array_of_four", "socks = [\"p\", \"u\", \"w\", \"x\"]", nullptr},
                      FileCase{"socks_string", "socks = \"socks5://h:1\"", nullptr},
                      FileCase{"socks_integer", "socks = 1080", nullptr},
                      FileCase{"socks_bool", "socks = true", nullptr},
                      FileCase{"duplicate_key", "serial = 1\nserial = 2", nullptr}));

TEST_F(Config2Record, AnUnreadableSocksValueSpoilsTheWholeFile) {
    LogCapture log;
    write_file(file(), "serial = 9\nsocks = \"socks5://h:1\"\n");
    // Even the valid serial 9 is lost, because a refused file gives the default record and not the
    // part read so far.
    EXPECT_EQ(held(), config::Config2{});
    EXPECT_EQ(log.lines(kTarget, Level::Error),
              std::vector<std::string>{"Failed to load config '" + file().string() + "': Bad TOML data"});
}

}  // namespace

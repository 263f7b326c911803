// Broken settings files of every record: each loads as the lenient reading gives, logs at most
// the one load line, and never crashes.
#include <gtest/gtest.h>

#include "libs/vorn_common/src/config/config.h"
#include "libs/vorn_common/src/config/config2.h"
#include "libs/vorn_common/src/config/local_config.h"
#include "tests/support/fake_system_facts.h"
#include "tests/support/log_capture.h"
#include "tests/support/record_printers.h"
#include "tests/support/store_test.h"
#include "tests/support/temp_home.h"

namespace {

namespace config = vorn_common::config;
using vorn_common::log::Level;

// Decides in the test which file suffix is written and which loader runs: "" for Config, "2" for
// Config2, "_local" for Local.
enum class Record { Config, Config2, Local };

struct BadFile {
    // Becomes the last part of the test name, so it must be unique in the table and hold just
    // letters, digits and underscores.
    const char* name;
    Record record;
    std::string content;
    const char* error;  // the kind text of the load line; nullptr: none
    // Fills the record the load must give, starting from the default one.
    std::function<void(config::Config&, config::Config2&, config::LocalConfig&)> expect;
};

// Keeps the content, which can be 8 MiB, out of failure messages.
void PrintTo(const BadFile& f, std::ostream* os) { *os << f.name; }

// 8 << 20 is 8388608 characters. The table's lambdas can use it without a capture because it has
// static storage.
const std::string kHuge(8 << 20, 'h');

// Puts the comma before each text but the first, so the list has no trailing comma: a count of 3
// gives "x", "x", "x", and 0 gives the empty text.
std::string many_texts(size_t count) {
    std::string out;
    for (size_t i = 0; i < count; ++i) out += i ? ", \"x\"" : "\"x\"";
    return out;
}

// Cases with an error text lose the whole file and expect the default record; cases with nullptr
// lose just the unusable fields. The two integer cases show the border: 99999999999999999999 does
// not fit 64 bits and spoils the file, while -2147483649 is valid TOML, one below the 32-bit
// range, so nat_type alone falls back and serial keeps 2147483647. In config2_nul the explicit
// length 11 counts the ten visible characters and the NUL, which a plain C string would drop.
std::vector<BadFile> bad_files() {
    auto none = [](auto&, auto&, auto&) {};
    return {
        {"config_syntax", Record::Config, "salt = \"x\"\nkey_pair = [[1, 2]\n", "Bad TOML data", none},
        {"config_duplicate", Record::Config, "salt = \"a\"\nsalt = \"b\"\n", "Bad TOML data", none},
        {"config_invalid_utf8", Record::Config, "salt = \"\xE0\x80\xAF\"\n", "Failed to read configuration file", none},
        {"config_wrong_types", Record::Config, "salt = 1\nkey_confirmed = \"yes\"\nkeys_confirmed = [1]\nid = \"7\"\n",
         nullptr, [](auto& c, auto&, auto&) { c.id = "7"; }},
        {"config_huge_salt", Record::Config, "salt = \"" + kHuge + "\"\n", nullptr,
         [](auto& c, auto&, auto&) { c.salt = kHuge; }},
        {"config2_nesting", Record::Config2, "options = " + std::string(5000, '[') + std::string(5000, ']') + "\n",
         "Bad TOML data", none},
        {"config2_huge_integer", Record::Config2, "nat_type = 99999999999999999999\n", "Bad TOML data", none},
        {"config2_integer_out_of_range", Record::Config2, "nat_type = -2147483649\nserial = 2147483647\n", nullptr,
         [](auto&, auto& c, auto&) { c.serial = 2147483647; }},
        {"config2_socks_wrong_type", Record::Config2, "serial = 5\nsocks = 1.5\n", "Bad TOML data", none},
        {"config2_huge_option", Record::Config2, "[options]\nbig = \"" + kHuge + "\"\n", nullptr,
         [](auto&, auto& c, auto&) {
             c.options = {{"big", kHuge}};
         }},
        {"config2_nul", Record::Config2, std::string("serial = 1\0", 11), "Bad TOML data", none},
        {"config2_dotted_options", Record::Config2, "options.a.b = \"x\"\nrendezvous_server = \"r\"\n", nullptr,
         [](auto&, auto& c, auto&) { c.rendezvous_server = "r"; }},
        {"local_syntax", Record::Local, "[options\n", "Bad TOML data", none},
        {"local_duplicate_table", Record::Local, "[options]\na = \"1\"\n[options]\nb = \"2\"\n", "Bad TOML data", none},
        {"local_wrong_types", Record::Local, "size = [1, 2, 3, 4.0]\nfav = [[\"a\"]]\nremote_id = \"r\"\n", nullptr,
         [](auto&, auto&, auto& c) { c.remote_id = "r"; }},
        {"local_huge_list", Record::Local, "fav = [" + many_texts(100000) + "]\n", nullptr,
         [](auto&, auto&, auto& c) { c.fav.assign(100000, "x"); }},
        {"local_only_bom", Record::Local, "\xEF\xBB\xBF", nullptr, none},
        {"local_lone_continuation", Record::Local, "\x80", "Failed to read configuration file", none},
    };
}

class BadInput : public quillmar::testing::StoreTest, public ::testing::WithParamInterface<BadFile> {};

TEST_P(BadInput, LoadsLenientlyWithAtMostTheLoadLine) {
    const BadFile& f = GetParam();
    const std::string suffix = f.record == Record::Config ? "" : f.record == Record::Config2 ? "2" : "_local";
    quillmar::testing::write_file(home_.settings_file(suffix), f.content);
    quillmar::testing::LogCapture log;
    config::Config c;
    config::Config2 c2;
    config::LocalConfig local;
    // Gets all three records whatever the case, but just the one picked by f.record is compared
    // below.
    f.expect(c, c2, local);
    // The load runs inside the comparison, so the log must be read after this switch.
    switch (f.record) {
        case Record::Config:
            EXPECT_EQ(config::load_config(), c);
            break;
        case Record::Config2:
            EXPECT_EQ(config::load_config2(), c2);
            break;
        case Record::Local:
            EXPECT_EQ(config::load_local_config(), local);
            break;
    }
    // Stays empty for a case without an error, which then demands that no error line was logged at
    // all.
    std::vector<std::string> lines;
    if (f.error) lines.push_back("Failed to load config '" + home_.settings_file(suffix).string() + "': " + f.error);
    EXPECT_EQ(log.lines("vorn_common::config", Level::Error), lines);
}

INSTANTIATE_TEST_SUITE_P(Files, BadInput, ::testing::ValuesIn(bad_files()),
                         [](const auto& info) { return std::string(info.param.name); });

}  // namespace

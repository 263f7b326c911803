/*
 * Checks the local record from two sides. The parser is fed TOML text directly, one changed line
 * at a time, and its result is compared with a whole expected record. The fixture tests seed the
 * settings file or the record first, then call the option functions of the global store. They
 * compare the record in memory, the loaded record and the count of stores, so a missing write and
 * a needless one both show.
 */
#include "libs/vorn_common/src/config/local_config.h"

#include <gtest/gtest.h>
#include <toml++/toml.h>

#include "tests/support/fake_system_facts.h"
#include "tests/support/log_capture.h"
#include "tests/support/store_test.h"
#include "tests/support/temp_home.h"

namespace {

namespace config = vorn_common::config;
using config::OptionMap;
using quillmar::testing::read_file;
using quillmar::testing::write_file;

class LocalConfigRecord : public quillmar::testing::StoreTest {
  protected:
    std::filesystem::path file() const { return home_.settings_file("_local"); }
    // Takes the record held by the global store. The tests compare load_local_config() separately,
    // so the two views must agree.
    OptionMap stored() const { return config::Store::global().local_config().copy().options; }
};

// A row's `toml` must start with its key followed by a space, because the test cuts the key off at
// the first space.
struct ReadCase {
    const char* name;
    const char* toml;
    std::function<void(config::LocalConfig&)> expect;  // applied to a record that read the base file
};

// GoogleTest finds this by argument-dependent lookup and prints the row's name in a failure
// message instead of the raw bytes of the struct.
void PrintTo(const ReadCase& c, std::ostream* os) { *os << c.name; }

class LocalConfigReading : public ::testing::TestWithParam<ReadCase> {};

// Each row replaces one key of a valid file; every other field must still be read.
TEST_P(LocalConfigReading, OneBadFieldTakesItsDefaultAndSparesTheRest) {
    // The map key repeats the TOML key, so that a row can overwrite its line. The tables are
    // written inline, without [table] headers, so the lines can be joined in whatever order the
    // map yields them.
    OptionMap base{{"remote_id", "remote_id = \"r\""},   {"kb_layout_type", "kb_layout_type = \"ISO\""},
                   {"size", "size = [1, 2, 3, 4]"},      {"fav", "fav = [\"a\", \"b\"]"},
                   {"options", "options = {o = \"1\"}"}, {"ui_options", "ui_options = {u = \"2\"}"}};
    const std::string row = GetParam().toml;
    // For "size = [1, 2, 3]" the first space is at 4, so the key is "size" and the valid size line
    // is replaced. A key missing from `base` would add a line instead of replacing one.
    base[row.substr(0, row.find(' '))] = row;
    std::string text;
    for (const auto& [key, line] : base) text += line + "\n";
    auto read = config::parse_local_config_toml(text);
    // A bad field must not make the whole parse fail. The assertion also guards the dereference of
    // `read` below.
    ASSERT_TRUE(read) << text;
    config::LocalConfig expected{"r", "ISO", {1, 2, 3, 4}, {"a", "b"}, {{"o", "1"}}, {{"u", "2"}}};
    // `expected` starts as the full valid record, and the row changes just the field it is about.
    // Comparing whole records then shows damage to the neighbouring fields too.
    GetParam().expect(expected);
    EXPECT_EQ(*read, expected);
}

// Lists and tables are taken whole or not at all: one element of the wrong type empties the entire
// field, as in fav = ["a", 1], which gives an empty list and not {"a"}.
INSTANTIATE_TEST_SUITE_P(
    Files, LocalConfigReading,
    ::testing::Values(ReadCase{"valid", "remote_id = \"r\"", [](auto&) {}},
                      ReadCase{"size_three", "size = [1, 2, 3]",
                               [](auto& c) {
                                   c.size = {0, 0, 0, 0};
                               }},
                      ReadCase{"size_with_string", "size = [1, \"2\", 3, 4]",
                               [](auto& c) {
                                   // The string "2" is not converted to a number, so all four
                                   // values fall back to 0.
                                   c.size = {0, 0, 0, 0};
                               }},
                      ReadCase{"size_out_of_range", "size = [1, 2, 3, 2147483648]",
                               [](auto& c) {
                                   // 2147483648 is one more than a signed 32-bit integer can hold;
                                   // it is rejected, neither wrapped nor clamped.
                                   c.size = {0, 0, 0, 0};
                               }},
                      ReadCase{"size_negative", "size = [-1, -2147483648, 0, 2147483647]",
                               [](auto& c) {
                                   // Both ends of the signed 32-bit range must still be accepted,
                                   // as must negative values.
                                   c.size = {-1, -2147483648, 0, 2147483647};
                               }},
                      ReadCase{"fav_with_number", "fav = [\"a\", 1]", [](auto& c) { c.fav.clear(); }},
                      ReadCase{"fav_string", "fav = \"a\"", [](auto& c) { c.fav.clear(); }},
                      ReadCase{"options_string", "options = \"x\"", [](auto& c) { c.options.clear(); }},
                      ReadCase{"ui_options_with_bool", "ui_options = {u = \"2\", v = true}",
                               [](auto& c) { c.ui_options.clear(); }},
                      ReadCase{"remote_id_number", "remote_id = 5", [](auto& c) { c.remote_id.clear(); }}));

// Setting one option rewrites the whole file from the loaded record. Fields the record knows
// survive, including escaped quotes and a quoted key with a space, while the key `unknown` is
// lost.
TEST_F(LocalConfigRecord, AStoreWritesTheOtherFieldsBackAsTheyWereLoaded) {
    // The file must be in place before the first option call, since the expected record holds only
    // if that call starts from this text.
    write_file(file(),
               "remote_id = \"peer \\\"1\\\"\"\nkb_layout_type = \"ANSI\"\nsize = [10, -20, 30, 40]\n"
               "fav = [\"x\", \"y z\"]\nunknown = 1\n[ui_options]\n\"theme mode\" = \"dark\"\n");
    config::set_local_option("k", "v");
    const config::LocalConfig c = config::load_local_config();
    EXPECT_EQ(c, (config::LocalConfig{
                     "peer \"1\"", "ANSI", {10, -20, 30, 40}, {"x", "y z"}, {{"k", "v"}}, {{"theme mode", "dark"}}}));
    const std::string text = *read_file(file());
    // Plain keys must come before the tables, because in TOML a key after a [table] header belongs
    // to that table. A name missing on the left side fails, as npos is the largest value.
    EXPECT_LT(text.find("remote_id"), text.find("kb_layout_type"));
    EXPECT_LT(text.find("kb_layout_type"), text.find("size"));
    EXPECT_LT(text.find("size"), text.find("fav"));
    // The opening bracket matters: "[options]" cannot match inside "[ui_options]", whereas a bare
    // "options" could.
    EXPECT_LT(text.find("fav"), text.find("[options]"));
    EXPECT_LT(text.find("[options]"), text.find("[ui_options]"));
    EXPECT_EQ(text.find("unknown"), std::string::npos);
    EXPECT_EQ(quillmar::testing::mode_of(file()), 0600);
}

TEST_F(LocalConfigRecord, LoadingNeverWrites) {
    write_file(file(), "remote_id = \"r\"\n");
    EXPECT_EQ(config::get_local_option("x"), "");
    EXPECT_EQ(stores("_local"), 0u);
}

using SetCase = quillmar::testing::OptionSetCase;

// WithParamInterface adds only the parameter. TestWithParam would bring in a second
// ::testing::Test base beside the one from the fixture.
class SetLocalOption : public LocalConfigRecord, public ::testing::WithParamInterface<SetCase> {};

// Both layers are set before the call, and the starting record is stored whole. This lets a row
// begin with an entry that the setter would refuse, such as "old" under an overridden key.
TEST_P(SetLocalOption, FollowsTheLocalLayers) {
    const SetCase& c = GetParam();
    config::local_default_settings().replace(c.defaults);
    config::local_override_settings().replace(c.overrides);
    config::LocalConfig initial;
    initial.options = c.stored;
    config::store_local_config(initial);
    // Seeding the record may itself count as a store, so the count is taken after it and only the
    // difference is checked.
    const uint64_t before = stores("_local");
    config::set_local_option(c.key, c.value);
    EXPECT_EQ(stored(), c.stored_after);
    EXPECT_EQ(config::load_local_config().options, c.stored_after);
    EXPECT_EQ(stores("_local") - before, c.writes ? 1u : 0u);
    // The answer can differ from what is stored: in the row "overridden" the map keeps "old" while
    // the lookup gives "o".
    EXPECT_EQ(config::get_local_option(c.key), c.answer);
}

// Columns are name, defaults, overrides, stored, key, value, stored_after, writes, answer. An
// empty value removes the entry, but "default" for `lang` is stored as an empty text, which hides
// a default of "fr". That store happens even if the empty text is already there, unless the
// default layer itself holds "default".
INSTANTIATE_TEST_SUITE_P(
    Cases, SetLocalOption,
    ::testing::Values(
        SetCase{"new", {}, {}, {}, "k", "v", {{"k", "v"}}, true, "v"},
        SetCase{"same", {}, {}, {{"k", "v"}}, "k", "v", {{"k", "v"}}, false, "v"},
        SetCase{"empty_removes_and_shows_default", {{"k", "d"}}, {}, {{"k", "v"}}, "k", "", {}, true, "d"},
        SetCase{"empty_unstored", {}, {}, {}, "k", "", {}, false, ""},
        SetCase{"overridden", {}, {{"k", "o"}}, {{"k", "old"}}, "k", "v", {{"k", "old"}}, false, "o"},
        SetCase{"lang_default_stores_empty", {{"lang", "fr"}}, {}, {}, "lang", "default", {{"lang", ""}}, true, ""},
        SetCase{"lang_default_always_stores", {}, {}, {{"lang", ""}}, "lang", "default", {{"lang", ""}}, true, ""},
        SetCase{"lang_default_equal_to_layer", {{"lang", "default"}}, {}, {}, "lang", "default", {}, false, "default"},
        // Decided fault: the local default value removes the stored entry, so the default shows.
        SetCase{"default_value_removes_stored", {{"k", "A"}}, {}, {{"k", "B"}}, "k", "A", {}, true, "A"}));

}  // namespace

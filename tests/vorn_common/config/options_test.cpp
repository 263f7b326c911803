/*
 * Checks the options of the second settings record, where an override beats a stored value and a
 * stored value beats a default. The fixture sets both layers and the stored options, then notes
 * the store count. Each test changes or reads options and compares memory, file and count with
 * that start. The last test applies the same rules to plain maps, without a store.
 */
#include "libs/vorn_common/src/config/options.h"

#include <gtest/gtest.h>

#include "libs/vorn_common/src/config/config2.h"
#include "tests/support/fake_system_facts.h"
#include "tests/support/store_test.h"
#include "tests/support/temp_home.h"

namespace {

namespace config = vorn_common::config;
using config::OptionMap;

class OptionLayers : public quillmar::testing::StoreTest {
  protected:
    // Plays the start-up (layers) and an earlier run (the stored options in the file).
    void start(const OptionMap& defaults, const OptionMap& overrides, const OptionMap& stored) {
        config::default_settings().replace(defaults);
        config::override_settings().replace(overrides);
        // The record is stored directly, not through the option setters, so a test can plant
        // entries they would refuse, such as a value under an overridden key.
        config::Config2 c;
        c.options = stored;
        config::store_config2(c);
        // Taken last, so that the store made by this set-up is not counted against the test.
        stores_at_start_ = stores("2");
    }
    OptionMap stored() const { return config::Store::global().config2().copy().options; }
    // Loads the record again instead of asking the store, which reveals a change that reached
    // memory but not the file.
    OptionMap stored_in_file() const { return config::load_config2().options; }

    uint64_t stores_at_start_ = 0;
};

using SetCase = quillmar::testing::OptionSetCase;

class ConfigSetOption : public OptionLayers, public ::testing::WithParamInterface<SetCase> {};

// Runs a single set call per row. Where nothing may change, the count has to stay the same as
// well, since equal contents alone would not reveal a needless rewrite.
TEST_P(ConfigSetOption, StoresOnlyWhatMayBeStoredAndOnlyOnAChange) {
    const SetCase& c = GetParam();
    start(c.defaults, c.overrides, c.stored);
    config::config_set_option(c.key, c.value);
    EXPECT_EQ(stored(), c.stored_after);
    EXPECT_EQ(stores("2") - stores_at_start_, c.writes ? 1u : 0u);
    EXPECT_EQ(stored_in_file(), c.stored_after);
    EXPECT_EQ(config::get_option(c.key), c.answer);
}

// An override blocks storing by its key alone, even with an empty value. Comparison with the
// default is exact: "y" is stored beside the default "Y", and the key "k " with a trailing space
// has no default, so "A" is stored under it.
INSTANTIATE_TEST_SUITE_P(
    Cases, ConfigSetOption,
    ::testing::Values(SetCase{"new_value", {}, {}, {}, "k", "v", {{"k", "v"}}, true, "v"},
                      SetCase{"replace", {}, {}, {{"k", "a"}}, "k", "b", {{"k", "b"}}, true, "b"},
                      SetCase{"same_value", {}, {}, {{"k", "a"}}, "k", "a", {{"k", "a"}}, false, "a"},
                      SetCase{"empty_removes", {}, {}, {{"k", "a"}, {"j", "x"}}, "k", "", {{"j", "x"}}, true, ""},
                      SetCase{"empty_unstored", {}, {}, {{"j", "x"}}, "k", "", {{"j", "x"}}, false, ""},
                      SetCase{"overridden", {}, {{"k", "o"}}, {{"k", "old"}}, "k", "new", {{"k", "old"}}, false, "o"},
                      SetCase{
                          "overridden_empty", {}, {{"k", "o"}}, {{"k", "old"}}, "k", "", {{"k", "old"}}, false, "o"},
                      SetCase{"overridden_with_empty_value", {}, {{"k", ""}}, {}, "k", "v", {}, false, ""},
                      // Decided fault: the default value removes the stored entry, so the default shows.
                      SetCase{"default_value_removes_stored", {{"k", "A"}}, {}, {{"k", "B"}}, "k", "A", {}, true, "A"},
                      SetCase{"default_value_unstored", {{"k", "A"}}, {}, {}, "k", "A", {}, false, "A"},
                      SetCase{"empty_shows_default", {{"k", "A"}}, {}, {{"k", "B"}}, "k", "", {}, true, "A"},
                      SetCase{"other_than_default", {{"k", "A"}}, {}, {}, "k", "B", {{"k", "B"}}, true, "B"},
                      SetCase{"byte_for_byte", {{"k", "Y"}}, {}, {}, "k", "y", {{"k", "y"}}, true, "y"},
                      SetCase{"keys_not_trimmed", {{"k", "A"}}, {}, {}, "k ", "A", {{"k ", "A"}}, true, "A"}));

// The key "o" is present in all three layers and "s" in two, so each step of the order is decided
// by a real conflict.
TEST_F(OptionLayers, LookupOrderIsOverrideStoredDefault) {
    start({{"d", "default"}, {"s", "default"}, {"o", "default"}}, {{"o", "override"}},
          {{"s", "stored"}, {"o", "stored"}});
    EXPECT_EQ(config::get_option("d"), "default");
    EXPECT_EQ(config::get_option("s"), "stored");
    EXPECT_EQ(config::get_option("o"), "override");
    EXPECT_EQ(config::get_option("none"), "");
    // The merged map holds each key once with the value that wins, the same one get_option gives.
    EXPECT_EQ(config::get_options(), (OptionMap{{"d", "default"}, {"s", "stored"}, {"o", "override"}}));
}

// Of the four entries given, "k" is dropped for equalling its default and "o" for being
// overridden; "new" and "empty" stay. "gone" disappears because the map is replaced, not merged.
// All of this takes one store.
TEST_F(OptionLayers, SetOptionsFiltersAndReplacesTheWholeMap) {
    start({{"k", "A"}}, {{"o", "x"}}, {{"k", "B"}, {"gone", "1"}});
    config::set_options({{"k", "A"}, {"o", "mine"}, {"new", "n"}, {"empty", ""}});
    EXPECT_EQ(stored(), (OptionMap{{"new", "n"}, {"empty", ""}}));
    EXPECT_EQ(stored_in_file(), stored());
    EXPECT_EQ(config::get_option("k"), "A");
    EXPECT_EQ(config::get_option("gone"), "");
    EXPECT_EQ(stores("2") - stores_at_start_, 1u);
}

// Here an empty value is kept as an entry, while config_set_option takes an empty value as a
// request to remove the key. The stored empty text then hides the default "A".
TEST_F(OptionLayers, SetOptionsKeepsAnEmptyValueThatHidesTheDefault) {
    start({{"k", "A"}}, {}, {});
    config::set_options({{"k", ""}});
    EXPECT_EQ(config::get_option("k"), "");
    EXPECT_EQ(stored_in_file(), (OptionMap{{"k", ""}}));
}

// The comparison must come after the filter: the given map has three entries, but only {"s", "1"}
// is left, which equals the stored map.
TEST_F(OptionLayers, SetOptionsWritesNothingWhenTheFilteredMapIsUnchanged) {
    start({{"k", "A"}}, {{"o", "x"}}, {{"s", "1"}});
    config::set_options({{"s", "1"}, {"k", "A"}, {"o", "y"}});
    EXPECT_EQ(stores("2"), stores_at_start_);
    EXPECT_EQ(stored(), (OptionMap{{"s", "1"}}));
}

TEST_F(OptionLayers, ReadingNeverWrites) {
    start({{"k", "A"}}, {}, {});
    (void)config::get_option("k");
    (void)config::get_options();
    EXPECT_EQ(stores("2"), stores_at_start_);
}

TEST(LayerRules, MayBeStoredAndLookupOverPlainMaps) {
    config::LayerMap overrides, defaults;
    overrides.replace({{"o", ""}});
    defaults.replace({{"d", "A"}});
    // The override for "o" is empty, yet its presence is enough to refuse any value.
    EXPECT_FALSE(config::option_may_be_stored(overrides, "o", defaults, "anything"));
    EXPECT_FALSE(config::option_may_be_stored(overrides, "d", defaults, "A"));
    EXPECT_TRUE(config::option_may_be_stored(overrides, "d", defaults, "B"));
    // This rule accepts an empty value for a key without layers; removing entries on an empty
    // value is left to the setter.
    EXPECT_TRUE(config::option_may_be_stored(overrides, "x", defaults, ""));
    const OptionMap stored{{"d", "S"}, {"o", "S"}};
    // An empty override is still an answer and hides the stored "S". A key found in no layer gives
    // nullopt instead, so callers can tell the two apart.
    EXPECT_EQ(config::lookup_layered_option(overrides, stored, defaults, "o"), "");
    EXPECT_EQ(config::lookup_layered_option(overrides, stored, defaults, "d"), "S");
    EXPECT_EQ(config::lookup_layered_option(overrides, {}, defaults, "d"), "A");
    EXPECT_EQ(config::lookup_layered_option(overrides, stored, defaults, "x"), std::nullopt);
}

}  // namespace

/*
 * Checks the exact text that TomlWriter produces, its refusal of invalid UTF-8, and that records
 * full of hostile texts come back equal through the matching parsers. The writing calls report
 * nothing themselves; finish, called on the moved writer, gives either the whole text or a failure
 * caused by an earlier call.
 */
#include "libs/vorn_common/src/config/toml_writer.h"

#include <gtest/gtest.h>
#include <toml++/toml.h>

#include "libs/vorn_common/src/config/config.h"
#include "libs/vorn_common/src/config/config2.h"
#include "libs/vorn_common/src/config/local_config.h"
#include "tests/vorn_common/config/hostile_texts.h"

namespace {

namespace config = vorn_common::config;
using quillmar::testing::hostile_texts;

TEST(TomlWriter, KeepsTheKeyOrderOfTheCalls) {
    config::TomlWriter w;
    w.string("zeta", "1");
    w.integer("alpha", -7);
    w.boolean("mid", true);
    w.integer_array("arr", {1, 2});
    w.integer_arrays("pairs", {{}, {3}});
    w.string_array("names", {"a", "b"});
    // Whatever is written after this belongs to [t], so top-level keys have to come before it. The
    // next key is quoted because of its space.
    w.table("t");
    w.string("b key", "x");
    auto text = std::move(w).finish();
    ASSERT_TRUE(text);
    EXPECT_EQ(*text,
              "zeta = \"1\"\nalpha = -7\nmid = true\narr = [1, 2]\npairs = [[], [3]]\nnames = [\"a\", \"b\"]\n"
              "\n[t]\n\"b key\" = \"x\"\n");
}

TEST(TomlWriter, EscapesWhatTomlDoesNotAllowRaw) {
    config::TomlWriter w;
    // The length is given because the text ends in a zero byte, which would otherwise cut it off
    // after nine characters.
    w.string("k", std::string("\"\\\b\t\n\f\r\x01\x7F\0", 10));
    auto text = std::move(w).finish();
    ASSERT_TRUE(text);
    EXPECT_EQ(*text, "k = \"\\\"\\\\\\b\\t\\n\\f\\r\\u0001\\u007F\\u0000\"\n");
}

TEST(TomlWriter, RefusesTextsThatAreNotUtf8) {
    config::TomlWriter value;
    value.string("k", "\xFF");
    EXPECT_FALSE(std::move(value).finish());
    config::TomlWriter key;
    // 0xC3 opens a two-byte sequence that never ends; keys are checked just as values are.
    key.boolean("\xC3", true);
    EXPECT_FALSE(std::move(key).finish());
}

TEST(TomlWriter, HostileOptionKeysAndValuesReadBackExactly) {
    config::Config2 c;
    const auto texts = hostile_texts();
    // Values run backwards through the list, so the first key gets the last text.
    for (size_t i = 0; i < texts.size(); ++i) c.options[texts[i]] = texts[texts.size() - 1 - i];
    c.socks = config::Socks5Server{texts[3], texts[6], texts[9]};
    c.rendezvous_server = texts[10];
    auto text = config::config2_to_toml(c);
    ASSERT_TRUE(text);
    auto back = config::parse_config2_toml(*text);
    ASSERT_TRUE(back) << *text;
    EXPECT_EQ(*back, c);
    // toml++ itself finds every key under its exact name.
    const toml::table t = toml::parse(*text);
    for (const std::string& key : texts) EXPECT_TRUE(t["options"].as_table()->contains(key)) << key;
}

TEST(TomlWriter, HostileTextsInListsAndFlagMapsReadBackExactly) {
    config::LocalConfig local;
    local.fav = hostile_texts();
    for (const std::string& s : hostile_texts()) local.ui_options[s] = s;
    auto local_text = config::local_config_to_toml(local);
    ASSERT_TRUE(local_text);
    EXPECT_EQ(*config::parse_local_config_toml(*local_text), local);

    config::Config c;
    // The flag follows from the length of its key, so a flag that lands on another key can be
    // noticed.
    for (const std::string& s : hostile_texts()) c.keys_confirmed[s] = s.size() % 2 == 0;
    c.salt = hostile_texts()[5];
    auto config_text = config::config_to_toml(c);
    ASSERT_TRUE(config_text);
    EXPECT_EQ(*config::parse_config_toml(*config_text), c);
}

}  // namespace

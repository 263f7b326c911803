// Reads the settings files that our writer makes with Python's tomllib, an independent TOML
// reader, and compares what it finds with what was written.
#include <cstdio>

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include "libs/vorn_common/src/config/config2.h"
#include "libs/vorn_common/src/config/local_config.h"
#include "tests/support/run_command.h"
#include "tests/support/temp_home.h"
#include "tests/vorn_common/config/hostile_texts.h"

namespace {

namespace config = vorn_common::config;
using quillmar::testing::hostile_texts;

// Runs python3 on `file` and returns what tomllib read, as JSON.
nlohmann::json read_with_tomllib(const std::filesystem::path& file) {
    // tomllib accepts only files opened as binary. ensure_ascii keeps the output plain ASCII, so
    // it does not depend on the encoding of Python's output. The path stands in single quotes for
    // the shell and must not contain one itself.
    const std::string command =
        "python3 -c 'import json, sys, tomllib; "
        "print(json.dumps(tomllib.load(open(sys.argv[1], \"rb\")), ensure_ascii=True))' '" +
        file.string() + "'";
    const auto r = quillmar::testing::run_command(command);
    // A failed command gives null, and output that is not JSON gives a discarded value. Neither is
    // an object, so the callers' first assertion catches both.
    if (r.status != 0) return nullptr;
    return nlohmann::json::parse(r.out, nullptr, false);
}

class TomlWithPython : public ::testing::Test {
  protected:
    quillmar::testing::TempHome home_;
};

TEST_F(TomlWithPython, ReadsHostileOptionsExactlyAsWritten) {
    config::Config2 c;
    const auto texts = hostile_texts();
    // Each text is the key of one option and the value of the one before it: with A, B and C the
    // options are A=B, B=C and C=A.
    for (size_t i = 0; i < texts.size(); ++i) c.options[texts[i]] = texts[(i + 1) % texts.size()];
    c.nat_type = -3;
    auto text = config::config2_to_toml(c);
    ASSERT_TRUE(text);
    const auto file = home_.path() / "hostile2.toml";
    quillmar::testing::write_file(file, *text);
    const nlohmann::json read = read_with_tomllib(file);
    ASSERT_TRUE(read.is_object()) << *text;
    EXPECT_EQ(read["nat_type"], -3);
    ASSERT_TRUE(read["options"].is_object());
    // Equal sizes together with the lookups below rule out additional keys.
    EXPECT_EQ(read["options"].size(), c.options.size());
    for (const auto& [key, value] : c.options) {
        ASSERT_TRUE(read["options"].contains(key)) << key;
        EXPECT_EQ(read["options"][key].get<std::string>(), value) << key;
    }
}

TEST_F(TomlWithPython, ReadsHostileListsAndTheFourSizesExactlyAsWritten) {
    config::LocalConfig c;
    c.fav = hostile_texts();
    // The smallest int is written as a difference because 2147483648 does not fit an int before
    // the minus sign applies.
    c.size = {-2147483647 - 1, 0, 7, 2147483647};
    auto text = config::local_config_to_toml(c);
    ASSERT_TRUE(text);
    const auto file = home_.path() / "hostile_local.toml";
    quillmar::testing::write_file(file, *text);
    const nlohmann::json read = read_with_tomllib(file);
    ASSERT_TRUE(read.is_object()) << *text;
    EXPECT_EQ(read["fav"].get<std::vector<std::string>>(), c.fav);
    // Read as 64-bit numbers, so that a value outside the int range would show and not wrap.
    EXPECT_EQ(read["size"].get<std::vector<int64_t>>(), (std::vector<int64_t>{-2147483648, 0, 7, 2147483647}));
    EXPECT_TRUE(read["options"].empty());
}

}  // namespace

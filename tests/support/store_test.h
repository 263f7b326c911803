#pragma once

#include <cstdint>
#include <memory>
#include <ostream>
#include <string_view>

#include <gtest/gtest.h>

#include "libs/vorn_common/src/config/records.h"
#include "libs/vorn_common/src/config/store.h"
#include "tests/support/fake_system_facts.h"
#include "tests/support/temp_home.h"

namespace quillmar::testing {

// A test whose global configuration store runs with fixed system facts over a home directory
// and application name of its own:
//
//   class MyTest : public quillmar::testing::StoreTest {};
//   TEST_F(MyTest, Stores) { vorn_common::config::set_unlock_pin("1"); EXPECT_EQ(stores("2"), 1u); }
class StoreTest : public ::testing::Test {
  protected:
    // How often the settings file of `suffix` was stored by the global store.
    static uint64_t stores(std::string_view suffix) { return vorn_common::config::Store::global().stores_of(suffix); }

    std::shared_ptr<FakeSystemFacts> facts_ = FakeSystemFacts::install();
    TempHome home_;
};

// One row of a table test of setting one option over the option layers: the layers and the
// stored map before, the call, the stored map after, whether the file was written and what
// reading the key answers afterwards.
struct OptionSetCase {
    const char* name;
    vorn_common::config::OptionMap defaults, overrides, stored;
    const char* key;
    const char* value;
    vorn_common::config::OptionMap stored_after;
    bool writes;
    const char* answer;
};

inline void PrintTo(const OptionSetCase& c, std::ostream* os) { *os << c.name; }

}  // namespace quillmar::testing

#pragma once

#include <cstdint>
#include <memory>
#include <string_view>

#include <gtest/gtest.h>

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

}  // namespace quillmar::testing

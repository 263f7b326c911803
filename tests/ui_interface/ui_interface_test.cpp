/*
 * Checks that interface options are served from a copy taken at the first read, which holds the
 * default, user and override layers merged.
 */
#include "src/ui_interface/ui_interface.h"

#include <gtest/gtest.h>

#include "libs/vorn_common/src/config/options.h"
#include "tests/support/temp_home.h"

namespace {

using quillmar::ui_interface::get_interface_option;
namespace config = vorn_common::config;

// The cache lives as long as the process; each test starts with none, as a fresh service does.
class InterfaceOptionCache : public ::testing::Test {
  protected:
    void SetUp() override { quillmar::ui_interface::reset_interface_option_cache(); }
    // The default and override layers outlive a test as the cache does, so all are emptied here.
    void TearDown() override {
        config::default_settings().replace({});
        config::override_settings().replace({});
        quillmar::ui_interface::reset_interface_option_cache();
    }

    quillmar::testing::TempHome home;
};

TEST_F(InterfaceOptionCache, KeepsTheOptionsOfItsFirstUse) {
    config::config_set_option("theme-x", "a");
    // This first read fills the cache; both changes below come too late for it.
    EXPECT_EQ(get_interface_option("theme-x"), "a");
    config::config_set_option("theme-x", "b");
    config::config_set_option("late-key", "c");
    EXPECT_EQ(get_interface_option("theme-x"), "a");
    // A key set after the fill reads like one that was never set: an empty string.
    EXPECT_EQ(get_interface_option("late-key"), "");
    EXPECT_EQ(get_interface_option("absent"), "");
}

TEST_F(InterfaceOptionCache, HoldsTheMergedLayers) {
    config::default_settings().replace({{"from-default", "d"}, {"both", "default"}});
    config::override_settings().replace({{"both", "override"}});
    EXPECT_EQ(get_interface_option("from-default"), "d");
    // An override wins over a default for the same key.
    EXPECT_EQ(get_interface_option("both"), "override");
}

}  // namespace

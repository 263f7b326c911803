/*
 * Checks how a signed custom-client text becomes an application name and option layers. The
 * fixture tests put something, or nothing, at the path of the custom file, run the loader, and
 * then compare the captured log records and the process-wide settings. The loader's outcome is
 * judged by these traces alone. The table at the end skips the file and sets the name directly.
 */
#include <gtest/gtest.h>

#include "libs/vorn_common/src/config/config.h"
#include "libs/vorn_common/src/config/local_config.h"
#include "libs/vorn_common/src/config/names.h"
#include "libs/vorn_common/src/config/options.h"
#include "libs/vorn_common/src/config/passwords.h"
#include "src/common/custom_client.h"
#include "tests/support/log_capture.h"
#include "tests/support/temp_home.h"
#include "tools/qm-sign-custom/custom_client_signer.h"

namespace {

using namespace quillmar::common;
using quillmar::testing::LogCapture;
using quillmar::testing::TempHome;
using quillmar::testing::write_file;
using vorn_common::log::Level;
namespace config = vorn_common::config;

constexpr const char* kTarget = "libquillmar::common";

// The seed must parse, because the result is dereferenced directly, and it must belong to the
// public key that load() passes on, or the accepting tests fail.
std::string signed_text(std::string_view message) {
    return quillmar::tools::sign_custom_client(message, *quillmar::tools::parse_sign_seed(QUILLMAR_TEST_CUSTOM_CLIENT_SEED));
}

// An application laid out as bin/service beside Resources/custom.txt, in the test's home.
class CustomClientLoad : public testing::Test {
protected:
    // Only the bin directory is made. No file stands at the executable path, since the loader
    // needs just the path to find Resources.
    void SetUp() override { std::filesystem::create_directories(executable().parent_path()); }
    std::filesystem::path executable() const { return home_.path() / "app/bin/service"; }
    std::filesystem::path custom_file() const { return home_.path() / "app/Resources/custom.txt"; }
    void load() { load_custom_client_beside(executable(), custom_client_public_key()); }

    // Declared before capture_, so the home is constructed before capturing starts and destroyed
    // after it ends.
    TempHome home_;
    LogCapture capture_;
};

TEST_F(CustomClientLoad, WithoutAFileNothingHappensAndNothingIsLogged) {
    // The name is process-wide, so the expected value is read before loading instead of being
    // written into the test.
    const auto name = config::app_name_static().get();
    load();
    EXPECT_TRUE(capture_.records().empty());
    EXPECT_EQ(config::app_name_static().get(), name);
}

TEST_F(CustomClientLoad, ADirectoryInPlaceOfTheFileIsIgnored) {
    // This makes custom.txt itself a directory: the path exists but has no text to read.
    std::filesystem::create_directories(custom_file());
    load();
    EXPECT_TRUE(capture_.records().empty());
}

TEST_F(CustomClientLoad, AcceptsTheTextWithATrailingLineBreakAndRenamesTheApplication) {
    // The line break is added after signing and is no part of the signed text, so the loader has
    // to tolerate it.
    write_file(custom_file(), signed_text(R"({"app-name":"QmCustom"})") + "\r\n");
    load();
    EXPECT_TRUE(capture_.records().empty());
    EXPECT_EQ(config::app_name_static().get(), "QmCustom");
    EXPECT_TRUE(is_custom_client());
}

TEST_F(CustomClientLoad, AFileThatIsNotUtf8CannotBeRead) {
    // The bytes 0xFF and 0xFE never occur in UTF-8, so the expected line is the one for reading,
    // not the one for decoding.
    write_file(custom_file(), "\xff\xfe");
    load();
    EXPECT_EQ(capture_.lines(kTarget, Level::Error), std::vector<std::string>{"Failed to read custom client config"});
}

TEST_F(CustomClientLoad, AFailedStepLogsItsLineAndAppliesNothing) {
    const auto name = config::app_name_static().get();
    // One extra letter spoils an otherwise valid text. The message holds both a name and a theme,
    // so applying either of them would show in the checks below.
    write_file(custom_file(), signed_text(R"({"app-name":"X","default-settings":{"theme":"dark"}})") + "A");
    load();
    EXPECT_EQ(capture_.lines(kTarget, Level::Error), std::vector<std::string>{"Failed to decode custom client config"});
    EXPECT_EQ(config::app_name_static().get(), name);
    EXPECT_TRUE(config::local_default_settings().copy().empty());
}

TEST_F(CustomClientLoad, FillsTheOptionLayersOfTheStore) {
    write_file(custom_file(),
               signed_text(R"({"default-settings":{"view-only":"Y","theme":"dark","enable-keyboard":"N",)"
                           R"("hide-tray":"Y","ab_cd":"1","enable-audio":true},)"
                           R"("override-settings":{"enable-clipboard":"N","ab_cd":"2"},)"
                           R"("password":"preset","n":5})"));
    load();
    // Stops the test when loading logged something, as the layer comparisons would then only
    // repeat that failure.
    ASSERT_TRUE(capture_.records().empty());
    // view-only is expected here under the underscore spelling, while ab_cd appears under both
    // spellings in this layer and in the next two.
    EXPECT_EQ(default_display_settings().copy(), (config::OptionMap{{"ab-cd", "1"}, {"ab_cd", "1"}, {"view_only", "Y"}}));
    EXPECT_EQ(config::local_default_settings().copy(),
              (config::OptionMap{{"ab-cd", "1"}, {"ab_cd", "1"}, {"theme", "dark"}}));
    EXPECT_EQ(config::default_settings().copy(),
              (config::OptionMap{{"ab-cd", "1"}, {"ab_cd", "1"}, {"enable-keyboard", "N"}}));
    EXPECT_EQ(config::override_settings().copy(),
              (config::OptionMap{{"ab-cd", "2"}, {"ab_cd", "2"}, {"enable-clipboard", "N"}}));
    EXPECT_EQ(override_display_settings().copy(), (config::OptionMap{{"ab-cd", "2"}, {"ab_cd", "2"}}));
    // This layer draws on both groups: hide-tray comes from the defaults, and ab_cd has the
    // overrides' 2, not the defaults' 1.
    EXPECT_EQ(config::builtin_options().copy(), (config::OptionMap{{"ab-cd", "2"}, {"ab_cd", "2"}, {"hide-tray", "Y"}}));
    // The top-level n is a number, not a text, and leaves no entry.
    EXPECT_EQ(config::builtin_settings().copy(), (config::OptionMap{{"password", "preset"}}));
    // The service's option readers see the layers.
    EXPECT_EQ(config::get_option("enable-keyboard"), "N");
    EXPECT_EQ(config::get_option("enable-clipboard"), "N");
    // enable-audio was given as JSON true, not as a text, so it is expected to read as unset.
    EXPECT_EQ(config::get_option("enable-audio"), "");
}

struct NameCase {
    const char* name;
    bool custom;
    // GoogleTest finds this function through the argument's type. The quotes make the empty name
    // and the trailing space visible in its output.
    friend void PrintTo(const NameCase& c, std::ostream* os) { *os << '"' << c.name << '"'; }
};

class IsCustomClient : public testing::TestWithParam<NameCase> {};

TEST_P(IsCustomClient, WhenTheNameIsNotTheProducts) {
    TempHome home;
    config::app_name_static().set(GetParam().name);
    EXPECT_EQ(is_custom_client(), GetParam().custom);
}

// The comparison is exact: a lower-case initial, a trailing space or an empty name already counts
// as custom.
INSTANTIATE_TEST_SUITE_P(Table, IsCustomClient,
                         testing::Values(NameCase{"Quillmar", false}, NameCase{"", true}, NameCase{"quillmar", true},
                                         NameCase{"Quillmar ", true}, NameCase{"QmCustom", true}));

}  // namespace

/*
 * Checks how paths are built from the home directory, the organisation id and the application
 * name, and how the directory for ipc files is prepared and judged. Most path tests fix the home,
 * build their own Store from a setup with fake system facts, and compare exact strings. The ipc
 * tests work on real directories in a temporary home, where ipc_path has side effects that
 * ipc_dir_trusted then has to assess.
 */
#include "libs/vorn_common/src/config/names.h"

#include <sys/stat.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include "tests/support/fake_system_facts.h"
#include "tests/support/temp_home.h"

namespace {

namespace config = vorn_common::config;
using quillmar::testing::FakeSystemFacts;
using quillmar::testing::mode_of;
using quillmar::testing::ScopedHome;
using quillmar::testing::TempHome;

// Each call makes its own facts object, so tests share none. A test that needs another account
// home must replace `facts` before it constructs the Store from the setup.
config::StoreSetup setup_with(std::string app) {
    config::StoreSetup setup;
    setup.facts = std::make_shared<FakeSystemFacts>();
    setup.app_name = std::move(app);
    setup.org_id = "org.example";
    return setup;
}

// The expected values are complete paths, so a change in any part of the layout shows up.
struct PathCase {
    const char* app;
    const char* config_file;  // config_file_path("")
    const char* config2_file;
    const char* log_dir;
};

// The quotes make the row with the empty application name visible in the output.
void PrintTo(const PathCase& c, std::ostream* os) { *os << '"' << c.app << '"'; }

class PathRules : public ::testing::TestWithParam<PathCase> {};

// The suffix goes between the application name and ".toml", giving Quillmar2.toml for "2". The log
// directory uses the application name alone, without the organisation id.
TEST_P(PathRules, FollowTheLibraryLayout) {
    const PathCase& c = GetParam();
    ScopedHome home("/home/tester");
    config::Store store(setup_with(c.app));
    EXPECT_EQ(config::config_file_path("", store), c.config_file);
    EXPECT_EQ(config::config_file_path("2", store), c.config2_file);
    EXPECT_EQ(config::log_dir(store), c.log_dir);
}

// With an empty name the directory also loses the joining dot, giving "org.example", and the files
// are just ".toml" and "2.toml". The log path then ends with a slash.
INSTANTIATE_TEST_SUITE_P(
    AppNames, PathRules,
    ::testing::Values(PathCase{"Quillmar", "/home/tester/Library/Preferences/org.example.Quillmar/Quillmar.toml",
                               "/home/tester/Library/Preferences/org.example.Quillmar/Quillmar2.toml",
                               "/home/tester/Library/Logs/Quillmar"},
                      // Spaces become "-" in the directory name only.
                      PathCase{"My App", "/home/tester/Library/Preferences/org.example.My-App/My App.toml",
                               "/home/tester/Library/Preferences/org.example.My-App/My App2.toml",
                               "/home/tester/Library/Logs/My App"},
                      // The extension is added, never replaced.
                      PathCase{"My.App", "/home/tester/Library/Preferences/org.example.My.App/My.App.toml",
                               "/home/tester/Library/Preferences/org.example.My.App/My.App2.toml",
                               "/home/tester/Library/Logs/My.App"},
                      PathCase{"", "/home/tester/Library/Preferences/org.example/.toml",
                               "/home/tester/Library/Preferences/org.example/2.toml", "/home/tester/Library/Logs/"}));

// Fixes the suffix constants themselves; with a changed constant the program would look for its
// settings in a different file. Plain TEST can share the name PathRules because the parameterised
// suite is registered as AppNames/PathRules.
TEST(PathRules, SuffixesOfTheFourRecords) {
    ScopedHome home("/h");
    config::Store store(setup_with("Quillmar"));
    const std::string dir = "/h/Library/Preferences/org.example.Quillmar/";
    EXPECT_EQ(config::config_file_path(config::kConfigSuffix, store), dir + "Quillmar.toml");
    EXPECT_EQ(config::config_file_path(config::kConfig2Suffix, store), dir + "Quillmar2.toml");
    EXPECT_EQ(config::config_file_path(config::kLocalConfigSuffix, store), dir + "Quillmar_local.toml");
    EXPECT_EQ(config::config_file_path(config::kHwcodecSuffix, store), dir + "Quillmar_hwcodec.toml");
}

// The home ends with a slash here, and the result must not contain a double one. An absolute name
// discards the directory, as operator/ of std::filesystem::path does.
TEST(PathRules, DirectoryJoinOfTheEmptyNameEndsWithSlashAndAbsoluteNamesReplace) {
    ScopedHome home("/h/");
    config::Store store(setup_with("Quillmar"));
    EXPECT_EQ(config::config_dir_join("", store), "/h/Library/Preferences/org.example.Quillmar/");
    EXPECT_EQ(config::config_dir_join("x/y", store), "/h/Library/Preferences/org.example.Quillmar/x/y");
    EXPECT_EQ(config::config_dir_join("/etc/other", store), "/etc/other");
}

// The replacement covers the home part as well as the library part, so the expected path has
// "Preferences" twice.
TEST(PathRules, EveryApplicationSupportInThePathIsReplaced) {
    ScopedHome home("/Users/Application Support/me");
    config::Store store(setup_with("Quillmar"));
    EXPECT_EQ(config::config_file_path("", store),
              "/Users/Preferences/me/Library/Preferences/org.example.Quillmar/Quillmar.toml");
}

// The byte 0xFF cannot occur in UTF-8. For such a path the text replacement is not made, and the
// directory stays under Library/Application Support with its bytes unchanged.
TEST(PathRules, ANonUtf8PathKeepsApplicationSupport) {
    ScopedHome home("/h/\xFF");
    config::Store store(setup_with("Quillmar"));
    EXPECT_EQ(config::config_dir_join("", store), "/h/\xFF/Library/Application Support/org.example.Quillmar/");
}

// An empty home counts as missing, not as the root or the current directory. Settings and logs
// must both fall back to the same account home.
TEST(PathRules, EmptyHomeFallsBackToTheAccountRecord) {
    ScopedHome home("");
    auto facts = std::make_shared<FakeSystemFacts>();
    facts->set_account_home("/var/account");
    config::StoreSetup setup = setup_with("Quillmar");
    setup.facts = facts;
    config::Store store(setup);
    EXPECT_EQ(config::config_file_path("2", store),
              "/var/account/Library/Preferences/org.example.Quillmar/Quillmar2.toml");
    EXPECT_EQ(config::log_dir(store), "/var/account/Library/Logs/Quillmar");
}

// Without a home the results are empty, not relative names such as "Quillmar2.toml", which would
// end up in the current directory. Callers have to handle the empty text.
TEST(PathRules, NoHomeAnywhereGivesEmptyPaths) {
    ScopedHome home(std::nullopt);
    auto facts = std::make_shared<FakeSystemFacts>();
    facts->set_account_home("");  // an empty home in the account record counts as none
    config::StoreSetup setup = setup_with("Quillmar");
    setup.facts = facts;
    config::Store store(setup);
    EXPECT_EQ(config::config_dir_join("", store), "");
    EXPECT_EQ(config::config_file_path("2", store), "");
    EXPECT_EQ(config::log_dir(store), "");
}

// The name is looked up on each call and not fixed when the Store is built, so directory and file
// name change together.
TEST(PathRules, AReplacedApplicationNameChangesLaterPaths) {
    ScopedHome home("/h");
    config::Store store(setup_with("Quillmar"));
    config::app_name_static(store).set("Other");
    EXPECT_EQ(config::app_name_static(store).get(), "Other");
    EXPECT_EQ(config::config_file_path("", store), "/h/Library/Preferences/org.example.Other/Other.toml");
}

// This reads the process-wide store, so a test in the same process must not leave another
// application name set there.
TEST(PathRules, TheGlobalStoreStartsWithTheProductName) {
    EXPECT_EQ(config::app_name_static().get(), "Quillmar");
    EXPECT_EQ(config::Store::global().org_id(), config::default_org_id());
    EXPECT_FALSE(config::default_org_id().empty());
}

// GoogleTest builds a new fixture for each test, so every test starts with its own temporary home.
class IpcPath : public ::testing::Test {
  protected:
    TempHome home_;
};

// The postfix is appended to "ipc" without a separator. The directory is created by the ipc_path
// call, so its mode can be checked only afterwards. In 01777 the sticky bit keeps users from
// deleting or renaming each other's files although all may create some.
TEST_F(IpcPath, JoinsThePostfixAndCreatesAStickyWorldWritableDirectory) {
    const std::string dir = home_.ipc_dir();
    EXPECT_EQ(config::ipc_path(""), dir + "/ipc");
    EXPECT_EQ(config::ipc_path("_service"), dir + "/ipc_service");
    EXPECT_EQ(mode_of(dir), 01777);
    EXPECT_TRUE(config::ipc_dir_trusted(dir + "/ipc_service"));
}

// The calls are made for their side effect alone. The chmod between them shows that the mode is
// set on an existing directory too, not just on creation.
TEST_F(IpcPath, ASecondCallSetsTheModeAgain) {
    const std::string dir = home_.ipc_dir();
    (void)config::ipc_path("");
    ASSERT_EQ(::chmod(dir.c_str(), 0700), 0);
    (void)config::ipc_path("");
    EXPECT_EQ(mode_of(dir), 01777);
}

// ipc_path returns the usual path even when a link stands in the way. The path alone therefore
// tells a caller nothing, and ipc_dir_trusted has to be asked.
TEST_F(IpcPath, ALinkInPlaceOfTheDirectoryIsNeitherFollowedNorTrusted) {
    const auto target = home_.path() / "elsewhere";
    std::filesystem::create_directory(target);
    // The target gets a mode other than 01777, so a mode change made through the link would be
    // noticed.
    ASSERT_EQ(::chmod(target.c_str(), 0700), 0);
    std::filesystem::create_directory_symlink(target, home_.ipc_dir());
    const std::string path = config::ipc_path("_service");
    EXPECT_EQ(path, home_.ipc_dir().string() + "/ipc_service");
    EXPECT_EQ(mode_of(target), 0700);
    EXPECT_FALSE(config::ipc_dir_trusted(path));
}

TEST_F(IpcPath, ARegularFileInPlaceOfTheDirectoryIsNotTrusted) {
    quillmar::testing::write_file(home_.ipc_dir(), "x");
    EXPECT_FALSE(config::ipc_dir_trusted(config::ipc_path("")));
}

// The test needs root for chown, and root could also change the mode of a foreign directory. An
// unchanged 0755 therefore means the change was not made, not that the system refused it.
TEST_F(IpcPath, ADirectoryOfAnotherUserKeepsItsModeAndIsNotTrusted) {
    if (::geteuid() != 0) GTEST_SKIP() << "needs root to give the directory to another user";
    const std::string dir = home_.ipc_dir();
    ASSERT_EQ(::mkdir(dir.c_str(), 0755), 0);
    ASSERT_EQ(::chown(dir.c_str(), 65534, 65534), 0);
    EXPECT_FALSE(config::ipc_dir_trusted(config::ipc_path("")));
    EXPECT_EQ(mode_of(dir), 0755);
}

// ipc_path is not called in this test. The first path is the one it would return for an empty
// postfix; the second has no directory part at all.
TEST_F(IpcPath, APathNeverReturnedIsNotTrusted) {
    EXPECT_FALSE(config::ipc_dir_trusted(home_.ipc_dir().string() + "/ipc"));
    EXPECT_FALSE(config::ipc_dir_trusted("ipc"));
}

}  // namespace

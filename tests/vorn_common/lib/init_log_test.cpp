/*
 * Starts logging inside a temporary home directory and checks where the file lands, which records
 * reach it, and what a repeated call or an unusable directory leads to. A test creates its
 * TempHome first, sets the level variable or application name if it needs one, and then calls
 * init_log. A handle that tests true means this call set logging up; the records are then sent
 * through the macros and read back from disk.
 */
#include "libs/vorn_common/src/lib/init_log.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <thread>

#include "libs/vorn_common/src/config/names.h"
#include "tests/support/temp_home.h"

namespace {

using quillmar::testing::read_file;
using quillmar::testing::TempHome;
using vorn_common::lib::init_log;

// The test program's own name is the base of the file names.
constexpr const char* kFile = "init_log_test_rCURRENT.log";

// The application name is a parameter because the renaming test looks under a name other than the
// usual one.
std::filesystem::path log_file(const TempHome& home, std::string_view app) {
    return home.path() / "Library/Logs" / app / "service" / kFile;
}

TEST(InitLog, WritesDebugAndAboveUnderTheLogDirectoryByDefault) {
    TempHome home;
    // A value inherited from the calling shell would otherwise replace the default level under
    // test.
    unsetenv("QUILLMAR_LOG");
    auto handle = init_log(false, "service");
    ASSERT_TRUE(handle);
    EXPECT_EQ(vorn_common::log::max_level(), vorn_common::log::Level::Debug);
    VORN_DEBUG("libquillmar::common", "debug line");
    VORN_TRACE("libquillmar::common", "trace line");
    const auto text = read_file(log_file(home, home.app_name()));
    ASSERT_TRUE(text);
    // The source line number is left out of the search, so edits to this file do not break the
    // check.
    EXPECT_NE(text->find("] DEBUG [tests/vorn_common/lib/init_log_test.cpp:"), std::string::npos) << *text;
    EXPECT_NE(text->find("debug line"), std::string::npos);
    EXPECT_EQ(text->find("trace line"), std::string::npos);
}

TEST(InitLog, ReleasingTheHandleKeepsTheLoggerInstalled) {
    TempHome home;
    // The handle is a temporary and is dropped before the next statement, so the record below is
    // logged with no handle left.
    init_log(false, "service").reset();
    VORN_INFO("libquillmar::platform::macos", "after release");
    EXPECT_NE(read_file(log_file(home, home.app_name()))->find("after release"), std::string::npos);
}

TEST(InitLog, HonoursTheLevelVariable) {
    TempHome home;
    setenv("QUILLMAR_LOG", "warn", 1);
    // This handle also dies at the end of the statement; the two records below rely on the logger
    // staying installed.
    ASSERT_TRUE(init_log(false, "service"));
    VORN_INFO("libquillmar::common", "info line");
    VORN_WARN("libquillmar::common", "warn line");
    const auto text = *read_file(log_file(home, home.app_name()));
    EXPECT_EQ(text.find("info line"), std::string::npos);
    EXPECT_NE(text.find("] WARN ["), std::string::npos);
}

TEST(InitLog, RejectsAMixedValueWholeAndUsesDebug) {
    TempHome home;
    // The first part alone would give Warn, so a result of Debug shows that it was not kept.
    setenv("QUILLMAR_LOG", "warn,nonsense", 1);
    ASSERT_TRUE(init_log(false, "service"));
    EXPECT_EQ(vorn_common::log::max_level(), vorn_common::log::Level::Debug);
}

TEST(InitLog, FollowsARenamedApplication) {
    TempHome home;
    // The name is changed before init_log, because the log directory is expected to carry the new
    // name.
    vorn_common::config::app_name_static().set("Renamed App");
    ASSERT_TRUE(init_log(false, "service"));
    VORN_INFO("libquillmar::common", "renamed");
    EXPECT_TRUE(read_file(log_file(home, "Renamed App")));
}

TEST(InitLog, RunsOnceEvenWhenCalledFromManyThreads) {
    TempHome home;
    std::vector<std::thread> threads;
    // Eight threads may count at the same time, hence the atomic.
    std::atomic<int> handles{0};
    for (int i = 0; i < 8; ++i)
        threads.emplace_back([&] {
            if (init_log(false, "service")) ++handles;
        });
    for (auto& t : threads) t.join();
    EXPECT_EQ(handles.load(), 1);
    // A later call with another directory name must get no handle and must also leave no directory
    // behind.
    EXPECT_FALSE(init_log(false, "other"));
    EXPECT_FALSE(std::filesystem::exists(home.path() / "Library/Logs" / home.app_name() / "other"));
}

TEST(InitLog, WithoutAWritableDirectoryTheProgramGoesOnWithoutLogger) {
    TempHome home;
    // With a plain file at Library/Logs, no directory can be created below it.
    quillmar::testing::write_file(home.path() / "Library/Logs", "a file where a directory belongs");
    EXPECT_FALSE(init_log(false, "service"));
    EXPECT_EQ(vorn_common::log::max_level(), vorn_common::log::Level::Off);
}

}  // namespace

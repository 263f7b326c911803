/*
 * Checks the logging macros and the global logger slot behind them, first with no logger installed
 * and then with a LogCapture that collects records. An argument with a side effect reveals whether
 * a macro built its message at all.
 */
#include "libs/vorn_common/src/log/log.h"

#include <gtest/gtest.h>

#include "tests/support/log_capture.h"

namespace {

using quillmar::testing::LogCapture;
using vorn_common::log::Level;

// Goes up whenever a macro evaluates its argument. Tests reset it first, as it is shared by the
// whole program.
int g_formatted = 0;
int count_formatting() { return ++g_formatted; }

TEST(LogFacade, DropsRecordsBeforeAnyLoggerAndNeverFormatsThem) {
    // This only holds while nothing earlier in the process has left a level set.
    ASSERT_EQ(vorn_common::log::max_level(), Level::Off);
    g_formatted = 0;
    VORN_ERROR("t", "{}", count_formatting());
    EXPECT_EQ(g_formatted, 0);
}

TEST(LogFacade, MaxLevelGatesFormattingAndWriting) {
    LogCapture capture(Level::Info);
    g_formatted = 0;
    VORN_DEBUG("t", "{}", count_formatting());
    VORN_INFO("t", "n={}", count_formatting());
    // Had the Debug line been formatted too, the count would be 2 and the Info line would read
    // n=2.
    EXPECT_EQ(g_formatted, 1);
    ASSERT_EQ(capture.lines("t", Level::Info), std::vector<std::string>{"n=1"});
    EXPECT_TRUE(capture.lines("t", Level::Debug).empty());
}

TEST(LogFacade, RecordsCarryTargetAndRepositoryRelativeSourceLocation) {
    LogCapture capture;
    VORN_WARN("vorn_common::config", "x");
    auto records = capture.records();
    ASSERT_EQ(records.size(), 1u);
    EXPECT_EQ(records[0].target, "vorn_common::config");
    EXPECT_EQ(records[0].file, "tests/vorn_common/log/log_test.cpp");
    EXPECT_GT(records[0].line, 0u);
}

TEST(LogFacade, InstallRefusesASecondLogger) {
    LogCapture capture;  // holds the slot
    // Accepts all levels and discards the records, so if it did replace the capture, the line
    // logged below would be lost.
    struct Null : vorn_common::log::Logger {
        bool enabled(Level, std::string_view) const override { return true; }
        void write(const vorn_common::log::Record&) override {}
    };
    EXPECT_FALSE(vorn_common::log::install(std::make_shared<Null>()));
    VORN_INFO("t", "still captured");
    EXPECT_EQ(capture.lines("t").size(), 1u);
}

TEST(LogFacade, LevelNames) {
    EXPECT_EQ(vorn_common::log::level_name(Level::Error), "ERROR");
    EXPECT_EQ(vorn_common::log::level_name(Level::Warn), "WARN");
    EXPECT_EQ(vorn_common::log::level_name(Level::Trace), "TRACE");
}

}  // namespace

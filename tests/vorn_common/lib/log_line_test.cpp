/*
 * Pins down the text of a log line: local time with microseconds and offset, level, source place,
 * message and newline. The tests set the time zone for the whole process and then format a fixed
 * instant, which makes the expected text independent of the machine's clock and zone. The zone
 * stays set after a test, so those that depend on it set it themselves before formatting.
 */
#include "libs/vorn_common/src/lib/log_line.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <ctime>
#include <regex>

namespace {

using vorn_common::lib::format_log_line;
using vorn_common::log::Level;
using namespace std::chrono;

// 2026-12-21 12:05:07.123456 UTC.
system_clock::time_point sample_time() {
    std::tm tm{};
    // Years in std::tm count from 1900 and months from 0, so 11 below is December.
    tm.tm_year = 2026 - 1900;
    tm.tm_mon = 11;
    tm.tm_mday = 21;
    tm.tm_hour = 12;
    tm.tm_min = 5;
    tm.tm_sec = 7;
    // timegm reads the fields as UTC whatever zone is set; mktime would move the instant with the
    // zone. time_t holds whole seconds here, so the fraction is added afterwards.
    return system_clock::from_time_t(timegm(&tm)) + microseconds(123456);
}

void set_zone(const char* tz) {
    setenv("TZ", tz, 1);
    // Makes the C library take over the new TZ value before the next conversion.
    tzset();
}

struct ZoneCase {
    const char* tz;
    const char* local;
    friend void PrintTo(const ZoneCase& c, std::ostream* os) { *os << c.tz; }
};

class LogLineTime : public testing::TestWithParam<ZoneCase> {};

TEST_P(LogLineTime, ShowsLocalTimeWithMicrosecondsAndColonOffset) {
    set_zone(GetParam().tz);
    EXPECT_EQ(vorn_common::lib::format_local_time(sample_time()), GetParam().local);
}

// The sign in a POSIX zone text is the reverse of the printed offset: CET-1 lies one hour east and
// shows +01:00. NST3:30 checks a negative offset with minutes: 12:05 less 3:30 is 08:35.
INSTANTIATE_TEST_SUITE_P(Table, LogLineTime,
                         testing::Values(ZoneCase{"CET-1", "2026-12-21 13:05:07.123456 +01:00"},
                                         ZoneCase{"UTC0", "2026-12-21 12:05:07.123456 +00:00"},
                                         ZoneCase{"EST5", "2026-12-21 07:05:07.123456 -05:00"},
                                         ZoneCase{"IST-5:30", "2026-12-21 17:35:07.123456 +05:30"},
                                         ZoneCase{"NST3:30", "2026-12-21 08:35:07.123456 -03:30"}));

TEST(LogLine, HasTheExactLayout) {
    set_zone("CET-1");
    EXPECT_EQ(format_log_line(sample_time(), Level::Info, "src/platform/macos/service.cpp", 42, "Username: alice"),
              "[2026-12-21 13:05:07.123456 +01:00] INFO [src/platform/macos/service.cpp:42] Username: alice\n");
    EXPECT_EQ(format_log_line(sample_time(), Level::Warn, "a.cpp", 7, "w"),
              "[2026-12-21 13:05:07.123456 +01:00] WARN [a.cpp:7] w\n");
}

// An empty file name is replaced by a marker, while the line number 0 is printed as it is.
TEST(LogLine, NamesARecordWithoutSourceUnnamedAtLineZero) {
    set_zone("UTC0");
    EXPECT_EQ(format_log_line(sample_time(), Level::Error, "", 0, "boom"),
              "[2026-12-21 12:05:07.123456 +00:00] ERROR [<unnamed>:0] boom\n");
}

TEST(LogLine, EveryLevelMatchesThePattern) {
    set_zone("CET-1");
    // regex_match has to cover the whole line, so the closing newline is part of the pattern.
    const std::regex pattern(
        R"(^\[\d{4}-\d\d-\d\d \d\d:\d\d:\d\d\.\d{6} [+-]\d\d:\d\d\] (ERROR|WARN|INFO|DEBUG|TRACE) \[[^\]]+:\d+\] .*\n$)");
    for (Level level : {Level::Error, Level::Warn, Level::Info, Level::Debug, Level::Trace}) {
        const auto line = format_log_line(system_clock::now(), level, "f.cpp", 1, "m");
        EXPECT_TRUE(std::regex_match(line, pattern)) << line;
        // Exactly one space on both sides of the level shows that shorter names are not padded.
        EXPECT_NE(line.find(std::string(" ") + std::string(vorn_common::log::level_name(level)) + " ["),
                  std::string::npos);
    }
}

TEST(LogLine, TimeBeforeTheEpochKeepsAPositiveFraction) {
    set_zone("UTC0");
    // One microsecond before the epoch is second -1 plus 999999 microseconds. Rounding toward zero
    // would give second 0 and a negative fraction.
    EXPECT_EQ(vorn_common::lib::format_local_time(system_clock::time_point(microseconds(-1))),
              "1969-12-31 23:59:59.999999 +00:00");
}

}  // namespace

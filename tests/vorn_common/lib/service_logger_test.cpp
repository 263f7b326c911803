/*
 * Runs the rotating file logger in a temporary directory with a clock that the tests move by hand.
 * make builds a logger whose clock reads now_, write sends it one record, and current, messages_in
 * and rotated_names show what is on disk. Rotation happens on a write: when now_ has passed into a
 * new local day, the old file is renamed after that moment and the record goes into a fresh
 * current file. The synchronous tests read the files while the logger lives; the asynchronous one
 * must release it first.
 */
#include "libs/vorn_common/src/lib/service_logger.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdlib>
#include <ctime>
#include <fstream>
#include <sstream>

#include "tests/support/temp_home.h"

namespace {

using vorn_common::lib::build_service_logger;
using vorn_common::lib::LogSetup;
using vorn_common::lib::parse_level_spec;
using vorn_common::lib::ServiceLogger;
using vorn_common::log::Level;
using vorn_common::log::Record;
using namespace std::chrono;
namespace fs = std::filesystem;

// The file's content; empty when it cannot be read.
std::string read_file(const fs::path& p) { return quillmar::testing::read_file(p).value_or(""); }

std::vector<std::string> messages_in(const fs::path& p) {
    std::vector<std::string> out;
    std::istringstream in(read_file(p));
    // Cuts off everything up to the message. The first "] " ends the time, and the search that
    // starts two characters later finds the one after the source place. In "[time] INFO [x.cpp:3]
    // hi" this leaves "hi".
    for (std::string line; std::getline(in, line);) out.push_back(line.substr(line.find("] ", line.find("] ") + 2) + 2));
    return out;
}

std::vector<std::string> rotated_names(const fs::path& dir) {
    std::vector<std::string> names;
    for (const auto& e : fs::directory_iterator(dir))
        if (e.path().filename() != "service_rCURRENT.log") names.push_back(e.path().filename().string());
    // Directory order is unspecified. The names carry the date with the year first, so sorting
    // them as text also sorts them by time.
    std::sort(names.begin(), names.end());
    return names;
}

// Local time in the zone the fixture sets (one hour east of UTC, no daylight saving).
system_clock::time_point local(int y, int mo, int d, int h, int mi, int s) {
    std::tm tm{};
    tm.tm_year = y - 1900;
    tm.tm_mon = mo - 1;
    tm.tm_mday = d;
    tm.tm_hour = h;
    tm.tm_min = mi;
    tm.tm_sec = s;
    tm.tm_isdst = 0;
    // mktime uses the zone in force and carries over days past the end of a month, so January 40
    // becomes February 9. The test with forty days depends on that.
    return system_clock::from_time_t(mktime(&tm));
}

class ServiceLoggerTest : public testing::Test {
protected:
    void SetUp() override {
        setenv("TZ", "CET-1", 1);
        tzset();
        // mkdtemp writes the final name over the X characters, so it needs a writable array and
        // not a literal.
        char tmpl[] = "/tmp/qm-log-XXXXXX";
        ASSERT_NE(mkdtemp(tmpl), nullptr);
        root_ = tmpl;
        // Only root_ exists at this point; creating the two levels below it is left to the logger.
        dir_ = root_ / "Logs" / "service";
    }
    void TearDown() override { fs::remove_all(root_); }

    std::shared_ptr<ServiceLogger> make(const char* spec = "trace", bool is_async = false) {
        LogSetup setup;
        setup.dir = dir_;
        setup.base_name = "service";
        setup.spec = *parse_level_spec(spec);
        setup.is_async = is_async;
        // The clock reads now_ at every call, so a test steers loggers that already exist by
        // assigning to it. It holds a pointer to the fixture and must not be called after the
        // fixture is gone.
        setup.clock = [this] { return now_; };
        auto logger = build_service_logger(setup);
        // An ASSERT cannot be used in a function that returns a value, so a failure is recorded
        // here and null is returned.
        EXPECT_TRUE(logger) << (logger ? "" : logger.error().text);
        return logger ? *logger : nullptr;
    }

    // Only the level is checked before the call; the text filter is left to the logger's own
    // write.
    static void write(ServiceLogger& logger, const char* message, Level level = Level::Info) {
        if (logger.enabled(level, "libquillmar::common"))
            logger.write(Record{level, "libquillmar::common", "src/common/x.cpp", 3, message});
    }

    fs::path current() const { return dir_ / "service_rCURRENT.log"; }

    fs::path root_, dir_;
    system_clock::time_point now_ = local(2026, 12, 21, 12, 0, 0);
};

TEST_F(ServiceLoggerTest, CreatesTheDirectoryAndWritesTheCurrentFileInTheLineFormat) {
    now_ = local(2026, 12, 21, 13, 5, 7) + microseconds(123456);
    auto logger = make();
    write(*logger, "Username: alice");
    EXPECT_EQ(read_file(current()),
              "[2026-12-21 13:05:07.123456 +01:00] INFO [src/common/x.cpp:3] Username: alice\n");
}

TEST_F(ServiceLoggerTest, WritesOnlyTheLevelsTheSpecificationEnablesThroughTheFacade) {
    auto logger = make("warn");
    // exchange puts the logger into the global slot and returns the one that was there, which goes
    // back before the file is read.
    auto previous = vorn_common::log::exchange(logger);
    // The macros also compare with the global maximum level, so it is set to match the
    // specification.
    vorn_common::log::set_max_level(logger->spec().max_level());
    VORN_ERROR("libquillmar::ipc", "e");
    VORN_WARN("libquillmar::ipc", "w");
    VORN_INFO("libquillmar::ipc", "i");
    VORN_DEBUG("libquillmar::ipc", "d");
    vorn_common::log::exchange(previous);
    EXPECT_EQ(messages_in(current()), (std::vector<std::string>{"e", "w"}));
}

TEST_F(ServiceLoggerTest, TextFilterDropsOtherMessages) {
    auto logger = make("debug/keep");
    // Both messages have level Info and pass the level check, so only the text tells them apart.
    write(*logger, "keep this");
    write(*logger, "drop this");
    EXPECT_EQ(messages_in(current()), std::vector<std::string>{"keep this"});
}

TEST_F(ServiceLoggerTest, RotatesAtLocalMidnightNotAtUtcMidnight) {
    auto logger = make();
    now_ = local(2026, 12, 21, 0, 30, 0);  // 23:30 UTC the day before: the same local day as below
    write(*logger, "early");
    now_ = local(2026, 12, 21, 23, 59, 59);
    write(*logger, "late");
    // UTC midnight is 01:00 local time and lies between the two records, so a logger that counts
    // UTC days would have rotated by now.
    EXPECT_TRUE(rotated_names(dir_).empty());
    now_ = local(2026, 12, 22, 0, 0, 0);
    write(*logger, "next day");
    // The name carries the moment of rotation, not the day of the contents: the file named for the
    // 22nd holds the records of the 21st.
    ASSERT_EQ(rotated_names(dir_), std::vector<std::string>{"service_r2026-12-22_00-00-00.log"});
    EXPECT_EQ(messages_in(dir_ / "service_r2026-12-22_00-00-00.log"), (std::vector<std::string>{"early", "late"}));
    EXPECT_EQ(messages_in(current()), std::vector<std::string>{"next day"});
}

TEST_F(ServiceLoggerTest, KeepsTheNewest31RotatedFiles) {
    auto logger = make();
    for (int day = 1; day <= 40; ++day) {
        // Day 32 turns into February 1 and so on up to February 9. The writes on days 2 to 40
        // rotate 39 times, and the newest 31 files are those from days 10 to 40.
        now_ = local(2026, 1, day, 12, 0, 0);
        write(*logger, ("day " + std::to_string(day)).c_str());
    }
    const auto names = rotated_names(dir_);
    ASSERT_EQ(names.size(), 31u);
    // Days 1..39 were rotated on days 2..40; the nine oldest are gone.
    EXPECT_EQ(names.front(), "service_r2026-01-10_12-00-00.log");
    EXPECT_EQ(names.back(), "service_r2026-02-09_12-00-00.log");
    // The file rotated on day 10 holds the record of the day before.
    EXPECT_EQ(messages_in(dir_ / names.front()), std::vector<std::string>{"day 9"});
    EXPECT_EQ(messages_in(current()), std::vector<std::string>{"day 40"});
}

TEST_F(ServiceLoggerTest, ARestartedProcessContinuesTheDayOfTheFilesFirstLine) {
    now_ = local(2026, 12, 21, 9, 0, 0);
    // The logger is a temporary that dies with the statement, which stands for a process that
    // ends. The next make finds the file it left.
    make()->write(Record{Level::Info, "t", "f.cpp", 1, "first run"});
    now_ = local(2026, 12, 21, 18, 0, 0);
    make()->write(Record{Level::Info, "t", "f.cpp", 1, "same day"});
    EXPECT_TRUE(rotated_names(dir_).empty());
    now_ = local(2026, 12, 23, 8, 0, 0);
    // The file's first line is from the 21st and the clock says the 23rd, so the new logger
    // rotates before it writes. The day in between gets no file.
    make()->write(Record{Level::Info, "t", "f.cpp", 1, "two days later"});
    ASSERT_EQ(rotated_names(dir_), std::vector<std::string>{"service_r2026-12-23_08-00-00.log"});
    EXPECT_EQ(messages_in(dir_ / "service_r2026-12-23_08-00-00.log"),
              (std::vector<std::string>{"first run", "same day"}));
}

TEST_F(ServiceLoggerTest, ASecondWriterOfTheSameFileDoesNotRotateAgain) {
    // Both loggers open the same current file and know nothing of each other's state.
    auto a = make();
    auto b = make();
    write(*a, "a1");
    write(*b, "b1");
    write(*a, "a2");
    now_ = local(2026, 12, 22, 0, 0, 1);
    write(*a, "a3");  // rotates
    now_ = local(2026, 12, 22, 0, 0, 2);
    write(*b, "b2");  // finds the file rotated and follows it
    write(*a, "a4");
    ASSERT_EQ(rotated_names(dir_), std::vector<std::string>{"service_r2026-12-22_00-00-01.log"});
    EXPECT_EQ(messages_in(dir_ / "service_r2026-12-22_00-00-01.log"), (std::vector<std::string>{"a1", "b1", "a2"}));
    // A rotation by the second writer would have put a3 into a rotated file. All three records in
    // write order show that both loggers now append to the same new file.
    EXPECT_EQ(messages_in(current()), (std::vector<std::string>{"a3", "b2", "a4"}));
}

TEST_F(ServiceLoggerTest, ATakenRotatedNameGetsANumber) {
    fs::create_directories(dir_);
    // Occupies the name that the rotation below will want. A plain rename would replace this file
    // without notice.
    std::ofstream(dir_ / "service_r2026-12-22_00-00-00.log") << "older\n";
    auto logger = make();
    write(*logger, "day one");
    now_ = local(2026, 12, 22, 0, 0, 0);
    write(*logger, "day two");
    EXPECT_EQ(read_file(dir_ / "service_r2026-12-22_00-00-00.log"), "older\n");
    EXPECT_EQ(messages_in(dir_ / "service_r2026-12-22_00-00-00_1.log"), std::vector<std::string>{"day one"});
}

TEST_F(ServiceLoggerTest, AsynchronousWritingDeliversEveryRecordInOrder) {
    auto logger = make("trace", true);
    // The text made by to_string is gone after each pass, so the logger must have its own copy of
    // a message still waiting in the queue.
    for (int i = 0; i < 100; ++i) write(*logger, std::to_string(i).c_str());
    logger.reset();  // joins the writer thread after it has written what was queued
    const auto lines = messages_in(current());
    ASSERT_EQ(lines.size(), 100u);
    for (int i = 0; i < 100; ++i) EXPECT_EQ(lines[i], std::to_string(i));
    // The source location outlives the call that queued the record.
    std::istringstream in(read_file(current()));
    for (std::string line; std::getline(in, line);)
        EXPECT_NE(line.find("] INFO [src/common/x.cpp:3] "), std::string::npos) << line;
}

TEST_F(ServiceLoggerTest, FailsWhenTheDirectoryCannotBeMade) {
    fs::create_directories(root_);
    // A plain file named Logs blocks the creation of Logs/service below it.
    std::ofstream(root_ / "Logs") << "a file where the directory should be";
    LogSetup setup;
    setup.dir = dir_;
    setup.base_name = "service";
    setup.spec = *parse_level_spec("debug");
    EXPECT_FALSE(build_service_logger(setup));
}

TEST_F(ServiceLoggerTest, CopiesLinesToStandardErrorWhenAsked) {
    const fs::path err_file = root_ / "stderr.txt";
    // Keeps a second descriptor for the real standard error so that it can be put back at the end.
    const int saved = dup(STDERR_FILENO);
    FILE* redirected = fopen(err_file.c_str(), "w");
    ASSERT_NE(redirected, nullptr);
    // The switch is made on the descriptor itself, so it catches output through stdio as well as
    // direct writes.
    dup2(fileno(redirected), STDERR_FILENO);
    {
        // The inner block ends the logger's life while standard error still points to the file, so
        // its last output lands there too.
        LogSetup setup;
        setup.dir = dir_;
        setup.base_name = "service";
        setup.spec = *parse_level_spec("info");
        setup.copy_to_stderr = true;
        setup.clock = [this] { return now_; };
        auto logger = build_service_logger(setup);
        ASSERT_TRUE(logger);
        write(**logger, "to both");
        (*logger)->flush();
    }
    // Text still buffered by stdio has to go out before the descriptor is switched back, or it
    // would reach the real standard error.
    fflush(stderr);
    dup2(saved, STDERR_FILENO);
    close(saved);
    fclose(redirected);
    // The copy must match the log file byte for byte, including time and source place.
    EXPECT_EQ(read_file(err_file), read_file(current()));
    EXPECT_EQ(messages_in(err_file), std::vector<std::string>{"to both"});
}

}  // namespace

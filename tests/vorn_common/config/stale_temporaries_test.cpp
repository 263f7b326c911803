/*
 * Plants one entry in the preferences directory, runs remove_stale_temporaries and checks whether
 * the entry went, what was returned and what was logged. A PlantedCase left at its defaults is
 * removable: an old regular file of a dead writer. Each case that expects its entry to stay
 * changes just one property, so a failure points at one condition. SetUp fixes the fake clock at
 * the constant from which plant dates its entries. The live settings file, and a link's target,
 * are read afterwards to show that only the entry itself was at stake.
 */
#include "libs/vorn_common/src/config/stale_temporaries.h"

#include <fcntl.h>
#include <signal.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <fstream>

#include <gtest/gtest.h>

#include "tests/support/log_capture.h"
#include "tests/support/store_test.h"

namespace {

namespace config = vorn_common::config;
using quillmar::testing::LogCapture;
using quillmar::testing::read_file;
using quillmar::testing::write_file;
using vorn_common::log::Level;

// The store's clock in these tests: planted files are dated relative to it.
constexpr int64_t kNowNs = int64_t{1'800'000'000} * 1'000'000'000;

// A pid that no process has now.
pid_t dead_pid() {
    // If the file cannot be opened, the extraction leaves this value as it is.
    pid_t max = 32768;
    std::ifstream("/proc/sys/kernel/pid_max") >> max;
    for (pid_t pid = max - 1; pid > 1; --pid) {
        // Signal 0 sends nothing and only asks whether the process exists. EPERM would mean a live
        // process of another user, so only ESRCH counts as dead.
        if (::kill(pid, 0) != 0 && errno == ESRCH) return pid;
    }
    return -1;
}

enum class Writer { Dead, Own, OtherLive };
enum class Entry { File, Link, Directory };

// One planted entry: its name is the stem of the settings file of `suffix` (or `other_stem`), a
// dot and the writer's pid followed by `stamp`; it was last written `age_s` seconds ago.
struct PlantedCase {
    const char* name;
    const char* suffix = "2";
    const char* other_stem = nullptr;
    Writer writer = Writer::Dead;
    const char* stamp = "_ThreadId(1)_1734800000123456789";
    // One second past the limit: the cases of 59 and of exactly 60 seconds both keep their entry.
    int age_s = 61;
    Entry entry = Entry::File;
    bool removed = false;
};

void PrintTo(const PlantedCase& c, std::ostream* os) { *os << c.name; }

class StaleTemporaries : public quillmar::testing::StoreTest, public ::testing::WithParamInterface<PlantedCase> {
  protected:
    void SetUp() override { facts_->set_realtime_ns(kNowNs); }

    std::filesystem::path plant(const PlantedCase& c) {
        // Pid 1 stands for the other live writer, as it exists for as long as the system or
        // container runs.
        const pid_t pid = c.writer == Writer::Dead ? dead_pid() : c.writer == Writer::Own ? ::getpid() : 1;
        // stem() drops the extension, so the planted name continues from the bare settings name.
        const std::string stem = c.other_stem ? c.other_stem : home_.settings_file(c.suffix).stem().string();
        const auto path = home_.preferences_dir() / (stem + "." + std::to_string(pid) + c.stamp);
        switch (c.entry) {
            case Entry::File:
                write_file(path, "half a record");
                break;
            case Entry::Link:
                write_file(home_.path() / "target", "not ours");
                // create_symlink does not make missing parent directories, so they are made first.
                std::filesystem::create_directories(home_.preferences_dir());
                std::filesystem::create_symlink(home_.path() / "target", path);
                break;
            case Entry::Directory:
                std::filesystem::create_directories(path);
                break;
        }
        // A negative age lies in the future: -3600 dates the entry one hour after kNowNs.
        const int64_t written_ns = kNowNs - int64_t{c.age_s} * 1'000'000'000;
        const timespec times[2] = {{written_ns / 1'000'000'000, 0}, {written_ns / 1'000'000'000, 0}};
        // AT_SYMLINK_NOFOLLOW dates the link itself. Without it the target would get the old time,
        // and the link case would differ from the default in age as well as in kind.
        EXPECT_EQ(::utimensat(AT_FDCWD, path.c_str(), times, AT_SYMLINK_NOFOLLOW), 0);
        return path;
    }
};

TEST_P(StaleTemporaries, OnlyOldFilesOfDeadWritersInOurNamingGo) {
    const PlantedCase& c = GetParam();
    // dead_pid answers -1 when it finds none, and a name with that pid would test something else.
    ASSERT_GT(dead_pid(), 1);
    const auto planted = plant(c);
    write_file(home_.settings_file("2"), "a = 1\n");
    LogCapture log;
    const auto removed = config::remove_stale_temporaries();
    if (c.removed) {
        EXPECT_EQ(removed, std::vector<std::filesystem::path>{planted});
        // symlink_status does not follow links, so a planted link is judged by its own presence,
        // not by its target's.
        EXPECT_FALSE(std::filesystem::exists(std::filesystem::symlink_status(planted)));
        EXPECT_EQ(log.lines("vorn_common::config", Level::Info),
                  std::vector<std::string>{"Removed the stale temporary file " + planted.string()});
    } else {
        EXPECT_TRUE(removed.empty());
        EXPECT_TRUE(std::filesystem::exists(std::filesystem::symlink_status(planted)));
        // An entry that stays is passed over silently, at every log level.
        EXPECT_TRUE(log.records().empty());
    }
    EXPECT_EQ(read_file(home_.settings_file("2")), "a = 1\n");
    if (c.entry == Entry::Link) {
        EXPECT_EQ(read_file(home_.path() / "target"), "not ours");
    }
}

// clang-format off
INSTANTIATE_TEST_SUITE_P(Planted, StaleTemporaries, ::testing::Values(
    PlantedCase{.name = "dead_and_old_config2", .removed = true},
    PlantedCase{.name = "dead_and_old_config", .suffix = "", .removed = true},
    PlantedCase{.name = "dead_and_old_local", .suffix = "_local", .removed = true},
    PlantedCase{.name = "dead_and_old_hwcodec", .suffix = "_hwcodec", .stamp = "_ThreadId(12)_3", .removed = true},
    PlantedCase{.name = "dead_and_young", .age_s = 59},
    PlantedCase{.name = "dead_and_just_sixty_seconds", .age_s = 60},
    PlantedCase{.name = "dead_and_dated_later", .age_s = -3600},
    PlantedCase{.name = "another_live_writer", .writer = Writer::OtherLive},
    PlantedCase{.name = "this_process", .writer = Writer::Own},
    PlantedCase{.name = "another_application", .other_stem = "Other2"},
    PlantedCase{.name = "another_suffix", .suffix = "_other"},
    PlantedCase{.name = "no_thread", .stamp = "_1734800000123456789"},
    PlantedCase{.name = "thread_not_a_number", .stamp = "_ThreadId(x)_1"},
    PlantedCase{.name = "no_time", .stamp = "_ThreadId(1)_"},
    PlantedCase{.name = "text_after_the_time", .stamp = "_ThreadId(1)_1.toml"},
    PlantedCase{.name = "link", .entry = Entry::Link},
    PlantedCase{.name = "directory", .entry = Entry::Directory}),
    [](const ::testing::TestParamInfo<PlantedCase>& info) { return std::string(info.param.name); });
// clang-format on

TEST(StaleTemporaryNames, AreNeverSoughtWithoutAHomeDirectory) {
    auto facts = quillmar::testing::FakeSystemFacts::install();
    quillmar::testing::ScopedHome no_home(std::nullopt);
    // With no home there is no directory to search, and the answer is an empty list, not an
    // exception.
    EXPECT_TRUE(config::remove_stale_temporaries().empty());
}

}  // namespace

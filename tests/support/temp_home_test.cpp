// The test homes' sweep of what killed test programs left in the temporary directory.
#include "tests/support/temp_home.h"

#include <sys/wait.h>
#include <unistd.h>

#include <csignal>
#include <filesystem>
#include <string>

#include <gtest/gtest.h>

namespace quillmar::testing {
namespace {

namespace fs = std::filesystem;

// The number of a process that has ended and been reaped.
pid_t endedProcess() {
    // The child leaves through _exit, so it runs no exit handlers of the test program and flushes
    // none of its copied output buffers.
    const pid_t child = ::fork();
    if (child == 0) ::_exit(0);
    ::waitpid(child, nullptr, 0);
    // Since waitpid has already reaped the child, the number names no process any more, not even a
    // zombie that a liveness check could still find.
    return child;
}

// A process that runs until it is killed.
struct LiveProcess {
    // The child stays in pause inside this constructor and never returns to the test body. It only
    // holds its number in use while the sweep runs.
    LiveProcess() : pid(::fork()) {
        if (pid == 0) {
            ::pause();
            ::_exit(0);
        }
    }
    // SIGKILL cannot be caught or blocked, so the wait that follows is sure to end, and it leaves
    // no zombie behind.
    ~LiveProcess() {
        ::kill(pid, SIGKILL);
        ::waitpid(pid, nullptr, 0);
    }
    pid_t pid;
};

TEST(TempHomeSweep, RemovesWhatEndedProcessesLeftAndKeepsWhatLiveOnesUse) {
    TempHome scratch;
    // The sweep gets a directory of its own inside the scratch home, so real entries in the
    // system's temporary directory play no part in the result.
    const fs::path dir = scratch.path() / "tmp";
    fs::create_directories(dir);
    const std::string ended = std::to_string(endedProcess());
    LiveProcess live;
    const std::string running = std::to_string(live.pid);
    const std::string own = std::to_string(::getpid());

    // This lies outside the swept directory and is reached only through the link made below.
    const fs::path target = scratch.path() / "target";
    fs::create_directories(target / "inside");
    struct Entry {
        std::string name;
        bool kept;
    };
    // clang-format off
    const Entry entries[] = {
        {"qm-home-" + ended + "-a1B2c3",            false},
        {"QuillmarT" + ended + "-4",                false},
        {"QuillmarT" + ended + "-4-downloads-x1",   false},
        {"qm-home-" + running + "-d4E5f6",          true},
        {"QuillmarT" + running + "-1",              true},
        {"qm-home-" + own + "-g7H8i9",              true},
        {"QuillmarT" + own + "-2",                  true},
        {"qm-home-XXXXXX",                          true},  // no process named
        {"qm-home-" + ended,                        true},  // no '-' after the number
        {"QuillmarT-" + ended + "-1",               true},
        {"QuillmarBench" + ended,                   true},
        {"qm-core-state-" + ended + "-1",           true},
    };
    // clang-format on
    for (const Entry& entry : entries) write_file(dir / entry.name / "Library" / "file", "x");
    // The link's name matches the pattern of an ended process, so the link must go while what it
    // points to stays.
    fs::create_directory_symlink(target, dir / ("qm-home-" + ended + "-link"));

    remove_stale_test_entries(dir);

    for (const Entry& entry : entries) EXPECT_EQ(fs::exists(dir / entry.name), entry.kept) << entry.name;
    // symlink_status looks at the link itself. A plain exists would follow it and also report
    // false for a link left dangling.
    EXPECT_FALSE(fs::exists(fs::symlink_status(dir / ("qm-home-" + ended + "-link"))));
    EXPECT_TRUE(fs::exists(target / "inside")) << "the sweep followed a link";
}

TEST(TempHomeSweep, HomesAreNamedAfterTheirProcess) {
    TempHome home;
    // The closing dash is part of the check: without it, number 12 would also match a name that
    // starts with 123.
    const std::string prefix = "qm-home-" + std::to_string(::getpid()) + "-";
    EXPECT_TRUE(home.path().filename().string().starts_with(prefix)) << home.path();
    EXPECT_TRUE(home.app_name().starts_with("QuillmarT" + std::to_string(::getpid()) + "-")) << home.app_name();
}

}  // namespace
}  // namespace quillmar::testing

// Starting the service when it does not answer: a daemon of its own, never the core's child.

#include <unistd.h>

#include <chrono>
#include <fstream>
#include <thread>

#include <gtest/gtest.h>

#include "host/core/state/service/service_launcher.h"
#include "tests/host/core/state/temp_dir.h"

namespace quillmar::core::state {
namespace {

using namespace std::chrono_literals;
using testing::TempDir;

// A stand-in for the service that writes its process ID and its parent's into `marker`.
std::filesystem::path writeProgram(const std::filesystem::path& dir, const std::filesystem::path& marker) {
    auto program = dir / "service";
    // The script writes a ".tmp" file and then renames it, so the marker appears with its text
    // complete. Writing to the marker directly would let a poll see it between its creation and
    // the echo, and the test would read no process IDs.
    std::ofstream(program) << "#!/bin/sh\necho \"$$ $PPID\" > '" << marker.string() << ".tmp'\nmv '" << marker.string()
                           << ".tmp' '" << marker.string() << "'\n";
    std::filesystem::permissions(program, std::filesystem::perms::owner_all);
    return program;
}

// The probe stands in for asking the service: it says yes once the script's marker exists, so the
// wait ends through the started program and not through a timer.
TEST(ServiceLauncher, StartsTheProgramDetachedAndWaitsUntilItAnswers) {
    TempDir dir;
    auto marker = dir.path() / "started";
    auto program = writeProgram(dir.path(), marker);
    int asked = 0;
    bool answered = ensureServiceAnswers(
        [&](std::chrono::milliseconds left) {
            ++asked;
            // The probe is told how much time remains, which may not exceed the whole limit of
            // 5000 ms.
            EXPECT_LE(left, 5000ms);
            return std::filesystem::exists(marker);
        },
        program, 5000ms, 20ms);
    EXPECT_TRUE(answered);
    // The first question finds no marker and causes the start, so a second one at least is needed
    // to get a yes.
    EXPECT_GE(asked, 2);
    std::ifstream in(marker);
    // Zero marks a failed read, which the check of `pid` then catches. Without it, a parent of 0
    // would pass as "not ours".
    pid_t pid = 0, parent = 0;
    in >> pid >> parent;
    EXPECT_NE(pid, 0);
    EXPECT_NE(parent, ::getpid());  // not a child of the core's process
}

TEST(ServiceLauncher, AServiceThatAnswersIsNotStartedAgain) {
    TempDir dir;
    auto marker = dir.path() / "started";
    auto program = writeProgram(dir.path(), marker);
    EXPECT_TRUE(ensureServiceAnswers([](std::chrono::milliseconds) { return true; }, program, 1000ms, 20ms));
    // A program started by mistake gets time to write its marker. Checked at once, the marker's
    // absence would prove nothing.
    std::this_thread::sleep_for(100ms);
    EXPECT_FALSE(std::filesystem::exists(marker));
}

TEST(ServiceLauncher, WithoutAProgramItGivesUpAtOnceAndNeverPassesItsLimit) {
    TempDir dir;
    auto started = std::chrono::steady_clock::now();
    // With no program or a missing one there is nothing to wait for, so both calls together must
    // end within 500 ms, far below the 2000 ms that each allows.
    EXPECT_FALSE(ensureServiceAnswers([](std::chrono::milliseconds) { return false; }, std::nullopt, 2000ms, 20ms));
    EXPECT_FALSE(ensureServiceAnswers([](std::chrono::milliseconds) { return false; }, dir.path() / "missing", 2000ms,
                                      20ms));
    EXPECT_LT(std::chrono::steady_clock::now() - started, 500ms);

    auto marker = dir.path() / "started";
    auto program = writeProgram(dir.path(), marker);
    started = std::chrono::steady_clock::now();
    // This program does start but the probe keeps saying no, so the wait runs to its 300 ms limit.
    // The bound of 1000 ms leaves room for a slow machine.
    EXPECT_FALSE(ensureServiceAnswers([](std::chrono::milliseconds) { return false; }, program, 300ms, 20ms));
    EXPECT_LT(std::chrono::steady_clock::now() - started, 1000ms);
    EXPECT_FALSE(startDetached(dir.path()).ok());  // a directory is no program
}

TEST(ServiceLauncher, TheProgramIsNamedByTheEnvironmentOrLiesBesideTheHost) {
    ::unsetenv(kServiceProgramVariable);
    // The last part of the host's path is replaced by "service". The variable is cleared first,
    // since a value inherited from the shell would win.
    EXPECT_EQ(serviceProgram(std::filesystem::path("/opt/q/bin/quillmar")), std::filesystem::path("/opt/q/bin/service"));
    EXPECT_EQ(serviceProgram(std::nullopt), std::nullopt);
    ::setenv(kServiceProgramVariable, "/elsewhere/service", 1);
    EXPECT_EQ(serviceProgram(std::filesystem::path("/opt/q/bin/quillmar")), std::filesystem::path("/elsewhere/service"));
    ::unsetenv(kServiceProgramVariable);
}

}  // namespace
}  // namespace quillmar::core::state

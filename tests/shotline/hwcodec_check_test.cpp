/*
 * Runs the hardware codec checker against a fake child in virtual time, where the sleep hook moves
 * the clock and each poll reads it, so thirty seconds of supervision pass instantly. The checker
 * finds the executable, spawns it with one argument, then sleeps a tick and polls, up to thirty
 * times. A child still running is killed and polled once more, and waited for if that poll has no
 * status. The tests read the outcome from the log, the clock and the fake's counters, and a table
 * at the end covers the text made from a wait status.
 */
#include "libs/shotline/src/common/hwcodec/hwcodec_check.h"

#include <gtest/gtest.h>
#include <sys/wait.h>

#include "tests/support/log_capture.h"

namespace {

using namespace shotline::common::hwcodec;
using namespace std::chrono;
using quillmar::testing::LogCapture;
using vorn_common::log::Level;

constexpr const char* kTarget = "shotline::common::hwcodec";
constexpr int kExited0 = 0;                 // waitpid status of exit(0)
constexpr int kKilled = SIGKILL;            // waitpid status of death by SIGKILL
constexpr milliseconds kTick{1000};

// A child in virtual time: it exits on its own at `exit_at`, or at the kill when `dies_on_kill`.
struct FakeChild final : CheckedChild {
    // A reference to the fixture's clock, so time added by the sleep hook is visible at the next
    // poll without telling the child.
    const milliseconds& now;
    milliseconds exit_at;
    bool dies_on_kill = true;
    bool kill_fails = false;
    int failing_polls = 0;  // the first polls fail
    // Takes effect after a kill, so it matters just for a child that overruns.
    bool last_poll_fails = false;

    int polls = 0;
    std::optional<milliseconds> killed_at;
    bool waited = false;

    FakeChild(const milliseconds& clock, milliseconds exit) : now(clock), exit_at(exit) {}

    // The order of the checks sets the outcome: a failing poll hides any status, and a kill wins
    // over the child's own exit. A child due after an hour but killed at 30 s thus reports the
    // signal while the clock is still far from `exit_at`. Failed polls are counted too.
    vorn_common::Result<std::optional<int>> try_wait() override {
        ++polls;
        if (polls <= failing_polls || (last_poll_fails && killed_at))
            return vorn_common::make_error(vorn_common::ErrorKind::Other, "waitpid: Interrupted");
        if (killed_at && dies_on_kill) return std::optional<int>(kKilled);
        if (now >= exit_at) return std::optional<int>(kExited0);
        return std::optional<int>();
    }
    // The time is noted even when the kill fails, and `dies_on_kill` decides alone whether the
    // child ends. A test that wants a survivor of a failed kill has to set both fields.
    vorn_common::Status kill() override {
        killed_at = now;
        if (kill_fails) return vorn_common::make_error(vorn_common::ErrorKind::Other, "kill: Operation not permitted");
        return {};
    }
    vorn_common::Result<int> wait() override {
        waited = true;
        return kKilled;
    }
};

class HwCodecChecker : public testing::Test {
protected:
    // The hooks hold pointers to this fixture and to the child, so the returned system must not be
    // run after either is gone. Spawning notes its program and arguments, which lets a test tell
    // whether it was reached.
    CheckerSystem system(FakeChild* child) {
        CheckerSystem s;
        s.tick = kTick;
        s.executable = [] { return vorn_common::Result<std::filesystem::path>(std::filesystem::path("/opt/q/bin/service")); };
        s.spawn = [this, child](const std::filesystem::path& program, const std::vector<std::string>& args)
            -> vorn_common::Result<std::unique_ptr<CheckedChild>> {
            program_ = program;
            args_ = args;
            return std::unique_ptr<CheckedChild>(new Forward(child));
        };
        // The one place where virtual time advances; polls and kills take no time.
        s.sleep = [this](milliseconds d) { now_ += d; };
        return s;
    }

    // The checker owns the child it spawned; the test keeps looking at the same fake.
    struct Forward final : CheckedChild {
        explicit Forward(FakeChild* c) : c_(c) {}
        vorn_common::Result<std::optional<int>> try_wait() override { return c_->try_wait(); }
        vorn_common::Status kill() override { return c_->kill(); }
        vorn_common::Result<int> wait() override { return c_->wait(); }
        FakeChild* c_;
    };

    milliseconds now_{0};
    std::filesystem::path program_;
    std::vector<std::string> args_;
};

TEST_F(HwCodecChecker, AChildExitingAfter2Point5TicksIsNoticedAtTheThirdPollAndNeverKilled) {
    LogCapture capture;
    // The polls at 1000 and 2000 ms find it running, and the one at 3000 ms is the first after its
    // exit at 2500 ms.
    FakeChild child(now_, milliseconds(2500));
    run_hwcodec_checker(system(&child));
    EXPECT_EQ(program_, "/opt/q/bin/service");
    EXPECT_EQ(args_, std::vector<std::string>{"--check-hwcodec-config"});
    EXPECT_EQ(child.polls, 3);
    EXPECT_FALSE(child.killed_at);
    EXPECT_EQ(now_, milliseconds(3030));  // reported 30 ms after the third poll
    EXPECT_EQ(capture.lines(kTarget, Level::Info),
              std::vector<std::string>{"Check hwcodec config, exit with: exit status: 0"});
}

TEST_F(HwCodecChecker, AChildThatNeverExitsIsKilledAfterTheThirtiethPoll) {
    LogCapture capture;
    // One hour lies far beyond thirty ticks of 1000 ms, so the child cannot end by itself before
    // the kill.
    FakeChild child(now_, hours(1));
    run_hwcodec_checker(system(&child));
    ASSERT_TRUE(child.killed_at);
    EXPECT_EQ(*child.killed_at, milliseconds(30000));
    EXPECT_EQ(child.polls, 31);  // 30 polls and the one after the kill
    EXPECT_EQ(now_, milliseconds(30030));
    EXPECT_FALSE(child.waited);
    EXPECT_EQ(capture.lines(kTarget, Level::Info),
              std::vector<std::string>{"Check hwcodec config, exit with: signal: 9 (SIGKILL)"});
}

TEST_F(HwCodecChecker, FailedPollsAreIgnored) {
    LogCapture capture;
    FakeChild child(now_, milliseconds(500));
    // The child is gone after 500 ms, but the polls at 1000 and 2000 ms fail. They neither end the
    // loop nor lead to a kill, and the third poll still collects the status.
    child.failing_polls = 2;
    run_hwcodec_checker(system(&child));
    EXPECT_EQ(child.polls, 3);
    EXPECT_FALSE(child.killed_at);
    EXPECT_EQ(capture.lines(kTarget, Level::Info),
              std::vector<std::string>{"Check hwcodec config, exit with: exit status: 0"});
}

TEST_F(HwCodecChecker, AChildStillRunningAfterTheKillIsWaitedFor) {
    LogCapture capture;
    FakeChild child(now_, hours(1));
    child.dies_on_kill = false;
    // A failed kill is logged at debug level and does not stop the checker: the last poll finds no
    // status, and the blocking wait delivers it.
    child.kill_fails = true;
    run_hwcodec_checker(system(&child));
    EXPECT_TRUE(child.waited);
    EXPECT_EQ(capture.lines(kTarget, Level::Debug),
              std::vector<std::string>{"Failed to kill the checker: kill: Operation not permitted"});
    EXPECT_EQ(capture.lines(kTarget, Level::Info),
              (std::vector<std::string>{"Check hwcodec config, status not ready yet, let's really wait",
                                        "Check hwcodec config, wait result: signal: 9 (SIGKILL)"}));
}

TEST_F(HwCodecChecker, AFailingLastPollIsAnErrorAndTheChildIsNotWaitedFor) {
    LogCapture capture;
    FakeChild child(now_, hours(1));
    // The thirty polls before the kill succeed without a status; the 31st fails, which ends the
    // check with an error instead of a wait.
    child.last_poll_fails = true;
    run_hwcodec_checker(system(&child));
    EXPECT_FALSE(child.waited);
    EXPECT_EQ(capture.lines(kTarget, Level::Error),
              std::vector<std::string>{"Check hwcodec config, error attempting to wait: waitpid: Interrupted"});
    EXPECT_TRUE(capture.lines(kTarget, Level::Info).empty());
}

TEST_F(HwCodecChecker, EndsSilentlyWithoutAnExecutableOrAChild) {
    LogCapture capture;
    FakeChild child(now_, milliseconds(0));
    auto no_exe = system(&child);
    no_exe.executable = [] {
        return vorn_common::Result<std::filesystem::path>(vorn_common::make_error(vorn_common::ErrorKind::NotFound, "x"));
    };
    run_hwcodec_checker(no_exe);
    auto dir_only = system(&child);
    // A path that ends in a slash has an empty filename and so names no program. The checker stops
    // before spawning, which `program_` shows by staying empty.
    dir_only.executable = [] { return vorn_common::Result<std::filesystem::path>(std::filesystem::path("/opt/q/")); };
    run_hwcodec_checker(dir_only);
    EXPECT_TRUE(program_.empty());
    auto no_child = system(&child);
    no_child.spawn = [](const std::filesystem::path&, const std::vector<std::string>&)
        -> vorn_common::Result<std::unique_ptr<CheckedChild>> {
        return vorn_common::make_error(vorn_common::ErrorKind::NotFound, "posix_spawn: No such file or directory");
    };
    run_hwcodec_checker(no_child);
    EXPECT_EQ(child.polls, 0);
    // The clock has not moved, so all three runs ended before their first sleep.
    EXPECT_EQ(now_, milliseconds(0));
    EXPECT_TRUE(capture.records().empty());
}

struct StatusCase {
    int status;
    const char* text;
    friend void PrintTo(const StatusCase& c, std::ostream* os) { *os << c.text; }
};

class ExitStatusText : public testing::TestWithParam<StatusCase> {};

TEST_P(ExitStatusText, NamesTheCodeOrTheSignal) { EXPECT_EQ(exit_status_text(GetParam().status), GetParam().text); }

// In a wait status the exit code sits in the second byte, so 255 << 8 is exit code 255, and a
// signal number sits in the low seven bits. Bit 0x80 marks a core dump: 11 | 0x80 is 139 and still
// names signal 11.
INSTANTIATE_TEST_SUITE_P(Table, ExitStatusText,
                         testing::Values(StatusCase{0, "exit status: 0"}, StatusCase{1 << 8, "exit status: 1"},
                                         StatusCase{255 << 8, "exit status: 255"},
                                         StatusCase{SIGKILL, "signal: 9 (SIGKILL)"},
                                         StatusCase{SIGSEGV | 0x80, "signal: 11 (SIGSEGV) (core dumped)"}));

}  // namespace

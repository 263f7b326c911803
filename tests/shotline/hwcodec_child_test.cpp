/*
 * Runs the checker with real processes by writing a shell script to a temporary directory and
 * putting its path in place of the executable in the default system. What the script leaves on
 * disk and what the checker logs are then compared. With 50 ms ticks, thirty polls take about 1.5
 * s before an overrunning script is killed.
 */
#include "libs/shotline/src/common/hwcodec/hwcodec_check.h"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <fstream>

#include "tests/support/log_capture.h"

namespace {

using namespace shotline::common::hwcodec;
using quillmar::testing::LogCapture;
using vorn_common::log::Level;

constexpr const char* kTarget = "shotline::common::hwcodec";

// Real child processes: shell scripts standing in for the own executable, with 50 ms ticks.
class HwCodecChildProcess : public testing::Test {
protected:
    void SetUp() override {
        // mkdtemp writes the chosen name over the X's, so this has to be a writable array and not
        // a pointer to a literal.
        char tmpl[] = "/tmp/qm-hwcodec-XXXXXX";
        ASSERT_NE(mkdtemp(tmpl), nullptr);
        dir_ = tmpl;
    }
    void TearDown() override { std::filesystem::remove_all(dir_); }

    CheckerSystem with_script(const std::string& body) {
        const auto script = dir_ / "service";
        // The temporary stream is closed at the end of this statement; a script still open for
        // writing could fail to start.
        std::ofstream(script) << "#!/bin/sh\n" << body << "\n";
        chmod(script.c_str(), 0700);
        auto system = default_checker_system();
        system.executable = [script] { return vorn_common::Result<std::filesystem::path>(script); };
        system.tick = std::chrono::milliseconds(50);
        return system;
    }

    std::filesystem::path dir_;
};

TEST_F(HwCodecChildProcess, PassesTheCheckArgumentAndLogsTheExitCode) {
    LogCapture capture;
    const auto seen = dir_ / "args";
    run_hwcodec_checker(with_script("echo \"$@\" > " + seen.string() + "; exit 3"));
    EXPECT_EQ(capture.lines(kTarget, Level::Info),
              std::vector<std::string>{"Check hwcodec config, exit with: exit status: 3"});
    std::string args;
    std::getline(std::ifstream(seen), args);
    EXPECT_EQ(args, "--check-hwcodec-config");
}

TEST_F(HwCodecChildProcess, KillsAChildThatOverrunsAndReapsIt) {
    LogCapture capture;
    const auto pid_file = dir_ / "pid";
    // `exec` lets sleep take over the shell's pid, so the pid in the file is the one killed.
    // Without it the shell would die and leave sleep running.
    run_hwcodec_checker(with_script("echo $$ > " + pid_file.string() + "; exec sleep 600"));
    const auto lines = capture.lines(kTarget, Level::Info);
    ASSERT_FALSE(lines.empty());
    // Either text is right, depending on whether the killed process has already ended at the last
    // poll or is collected by the wait.
    EXPECT_TRUE(lines.back() == "Check hwcodec config, exit with: signal: 9 (SIGKILL)" ||
                lines.back() == "Check hwcodec config, wait result: signal: 9 (SIGKILL)")
        << lines.back();
    pid_t pid = 0;
    std::ifstream(pid_file) >> pid;
    ASSERT_GT(pid, 0);
    // Signal 0 just tests whether the pid exists. A dead but unreaped child would still be found,
    // so the failure proves that its status was collected.
    EXPECT_NE(kill(pid, 0), 0);  // reaped: the pid is gone
}

TEST_F(HwCodecChildProcess, AProgramThatCannotStartEndsSilently) {
    LogCapture capture;
    auto system = default_checker_system();
    system.executable = [this] { return vorn_common::Result<std::filesystem::path>(dir_ / "missing"); };
    run_hwcodec_checker(system);
    EXPECT_TRUE(capture.records().empty());
}

}  // namespace

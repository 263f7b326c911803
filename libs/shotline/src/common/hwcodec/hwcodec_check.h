#pragma once

#include <chrono>
#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "libs/vorn_common/src/result.h"

namespace shotline::common::hwcodec {

// A started child process, as the checker watches it. Statuses are waitpid() statuses.
class CheckedChild {
public:
    virtual ~CheckedChild() = default;
    // The status when the child has exited (and is reaped), nullopt while it runs.
    virtual vorn_common::Result<std::optional<int>> try_wait() = 0;
    virtual vorn_common::Status kill() = 0;
    // Blocks until the child has exited.
    virtual vorn_common::Result<int> wait() = 0;
};

// What the checker uses of the system, replaceable in tests.
struct CheckerSystem {
    std::function<vorn_common::Result<std::filesystem::path>()> executable;
    std::function<vorn_common::Result<std::unique_ptr<CheckedChild>>(const std::filesystem::path& program,
                                                                      const std::vector<std::string>& args)>
        spawn;
    std::function<void(std::chrono::milliseconds)> sleep;
    std::chrono::milliseconds tick{1000};  // the pause before each poll
};

// The running executable, posix_spawn with inherited standard streams, environment and working
// directory, and a sleep that continues after a signal.
CheckerSystem default_checker_system();

// "exit status: 3", "signal: 9 (SIGKILL)".
std::string exit_status_text(int wait_status);

// Starts the own executable with "--check-hwcodec-config", polls it once per tick at most 30 times,
// kills it when it is still running, and logs its exit status. Runs on the checker thread.
void run_hwcodec_checker(const CheckerSystem& system);
void run_hwcodec_checker();

// Starts `checker` (by default run_hwcodec_checker) on a detached thread, at most once per process,
// unless the option "enable-hwcodec" is exactly "N" or a record was received already; those two
// refusals leave the once-only guard unused, so a later request can still start the check. True when
// this call started the checker.
bool start_hwcodec_check(std::function<void()> checker = [] { run_hwcodec_checker(); });

}  // namespace shotline::common::hwcodec

#include "libs/shotline/src/common/hwcodec/hwcodec_check.h"

#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <mutex>
#include <system_error>
#include <thread>

#include <fmt/format.h>

#include "libs/shotline/src/common/hwcodec/hwcodec_store.h"
#include "libs/vorn_common/src/config/options.h"
#include "libs/vorn_common/src/lib/current_exe.h"
#include "libs/vorn_common/src/log/log.h"

extern char** environ;

namespace shotline::common::hwcodec {
namespace {

constexpr const char* kTarget = "shotline::common::hwcodec";
constexpr int kPolls = 30;
constexpr std::chrono::milliseconds kAfterKill{30};

vorn_common::Error os_error(const char* what) {
    return vorn_common::make_error(vorn_common::ErrorKind::Other, fmt::format("{}: {}", what, std::strerror(errno)));
}

class PosixChild final : public CheckedChild {
public:
    explicit PosixChild(pid_t pid) : pid_(pid) {}

    vorn_common::Result<std::optional<int>> try_wait() override {
        int status = 0;
        pid_t r;
        do r = waitpid(pid_, &status, WNOHANG);
        while (r < 0 && errno == EINTR);
        if (r < 0) return os_error("waitpid");
        if (r == 0) return std::optional<int>();
        return std::optional<int>(status);
    }

    vorn_common::Status kill() override {
        if (::kill(pid_, SIGKILL) != 0) return os_error("kill");
        return {};
    }

    vorn_common::Result<int> wait() override {
        int status = 0;
        pid_t r;
        do r = waitpid(pid_, &status, 0);
        while (r < 0 && errno == EINTR);
        if (r < 0) return os_error("waitpid");
        return status;
    }

private:
    pid_t pid_;
};

vorn_common::Result<std::unique_ptr<CheckedChild>> posix_spawn_child(const std::filesystem::path& program,
                                                                     const std::vector<std::string>& args) {
    std::vector<std::string> owned;
    owned.push_back(program.string());
    owned.insert(owned.end(), args.begin(), args.end());
    std::vector<char*> argv;
    for (auto& a : owned) argv.push_back(a.data());
    argv.push_back(nullptr);
    pid_t pid = 0;
    const int rc = posix_spawn(&pid, owned[0].c_str(), nullptr, nullptr, argv.data(), environ);
    if (rc != 0) {
        errno = rc;
        return os_error("posix_spawn");
    }
    return std::unique_ptr<CheckedChild>(std::make_unique<PosixChild>(pid));
}

void report_status(const char* prefix, vorn_common::Result<int> status) {
    if (status)
        VORN_INFO(kTarget, "{}{}", prefix, exit_status_text(*status));
    else
        VORN_INFO(kTarget, "{}{}", prefix, status.error().text);
}

}  // namespace

std::string exit_status_text(int wait_status) {
    if (WIFEXITED(wait_status)) return fmt::format("exit status: {}", WEXITSTATUS(wait_status));
    if (WIFSIGNALED(wait_status)) {
        const int sig = WTERMSIG(wait_status);
        const char* abbrev = sigabbrev_np(sig);
        return fmt::format("signal: {}{}{}", sig, abbrev ? fmt::format(" (SIG{})", abbrev) : std::string(),
                           WCOREDUMP(wait_status) ? " (core dumped)" : "");
    }
    return fmt::format("unrecognised wait status: {}", wait_status);
}

CheckerSystem default_checker_system() {
    CheckerSystem system;
    system.executable = vorn_common::lib::current_exe;
    system.spawn = posix_spawn_child;
    system.sleep = [](std::chrono::milliseconds d) { std::this_thread::sleep_for(d); };
    return system;
}

void run_hwcodec_checker(const CheckerSystem& system) {
    const auto program = system.executable();
    if (!program || !program->has_filename()) return;
    auto spawned = system.spawn(*program, {"--check-hwcodec-config"});
    if (!spawned) return;
    CheckedChild& child = **spawned;

    std::optional<int> exited;
    for (int poll = 0; poll < kPolls && !exited; ++poll) {
        system.sleep(system.tick);
        if (auto status = child.try_wait(); status && *status) exited = **status;
    }
    if (!exited) {
        if (auto killed = child.kill(); !killed) VORN_DEBUG(kTarget, "Failed to kill the checker: {}", killed.error().text);
    }
    system.sleep(kAfterKill);

    if (exited) {
        report_status("Check hwcodec config, exit with: ", *exited);
        return;
    }
    auto last = child.try_wait();
    if (!last) {
        VORN_ERROR(kTarget, "Check hwcodec config, error attempting to wait: {}", last.error().text);
    } else if (*last) {
        report_status("Check hwcodec config, exit with: ", **last);
    } else {
        VORN_INFO(kTarget, "Check hwcodec config, status not ready yet, let's really wait");
        report_status("Check hwcodec config, wait result: ", child.wait());
    }
}

void run_hwcodec_checker() { run_hwcodec_checker(default_checker_system()); }

bool start_hwcodec_check(std::function<void()> checker) {
    if (vorn_common::config::get_option("enable-hwcodec") == "N") return false;
    if (hwcodec_config_received()) return false;
    static std::once_flag guard;
    bool started = false;
    std::call_once(guard, [&] {
        try {
            std::thread(std::move(checker)).detach();
            started = true;
        } catch (const std::system_error& e) {  // no thread: the check is not made in this process
            VORN_ERROR(kTarget, "Failed to start the hwcodec checker: {}", e.what());
        }
    });
    return started;
}

}  // namespace shotline::common::hwcodec

/*
 * Finds the service program, starts it detached and polls until it answers. ensureServiceAnswers()
 * starts the program at most once, and only after a first request went unanswered.
 * serviceProgram() merely builds a path; startDetached() checks that it is an executable file. A
 * service that fails after the start shows only as requests that stay unanswered.
 */
#include "host/core/state/service/service_launcher.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <string>
#include <thread>

#include "libs/vorn_common/src/log/log.h"

namespace quillmar::core::state {
namespace {

using vorn_common::Error;
using vorn_common::ErrorKind;

constexpr const char* kLogTarget = "quillmar_core::service";

}  // namespace

std::optional<std::filesystem::path> serviceProgram(const std::optional<std::filesystem::path>& hostExecutable) {
    // A variable set to the empty text counts as unset.
    if (const char* named = std::getenv(kServiceProgramVariable); named && *named) return std::filesystem::path(named);
    // A bare name such as "host" has no directory to look in and gives none; "/opt/q/host" gives
    // "/opt/q/service".
    if (!hostExecutable || !hostExecutable->has_parent_path()) return std::nullopt;
    return hostExecutable->parent_path() / "service";
}

vorn_common::Status startDetached(const std::filesystem::path& program) {
    struct stat info {};
    if (::stat(program.c_str(), &info) != 0 || !S_ISREG(info.st_mode) || ::access(program.c_str(), X_OK) != 0)
        return Error{ErrorKind::NotFound, "no service program at " + program.string()};
    // Everything the children need is made before fork: after it only async-signal-safe calls.
    const std::string path = program.string();
    // execv takes pointers to non-const characters but does not write through them, hence the
    // cast; `path` must stay alive until the exec.
    char* const argv[] = {const_cast<char*>(path.c_str()), nullptr};
    pid_t child = ::fork();
    if (child < 0) return Error{ErrorKind::Other, std::string("fork: ") + std::strerror(errno)};
    if (child == 0) {
        // The middle child starts a session of its own and leaves at once, so the service is
        // nobody's child here and is never left as a zombie of the core's process.
        ::setsid();
        pid_t daemon = ::fork();
        if (daemon == 0) {
            // The copies made by dup2 do not inherit O_CLOEXEC, so they stay open across the exec
            // while the extra descriptor closes. If the open fails, the inherited streams are
            // kept.
            int null = ::open("/dev/null", O_RDWR | O_CLOEXEC);
            if (null >= 0) {
                ::dup2(null, STDIN_FILENO);
                ::dup2(null, STDOUT_FILENO);
                ::dup2(null, STDERR_FILENO);
            }
            ::execv(argv[0], argv);
            ::_exit(127);
        }
        ::_exit(daemon < 0 ? 1 : 0);
    }
    int status = 0;
    // A signal can interrupt the wait, which is then repeated so that the middle child is reaped.
    while (::waitpid(child, &status, 0) < 0 && errno == EINTR) {
    }
    // This status is the middle child's and tells only whether the second fork worked. The 127 of
    // a failed exec belongs to the daemon and is not seen here.
    if (!WIFEXITED(status) || WEXITSTATUS(status) != 0) return Error{ErrorKind::Other, "cannot start the service"};
    return {};
}

bool ensureServiceAnswers(const std::function<bool(std::chrono::milliseconds)>& answers,
                          const std::optional<std::filesystem::path>& program, std::chrono::milliseconds limit,
                          std::chrono::milliseconds poll) {
    using namespace std::chrono;
    const auto deadline = steady_clock::now() + limit;
    auto left = [&] { return duration_cast<milliseconds>(deadline - steady_clock::now()); };
    if (answers(left())) return true;
    if (!program) {
        VORN_WARN(kLogTarget, "the service does not answer and no service program is known");
        return false;
    }
    if (auto started = startDetached(*program); !started.ok()) {
        VORN_WARN(kLogTarget, "the service does not answer: {}", started.error().text);
        return false;
    }
    VORN_INFO(kLogTarget, "started the service {}", program->string());
    // Stops once a further sleep would use up the time: with a poll of 200 ms and 150 ms left it
    // gives up instead of overrunning the limit.
    while (left() > poll) {
        std::this_thread::sleep_for(poll);
        if (answers(left())) return true;
    }
    return false;
}

}  // namespace quillmar::core::state

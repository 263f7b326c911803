/*
 * Runs a command over a pipe, draining its output before waiting for it to end.
 */
#include "tests/support/run_command.h"

#include <sys/wait.h>

#include <cstdio>

namespace quillmar::testing {

CommandOutcome run_command(const std::string& command) {
    CommandOutcome r{-1, {}};
    FILE* pipe = ::popen(command.c_str(), "r");
    if (!pipe) return r;
    char buffer[4096];
    while (size_t n = std::fread(buffer, 1, sizeof buffer, pipe)) r.out.append(buffer, n);
    const int raw = ::pclose(pipe);
    // A command killed by a signal has no exit status and gives -1; "exit 3" gives 3.
    r.status = raw != -1 && WIFEXITED(raw) ? WEXITSTATUS(raw) : -1;
    return r;
}

}  // namespace quillmar::testing

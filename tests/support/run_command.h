#pragma once

#include <string>

namespace quillmar::testing {

struct CommandOutcome {
    int status;       // the exit status, or -1 when the command could not run or did not exit
    std::string out;  // everything it wrote on standard output
};

// Runs `command` through the shell and collects its standard output.
CommandOutcome run_command(const std::string& command);

}  // namespace quillmar::testing

#pragma once

#include <memory>
#include <string_view>

#include "libs/vorn_common/src/log/log.h"

namespace vorn_common::lib {

// The environment variable that holds the log level specification.
inline constexpr const char* kLogLevelVariable = "QUILLMAR_LOG";

// Sets up the program's logging once per process: files under the log directory of the
// configuration store joined with `name`, named after the executable, rotated daily with 31 old
// files kept, at the level that QUILLMAR_LOG specifies (else "debug"); lines are also copied to the
// standard error stream when it is a terminal. Installs the logger as the process-wide one and
// returns it. A second call, a logger already installed, or a directory that cannot be made give
// no handle and change nothing. Releasing the handle leaves the installed logger in place.
std::shared_ptr<log::Logger> init_log(bool is_async, std::string_view name);

}  // namespace vorn_common::lib

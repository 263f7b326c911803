#pragma once

#include <filesystem>

#include "libs/vorn_common/src/result.h"

namespace vorn_common::lib {

// The path of the running executable as the system reports it (/proc/self/exe), not resolved further.
Result<std::filesystem::path> current_exe();

}  // namespace vorn_common::lib

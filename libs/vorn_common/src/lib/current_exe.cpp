/*
 * Finds the running program's path by reading the /proc/self/exe link, and turns a failed or empty
 * read into a NotFound error.
 */
#include "libs/vorn_common/src/lib/current_exe.h"

#include <system_error>

namespace vorn_common::lib {

Result<std::filesystem::path> current_exe() {
    std::error_code ec;
    auto path = std::filesystem::read_symlink("/proc/self/exe", ec);
    if (ec || path.empty()) return make_error(ErrorKind::NotFound, "cannot determine the executable: " + ec.message());
    return path;
}

}  // namespace vorn_common::lib

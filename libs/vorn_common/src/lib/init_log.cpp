/*
 * Builds the program's logger from the configured directory, the executable's name and the
 * environment, installs it in the facade and only then opens the facade's level gate. A failed
 * step returns null before the gate is touched.
 */
#include "libs/vorn_common/src/lib/init_log.h"

#include <unistd.h>

#include <cstdlib>
#include <mutex>

#include "libs/vorn_common/src/config/names.h"
#include "libs/vorn_common/src/lib/current_exe.h"
#include "libs/vorn_common/src/lib/service_logger.h"

namespace vorn_common::lib {
namespace {

std::shared_ptr<log::Logger> set_up(bool is_async, std::string_view name) {
    LogSetup setup;
    setup.dir = config::log_dir() / std::filesystem::path(name);
    const auto exe = current_exe();
    setup.base_name = exe ? exe->stem().string() : std::string(name);
    setup.spec = level_spec_or_debug(std::getenv(kLogLevelVariable));
    setup.is_async = is_async;
    setup.copy_to_stderr = isatty(STDERR_FILENO) == 1;
    auto logger = build_service_logger(setup);
    if (!logger) return nullptr;
    if (!log::install(*logger)) return nullptr;
    // The gate starts at Off, so without this line the logging macros would drop their records.
    // The most verbose level of the specification is used so that no module is cut off before its
    // own directive is consulted.
    log::set_max_level((*logger)->spec().max_level());
    return *logger;
}

}  // namespace

std::shared_ptr<log::Logger> init_log(bool is_async, std::string_view name) {
    static std::once_flag once;
    std::shared_ptr<log::Logger> handle;
    std::call_once(once, [&] { handle = set_up(is_async, name); });
    return handle;
}

}  // namespace vorn_common::lib

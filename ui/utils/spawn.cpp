#include "ui/utils/spawn.h"

#include <exception>

#include "libs/vorn_common/src/log/log.h"
#include "ui/utils/timer.h"

namespace quillmar::utils {

namespace {

// The task and the prefix are parameters, not lambda captures, so the coroutine frame owns them.
QCoro::Task<> guarded(QCoro::Task<> task, std::string what) {
    try {
        co_await task;
    } catch (const DelayDropped&) {
        // Its timers went away while it waited: the task ends, which is no failure.
    } catch (const std::exception& e) {
        VORN_WARN("ui", "{}: {}", what, e.what());
    } catch (...) {
        VORN_WARN("ui", "{}: unknown error", what);
    }
}

}  // namespace

void spawn(QCoro::Task<> task, std::string what) { (void)guarded(std::move(task), std::move(what)); }

}  // namespace quillmar::utils

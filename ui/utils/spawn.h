#pragma once

#include <string>

#include <qcoro/qcorotask.h>

namespace quillmar::utils {

// Runs a task that nobody awaits. A failure is logged with `what` as its prefix instead of
// vanishing with the task; a task ended by a dropped delay (`DelayDropped`) ends silently.
void spawn(QCoro::Task<> task, std::string what);

}  // namespace quillmar::utils

#pragma once

#include <exception>
#include <memory>
#include <optional>
#include <type_traits>

#include <qcoro/qcorotask.h>

namespace quillmar::testing {

// Where a started task stands: finished with a value, failed, or still waiting.
template <class T>
struct TaskOutcome {
    bool done = false;
    std::exception_ptr error;
    std::conditional_t<std::is_void_v<T>, bool, std::optional<T>> value{};
};

namespace detail {

template <class T>
QCoro::Task<> watch(QCoro::Task<T> task, std::shared_ptr<TaskOutcome<T>> outcome) {
    try {
        if constexpr (std::is_void_v<T>) {
            co_await task;
        } else {
            outcome->value = co_await task;
        }
    } catch (...) {
        outcome->error = std::current_exception();
    }
    outcome->done = true;
}

}  // namespace detail

// Starts watching a task; the outcome fills in whenever the task ends (at once when everything it
// awaits is already complete).
template <class T>
std::shared_ptr<TaskOutcome<T>> start(QCoro::Task<T> task) {
    auto outcome = std::make_shared<TaskOutcome<T>>();
    (void)detail::watch(std::move(task), outcome);
    return outcome;
}

}  // namespace quillmar::testing

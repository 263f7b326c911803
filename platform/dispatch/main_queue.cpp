/*
 * Holds work in a locked first-in, first-out queue and runs it one item at a time on whichever
 * thread drains it. Queuing an item also asks the executor, when one is set, to arrange a drain.
 */
#include "platform/dispatch/main_queue.h"

#include <utility>

namespace platform::dispatch {

void Queue::async(Work work) {
    Executor executor;
    {
        std::lock_guard lock(mu_);
        items_.push_back(std::move(work));
        executor = executor_;
    }
    // Called on a copy after mu_ is released, so the executor may use the queue without
    // deadlocking on it.
    if (executor) hand_over(executor);
}

std::size_t Queue::drain() {
    std::lock_guard running(run_mu_);
    std::size_t ran = 0;
    for (;;) {
        Work work;
        {
            std::lock_guard lock(mu_);
            if (items_.empty()) return ran;
            work = std::move(items_.front());
            items_.pop_front();
        }
        // Runs without mu_ held, so an item can queue more work, which this same loop then picks
        // up.
        work();
        ++ran;
    }
}

std::size_t Queue::pending() const {
    std::lock_guard lock(mu_);
    return items_.size();
}

void Queue::set_executor(Executor executor) {
    bool waiting;
    {
        std::lock_guard lock(mu_);
        executor_ = executor;
        waiting = !items_.empty();
    }
    if (executor && waiting) hand_over(executor);
}

void Queue::hand_over(const Executor& executor) {
    executor([this] { drain(); });
}

std::shared_ptr<Queue> main_queue() {
    static const std::shared_ptr<Queue> queue = std::make_shared<Queue>();
    return queue;
}

}  // namespace platform::dispatch

#pragma once

#include <cstddef>
#include <deque>
#include <functional>
#include <memory>
#include <mutex>

// Stand-in for the process's main dispatch queue: a serial queue whose work items run later, one
// after another, in the order they were queued, on the thread that services the queue.
namespace platform::dispatch {

using Work = std::function<void()>;
// Hands a call that runs the queued items to the loop of the thread that services the queue;
// the loop must make that call later, on its own thread, while the queue is alive.
using Executor = std::function<void(std::function<void()> run_pending)>;

class Queue {
  public:
    // Queues `work` and returns at once. Safe from any thread.
    void async(Work work);
    // Runs queued items in order until none is left, items queued meanwhile included, and
    // returns how many ran. Two drains never run items at the same time.
    std::size_t drain();
    std::size_t pending() const;
    // Lets a loop service the queue: from now on each queued item asks the executor to drain
    // the queue, and items already waiting are handed over at once. An empty executor stops the
    // hand-over; items then wait for drain().
    void set_executor(Executor executor);

  private:
    void hand_over(const Executor& executor);

    mutable std::mutex mu_;
    std::mutex run_mu_;
    std::deque<Work> items_;
    Executor executor_;
};

// A new reference to the process's main queue, which lives until the process ends.
std::shared_ptr<Queue> main_queue();

}  // namespace platform::dispatch

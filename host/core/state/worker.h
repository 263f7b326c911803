#pragma once

#include <condition_variable>
#include <deque>
#include <functional>
#include <memory>
#include <mutex>
#include <thread>

namespace quillmar::core::state {

// One background thread that runs the core's slow work (requests to the service, files, the
// network) in the order it was posted, so a window's event loop never waits for it and a task
// posted after another from the same window runs after it. Tasks still queued when the worker
// is destroyed run before the thread ends.
class Worker {
  public:
    Worker();
    ~Worker();
    Worker(const Worker&) = delete;
    Worker& operator=(const Worker&) = delete;

    // Takes move-only callables (a task usually owns the reply it answers).
    template <class F>
    void post(F&& task) {
        auto holder = std::make_shared<std::decay_t<F>>(std::forward<F>(task));
        enqueue([holder] { (*holder)(); });
    }

  private:
    void enqueue(std::function<void()> task);
    void run();

    std::mutex m_mutex;
    std::condition_variable m_wake;
    std::deque<std::function<void()>> m_tasks;
    bool m_stopping = false;
    std::thread m_thread;
};

}  // namespace quillmar::core::state

#include "host/core/state/worker.h"

#include <exception>

#include "libs/vorn_common/src/log/log.h"

namespace quillmar::core::state {

Worker::Worker() : m_thread([this] { run(); }) {}

Worker::~Worker() {
    {
        std::lock_guard lock(m_mutex);
        m_stopping = true;
    }
    m_wake.notify_all();
    m_thread.join();
}

void Worker::enqueue(std::function<void()> task) {
    {
        std::lock_guard lock(m_mutex);
        m_tasks.push_back(std::move(task));
    }
    m_wake.notify_one();
}

void Worker::run() {
    for (;;) {
        std::function<void()> task;
        {
            std::unique_lock lock(m_mutex);
            m_wake.wait(lock, [this] { return m_stopping || !m_tasks.empty(); });
            if (m_tasks.empty()) return;
            task = std::move(m_tasks.front());
            m_tasks.pop_front();
        }
        try {
            task();
        } catch (const std::exception& e) {
            // A task answers its own reply; one that throws is dropped (its reply answers the
            // drop when destroyed) and the next task runs.
            VORN_ERROR("quillmar_core", "a background task failed: {}", e.what());
        }
    }
}

}  // namespace quillmar::core::state

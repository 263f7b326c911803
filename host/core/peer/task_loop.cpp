/*
 * Runs posted tasks and timers one at a time on a thread of each loop, with the time taken from a
 * Clock: the steady clock, or one moved by hand. post() and postAfter() only queue under the
 * loop's mutex and notify; run() takes a due timer first, then the oldest ready task, and
 * otherwise sleeps until notified or until the next deadline. A manual clock reaches sleeping
 * loops through wake(), so each loop registers with its clock when built and leaves it in stop().
 * drain() sleeps on a second condition variable, which run() notifies when it finds nothing to do.
 */
#include "host/core/peer/task_loop.h"

#include <pthread.h>

#include <utility>

namespace quillmar::core::peer {
namespace {

class RealClock : public Clock {
  public:
    std::chrono::milliseconds now() const override {
        return std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now() - m_start);
    }
    bool manual() const override { return false; }
    void waitUntil(std::condition_variable& wake, std::unique_lock<std::mutex>& lock,
                   std::chrono::milliseconds deadline) override {
        wake.wait_until(lock, m_start + deadline);
    }

  private:
    std::chrono::steady_clock::time_point m_start = std::chrono::steady_clock::now();
};

}  // namespace

Clock& realClock() {
    // Never destroyed: a core destroyed at exit still runs its peers' last tasks on it.
    static auto* clock = new RealClock();
    return *clock;
}

std::chrono::milliseconds ManualClock::now() const {
    std::lock_guard lock(m_mutex);
    return m_now;
}

void ManualClock::waitUntil(std::condition_variable& wake, std::unique_lock<std::mutex>& lock,
                            std::chrono::milliseconds) {
    // Only advance() moves the time, and it wakes every watching loop.
    wake.wait(lock);
}

void ManualClock::watch(TaskLoop* loop) {
    std::lock_guard lock(m_mutex);
    m_loops.insert(loop);
}

void ManualClock::unwatch(TaskLoop* loop) {
    std::lock_guard lock(m_mutex);
    m_loops.erase(loop);
}

void ManualClock::advance(std::chrono::milliseconds by) {
    std::set<TaskLoop*> loops;
    {
        std::lock_guard lock(m_mutex);
        m_now += by;
        // Copied so that wake() runs without the clock's mutex. A loop reads now() while it holds
        // its own mutex, so holding the clock's here while taking the loop's could deadlock.
        loops = m_loops;
    }
    for (auto* loop : loops) loop->wake();
}

TaskLoop::TaskLoop(Clock& clock, std::string name) : m_clock(clock), m_name(std::move(name)) {
    // Registered before the thread starts, so a manual clock cannot move unnoticed once the loop
    // waits on it.
    m_clock.watch(this);
    m_thread = std::thread([this] { run(); });
}

TaskLoop::~TaskLoop() { stop(); }

// May be called again, as the destructor does after an explicit stop: the thread is then no longer
// joinable. A task of this loop must not call it, since a thread cannot join itself.
void TaskLoop::stop() {
    {
        std::lock_guard lock(m_mutex);
        m_stopping = true;
    }
    m_wake.notify_all();
    m_idle.notify_all();
    if (m_thread.joinable()) m_thread.join();
    m_clock.unwatch(this);
}

void TaskLoop::post(Task task) {
    {
        std::lock_guard lock(m_mutex);
        m_ready.push_back(std::move(task));
    }
    m_wake.notify_all();
}

TaskLoop::TimerId TaskLoop::postAfter(std::chrono::milliseconds delay, Task task) {
    auto due = m_clock.now() + std::max(delay, std::chrono::milliseconds(0));
    TimerId id;
    {
        std::lock_guard lock(m_mutex);
        id = m_nextTimer++;
        // Ids rise, so the pair sorts equal due times in the order they were set: at time 100, two
        // delays of 50 give the keys (150, 1) and (150, 2). A negative delay counts as 0 and is
        // due at 100.
        m_timers.emplace(std::pair(due, id), std::move(task));
        m_timerDue.emplace(id, due);
    }
    m_wake.notify_all();
    return id;
}

void TaskLoop::cancel(TimerId id) {
    std::lock_guard lock(m_mutex);
    auto it = m_timerDue.find(id);
    if (it == m_timerDue.end()) return;
    m_timers.erase(std::pair(it->second, id));
    // Both maps change together under the mutex: the id finds the due time, and the two form the
    // key in m_timers.
    m_timerDue.erase(it);
    m_idle.notify_all();
}

void TaskLoop::wake() {
    // Taking the mutex orders the wake after a waiter that has just checked its condition.
    { std::lock_guard lock(m_mutex); }
    m_wake.notify_all();
}

// The caller holds m_mutex. A timer still in the future does not count as work, so drain() returns
// with it pending.
bool TaskLoop::idleLocked() const {
    return m_ready.empty() && !m_running && (m_timers.empty() || m_timers.begin()->first.first > m_clock.now());
}

void TaskLoop::drain() {
    std::unique_lock lock(m_mutex);
    m_idle.wait(lock, [this] { return m_stopping || idleLocked(); });
}

void TaskLoop::run() {
    // Linux takes at most 15 characters plus the terminator and refuses a longer name outright.
    pthread_setname_np(pthread_self(), m_name.substr(0, 15).c_str());
    std::unique_lock lock(m_mutex);
    while (!m_stopping) {
        // One task at a time, so a timer cancelled by the task before it never runs.
        Task task;
        if (!m_timers.empty() && m_timers.begin()->first.first <= m_clock.now()) {
            auto node = m_timers.extract(m_timers.begin());
            // Forgotten before it runs, so a cancel() from here on, even from the task itself,
            // finds nothing.
            m_timerDue.erase(node.key().second);
            task = std::move(node.mapped());
        } else if (!m_ready.empty()) {
            task = std::move(m_ready.front());
            m_ready.pop_front();
        } else {
            m_idle.notify_all();
            if (m_timers.empty())
                m_wake.wait(lock);
            else
                m_clock.waitUntil(m_wake, lock, m_timers.begin()->first.first);
            // The reason for waking does not matter: a post, an earlier timer, a moved clock, a
            // stop or a spurious wake-up all go back to the checks above.
            continue;
        }
        m_running = true;
        lock.unlock();
        task();
        // What the task captured is destroyed while the mutex is free, as a destructor among it
        // may post or cancel on this loop.
        task = nullptr;
        lock.lock();
        m_running = false;
    }
    m_idle.notify_all();
}

}  // namespace quillmar::core::peer

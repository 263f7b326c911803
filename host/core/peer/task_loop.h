#pragma once

#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <deque>
#include <functional>
#include <map>
#include <mutex>
#include <set>
#include <string>
#include <thread>

namespace quillmar::core::peer {

class TaskLoop;

// The time of the simulated peers: milliseconds since an arbitrary start. The real clock follows
// the steady clock; a manual clock moves only when a test advances it, so timed behaviour (frame
// rates, reports each second, scripted steps) runs in virtual time.
class Clock {
  public:
    virtual ~Clock() = default;
    virtual std::chrono::milliseconds now() const = 0;
    virtual bool manual() const = 0;

    // Waits on `wake` until notified or until `deadline` (a time of this clock) is reached.
    virtual void waitUntil(std::condition_variable& wake, std::unique_lock<std::mutex>& lock,
                           std::chrono::milliseconds deadline) = 0;
    // The loops that wait on this clock (a manual clock wakes them when it moves).
    virtual void watch(TaskLoop*) {}
    virtual void unwatch(TaskLoop*) {}
};

Clock& realClock();

class ManualClock : public Clock {
  public:
    std::chrono::milliseconds now() const override;
    bool manual() const override { return true; }
    void waitUntil(std::condition_variable& wake, std::unique_lock<std::mutex>& lock,
                   std::chrono::milliseconds deadline) override;
    void watch(TaskLoop* loop) override;
    void unwatch(TaskLoop* loop) override;

    // Moves the time on and wakes every loop; the tasks that fall due run on their loops.
    void advance(std::chrono::milliseconds by);

  private:
    mutable std::mutex m_mutex;
    std::chrono::milliseconds m_now{0};
    std::set<TaskLoop*> m_loops;
};

// One thread that runs tasks in the order they were posted and timers when they fall due
// (timers due at the same time in the order they were set). Tasks may post and cancel from any
// thread, the loop's own included. Destroying the loop drops what has not run yet.
class TaskLoop {
  public:
    using Task = std::function<void()>;
    using TimerId = uint64_t;

    TaskLoop(Clock& clock, std::string name);
    ~TaskLoop();  // stop()
    TaskLoop(const TaskLoop&) = delete;
    TaskLoop& operator=(const TaskLoop&) = delete;

    void post(Task task);
    TimerId postAfter(std::chrono::milliseconds delay, Task task);
    // Cancels a timer that has not run; a cancelled or finished timer is ignored.
    void cancel(TimerId id);

    bool onLoopThread() const { return std::this_thread::get_id() == m_thread.get_id(); }
    // Blocks until no task is queued, none runs and no timer is due (not from the loop itself).
    void drain();
    // Wakes the loop to look at the clock again.
    void wake();
    // Ends the thread after the task that runs now; what is still queued never runs.
    void stop();

    Clock& clock() { return m_clock; }

  private:
    void run();
    bool idleLocked() const;

    Clock& m_clock;
    std::string m_name;
    mutable std::mutex m_mutex;
    std::condition_variable m_wake;
    std::condition_variable m_idle;
    std::deque<Task> m_ready;
    std::map<std::pair<std::chrono::milliseconds, TimerId>, Task> m_timers;
    std::map<TimerId, std::chrono::milliseconds> m_timerDue;
    TimerId m_nextTimer = 1;
    bool m_running = false;
    bool m_stopping = false;
    std::thread m_thread;
};

}  // namespace quillmar::core::peer

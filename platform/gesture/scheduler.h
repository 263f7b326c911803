#pragma once

#include <concepts>
#include <cstdint>
#include <functional>
#include <utility>

namespace quillmar::platform::gesture {

// The one-shot timers the recognizers run on: those of the window's event loop in the program,
// virtual ones in tests. Callbacks run later on the same loop, never inside `singleShot`.
class Scheduler {
  public:
    using Id = std::uint64_t;
    using Callback = std::function<void()>;

    virtual ~Scheduler() = default;
    virtual Id singleShot(int ms, Callback callback) = 0;
    // Stops a timer; an unknown or finished id is ignored.
    virtual void cancel(Id id) = 0;
};

// Any timer source with the same two calls, such as the user interface's timers.
template <class T>
concept OneShotTimerSource = requires(T& timers, int ms, Scheduler::Callback callback, Scheduler::Id id) {
    { timers.singleShot(ms, callback) } -> std::convertible_to<Scheduler::Id>;
    timers.cancel(id);
};

// A scheduler over such a source, which must outlive it.
template <OneShotTimerSource Timers>
class TimersScheduler final : public Scheduler {
  public:
    explicit TimersScheduler(Timers& timers) : m_timers(timers) {}
    Id singleShot(int ms, Callback callback) override { return m_timers.singleShot(ms, std::move(callback)); }
    void cancel(Id id) override { m_timers.cancel(id); }

  private:
    Timers& m_timers;
};

// One timer owned by an object: restarting or destroying it stops the previous run, so its
// callback never outlives the owner. Inside the callback the timer already counts as stopped.
class OneShotTimer {
  public:
    explicit OneShotTimer(Scheduler& scheduler) : m_scheduler(scheduler) {}
    ~OneShotTimer() { stop(); }
    OneShotTimer(const OneShotTimer&) = delete;
    OneShotTimer& operator=(const OneShotTimer&) = delete;

    void start(int ms, Scheduler::Callback callback);
    void stop();
    bool active() const { return m_id != 0; }

  private:
    Scheduler& m_scheduler;
    Scheduler::Id m_id = 0;
};

}  // namespace quillmar::platform::gesture

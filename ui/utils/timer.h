#pragma once

#include <coroutine>
#include <cstdint>
#include <functional>
#include <memory>

namespace quillmar::utils {

// The source of every delay of the user interface: one-shot and periodic timers plus the wall
// clock. Views and models take it from `Timers::process()` (or are handed one), so tests can
// install a virtual clock and step through seconds of delays without waiting.
class Timers {
  public:
    using Callback = std::function<void()>;
    using Id = std::uint64_t;

    virtual ~Timers() = default;

    // Runs `callback` once, `ms` milliseconds from now, on the GUI thread. Never runs it synchronously.
    virtual Id singleShot(int ms, Callback callback) = 0;
    // Runs `callback` every `ms` milliseconds until cancelled.
    virtual Id periodic(int ms, Callback callback) = 0;
    // Stops a timer; an unknown or finished id is ignored. Safe to call from inside its own callback.
    virtual void cancel(Id id) = 0;
    // Milliseconds since the Unix epoch, on the same clock as the timers.
    virtual std::int64_t nowMs() const = 0;

    // The timers of this process (real Qt timers unless a test installed others).
    static Timers& process();
    // Installs `timers` as the process's timers and returns the previous ones (nullptr restores the real ones).
    static Timers* install(Timers* timers);
};

// Timers on the Qt event loop and the system clock.
class QtTimers final : public Timers {
  public:
    QtTimers();
    ~QtTimers() override;
    Id singleShot(int ms, Callback callback) override;
    Id periodic(int ms, Callback callback) override;
    void cancel(Id id) override;
    std::int64_t nowMs() const override;

  private:
    struct State;
    std::unique_ptr<State> m_state;
};

// One timer owned by an object: cancelled when restarted or destroyed, so a callback never runs
// after its owner is gone.
class ScopedTimer {
  public:
    explicit ScopedTimer(Timers& timers = Timers::process()) : m_timers(&timers) {}
    ~ScopedTimer() { stop(); }
    ScopedTimer(const ScopedTimer&) = delete;
    ScopedTimer& operator=(const ScopedTimer&) = delete;

    void startOnce(int ms, Timers::Callback callback);
    void startPeriodic(int ms, Timers::Callback callback);
    void stop();
    bool active() const { return m_id != 0; }

  private:
    Timers* m_timers;
    Timers::Id m_id = 0;
};

// Thrown out of `co_await delay(ms)` when its timer goes without firing: the timers cancelled it,
// or they shut down and dropped what was pending. It derives from no standard exception, so the
// handlers of failures let it pass: the waiting coroutine ends with its locals destroyed, and so do
// the coroutines awaiting it, none of them running on into state that may be gone. `spawn` ends such
// a task without a word.
struct DelayDropped {};

// `co_await delay(ms)` suspends a coroutine for `ms` milliseconds of the given timers. The waiting
// frame is never lost: the timer's firing resumes it, and the timer's callback going away unfired
// resumes it into `DelayDropped`, which ends it through its owner (QCoro::Task, `spawn`) as any
// exception would.
class Delay {
  public:
    Delay(Timers& timers, int ms) : m_timers(timers), m_ms(ms) {}
    bool await_ready() const noexcept { return false; }
    bool await_suspend(std::coroutine_handle<> handle);
    void await_resume() const {
        if (m_dropped) throw DelayDropped{};
    }

  private:
    class Wake;

    Timers& m_timers;
    int m_ms;
    // Set while the timer is being armed: timers that drop the callback at once (they are
    // shutting down) leave the coroutine to go on from await_suspend instead of resuming it there.
    bool m_arming = false;
    bool m_dropped = false;
};

inline Delay delay(int ms, Timers& timers = Timers::process()) { return Delay(timers, ms); }

}  // namespace quillmar::utils

#pragma once

#include <cstdint>
#include <map>
#include <utility>

#include "ui/utils/timer.h"

namespace quillmar::testing {

// Virtual-time timers: nothing fires until the test advances the clock. Installs itself as the
// process's timers while alive, so views and models that use `Timers::process()` follow it.
//
// Going away, they do what the process's timers do for a window that closed: those keep running
// after the window, so a coroutine waiting in `utils::delay` resumes into its liveness check and
// ends, and a callback's guard finds its owner gone. The destructor runs every pending one-shot
// in due order, the clock moving to each one's time, and drops the periodic ones (their owners'
// ScopedTimers cancel them in the product; left running they would never end). One-shots armed
// while this runs (a resumed coroutine that waits again) run too, in due order, up to
// `kTeardownRearms` of them; later ones and any periodic timer armed meanwhile are dropped, so
// the teardown always ends. Dropped callbacks are destroyed without running (a dropped delay ends
// its coroutine with `utils::DelayDropped`).
class ManualTimers final : public utils::Timers {
  public:
    // The most one-shots armed during the teardown that still run.
    static constexpr int kTeardownRearms = 100;

    explicit ManualTimers(std::int64_t startMs = 1'700'000'000'000);
    ~ManualTimers() override;

    Id singleShot(int ms, Callback callback) override;
    Id periodic(int ms, Callback callback) override;
    void cancel(Id id) override;
    std::int64_t nowMs() const override { return m_now; }

    // Moves the clock forward by `ms`, running every timer that falls due, in due order
    // (timers due at the same moment run in the order they were started).
    void advance(int ms);
    // Number of timers still pending.
    std::size_t pending() const { return m_timers.size(); }

  private:
    struct Entry {
        std::int64_t due;
        int period;  // 0 for a one-shot timer
        Callback callback;
    };
    using Entries = std::map<Id, Entry>;

    // The timer due first at or before `until` (the one started first among equals), or end.
    Entries::iterator next(std::int64_t until);
    // Runs the timer `it` at its due time: a one-shot is forgotten first, a periodic one re-armed.
    void fire(Entries::iterator it);
    void runPendingOneShots();

    Entries m_timers;
    Id m_next = 1;
    std::int64_t m_now;
    bool m_tearingDown = false;
    int m_teardownArmed = 0;
    utils::Timers* m_previous;
};

}  // namespace quillmar::testing

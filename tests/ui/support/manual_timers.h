#pragma once

#include <cstdint>
#include <map>
#include <utility>

#include "ui/utils/timer.h"

namespace quillmar::testing {

// Virtual-time timers: nothing fires until the test advances the clock. Installs itself as the
// process's timers while alive, so views and models that use `Timers::process()` follow it.
class ManualTimers final : public utils::Timers {
  public:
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
    std::map<Id, Entry> m_timers;
    Id m_next = 1;
    std::int64_t m_now;
    utils::Timers* m_previous;
};

}  // namespace quillmar::testing

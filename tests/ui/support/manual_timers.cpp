/*
 * Keeps pending timers in a map by id and fires them only from advance or the teardown. Both loops
 * ask next for the earliest timer again after each fire, so callbacks may arm or cancel timers as
 * they run.
 */
#include "tests/ui/support/manual_timers.h"

#include <algorithm>
#include <limits>

namespace quillmar::testing {

ManualTimers::ManualTimers(std::int64_t startMs) : m_now(startMs), m_previous(utils::Timers::install(this)) {}

ManualTimers::~ManualTimers() {
    // Runs before the previous timers are put back, so callbacks that use the process's timers
    // still reach this object.
    runPendingOneShots();
    utils::Timers::install(m_previous);
}

utils::Timers::Id ManualTimers::singleShot(int ms, Callback callback) {
    const Id id = m_next++;
    if (m_tearingDown && ++m_teardownArmed > kTeardownRearms) {
        return id;
    }
    m_timers.emplace(id, Entry{m_now + std::max(ms, 0), 0, std::move(callback)});
    return id;
}

utils::Timers::Id ManualTimers::periodic(int ms, Callback callback) {
    const Id id = m_next++;
    if (m_tearingDown) {
        return id;
    }
    // At least 1, because a period of 0 marks a one-shot.
    const int period = std::max(ms, 1);
    m_timers.emplace(id, Entry{m_now + period, period, std::move(callback)});
    return id;
}

void ManualTimers::cancel(Id id) { m_timers.erase(id); }

ManualTimers::Entries::iterator ManualTimers::next(std::int64_t until) {
    auto first = m_timers.end();
    for (auto it = m_timers.begin(); it != m_timers.end(); ++it) {
        // The strict comparison keeps the lower id, the one started first, when two are due
        // together.
        if (it->second.due <= until && (first == m_timers.end() || it->second.due < first->second.due)) {
            first = it;
        }
    }
    return first;
}

void ManualTimers::fire(Entries::iterator it) {
    m_now = std::max(m_now, it->second.due);
    if (it->second.period == 0) {
        Callback callback = std::move(it->second.callback);
        m_timers.erase(it);
        callback();
    } else {
        // Counted from the due time, not the clock: with period 10, advance(35) fires at 10, 20
        // and 30 and leaves 40 pending.
        it->second.due += it->second.period;
        Callback callback = it->second.callback;  // a copy: the callback may cancel its own timer
        callback();
    }
}

void ManualTimers::advance(int ms) {
    const std::int64_t target = m_now + std::max(ms, 0);
    for (auto it = next(target); it != m_timers.end(); it = next(target)) {
        fire(it);
    }
    m_now = target;
}

void ManualTimers::runPendingOneShots() {
    m_tearingDown = true;
    std::erase_if(m_timers, [](const auto& entry) { return entry.second.period != 0; });
    constexpr std::int64_t kAny = std::numeric_limits<std::int64_t>::max();
    for (auto it = next(kAny); it != m_timers.end(); it = next(kAny)) {
        fire(it);
    }
}

}  // namespace quillmar::testing

#include "tests/ui/support/manual_timers.h"

#include <algorithm>

namespace quillmar::testing {

ManualTimers::ManualTimers(std::int64_t startMs) : m_now(startMs), m_previous(utils::Timers::install(this)) {}

ManualTimers::~ManualTimers() { utils::Timers::install(m_previous); }

utils::Timers::Id ManualTimers::singleShot(int ms, Callback callback) {
    const Id id = m_next++;
    m_timers.emplace(id, Entry{m_now + std::max(ms, 0), 0, std::move(callback)});
    return id;
}

utils::Timers::Id ManualTimers::periodic(int ms, Callback callback) {
    const Id id = m_next++;
    const int period = std::max(ms, 1);
    m_timers.emplace(id, Entry{m_now + period, period, std::move(callback)});
    return id;
}

void ManualTimers::cancel(Id id) { m_timers.erase(id); }

void ManualTimers::advance(int ms) {
    const std::int64_t target = m_now + std::max(ms, 0);
    for (;;) {
        auto next = m_timers.end();
        for (auto it = m_timers.begin(); it != m_timers.end(); ++it) {
            if (it->second.due <= target && (next == m_timers.end() || it->second.due < next->second.due)) {
                next = it;
            }
        }
        if (next == m_timers.end()) {
            break;
        }
        m_now = next->second.due;
        if (next->second.period == 0) {
            Callback callback = std::move(next->second.callback);
            m_timers.erase(next);
            callback();
        } else {
            next->second.due += next->second.period;
            Callback callback = next->second.callback;  // a copy: the callback may cancel its own timer
            callback();
        }
    }
    m_now = target;
}

}  // namespace quillmar::testing

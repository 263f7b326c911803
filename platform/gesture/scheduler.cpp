/*
 * Keeps at most one run pending; the id returns to zero before the callback runs, so the callback
 * can start again.
 */
#include "platform/gesture/scheduler.h"

namespace quillmar::platform::gesture {

void OneShotTimer::start(int ms, Scheduler::Callback callback) {
    stop();
    m_id = m_scheduler.singleShot(ms, [this, callback = std::move(callback)] {
        m_id = 0;
        callback();
    });
}

void OneShotTimer::stop() {
    if (m_id == 0) return;
    m_scheduler.cancel(m_id);
    m_id = 0;
}

}  // namespace quillmar::platform::gesture

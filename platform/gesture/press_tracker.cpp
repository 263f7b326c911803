/*
 * Remembers one press from its down, counts its minimum time from construction, and owns a single
 * route between startTracking and stopTracking.
 */
#include "platform/gesture/press_tracker.h"

#include <cmath>

namespace quillmar::platform::gesture {

Countdown::Countdown(Scheduler& scheduler, int ms) : m_timer(scheduler) {
    m_timer.start(ms, [this] { m_expired = true; });
}

PressTracker::PressTracker(const PointerEventData& down, ArenaEntry entry, Scheduler& scheduler, PointerRouter& router,
                           int minTimeMs)
    : m_pointer(down.pointer),
      m_entry(entry),
      m_initialPosition(down.position),
      m_initialButtons(down.buttons),
      m_countdown(scheduler, minTimeMs),
      m_router(router) {}

void PressTracker::startTracking(RouteHandler handler, const QTransform& transform) {
    if (m_tracking) return;
    m_tracking = true;
    // The tracker itself is the owner, so removing a recognizer's routes does not remove this one;
    // stopTracking does.
    m_router.addRoute(m_pointer, this, std::move(handler), transform);
}

void PressTracker::stopTracking() {
    if (!m_tracking) return;
    m_tracking = false;
    m_router.removeRoute(m_pointer, this);
}

bool PressTracker::isWithinGlobalTolerance(const PointerEventData& event, double tolerance) const {
    // The limit counts as inside: from (0, 0) to (60, 80) is exactly 100, within a tolerance of
    // 100.
    return distance(event.position, m_initialPosition) <= tolerance;
}

double distance(const QPointF& a, const QPointF& b) { return std::hypot(a.x() - b.x(), a.y() - b.y()); }

}  // namespace quillmar::platform::gesture

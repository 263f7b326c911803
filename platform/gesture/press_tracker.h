#pragma once

#include <QPointF>
#include <QTransform>

#include "platform/gesture/arena.h"
#include "platform/gesture/pointer_router.h"
#include "platform/gesture/scheduler.h"
#include "platform/input/pointer_event.h"

namespace quillmar::platform::gesture {

// How long after its down a press counts as a press of its own rather than a bounce of the one
// before (touch screens often report one touch as two in quick succession).
inline constexpr int kPressMinTimeMs = 40;

// A flag that turns true once `ms` milliseconds have passed since it was made.
class Countdown {
  public:
    Countdown(Scheduler& scheduler, int ms);
    bool expired() const { return m_expired; }

  private:
    bool m_expired = false;
    OneShotTimer m_timer;
};

// One press a recognizer follows: where and with which buttons it went down, its arena entry,
// whether its minimum time has passed, and the route of its events. Destroying it ends the route.
class PressTracker {
  public:
    PressTracker(const PointerEventData& down, ArenaEntry entry, Scheduler& scheduler, PointerRouter& router,
                 int minTimeMs = kPressMinTimeMs);
    ~PressTracker() { stopTracking(); }
    PressTracker(const PressTracker&) = delete;
    PressTracker& operator=(const PressTracker&) = delete;

    int pointer() const { return m_pointer; }
    const ArenaEntry& entry() const { return m_entry; }
    QPointF initialPosition() const { return m_initialPosition; }

    // Routes the pointer's events to `handler` (once; later calls while tracking do nothing).
    void startTracking(RouteHandler handler, const QTransform& transform);
    void stopTracking();
    bool tracking() const { return m_tracking; }

    // The event's global position lies at most `tolerance` from where the press went down.
    bool isWithinGlobalTolerance(const PointerEventData& event, double tolerance) const;
    bool hasElapsedMinTime() const { return m_countdown.expired(); }
    bool hasSameButton(const PointerEventData& event) const { return event.buttons == m_initialButtons; }

  private:
    int m_pointer;
    ArenaEntry m_entry;
    QPointF m_initialPosition;
    int m_initialButtons;
    Countdown m_countdown;
    PointerRouter& m_router;
    bool m_tracking = false;
};

// The distance between two points.
double distance(const QPointF& a, const QPointF& b);

}  // namespace quillmar::platform::gesture

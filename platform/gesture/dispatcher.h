#pragma once

#include <map>
#include <vector>

#include "platform/gesture/arena.h"
#include "platform/gesture/pointer_router.h"
#include "platform/gesture/scheduler.h"
#include "platform/input/pointer_event.h"

namespace quillmar::platform::gesture {

class GestureRecognizer;

// The entry point of the gestures of one view: it owns the view's arena and routes and feeds
// them the view's pointer events. For a down every recognizer created on the dispatcher is
// offered the pointer (in the order they were created), the down is routed, and the arena is
// closed; later events of the pointer are routed; an up or cancel is routed and sweeps the
// arena. Hover, wheel and trackpad events are no gestures of a pointer and are ignored.
//
// Every press gets a pointer id of its own here, so recognizers never see an id again while
// an earlier press with the same device id may still have a held arena (a mouse, or a touch
// screen that reuses finger ids). A down for a device id whose press never ended first
// cancels that press.
class GestureDispatcher {
  public:
    explicit GestureDispatcher(Scheduler& scheduler) : m_scheduler(scheduler) {}
    GestureDispatcher(const GestureDispatcher&) = delete;
    GestureDispatcher& operator=(const GestureDispatcher&) = delete;

    void handlePointerEvent(const PointerEventData& event);

    GestureArena& arena() { return m_arena; }
    PointerRouter& router() { return m_router; }
    Scheduler& scheduler() { return m_scheduler; }

  private:
    friend class GestureRecognizer;
    void add(GestureRecognizer* recognizer);
    void forget(GestureRecognizer* recognizer);
    bool contains(const GestureRecognizer* recognizer) const;
    void dispatchDown(const PointerEventData& event);
    void endPress(PointerEventData event, int press);

    Scheduler& m_scheduler;
    GestureArena m_arena;
    PointerRouter m_router;
    std::vector<GestureRecognizer*> m_recognizers;
    std::map<int, int> m_presses;  // device pointer id -> id of its press in progress
    int m_lastPress = 0;
};

}  // namespace quillmar::platform::gesture

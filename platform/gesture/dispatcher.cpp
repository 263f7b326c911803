/*
 * Translates device pointer ids into press ids and drives the router and the arena in step with
 * each press. A down creates the entry in m_presses, later events look it up, and endPress removes
 * it; a move, up or cancel without an entry is dropped. Recognizers therefore see only press ids.
 */
#include "platform/gesture/dispatcher.h"

#include <algorithm>

#include "platform/gesture/recognizer.h"

namespace quillmar::platform::gesture {

using input::PointerEventType;

void GestureDispatcher::add(GestureRecognizer* recognizer) { m_recognizers.push_back(recognizer); }

// The list entry goes first, so contains() already says no if leaving an arena decides it for
// another member and callbacks run during a down.
void GestureDispatcher::forget(GestureRecognizer* recognizer) {
    std::erase(m_recognizers, recognizer);
    m_router.removeRoutes(recognizer);
    m_arena.removeMember(recognizer);
}

bool GestureDispatcher::contains(const GestureRecognizer* recognizer) const {
    return std::find(m_recognizers.begin(), m_recognizers.end(), recognizer) != m_recognizers.end();
}

void GestureDispatcher::handlePointerEvent(const PointerEventData& event) {
    switch (event.type) {
        case PointerEventType::down: {
            if (auto stale = m_presses.find(event.pointer); stale != m_presses.end()) {
                PointerEventData cancel = event;
                cancel.type = PointerEventType::cancel;
                cancel.delta = {};
                // The id is passed by value, because endPress erases the entry that stale points
                // to.
                endPress(cancel, stale->second);
            }
            const int press = ++m_lastPress;
            m_presses[event.pointer] = press;
            PointerEventData down = event;
            down.pointer = press;
            dispatchDown(down);
            return;
        }
        case PointerEventType::move: {
            auto it = m_presses.find(event.pointer);
            if (it == m_presses.end()) return;
            PointerEventData move = event;
            move.pointer = it->second;
            m_router.route(move);
            return;
        }
        case PointerEventType::up:
        case PointerEventType::cancel: {
            auto it = m_presses.find(event.pointer);
            if (it == m_presses.end()) return;
            endPress(event, it->second);
            return;
        }
        default:
            return;
    }
}

void GestureDispatcher::dispatchDown(const PointerEventData& event) {
    // A recognizer may destroy another one from its callbacks; only those still here are asked.
    const std::vector<GestureRecognizer*> recognizers = m_recognizers;
    for (GestureRecognizer* recognizer : recognizers) {
        if (contains(recognizer)) recognizer->addPointer(event);
    }
    // Routes made in addPointer already get this down. Closing comes last, so a member that
    // accepts while handling it cannot win before the others were asked.
    m_router.route(event);
    m_arena.close(event.pointer);
}

void GestureDispatcher::endPress(PointerEventData event, int press) {
    m_presses.erase(event.pointer);
    event.pointer = press;
    // Handlers run before the sweep, which lets one hold the arena on the up, as the double tap
    // does for its first tap.
    m_router.route(event);
    m_arena.sweep(press);
}

}  // namespace quillmar::platform::gesture

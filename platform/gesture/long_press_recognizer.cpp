/*
 * Runs one press at a time from its down to its up or cancel. Winning the arena and passing the
 * deadline can happen in either order; m_won and m_deadlinePassed record them, and reportLongPress
 * runs once both hold. An early end goes through rejectGesture, which resets and reports cancel.
 * m_fingers outlives the press, so that a new one starts only when no followed finger was down.
 */
#include "platform/gesture/long_press_recognizer.h"

#include "platform/gesture/press_tracker.h"

namespace quillmar::platform::gesture {

using input::PointerEventType;

LongPressGestureRecognizer::LongPressGestureRecognizer(GestureDispatcher& dispatcher)
    : GestureRecognizer(dispatcher), m_deadline(scheduler()) {}

bool LongPressGestureRecognizer::isPointerAllowed(const PointerEventData& down) const {
    if (down.buttons != 1 ||
        !(onLongPressDown || onLongPress || onLongPressMoveUpdate || onLongPressUp || onLongPressCancel)) {
        return false;
    }
    return GestureRecognizer::isPointerAllowed(down);
}

void LongPressGestureRecognizer::addAllowedPointer(const PointerEventData& down) {
    // Read before followFinger adds this pointer, after which the set is never empty.
    const bool gestureUnderWay = !m_fingers.empty();
    followFinger(down);
    if (m_pointer) {
        // A second finger before the deadline makes it no long press; one after it is no concern.
        if (!m_longPressed) giveUp();
        return;
    }
    if (gestureUnderWay) return;
    m_pointer = down.pointer;
    m_down = down;
    m_entry = arena().add(down.pointer, this);
    m_deadline.start(kLongPressMs, [this] { deadlinePassed(); });
    if (onLongPressDown) onLongPressDown({down.position, down.localPosition, down.kind});
}

void LongPressGestureRecognizer::followFinger(const PointerEventData& down) {
    m_fingers.insert(down.pointer);
    router().addRoute(
        down.pointer, this, [this](const PointerEventData& event) { handleEvent(event); }, down.transform);
}

void LongPressGestureRecognizer::handleEvent(const PointerEventData& event) {
    if (event.type == PointerEventType::up || event.type == PointerEventType::cancel) {
        // Done for other fingers too, ahead of the press check: a finger left in the set would
        // keep later presses from starting.
        m_fingers.erase(event.pointer);
        router().removeRoute(event.pointer, this);
    }
    // An empty m_pointer equals no id, so events that come after the press has ended stop here.
    if (event.pointer != m_pointer) return;
    switch (event.type) {
        case PointerEventType::move:
            if (m_longPressed) {
                if (onLongPressMoveUpdate) {
                    onLongPressMoveUpdate({event.position, event.localPosition, event.position - m_down.position});
                }
            } else if (distance(event.position, m_down.position) > kTouchSlop) {
                giveUp();
            }
            return;
        case PointerEventType::up:
            if (m_longPressed) {
                // Reset comes first, so a dispose from the callback finds no press and adds no
                // cancel after the up.
                reset();
                if (onLongPressUp) onLongPressUp();
            } else {
                giveUp();
            }
            return;
        case PointerEventType::cancel:
            giveUp();
            return;
        default:
            return;
    }
}

void LongPressGestureRecognizer::deadlinePassed() {
    m_deadlinePassed = true;
    // A sole member wins as soon as its arena closes, and accepting after that does nothing, so
    // the report is made here. Otherwise accept leads to acceptGesture, which finds
    // m_deadlinePassed already set.
    if (m_won) {
        reportLongPress();
    } else {
        m_entry.accept();
    }
}

void LongPressGestureRecognizer::acceptGesture(int pointer) {
    if (pointer != m_pointer) return;
    m_won = true;
    if (m_deadlinePassed) reportLongPress();
}

void LongPressGestureRecognizer::reportLongPress() {
    if (m_longPressed) return;
    m_longPressed = true;
    if (onLongPress) onLongPress();
}

void LongPressGestureRecognizer::rejectGesture(int pointer) {
    if (pointer != m_pointer) return;
    reset();
    if (onLongPressCancel) onLongPressCancel();
}

void LongPressGestureRecognizer::dispose() {
    if (m_pointer) giveUp();
}

void LongPressGestureRecognizer::giveUp() {
    // Rejecting can reach rejectGesture and reset, which overwrites m_entry, so the call is made
    // on a copy. That path also empties m_pointer, so cancel is reported once.
    const ArenaEntry entry = m_entry;
    entry.reject();
    // Nothing calls back when the arena had already decided for this press.
    if (m_pointer) rejectGesture(*m_pointer);
}

void LongPressGestureRecognizer::reset() {
    // The press's finger stays followed until it lifts.
    m_deadline.stop();
    m_pointer.reset();
    m_entry = {};
    m_won = m_deadlinePassed = m_longPressed = false;
}

}  // namespace quillmar::platform::gesture

/*
 * Tracks each press in a map entry that lasts until the arena has decided and, for a winner, the
 * pointer is up. The release and the win can come in either order: handleEvent records the first,
 * acceptGesture the second, and whichever is later calls finish. Failures go through
 * rejectGesture, directly or by way of giveUp, and forget drops both route and entry.
 */
#include "platform/gesture/tap_recognizer.h"

#include <vector>

#include "platform/gesture/press_tracker.h"

namespace quillmar::platform::gesture {

using input::PointerEventType;

TapGestureRecognizer::TapGestureRecognizer(GestureDispatcher& dispatcher) : GestureRecognizer(dispatcher) {}

bool TapGestureRecognizer::isPointerAllowed(const PointerEventData& down) const {
    // With no callback set the pointer is declined, so this recognizer does not compete for it in
    // the arena.
    if (down.buttons != 1 || !(onTapDown || onTapUp || onTap || onTapCancel)) return false;
    return GestureRecognizer::isPointerAllowed(down);
}

void TapGestureRecognizer::addAllowedPointer(const PointerEventData& down) {
    std::vector<int> pressesDown;
    for (const auto& [pointer, press] : m_presses) {
        // Released presses still waiting for their arena are left out, so a quick second tap does
        // not end the first.
        if (!press->up) pressesDown.push_back(pointer);
    }
    if (!pressesDown.empty()) {
        for (int pointer : pressesDown) giveUp(pointer);
        return;
    }
    auto press = std::make_unique<Press>(scheduler());
    press->entry = arena().add(down.pointer, this);
    press->down = down;
    const int pointer = down.pointer;
    // The timer holds the pointer's id and looks the press up again when it fires, rather than
    // keeping a reference to it.
    press->downDelay.start(kTapDownDelayMs, [this, pointer] {
        if (auto it = m_presses.find(pointer); it != m_presses.end()) reportDown(*it->second);
    });
    m_presses[pointer] = std::move(press);
    router().addRoute(
        pointer, this, [this](const PointerEventData& event) { handleEvent(event); }, down.transform);
}

void TapGestureRecognizer::handleEvent(const PointerEventData& event) {
    auto it = m_presses.find(event.pointer);
    if (it == m_presses.end()) return;
    Press& press = *it->second;
    switch (event.type) {
        case PointerEventType::move:
            if (distance(event.position, press.down.position) > kTouchSlop) giveUp(event.pointer);
            return;
        case PointerEventType::up:
            press.up = event;
            // A press released while its arena is undecided must not report its down by timer;
            // finish reports it if the press wins.
            press.downDelay.stop();
            router().removeRoute(event.pointer, this);
            if (press.won) finish(event.pointer);
            return;
        case PointerEventType::cancel:
            giveUp(event.pointer);
            return;
        default:
            return;
    }
}

void TapGestureRecognizer::acceptGesture(int pointer) {
    auto it = m_presses.find(pointer);
    if (it == m_presses.end()) return;
    it->second->won = true;
    if (it->second->up) {
        finish(pointer);
    } else {
        reportDown(*it->second);
    }
}

void TapGestureRecognizer::rejectGesture(int pointer) {
    auto it = m_presses.find(pointer);
    if (it == m_presses.end()) return;
    // Read before forget destroys the press.
    const bool downReported = it->second->downReported;
    forget(pointer);
    if (downReported && onTapCancel) onTapCancel();
}

void TapGestureRecognizer::dispose() {
    while (!m_presses.empty()) giveUp(m_presses.begin()->first);
}

void TapGestureRecognizer::reportDown(Press& press) {
    if (press.downReported) return;
    press.downReported = true;
    if (onTapDown) onTapDown({press.down.position, press.down.localPosition, press.down.kind});
}

void TapGestureRecognizer::finish(int pointer) {
    auto it = m_presses.find(pointer);
    Press& press = *it->second;
    // A press won only after a release at 60 ms has not reached the 100 ms delay, so its down is
    // reported here, just ahead of the up.
    reportDown(press);
    // Copied out because forget destroys the press, which is gone before the callbacks run.
    const TapUpRecord up{press.up->position, press.up->localPosition, press.up->kind};
    forget(pointer);
    if (onTapUp) onTapUp(up);
    if (onTap) onTap();
}

void TapGestureRecognizer::giveUp(int pointer) {
    auto it = m_presses.find(pointer);
    if (it == m_presses.end()) return;
    // Copied because reject can call rejectGesture and erase the press; the second call below then
    // finds nothing and returns.
    const ArenaEntry entry = it->second->entry;
    entry.reject();
    // The arena may have decided for this press already, and then it does not call back.
    rejectGesture(pointer);
}

void TapGestureRecognizer::forget(int pointer) {
    router().removeRoute(pointer, this);
    m_presses.erase(pointer);
}

}  // namespace quillmar::platform::gesture

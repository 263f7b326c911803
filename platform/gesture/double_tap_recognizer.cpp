/*
 * Follows presses in m_trackers until a release turns one into m_firstTap, then waits for a second
 * press to complete the double tap. A press goes from addAllowedPointer through track to
 * handleEvent, which hands its release to registerFirstTap or registerSecondTap. Failures meet in
 * reset, directly or through reject. A press is taken out of m_trackers before its entry is
 * accepted or rejected, because the arena can call rejectGesture right away.
 */
#include "platform/gesture/double_tap_recognizer.h"

#include <vector>

namespace quillmar::platform::gesture {

using input::PointerEventType;

DoubleTapGestureRecognizer::DoubleTapGestureRecognizer(GestureDispatcher& dispatcher, int intervalMs)
    : GestureRecognizer(dispatcher), m_intervalMs(intervalMs), m_intervalTimer(scheduler()) {}

DoubleTapGestureRecognizer::~DoubleTapGestureRecognizer() {
    // Without callbacks: the holds end and the other recognizers get the pointers.
    m_downReported = false;
    reset();
}

bool DoubleTapGestureRecognizer::isPointerAllowed(const PointerEventData& down) const {
    // Once a first tap waits, the buttons are left to addAllowedPointer, so a press with another
    // button can end the attempt instead of being ignored here.
    if (!m_firstTap && (down.buttons != 1 || !(onDoubleTapDown || onDoubleTap || onDoubleTapCancel))) return false;
    return GestureRecognizer::isPointerAllowed(down);
}

void DoubleTapGestureRecognizer::addAllowedPointer(const PointerEventData& down) {
    if (m_firstTap) {
        if (!m_firstTap->isWithinGlobalTolerance(down, kDoubleTapSlop)) return;
        // The minimum time runs from the first down: with 40 ms, a press 30 ms after it starts
        // over, while one 120 ms after it can be the second tap.
        if (!m_firstTap->hasElapsedMinTime() || !m_firstTap->hasSameButton(down)) {
            // It starts over as a first press, and has to qualify as one.
            reset();
            if (!isPointerAllowed(down)) return;
        } else {
            m_downReported = true;
            if (onDoubleTapDown) onDoubleTapDown({down.position, down.localPosition, down.kind});
        }
    }
    track(down);
}

void DoubleTapGestureRecognizer::track(const PointerEventData& down) {
    // With the second press down the interval no longer counts, so its release may come later than
    // m_intervalMs.
    m_intervalTimer.stop();
    auto tracker = std::make_shared<PressTracker>(down, arena().add(down.pointer, this), scheduler(), router());
    m_trackers[down.pointer] = tracker;
    tracker->startTracking([this](const PointerEventData& event) { handleEvent(event); }, down.transform);
}

void DoubleTapGestureRecognizer::handleEvent(const PointerEventData& event) {
    auto it = m_trackers.find(event.pointer);
    if (it == m_trackers.end()) return;
    // The copy keeps the tracker alive while the steps below erase it from the map.
    const std::shared_ptr<PressTracker> tracker = it->second;
    switch (event.type) {
        case PointerEventType::up:
            if (m_firstTap) {
                registerSecondTap(tracker);
            } else {
                registerFirstTap(tracker);
            }
            return;
        case PointerEventType::move:
            if (!tracker->isWithinGlobalTolerance(event, kTouchSlop)) reject(tracker);
            return;
        case PointerEventType::cancel:
            reject(tracker);
            return;
        default:
            return;
    }
}

void DoubleTapGestureRecognizer::registerFirstTap(const std::shared_ptr<PressTracker>& tracker) {
    m_intervalTimer.start(m_intervalMs, [this] { reset(); });
    // The hold has to be in place before the dispatcher sweeps this up, or the first member would
    // win at once.
    arena().hold(tracker->pointer());
    tracker->stopTracking();
    m_trackers.erase(tracker->pointer());
    // Other presses that were down meanwhile belong to no double tap.
    clearTrackers();
    m_firstTap = tracker;
}

void DoubleTapGestureRecognizer::registerSecondTap(const std::shared_ptr<PressTracker>& tracker) {
    const std::shared_ptr<PressTracker> first = m_firstTap;
    m_firstTap.reset();
    m_trackers.erase(tracker->pointer());
    tracker->stopTracking();
    // Cleared before the arena is called, so a callback that ends up in reset reports no cancel
    // for a tap that succeeded.
    m_downReported = false;
    first->entry().accept();
    tracker->entry().accept();
    clearTrackers();
    if (onDoubleTap) onDoubleTap();
}

void DoubleTapGestureRecognizer::rejectGesture(int pointer) {
    if (auto it = m_trackers.find(pointer); it != m_trackers.end()) {
        reject(it->second);
    } else if (m_firstTap && m_firstTap->pointer() == pointer) {
        reject(m_firstTap);
    }
}

void DoubleTapGestureRecognizer::reject(const std::shared_ptr<PressTracker>& tracker) {
    // The argument can refer to m_firstTap or to the map's own element, both of which are cleared
    // below.
    const std::shared_ptr<PressTracker> keep = tracker;
    m_trackers.erase(keep->pointer());
    keep->stopTracking();
    keep->entry().reject();
    reset();
}

void DoubleTapGestureRecognizer::dispose() { reset(); }

void DoubleTapGestureRecognizer::reset() {
    m_intervalTimer.stop();
    if (m_firstTap) {
        const std::shared_ptr<PressTracker> first = m_firstTap;
        m_firstTap.reset();
        // The tap leaves before the release, since the sweep that can follow favours the first
        // member, which could be this recognizer.
        first->entry().reject();
        arena().release(first->pointer());
    }
    clearTrackers();
    if (m_downReported) {
        m_downReported = false;
        if (onDoubleTapCancel) onDoubleTapCancel();
    }
}

void DoubleTapGestureRecognizer::clearTrackers() {
    std::vector<std::shared_ptr<PressTracker>> trackers;
    for (auto& [pointer, tracker] : m_trackers) trackers.push_back(tracker);
    m_trackers.clear();
    for (const auto& tracker : trackers) {
        tracker->stopTracking();
        tracker->entry().reject();
    }
}

}  // namespace quillmar::platform::gesture

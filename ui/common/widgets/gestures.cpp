/*
 * Turns pointer events into hold drags, two-finger taps and gestures told apart by finger count.
 * The first two recognizers enter each press they take into the gesture arena through a tracker
 * kept by pointer in a map; timers and later events then decide whether to accept or reject it.
 * The arena can also reject a pointer on its own through rejectGesture. The third recognizer sits
 * on the scale recognizer instead, sorts its updates by pointer count and uses one timer for all
 * delayed changes of state.
 */
#include "ui/common/widgets/gestures.h"

#include <exception>
#include <vector>

#include "libs/vorn_common/src/log/log.h"

namespace quillmar::widgets {

using platform::gesture::kTouchSlop;
using platform::input::PointerEventType;

namespace {

constexpr int kPrimaryButton = 1;
constexpr const char* kLogTarget = "ui";

// Loops go over this copy because rejectTracker erases from the map they would otherwise be
// iterating. The copied shared pointers keep the trackers alive meanwhile.
template <class Map>
std::vector<typename Map::mapped_type> valuesOf(const Map& map) {
    std::vector<typename Map::mapped_type> values;
    values.reserve(map.size());
    for (const auto& [key, value] : map) values.push_back(value);
    return values;
}

DragUpdateRecord dragUpdateOf(const ScaleUpdateRecord& update) {
    return {
        .delta = update.focalPointDelta, .globalPosition = update.focalPoint, .localPosition = update.localFocalPoint};
}

}  // namespace

HoldTapMoveGestureRecognizer::HoldTapMoveGestureRecognizer(GestureDispatcher& dispatcher)
    : GestureRecognizer(dispatcher), m_firstTapUpTimer(scheduler()), m_secondPressTimer(scheduler()) {}

HoldTapMoveGestureRecognizer::~HoldTapMoveGestureRecognizer() { dispose(); }

// Button and callbacks are checked here for a first press only; with a first tap pending,
// addAllowedPointer compares the button with that tap's.
bool HoldTapMoveGestureRecognizer::isPointerAllowed(const PointerEventData& down) const {
    if (!m_firstTap) {
        if (down.buttons != kPrimaryButton) return false;
        if (!onHoldDragStart && !onHoldDragUpdate && !onHoldDragEnd) return false;
    }
    return GestureRecognizer::isPointerAllowed(down);
}

// A press too far from the pending first tap is left untracked, and the tap keeps waiting until
// its timer runs out. Whether a tracked press counts as first or second is decided in handleEvent.
void HoldTapMoveGestureRecognizer::addAllowedPointer(const PointerEventData& down) {
    if (m_firstTap) {
        if (!m_firstTap->isWithinGlobalTolerance(down, kSecondPressSlop)) return;
        // Too soon after the first down to be a press of its own, or another button: the press
        // starts over as a first one.
        if (!m_firstTap->hasElapsedMinTime() || !m_firstTap->hasSameButton(down)) reset();
    }
    trackTap(down);
}

// A new press ends the waiting of the step before: with a second press 250 ms after the release,
// the 300 ms timer must not reset everything 50 ms later.
void HoldTapMoveGestureRecognizer::trackTap(const PointerEventData& down) {
    m_firstTapUpTimer.stop();
    m_secondPressTimer.stop();
    auto tracker = std::make_shared<_TapTracker>(down, arena().add(down.pointer, this), scheduler(), router());
    m_trackers[down.pointer] = tracker;
    m_lastDown = down;
    tracker->startTracking([this](const PointerEventData& event) { handleEvent(event); }, down.transform);
}

// The two tap members are the state here. With neither set, a press may still become the first
// tap; with only the first set, a second press is awaited; with only the second set, that press
// drives the gesture.
void HoldTapMoveGestureRecognizer::handleEvent(const PointerEventData& event) {
    auto it = m_trackers.find(event.pointer);
    if (it == m_trackers.end()) return;
    const std::shared_ptr<_TapTracker> tracker = it->second;
    const bool isSecondPress = m_secondTap && m_secondTap->pointer() == event.pointer;
    switch (event.type) {
        case PointerEventType::up:
            if (!m_firstTap && !m_secondTap) {
                registerFirstTap(tracker);
            } else if (m_firstTap && !m_secondTap) {
                // For example a finger put down while the first was still on the screen: its down
                // came too early to make it the second press, so its release ends the attempt.
                rejectTracker(tracker);
            } else if (isSecondPress && !m_isStart) {
                // Released before the drag began: no drag at all, so neither an end now nor a
                // start when the second-press timer would have fired (reset stops it).
                reset();
            } else if (isSecondPress) {
                m_secondTap.reset();
                m_isStart = false;
                if (onHoldDragEnd) onHoldDragEnd(DragEndRecord{});
            }
            return;
        case PointerEventType::down:
            if (m_firstTap && !m_secondTap) registerSecondTap(tracker);
            return;
        case PointerEventType::move:
            // The distance counts from where the press went down, so a move back inside the slop
            // reports nothing, even during a drag.
            if (tracker->isWithinGlobalTolerance(event, kTouchSlop) || !isSecondPress) return;
            if (!m_isStart) resolve();
            if (onHoldDragUpdate) {
                onHoldDragUpdate(
                    {.delta = event.delta, .globalPosition = event.position, .localPosition = event.localPosition});
            }
            return;
        case PointerEventType::cancel:
            rejectTracker(tracker);
            return;
        default:
            return;
    }
}

// The hold keeps the arena from being settled at the release while a second press may follow. The
// tracker moves from the map to m_firstTap, which is why rejectGesture looks in both.
void HoldTapMoveGestureRecognizer::registerFirstTap(const std::shared_ptr<_TapTracker>& tracker) {
    if (!m_firstTapUpTimer.active()) m_firstTapUpTimer.start(kFirstTapUpTimeoutMs, [this] { reset(); });
    arena().hold(tracker->pointer());
    tracker->stopTracking();
    m_trackers.erase(tracker->pointer());
    m_firstTap = tracker;
}

void HoldTapMoveGestureRecognizer::registerSecondTap(const std::shared_ptr<_TapTracker>& tracker) {
    if (m_firstTap) {
        m_firstTapUpTimer.stop();
        m_firstTap->stopTracking();
        m_firstTap.reset();
    }
    if (!m_secondPressTimer.active()) m_secondPressTimer.start(kSecondPressTimeoutMs, [this] { resolve(); });
    arena().hold(tracker->pointer());
    m_secondTap = tracker;
}

// Runs when the timer fires or at the first move beyond the slop, whichever comes first; stopping
// the timer keeps it from starting the drag again. The start has empty positions, and real ones
// come with the updates.
void HoldTapMoveGestureRecognizer::resolve() {
    m_secondPressTimer.stop();
    if (m_firstTap) m_firstTap->entry().accept();
    if (m_secondTap) m_secondTap->entry().accept();
    m_isStart = true;
    if (onHoldDragStart) onHoldDragStart({.kind = m_lastDown.kind, .globalPosition = {}, .localPosition = {}});
}

void HoldTapMoveGestureRecognizer::rejectGesture(int pointer) {
    std::shared_ptr<_TapTracker> tracker;
    if (auto it = m_trackers.find(pointer); it != m_trackers.end()) {
        tracker = it->second;
    } else if (m_firstTap && m_firstTap->pointer() == pointer) {
        tracker = m_firstTap;
    }
    if (tracker) rejectTracker(tracker);
}

void HoldTapMoveGestureRecognizer::rejectTracker(const std::shared_ptr<_TapTracker>& tracker) {
    // Rejecting calls back into the arena and through it into the other recognizers; whatever
    // fails there must not leave this one half reset.
    try {
        m_isStart = false;
        // Erased before the arena is told, so that a rejectGesture call coming back for this
        // pointer finds no map entry.
        m_trackers.erase(tracker->pointer());
        tracker->entry().reject();
        tracker->stopTracking();
        reset();
    } catch (const std::exception& e) {
        VORN_WARN(kLogTarget, "Failed to _reject: {}", e.what());
    } catch (...) {
        VORN_WARN(kLogTarget, "Failed to _reject: unknown error");
    }
}

// rejectTracker calls this method again. The recursion ends because each tap is cleared from its
// member, and each tracker from the map, before the nested call runs.
void HoldTapMoveGestureRecognizer::reset() {
    m_isStart = false;
    m_firstTapUpTimer.stop();
    m_secondPressTimer.stop();
    if (m_firstTap) {
        const std::shared_ptr<_TapTracker> first = m_firstTap;
        m_firstTap.reset();
        rejectTracker(first);
        arena().release(first->pointer());
    }
    if (m_secondTap) {
        const std::shared_ptr<_TapTracker> second = m_secondTap;
        m_secondTap.reset();
        rejectTracker(second);
        arena().release(second->pointer());
    }
    for (const auto& tracker : valuesOf(m_trackers)) rejectTracker(tracker);
}

void HoldTapMoveGestureRecognizer::dispose() { reset(); }

DoubleFinerTapGestureRecognizer::DoubleFinerTapGestureRecognizer(GestureDispatcher& dispatcher)
    : GestureRecognizer(dispatcher), m_windowTimer(scheduler()) {}

DoubleFinerTapGestureRecognizer::~DoubleFinerTapGestureRecognizer() { dispose(); }

bool DoubleFinerTapGestureRecognizer::isPointerAllowed(const PointerEventData& down) const {
    if (down.buttons != kPrimaryButton) return false;
    if (!onDoubleFinerTapDown && !onDoubleFinerTap) return false;
    return GestureRecognizer::isPointerAllowed(down);
}

// The first press only opens the window. Until windowClosed clears m_isStart, each further press
// counts as another finger, even if the first has been lifted already.
void DoubleFinerTapGestureRecognizer::addAllowedPointer(const PointerEventData& down) {
    VORN_DEBUG(kLogTarget, "addAllowedPointer");
    if (!m_isStart) {
        m_isStart = true;
        m_firstDown = down;
        if (!m_windowTimer.active()) m_windowTimer.start(kWindowMs, [this] { windowClosed(); });
    } else if (onDoubleFinerTapDown) {
        onDoubleFinerTapDown({.globalPosition = down.position, .localPosition = down.localPosition, .kind = down.kind});
    }
    auto tracker = std::make_shared<_TapTracker>(down, arena().add(down.pointer, this), scheduler(), router());
    m_trackers[down.pointer] = tracker;
    tracker->startTracking([this](const PointerEventData& event) { handleEvent(event); }, down.transform);
    arena().hold(down.pointer);
}

void DoubleFinerTapGestureRecognizer::handleEvent(const PointerEventData& event) {
    auto it = m_trackers.find(event.pointer);
    if (it == m_trackers.end()) return;
    const std::shared_ptr<_TapTracker> tracker = it->second;
    switch (event.type) {
        case PointerEventType::up:
            VORN_DEBUG(kLogTarget, "PointerUpEvent");
            // A finger rejected for sliding has no tracker any more and returns above, so its
            // later release is not counted.
            m_upPointers.insert(event.pointer);
            return;
        case PointerEventType::move:
            if (!tracker->isWithinGlobalTolerance(event, kTouchSlop)) rejectTracker(tracker);
            return;
        case PointerEventType::cancel:
            rejectTracker(tracker);
            return;
        default:
            return;
    }
}

// The number of releases decides: two make the tap, one or three do not. Fingers lifted at 120 and
// 180 ms are therefore reported only at 300 ms.
void DoubleFinerTapGestureRecognizer::windowClosed() {
    m_isStart = false;
    if (m_upPointers.size() == 2) {
        resolve();
    } else {
        reset();
    }
    m_upPointers.clear();
}

void DoubleFinerTapGestureRecognizer::resolve() {
    if (onDoubleFinerTap) onDoubleFinerTap({.globalPosition = {}, .localPosition = {}, .kind = m_firstDown.kind});
    for (const auto& tracker : valuesOf(m_trackers)) tracker->entry().accept();
    reset();
}

void DoubleFinerTapGestureRecognizer::rejectGesture(int pointer) {
    if (auto it = m_trackers.find(pointer); it != m_trackers.end()) rejectTracker(it->second);
}

void DoubleFinerTapGestureRecognizer::rejectTracker(const std::shared_ptr<_TapTracker>& tracker) {
    // rejectGesture passes a reference to the map's own element, which the erase below destroys;
    // this copy keeps the tracker for the calls after it.
    const std::shared_ptr<_TapTracker> keep = tracker;
    m_trackers.erase(keep->pointer());
    keep->entry().reject();
    keep->stopTracking();
}

void DoubleFinerTapGestureRecognizer::reset() {
    m_windowTimer.stop();
    for (const auto& tracker : valuesOf(m_trackers)) rejectTracker(tracker);
}

void DoubleFinerTapGestureRecognizer::dispose() { reset(); }

std::string_view toString(GestureState state) {
    switch (state) {
        case GestureState::none:
            return "GestureState.none";
        case GestureState::oneFingerPan:
            return "GestureState.oneFingerPan";
        case GestureState::twoFingerScale:
            return "GestureState.twoFingerScale";
        case GestureState::threeFingerVerticalDrag:
            return "GestureState.threeFingerVerticalDrag";
    }
    return "GestureState.none";
}

// Takes over the base class's onUpdate and onEnd, so assigning either from outside would cut off
// the callbacks by finger count.
CustomTouchGestureRecognizer::CustomTouchGestureRecognizer(GestureDispatcher& dispatcher)
    : ScaleGestureRecognizer(dispatcher), m_debounceTimer(scheduler()) {
    VORN_DEBUG(kLogTarget, "CustomTouchGestureRecognizer init");
    onUpdate = [this](const ScaleUpdateRecord& update) { handleUpdate(update); };
    onEnd = [this](const ScaleEndRecord& end) { handleEnd(end); };
}

// Each update stops the timer, and the start methods arm it again while the finger count still
// differs from the state. If a pinch goes on with one finger and updates at 0, 50 and 100 ms, the
// pan begins at 300 ms. Stopping it also cancels the return to none after an end, so a touch with
// the same count continues without a new start callback. Four or more fingers leave the state
// unchanged.
void CustomTouchGestureRecognizer::handleUpdate(const ScaleUpdateRecord& update) {
    m_debounceTimer.stop();
    const int fingers = update.pointerCount;
    if (fingers == 1 && m_currentState != GestureState::oneFingerPan) {
        startOneFingerPan(update);
    } else if (fingers == 2 && m_currentState != GestureState::twoFingerScale) {
        startTwoFingerScale();
    } else if (fingers == 3 && m_currentState != GestureState::threeFingerVerticalDrag) {
        m_currentState = GestureState::threeFingerVerticalDrag;
        VORN_DEBUG(kLogTarget, "start threeFingerScale");
    }
    // While a change of state waits for its debounce, updates still go to the old state.
    switch (m_currentState) {
        case GestureState::none:
            return;
        case GestureState::oneFingerPan:
            if (onOneFingerPanUpdate) onOneFingerPanUpdate(dragUpdateOf(update));
            return;
        case GestureState::twoFingerScale:
            if (onTwoFingerScaleUpdate) onTwoFingerScaleUpdate(update);
            return;
        case GestureState::threeFingerVerticalDrag:
            if (onThreeFingerVerticalDragUpdate) onThreeFingerVerticalDragUpdate(dragUpdateOf(update));
            return;
    }
}

// From none, the pan begins at once and handleUpdate then delivers the same update to it.
// Otherwise the update is copied into the callback, since the reference is gone by then, and the
// pan starts at that position.
void CustomTouchGestureRecognizer::startOneFingerPan(const ScaleUpdateRecord& update) {
    if (m_currentState == GestureState::none) {
        beginOneFingerPan(update);
        VORN_DEBUG(kLogTarget, "start oneFingerPan");
        return;
    }
    // Fingers were lifted from a two- or three-finger gesture.
    m_debounceTimer.start(kDebounceMs, [this, update] {
        beginOneFingerPan(update);
        VORN_DEBUG(kLogTarget, "debounce start oneFingerPan");
    });
}

void CustomTouchGestureRecognizer::beginOneFingerPan(const ScaleUpdateRecord& update) {
    m_currentState = GestureState::oneFingerPan;
    if (onOneFingerPanStart) {
        onOneFingerPanStart(
            {.kind = std::nullopt, .globalPosition = update.focalPoint, .localPosition = update.localFocalPoint});
    }
}

// Only the step down from three fingers waits, so lifting them one after another does not start a
// scale in passing.
void CustomTouchGestureRecognizer::startTwoFingerScale() {
    if (m_currentState == GestureState::threeFingerVerticalDrag) {
        m_debounceTimer.start(kDebounceMs, [this] {
            beginTwoFingerScale();
            VORN_DEBUG(kLogTarget, "debounce start twoFingerScale");
        });
        return;
    }
    beginTwoFingerScale();
    VORN_DEBUG(kLogTarget, "start twoFingerScale");
}

void CustomTouchGestureRecognizer::beginTwoFingerScale() {
    m_currentState = GestureState::twoFingerScale;
    if (onTwoFingerScaleStart) onTwoFingerScaleStart(ScaleStartRecord{});
}

// Dropping a pending switch first sends the end to the state that got the updates: if the second
// finger of a pinch lifts within 200 ms of the first, the scale ends and no pan starts.
void CustomTouchGestureRecognizer::handleEnd(const ScaleEndRecord& end) {
    VORN_DEBUG(kLogTarget, "ScaleGestureRecognizer onEnd");
    m_debounceTimer.stop();
    switch (m_currentState) {
        case GestureState::twoFingerScale:
            VORN_DEBUG(kLogTarget, "TwoFingerState.scale onEnd");
            if (onTwoFingerScaleEnd) onTwoFingerScaleEnd(end);
            break;
        case GestureState::oneFingerPan:
            VORN_DEBUG(kLogTarget, "OneFingerState.pan onEnd");
            if (onOneFingerPanEnd) onOneFingerPanEnd({.velocity = end.velocity, .position = {}});
            break;
        case GestureState::threeFingerVerticalDrag:
            VORN_DEBUG(kLogTarget, "ThreeFingerState.vertical onEnd");
            break;
        case GestureState::none:
            break;
    }
    // The delayed switches use this timer too, so the return to none and a switch are never
    // pending together.
    m_debounceTimer.start(kDebounceMs, [this] { m_currentState = GestureState::none; });
}

}  // namespace quillmar::widgets

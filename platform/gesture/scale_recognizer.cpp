/*
 * Keeps the latest position of each pointer in one map and derives focal point, span and scale
 * from it on demand. addAllowedPointer enters a pointer in the arena and routes its events to
 * handleEvent, which stores positions, claims the arenas past the slop and reports updates once
 * acceptGesture has set the started state. A change to the set of pointers reads the scale first,
 * then alters the map, then calls rebase; in another order the scale would jump. Lifts, cancels
 * and rejections all go through removePointer.
 */
#include "platform/gesture/scale_recognizer.h"

#include <cmath>
#include <vector>

#include "platform/gesture/press_tracker.h"

namespace quillmar::platform::gesture {

using input::PointerEventType;

ScaleGestureRecognizer::ScaleGestureRecognizer(GestureDispatcher& dispatcher) : GestureRecognizer(dispatcher) {}

void ScaleGestureRecognizer::addAllowedPointer(const PointerEventData& down) {
    // Read before the pointer joins, since the newcomer changes the span. With a base span of 50
    // and a span of 100 the scale is 2; if the newcomer makes the span 80, rebase stores 2 and 80,
    // and the next reading is 2 * 80 / 80, still 2.
    const double scale = currentScale();
    const ArenaEntry entry = arena().add(down.pointer, this);
    m_pointers[down.pointer] = Pointer{.entry = entry, .position = down.position, .localPosition = down.localPosition};
    router().addRoute(
        down.pointer, this, [this](const PointerEventData& event) { handleEvent(event); }, down.transform);
    if (m_state == State::ready) m_state = State::possible;
    rebase(scale, down.timeStampMs);
    if (m_state == State::started) entry.accept();
}

void ScaleGestureRecognizer::handleEvent(const PointerEventData& event) {
    auto it = m_pointers.find(event.pointer);
    if (it == m_pointers.end()) return;
    switch (event.type) {
        case PointerEventType::down:
            // The pointer was added (and the measures rebased) when it was offered.
            if (m_state == State::started) reportUpdate();
            return;
        case PointerEventType::move: {
            it->second.position = event.position;
            it->second.localPosition = event.localPosition;
            const QPointF focal = focalPoint();
            m_samples.push_back({event.timeStampMs, focal});
            while (m_samples.size() > 1 && m_samples.front().timeMs < event.timeStampMs - kVelocityWindowMs) {
                m_samples.pop_front();
            }
            // The span is a mean distance from the focal point: two fingers 100 apart that spread
            // evenly to 140 change it from 50 to 70, which passes the slop although the focal
            // point stays put.
            if (m_state == State::possible &&
                (distance(focal, m_baseFocalPoint) > kTouchSlop || std::abs(span() - m_baseSpan) > kTouchSlop)) {
                claimPointers();
            }
            // If the claim has just started the gesture, this update follows onStart within the
            // same event, with a zero delta.
            if (m_state == State::started) reportUpdate();
            return;
        }
        case PointerEventType::up:
        case PointerEventType::cancel:
            it->second.position = event.position;
            it->second.localPosition = event.localPosition;
            removePointer(event.pointer, event.timeStampMs);
            return;
        default:
            return;
    }
}

void ScaleGestureRecognizer::acceptGesture(int pointer) {
    if (m_state == State::started || !m_pointers.contains(pointer)) return;
    m_state = State::started;
    // The movement that won the pointers is the start, not part of the first update.
    m_lastFocalPoint = focalPoint();
    if (onStart) onStart({m_lastFocalPoint, localFocalPoint(), static_cast<int>(m_pointers.size())});
}

void ScaleGestureRecognizer::rejectGesture(int pointer) {
    if (!m_pointers.contains(pointer)) return;
    removePointer(pointer, m_samples.empty() ? 0 : m_samples.back().timeMs);
}

void ScaleGestureRecognizer::dispose() {
    std::vector<int> pointers;
    for (const auto& [pointer, state] : m_pointers) pointers.push_back(pointer);
    for (int pointer : pointers) {
        auto it = m_pointers.find(pointer);
        if (it == m_pointers.end()) continue;
        // Copied because reject can lead back to rejectGesture, which erases the map entry holding
        // it.
        const ArenaEntry entry = it->second.entry;
        entry.reject();
        // A pointer whose arena had already decided is not called back.
        rejectGesture(pointer);
    }
}

// The last focal point is sampled while the pointer still counts towards it. The started flag is
// saved because reset clears it, and the velocity is taken first because reset drops the samples;
// onEnd then runs with the recognizer ready for a new gesture.
void ScaleGestureRecognizer::removePointer(int pointer, std::int64_t timeMs) {
    const double scale = currentScale();
    m_samples.push_back({timeMs, focalPoint()});
    const ArenaEntry entry = m_pointers.at(pointer).entry;
    const bool started = m_state == State::started;
    m_pointers.erase(pointer);
    router().removeRoute(pointer, this);
    if (m_pointers.empty()) {
        const QPointF endVelocity = velocity();
        reset();
        if (started && onEnd) onEnd({endVelocity, 0});
    } else {
        rebase(scale, timeMs);
        if (started) reportUpdate();
    }
    // A pointer lifted before the gesture started is no longer wanted: its arena must not fall
    // to this recognizer when it is swept.
    if (!started) entry.reject();
}

void ScaleGestureRecognizer::rebase(double scale, std::int64_t timeMs) {
    m_baseScale = scale;
    m_baseFocalPoint = focalPoint();
    m_baseSpan = span();
    m_lastFocalPoint = m_baseFocalPoint;
    // Older samples average a different set of pointers, and keeping them would turn the focal
    // point's jump into velocity.
    m_samples = {{timeMs, m_baseFocalPoint}};
}

void ScaleGestureRecognizer::claimPointers() {
    // Collected first, since accepting an entry can call back into this recognizer while the map
    // is being walked.
    std::vector<ArenaEntry> entries;
    for (const auto& [pointer, state] : m_pointers) entries.push_back(state.entry);
    for (const ArenaEntry& entry : entries) entry.accept();
}

void ScaleGestureRecognizer::reportUpdate() {
    const QPointF focal = focalPoint();
    const ScaleUpdateRecord update{.focalPoint = focal,
                                   .localFocalPoint = localFocalPoint(),
                                   .focalPointDelta = focal - m_lastFocalPoint,
                                   .scale = currentScale(),
                                   .pointerCount = static_cast<int>(m_pointers.size())};
    m_lastFocalPoint = focal;
    if (onUpdate) onUpdate(update);
}

QPointF ScaleGestureRecognizer::focalPoint() const {
    if (m_pointers.empty()) return {};
    QPointF sum;
    for (const auto& [pointer, state] : m_pointers) sum += state.position;
    return sum / static_cast<double>(m_pointers.size());
}

QPointF ScaleGestureRecognizer::localFocalPoint() const {
    if (m_pointers.empty()) return {};
    QPointF sum;
    for (const auto& [pointer, state] : m_pointers) sum += state.localPosition;
    return sum / static_cast<double>(m_pointers.size());
}

double ScaleGestureRecognizer::span() const {
    if (m_pointers.empty()) return 0;
    const QPointF focal = focalPoint();
    double sum = 0;
    for (const auto& [pointer, state] : m_pointers) sum += distance(state.position, focal);
    return sum / static_cast<double>(m_pointers.size());
}

double ScaleGestureRecognizer::currentScale() const {
    // A lone pointer has a span of 0, so the scale stays at its base value instead of dividing by
    // zero.
    return m_baseSpan > 0 ? m_baseScale * span() / m_baseSpan : m_baseScale;
}

QPointF ScaleGestureRecognizer::velocity() const {
    if (m_samples.size() < 2) return {};
    const Sample& last = m_samples.back();
    // The oldest sample still inside the window before the last one.
    const Sample* first = &m_samples.front();
    for (const Sample& sample : m_samples) {
        if (sample.timeMs >= last.timeMs - kVelocityWindowMs) {
            first = &sample;
            break;
        }
    }
    // A focal point that moves 30 pixels between 240 and 300 ms gives 30 / 0.06 = 500 per second.
    // With the last move at 300 and the lift at 450, the window opens at 350 and holds the lift
    // sample alone, so the velocity is zero.
    const double seconds = static_cast<double>(last.timeMs - first->timeMs) / 1000.0;
    if (seconds <= 0) return {};
    return (last.focalPoint - first->focalPoint) / seconds;
}

void ScaleGestureRecognizer::reset() {
    for (const auto& [pointer, state] : m_pointers) router().removeRoute(pointer, this);
    m_pointers.clear();
    m_samples.clear();
    m_state = State::ready;
    m_baseScale = 1.0;
    m_baseSpan = 0;
}

}  // namespace quillmar::platform::gesture

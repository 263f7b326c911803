#pragma once

#include <QPointF>

#include <cstdint>
#include <deque>
#include <functional>
#include <map>

#include "platform/gesture/records.h"
#include "platform/gesture/recognizer.h"

namespace quillmar::platform::gesture {

// Follows every pointer that goes down while its gesture lasts and reports their focal point
// (the average position) and scale (the average distance from the focal point against that at
// the start). The gesture claims its pointers once the focal point has moved more than the
// touch slop or the spread has changed by more than it; it starts when it wins a pointer's
// arena, by that claim or because the arena chose it, and claims every pointer added later
// at once. The start carries the focal point where the gesture started, and from then on every
// change is an update: a move, and a pointer added or lifted. The focal-point delta counts from
// the start, so the movement that claimed the pointers is not reported again.
// A change of the pointer count rebases the measures, so neither the focal point nor the scale
// jumps: the focal-point delta counts movement only, and the scale carries on from its value
// at the change, measured against the new pointers' spread. When the last pointer is lifted
// the gesture ends, with the focal point's velocity over its last `kVelocityWindowMs`.
class ScaleGestureRecognizer : public GestureRecognizer {
  public:
    static constexpr int kVelocityWindowMs = 100;

    explicit ScaleGestureRecognizer(GestureDispatcher& dispatcher);

    std::function<void(const ScaleStartRecord&)> onStart;
    std::function<void(const ScaleUpdateRecord&)> onUpdate;
    std::function<void(const ScaleEndRecord&)> onEnd;

    void addAllowedPointer(const PointerEventData& down) override;
    void acceptGesture(int pointer) override;
    void rejectGesture(int pointer) override;
    void dispose() override;

  private:
    enum class State { ready, possible, started };
    struct Pointer {
        ArenaEntry entry;
        QPointF position;
        QPointF localPosition;
    };
    struct Sample {
        std::int64_t timeMs;
        QPointF focalPoint;
    };

    void handleEvent(const PointerEventData& event);
    void removePointer(int pointer, std::int64_t timeMs);
    void rebase(double scale, std::int64_t timeMs);
    void claimPointers();
    void reportUpdate();
    QPointF focalPoint() const;
    QPointF localFocalPoint() const;
    double span() const;
    double currentScale() const;
    QPointF velocity() const;
    void reset();

    State m_state = State::ready;
    std::map<int, Pointer> m_pointers;
    QPointF m_baseFocalPoint;
    double m_baseSpan = 0;
    double m_baseScale = 1.0;
    QPointF m_lastFocalPoint;  // at the previous update, the start, or the last rebase
    std::deque<Sample> m_samples;
};

}  // namespace quillmar::platform::gesture

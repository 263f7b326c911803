#pragma once

#include <QHash>
#include <QPointF>

#include <optional>
#include <vector>

#include "platform/input/pointer_event.h"

class QEvent;
class QMouseEvent;
class QNativeGestureEvent;
class QTouchEvent;
class QWheelEvent;

namespace quillmar::platform::input {

// Turns the window system's pointer events into the input layers' records.
//
// - Mouse presses, releases and moves; a move with no button held is a hover. The button bits are
//   Qt's (1 left, 2 right, 4 middle, 8 back, 16 forward); a press or release of any other button
//   gives nothing.
// - A wheel without a scroll phase is a scroll signal whose `scrollDelta` is positive toward the
//   end of the content (a notch toward the user scrolls down, +y), 50 logical pixels a notch.
// - A wheel with scroll phases (a touchpad's two-finger scroll) is a trackpad gesture: start,
//   updates whose `panDelta` is the fingers' movement on the pad (whatever the system's
//   scroll direction), end. Momentum events after the fingers lift give nothing: the model
//   runs its own fling.
// - A native zoom gesture is the same trackpad gesture with `scale` since its start. A pinch
//   and a scroll that overlap form one gesture: one start, one end, and every update carries
//   the scale reached so far.
// - Touch points: down, move and up per finger (`pointer` is the point's ID), buttons 1 while
//   touching; a cancelled touch sequence cancels every finger still down.
//
// It keeps what the records need across events (the last position of each pointer, the gesture
// in progress), so one translator serves one view.
class PointerTranslator {
  public:
    // The records of any of the events below; none for other events.
    std::vector<PointerEventData> translate(const QEvent& event);

    std::vector<PointerEventData> fromMouse(const QMouseEvent& event);
    std::vector<PointerEventData> fromWheel(const QWheelEvent& event);
    std::vector<PointerEventData> fromNativeGesture(const QNativeGestureEvent& event);
    std::vector<PointerEventData> fromTouch(const QTouchEvent& event);

    // One wheel notch in Qt's angle units (eighths of a degree) and in logical pixels.
    static constexpr int kAngleUnitsPerNotch = 120;
    static constexpr double kPixelsPerNotch = 50;

  private:
    // Where a trackpad gesture comes from; a gesture lasts while either source is active.
    enum Source { kScroll = 1, kPinch = 2 };

    PointerEventData gestureRecord(PointerEventType type, const QPointF& position, const QPointF& localPosition,
                                   int64_t timeStampMs) const;
    // The start record when `source` opens the gesture; nothing when it was open already.
    void beginSource(Source source, const PointerEventData& at, std::vector<PointerEventData>& out);
    // The end record when `source` closes the gesture.
    void endSource(Source source, const PointerEventData& at, std::vector<PointerEventData>& out);
    struct Finger {
        QPointF position;
        QPointF localPosition;
    };

    std::optional<QPointF> m_lastMousePosition;
    QHash<int, Finger> m_fingers;  // the fingers down, by point ID
    int m_gestureSources = 0;
    double m_gestureScale = 1.0;
};

}  // namespace quillmar::platform::input

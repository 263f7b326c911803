#pragma once

#include <QPointF>

#include <optional>

#include "platform/input/pointer_event.h"

// The records the recognizers hand to their callbacks. Global positions are in the window's
// coordinates, local ones in those of the view the gesture started on.
namespace quillmar::platform::gesture {

using input::PointerDeviceKind;

// How far a pointer may stray from where it went down and still count as held in place.
inline constexpr double kTouchSlop = 18.0;

struct TapDownRecord {
    QPointF globalPosition;
    QPointF localPosition;
    PointerDeviceKind kind = PointerDeviceKind::unknown;
};

struct TapUpRecord {
    QPointF globalPosition;
    QPointF localPosition;
    PointerDeviceKind kind = PointerDeviceKind::unknown;
};

struct LongPressDownRecord {
    QPointF globalPosition;
    QPointF localPosition;
    PointerDeviceKind kind = PointerDeviceKind::unknown;
};

struct LongPressMoveUpdateRecord {
    QPointF globalPosition;
    QPointF localPosition;
    QPointF offsetFromOrigin;  // global movement since the pointer went down
};

struct DragStartRecord {
    std::optional<PointerDeviceKind> kind;  // absent when the gesture does not tell
    QPointF globalPosition;
    QPointF localPosition;
};

struct DragUpdateRecord {
    QPointF delta;  // movement since the previous update
    QPointF globalPosition;
    QPointF localPosition;
};

struct DragEndRecord {
    QPointF velocity;  // logical pixels per second
    QPointF position;
};

struct ScaleStartRecord {
    QPointF focalPoint;
    QPointF localFocalPoint;
    int pointerCount = 0;
};

struct ScaleUpdateRecord {
    QPointF focalPoint;       // the pointers' average global position
    QPointF localFocalPoint;  // the same in local coordinates
    QPointF focalPointDelta;  // the focal point's movement since the previous update
    double scale = 1.0;       // the pointers' spread against their spread at the start
    int pointerCount = 0;
};

struct ScaleEndRecord {
    QPointF velocity;  // of the focal point, logical pixels per second
    int pointerCount = 0;
};

}  // namespace quillmar::platform::gesture

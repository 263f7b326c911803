#pragma once

#include <QPointF>
#include <QTransform>

#include <cstdint>

namespace quillmar::platform::input {

// The device a pointer event comes from.
enum class PointerDeviceKind { mouse, touch, trackpad, stylus, unknown };

// What happened to the pointer.
enum class PointerEventType {
    hover,          // a mouse moves with no button held
    down,           // a button pressed or a finger touched
    move,           // moved with a button held or a finger down
    up,             // released or lifted
    cancel,         // the system took the pointer away
    scroll,         // a wheel notch or a scroll signal: `scrollDelta`
    panZoomStart,   // a trackpad gesture began
    panZoomUpdate,  // `panDelta` since the last update, `scale` since the start
    panZoomEnd,
};

// One pointer event as the input layers read it, whatever the window system delivered.
// Positions are logical pixels; `localPosition` is in the coordinates of the view that gets the
// event, `position` in the window's.
struct PointerEventData {
    PointerEventType type = PointerEventType::hover;
    PointerDeviceKind kind = PointerDeviceKind::mouse;
    int pointer = 0;  // the finger (touch) or the device's pointer
    QPointF position;
    QPointF localPosition;
    QPointF delta;  // movement since the last event of this pointer
    // Pressed buttons: 1 left (primary), 2 right, 4 middle, 8 back, 16 forward.
    int buttons = 0;
    // Positive y scrolls down (toward the user's end of the content), positive x to the right.
    QPointF scrollDelta;
    // The fingers' movement on a trackpad.
    QPointF panDelta;
    double scale = 1.0;
    int64_t timeStampMs = 0;
    // From `position` to `localPosition`.
    QTransform transform;
};

}  // namespace quillmar::platform::input

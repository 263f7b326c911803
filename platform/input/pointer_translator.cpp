/*
 * Converts Qt's mouse, wheel, native gesture and touch events into PointerEventData records.
 * `translate` picks the converter by event type, and each converter returns zero or more records
 * in the order they are to be handled. Mouse and touch converters remember the last positions to
 * compute movement. Phased wheel events and native gestures share a set of active sources and a
 * running scale, through which `beginSource` and `endSource` merge them into one trackpad gesture.
 * Events must therefore arrive in their original order, on the same translator.
 */
#include "platform/input/pointer_translator.h"

#include <QEvent>
#include <QInputDevice>
#include <QMouseEvent>
#include <QNativeGestureEvent>
#include <QPointingDevice>
#include <QTouchEvent>
#include <QWheelEvent>

namespace quillmar::platform::input {

namespace {

// The five bits add up to 31, so a button with the value 32 is masked to 0 and counts as no
// button.
constexpr int kKnownButtons = Qt::LeftButton | Qt::RightButton | Qt::MiddleButton | Qt::BackButton | Qt::ForwardButton;

// A missing device and the device types not listed give `unknown`, which `fromTouch` then replaces
// with `touch`.
PointerDeviceKind kindOf(const QPointingDevice* device) {
    if (device == nullptr) return PointerDeviceKind::unknown;
    switch (device->type()) {
        case QInputDevice::DeviceType::Mouse:
            return PointerDeviceKind::mouse;
        case QInputDevice::DeviceType::TouchScreen:
            return PointerDeviceKind::touch;
        case QInputDevice::DeviceType::TouchPad:
            return PointerDeviceKind::trackpad;
        case QInputDevice::DeviceType::Stylus:
        case QInputDevice::DeviceType::Airbrush:
        case QInputDevice::DeviceType::Puck:
            return PointerDeviceKind::stylus;
        default:
            return PointerDeviceKind::unknown;
    }
}

// A pure shift, taken from the two positions of a single event: window (110, 60) and view (10, 20)
// give a translation by (-100, -40).
QTransform toLocal(const QPointF& position, const QPointF& localPosition) {
    const QPointF shift = localPosition - position;
    return QTransform::fromTranslate(shift.x(), shift.y());
}

// The record of one event at its positions: `position` in the window, `localPosition` in the view.
PointerEventData record(PointerEventType type, PointerDeviceKind kind, const QPointF& position,
                        const QPointF& localPosition, int64_t timeStampMs) {
    // Buttons, deltas, pointer and scale keep their defaults here. Callers fill in those that
    // their event has.
    PointerEventData data;
    data.type = type;
    data.kind = kind;
    data.position = position;
    data.localPosition = localPosition;
    data.timeStampMs = timeStampMs;
    data.transform = toLocal(position, localPosition);
    return data;
}

// A wheel's angle delta in logical pixels.
QPointF notchPixels(const QPoint& angleDelta) {
    // The factor is 50 / 120, a floating-point division because the pixel constant is a double. A
    // full notch of 120 gives 50 pixels, and a fine wheel's step of 15 gives 6.25. The conversion
    // to QPointF keeps such fractions.
    return QPointF(angleDelta) * (PointerTranslator::kPixelsPerNotch / PointerTranslator::kAngleUnitsPerNotch);
}

}  // namespace

std::vector<PointerEventData> PointerTranslator::translate(const QEvent& event) {
    // The event type decides the downcast, so a type may be listed only beside the converter for
    // its own event class.
    switch (event.type()) {
        case QEvent::MouseButtonPress:
        case QEvent::MouseButtonDblClick:
        case QEvent::MouseButtonRelease:
        case QEvent::MouseMove:
            return fromMouse(static_cast<const QMouseEvent&>(event));
        case QEvent::Wheel:
            return fromWheel(static_cast<const QWheelEvent&>(event));
        case QEvent::NativeGesture:
            return fromNativeGesture(static_cast<const QNativeGestureEvent&>(event));
        case QEvent::TouchBegin:
        case QEvent::TouchUpdate:
        case QEvent::TouchEnd:
        case QEvent::TouchCancel:
            return fromTouch(static_cast<const QTouchEvent&>(event));
        default:
            return {};
    }
}

std::vector<PointerEventData> PointerTranslator::fromMouse(const QMouseEvent& event) {
    PointerEventType type = PointerEventType::move;
    switch (event.type()) {
        case QEvent::MouseButtonPress:
        case QEvent::MouseButtonDblClick:  // Qt's second press of a double click
            type = PointerEventType::down;
            break;
        case QEvent::MouseButtonRelease:
            type = PointerEventType::up;
            break;
        case QEvent::MouseMove:
            break;
        default:
            return {};
    }
    // A move has no button that caused it, so the test applies to presses and releases. Returning
    // here also leaves the last position alone: the next delta counts from the last event that
    // gave a record.
    if (type != PointerEventType::move && (event.button() & kKnownButtons) == 0) return {};
    const int buttons = static_cast<int>(event.buttons()) & kKnownButtons;
    // Works on the masked buttons, so a move with nothing but an unlisted button held is a hover
    // too.
    if (type == PointerEventType::move && buttons == 0) type = PointerEventType::hover;
    PointerEventData data = record(type, kindOf(event.pointingDevice()), event.scenePosition(), event.position(),
                                   static_cast<int64_t>(event.timestamp()));
    data.buttons = buttons;
    // Movement in window coordinates, zero for the first event. From (10, 10) to (13, 14) it is
    // (3, 4). Hovers, presses and releases update the position as well as drags.
    data.delta = m_lastMousePosition ? data.position - *m_lastMousePosition : QPointF(0, 0);
    m_lastMousePosition = data.position;
    return {data};
}

PointerEventData PointerTranslator::gestureRecord(PointerEventType type, const QPointF& position,
                                                  const QPointF& localPosition, int64_t timeStampMs) const {
    // The kind is fixed rather than read from the device, so the scroll and pinch halves of one
    // gesture report the same kind.
    PointerEventData data = record(type, PointerDeviceKind::trackpad, position, localPosition, timeStampMs);
    data.scale = m_gestureScale;
    return data;
}

// Adds `source` to the active set and emits the start record if the set was empty. Updates call
// this too, so a source that is already active returns at once.
void PointerTranslator::beginSource(Source source, const PointerEventData& at, std::vector<PointerEventData>& out) {
    if ((m_gestureSources & source) != 0) return;
    // Has to be read before the bit is set, since the set is not empty afterwards. With kScroll
    // active (1), a pinch makes it 3 and emits no second start.
    const bool opens = m_gestureSources == 0;
    m_gestureSources |= source;
    if (!opens) return;
    // Reset only when the gesture opens, so a source that joins later does not disturb the scale
    // already reached.
    m_gestureScale = 1.0;
    PointerEventData start = at;
    start.type = PointerEventType::panZoomStart;
    start.panDelta = QPointF(0, 0);
    start.scale = 1.0;
    out.push_back(start);
}

// Removes `source` and emits the end record once no source is left: from 3, ending the scroll
// leaves 2 and emits nothing, then ending the pinch leaves 0 and closes the gesture. An end
// without a matching begin is ignored, which keeps starts and ends paired.
void PointerTranslator::endSource(Source source, const PointerEventData& at, std::vector<PointerEventData>& out) {
    if ((m_gestureSources & source) == 0) return;
    m_gestureSources &= ~source;
    if (m_gestureSources != 0) return;
    // The copy keeps the scale of `at`, so the end record still tells how far the gesture zoomed.
    PointerEventData end = at;
    end.type = PointerEventType::panZoomEnd;
    end.panDelta = QPointF(0, 0);
    out.push_back(end);
}

std::vector<PointerEventData> PointerTranslator::fromWheel(const QWheelEvent& event) {
    const auto at = static_cast<int64_t>(event.timestamp());
    if (event.phase() == Qt::NoScrollPhase) {
        // Qt's angle delta is positive for a wheel turned away from the user, which scrolls up.
        PointerEventData data = record(PointerEventType::scroll, kindOf(event.pointingDevice()), event.scenePosition(),
                                       event.position(), at);
        // A notch away from the user has an angle of +120, which becomes -50 here, toward the
        // start of the content.
        data.scrollDelta = -notchPixels(event.angleDelta());
        data.buttons = static_cast<int>(event.buttons()) & kKnownButtons;
        return {data};
    }
    // Holds up to two records: an update that has to open the gesture puts the start before
    // itself.
    std::vector<PointerEventData> out;
    PointerEventData here = gestureRecord(PointerEventType::panZoomUpdate, event.scenePosition(), event.position(), at);
    switch (event.phase()) {
        case Qt::ScrollBegin:
            beginSource(kScroll, here, out);
            break;
        case Qt::ScrollUpdate: {
            // A platform that skips the begin opens the gesture with its first update.
            beginSource(kScroll, here, out);
            // Pixel deltas are used as they come. A device that reports none leaves them at zero,
            // and the angle is then converted as for a wheel notch.
            const QPointF scrolled =
                event.pixelDelta().isNull() ? notchPixels(event.angleDelta()) : QPointF(event.pixelDelta());
            // The deltas say where the content goes: away from the fingers unless the system
            // inverts them (natural scrolling), in which case they follow the fingers.
            here.panDelta = event.inverted() ? scrolled : -scrolled;
            // For example, a pixel delta of (0, -12) that is not inverted gives (0, 12): the
            // fingers moved down the pad.
            here.delta = here.panDelta;
            out.push_back(here);
            break;
        }
        case Qt::ScrollEnd:
            // Closes the gesture only if no pinch is still running.
            endSource(kScroll, here, out);
            break;
        default:  // momentum after the fingers lifted
            break;
    }
    return out;
}

std::vector<PointerEventData> PointerTranslator::fromNativeGesture(const QNativeGestureEvent& event) {
    std::vector<PointerEventData> out;
    PointerEventData here = gestureRecord(PointerEventType::panZoomUpdate, event.scenePosition(), event.position(),
                                          static_cast<int64_t>(event.timestamp()));
    switch (event.gestureType()) {
        case Qt::BeginNativeGesture:
            beginSource(kPinch, here, out);
            break;
        case Qt::ZoomNativeGesture:
            // Opening comes before the multiplication because it resets the scale to 1; the other
            // way round, the first change would be lost.
            beginSource(kPinch, here, out);
            // Each event carries the change of magnification since the previous one.
            m_gestureScale *= 1.0 + event.value();
            // `here` was filled before this event's change was applied, so the scale is set again.
            // Two events of 0.1 give 1.1 and then 1.21.
            here.scale = m_gestureScale;
            out.push_back(here);
            break;
        case Qt::EndNativeGesture:
            endSource(kPinch, here, out);
            break;
        default:  // rotation, swipes and smart zoom are not passed on
            break;
    }
    return out;
}

std::vector<PointerEventData> PointerTranslator::fromTouch(const QTouchEvent& event) {
    PointerDeviceKind kind = kindOf(event.pointingDevice());
    // A touch event without a recognised device still comes from fingers, so it is reported as
    // touch.
    if (kind == PointerDeviceKind::unknown) kind = PointerDeviceKind::touch;
    const auto at = static_cast<int64_t>(event.timestamp());
    std::vector<PointerEventData> out;
    // Handled from the stored fingers instead of the event's points. The records carry no buttons
    // and no movement, and their order among the fingers is unspecified because it follows the
    // hash.
    if (event.type() == QEvent::TouchCancel) {
        // The system took the sequence over: every finger still down is cancelled where it was.
        for (auto finger = m_fingers.cbegin(); finger != m_fingers.cend(); ++finger) {
            PointerEventData data = record(PointerEventType::cancel, kind, finger->position, finger->localPosition, at);
            data.pointer = finger.key();
            out.push_back(data);
        }
        // Without this the cancelled fingers would count as down and be cancelled again with the
        // next sequence.
        m_fingers.clear();
        return out;
    }
    // One event can carry several fingers, and each that changed gives its own record.
    for (const QEventPoint& point : event.points()) {
        PointerEventType type = PointerEventType::move;
        switch (point.state()) {
            case QEventPoint::Pressed:
                type = PointerEventType::down;
                break;
            case QEventPoint::Updated:
                type = PointerEventType::move;
                break;
            case QEventPoint::Released:
                type = PointerEventType::up;
                break;
            default:  // stationary fingers report nothing new
                // Continues the loop over the points, not just the switch. The finger's stored
                // position stays, so a later move or cancel still finds it.
                continue;
        }
        PointerEventData data = record(type, kind, point.scenePosition(), point.position(), at);
        data.pointer = point.id();
        // Contact counts as the primary button, so a finger's down and move look like a
        // left-button drag, and its up has no button left.
        data.buttons = type == PointerEventType::up ? 0 : static_cast<int>(Qt::LeftButton);
        const auto last = m_fingers.constFind(data.pointer);
        // A down has no movement, even if an entry for its ID remains. A finger last seen at (5,
        // 5) and now at (8, 9) has moved by (3, 4). This must be read before the hash changes
        // below, which replaces or removes the entry `last` points to.
        if (type != PointerEventType::down && last != m_fingers.cend()) data.delta = data.position - last->position;
        // A lifted finger is forgotten so that a later cancel does not report it. For the others
        // the insert overwrites the old position, which makes each delta relative to the previous
        // record.
        if (type == PointerEventType::up)
            m_fingers.remove(data.pointer);
        else
            m_fingers.insert(data.pointer, Finger{data.position, data.localPosition});
        out.push_back(data);
    }
    return out;
}

}  // namespace quillmar::platform::input

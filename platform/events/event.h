#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <optional>

// Stand-in for the platform's input event services: event sources, keyboard, mouse and scroll
// events as plain values, and posting them to an event tap. What happens to a posted event, and
// whether a creation succeeds, is decided by the installed backend (see backend.h).
namespace platform::events {

// The state table a source draws its modifier state from.
enum class SourceState : int32_t { CombinedSession = 0, HidSystem = 1 };

// Where an event enters the system's event stream.
enum class Tap : uint32_t { Hid = 0, Session = 1, AnnotatedSession = 2 };

enum class EventType : uint32_t {
    Null = 0,
    LeftMouseDown = 1,
    LeftMouseUp = 2,
    RightMouseDown = 3,
    RightMouseUp = 4,
    MouseMoved = 5,
    KeyDown = 10,
    KeyUp = 11,
    ScrollWheel = 22,
};

enum class ScrollUnit : uint32_t { Pixel = 0, Line = 1 };

// Modifier and state bits of an event's flags.
namespace flag {
inline constexpr uint64_t non_coalesced = 0x100;
inline constexpr uint64_t caps_lock = 0x10000;
inline constexpr uint64_t shift = 0x20000;
inline constexpr uint64_t control = 0x40000;
inline constexpr uint64_t option = 0x80000;
inline constexpr uint64_t command = 0x100000;
inline constexpr uint64_t numeric_pad = 0x200000;
inline constexpr uint64_t help = 0x400000;
inline constexpr uint64_t secondary_fn = 0x800000;
}  // namespace flag

struct Point {
    double x = 0;
    double y = 0;

    bool operator==(const Point&) const = default;
};

struct EventSource {
    SourceState state = SourceState::CombinedSession;
};

// One input event. Fields that an event type does not use keep their zero values.
struct Event {
    EventType type = EventType::Null;
    std::optional<SourceState> source;  // the state of the source it was made from; none without a source
    uint64_t flags = 0;
    Point location;             // mouse events and the empty event
    uint16_t keycode = 0;       // keyboard events
    uint32_t mouse_button = 0;  // mouse events
    ScrollUnit scroll_unit = ScrollUnit::Pixel;
    uint32_t wheel_count = 0;  // scroll events: how many of `wheels` are used
    std::array<int32_t, 3> wheels{};
    int64_t source_user_data = 0;  // the integer field an event's poster may mark it with

    bool operator==(const Event&) const = default;
};

// Sources are shared: each holder keeps a reference, and the source goes when the last one does.
using SourceRef = std::shared_ptr<const EventSource>;
// Events have one owner; posting takes the event over.
using EventRef = std::unique_ptr<Event>;

// Each creation returns null when the platform declines to create the object.
SourceRef create_source(SourceState state);
// How many sources are alive in the process, so a caller can tell that every reference it took
// was released.
std::size_t live_sources();
// An empty event; its location is the pointer's current location.
EventRef create_event(const EventSource* source);
EventRef create_keyboard_event(const EventSource* source, uint16_t keycode, bool key_down);
EventRef create_mouse_event(const EventSource* source, EventType type, Point location, uint32_t button);
// `wheel_count` (1 to 3) says how many wheel deltas are used; the others stay 0.
EventRef create_scroll_event(const EventSource* source, ScrollUnit unit, uint32_t wheel_count, int32_t wheel1,
                             int32_t wheel2, int32_t wheel3);

// Posts the event to the tap and releases it. A null event is ignored.
void post_event(Tap tap, EventRef event);

}  // namespace platform::events

/*
 * Builds input events as plain values and hands them to the installed backend when posted.
 * Creation asks the backend for permission before allocating anything, then fills the common
 * fields and those the event type needs. An event copies only its source's state, so it does not
 * keep the source alive.
 */
#include "platform/events/event.h"

#include "platform/events/backend.h"

#include <atomic>

namespace platform::events {
namespace {

std::atomic<std::size_t> sources_alive{0};

// A new event of `type` from `source`, or null when the backend declines to make it.
EventRef new_event(Backend& backend, Creation what, const EventSource* source, EventType type) {
    if (!backend.may_create(what)) return nullptr;
    auto event = std::make_unique<Event>();
    event->type = type;
    if (source) event->source = source->state;
    event->flags = backend.initial_flags();
    return event;
}

}  // namespace

SourceRef create_source(SourceState state) {
    Creation what = state == SourceState::HidSystem ? Creation::HidSystemSource : Creation::CombinedSessionSource;
    if (!current_backend()->may_create(what)) return nullptr;
    ++sources_alive;
    // The custom deleter runs when the last reference goes, which keeps the count in step with the
    // object's lifetime.
    return SourceRef(new EventSource{state}, [](const EventSource* s) {
        --sources_alive;
        delete s;
    });
}

std::size_t live_sources() { return sources_alive.load(); }

EventRef create_event(const EventSource* source) {
    // One backend is held for the whole call, so a swap in between cannot make the permission and
    // the location come from different backends.
    auto backend = current_backend();
    auto event = new_event(*backend, Creation::EmptyEvent, source, EventType::Null);
    if (event) event->location = backend->pointer_location();
    return event;
}

EventRef create_keyboard_event(const EventSource* source, uint16_t keycode, bool key_down) {
    auto event = new_event(*current_backend(), Creation::KeyboardEvent, source,
                           key_down ? EventType::KeyDown : EventType::KeyUp);
    if (event) event->keycode = keycode;
    return event;
}

EventRef create_mouse_event(const EventSource* source, EventType type, Point location, uint32_t button) {
    auto event = new_event(*current_backend(), Creation::MouseEvent, source, type);
    if (event) {
        event->location = location;
        event->mouse_button = button;
    }
    return event;
}

EventRef create_scroll_event(const EventSource* source, ScrollUnit unit, uint32_t wheel_count, int32_t wheel1,
                             int32_t wheel2, int32_t wheel3) {
    // Checked before the backend is asked, so an out-of-range count never reaches it as a creation
    // request.
    if (wheel_count < 1 || wheel_count > 3) return nullptr;
    auto event = new_event(*current_backend(), Creation::ScrollEvent, source, EventType::ScrollWheel);
    if (event) {
        event->scroll_unit = unit;
        event->wheel_count = wheel_count;
        const std::array<int32_t, 3> given{wheel1, wheel2, wheel3};
        // With a count of 2 and deltas 5, -3 and 7, the event stores 5, -3 and 0.
        for (uint32_t i = 0; i < wheel_count; ++i) event->wheels[i] = given[i];
    }
    return event;
}

void post_event(Tap tap, EventRef event) {
    if (event) current_backend()->post(tap, *event);
}

}  // namespace platform::events

#pragma once

#include "platform/events/backend.h"

namespace platform::events {

// The backend of a machine without the platform's event services: every object is created,
// new events carry no modifier flags, the pointer rests at (0, 0), posted events are dropped,
// no keyboard input source is selected and the event class is missing.
class NullBackend : public Backend {
  public:
    bool may_create(Creation) override { return true; }
    uint64_t initial_flags() override { return 0; }
    Point pointer_location() override { return {}; }
    void post(Tap, const Event&) override {}
    InputSourceRef input_source(SourceQuery) override { return nullptr; }
    uint32_t keyboard_type() override { return 0; }
    bool event_class_available() override { return false; }
    double double_click_interval_seconds() override { return 0; }
};

}  // namespace platform::events

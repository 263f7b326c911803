#pragma once

#include "platform/events/event.h"
#include "platform/events/input_source.h"

#include <cstdint>
#include <memory>

namespace platform::events {

// The objects a backend may decline to create.
enum class Creation { CombinedSessionSource, HidSystemSource, EmptyEvent, KeyboardEvent, MouseEvent, ScrollEvent };

// What varies between platforms behind the event services. Calls may come from any thread.
class Backend {
  public:
    virtual ~Backend() = default;
    // Asked before each object is made; false stands for the platform answering null.
    virtual bool may_create(Creation what) = 0;
    // The modifier flags every new event starts with.
    virtual uint64_t initial_flags() = 0;
    virtual Point pointer_location() = 0;
    virtual void post(Tap tap, const Event& event) = 0;
    virtual InputSourceRef input_source(SourceQuery query) = 0;
    virtual uint32_t keyboard_type() = 0;
    virtual bool event_class_available() = 0;
    // May throw platform::guard::PlatformException.
    virtual double double_click_interval_seconds() = 0;
};

// Installs `backend` for the whole process and returns the one it replaces; null restores the
// null backend, which is also what a process starts with.
std::shared_ptr<Backend> install_backend(std::shared_ptr<Backend> backend);
std::shared_ptr<Backend> current_backend();

}  // namespace platform::events

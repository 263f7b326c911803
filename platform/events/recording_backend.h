#pragma once

#include "platform/events/backend.h"
#include "platform/guard/guard.h"

#include <array>
#include <cstddef>
#include <mutex>
#include <optional>
#include <vector>

namespace platform::events {

struct PostedEvent {
    Tap tap;
    Event event;

    bool operator==(const PostedEvent&) const = default;
};

// A backend that keeps every posted event as a value and lets a test decide what the platform
// answers: which creations fail, the flags new events start with, the pointer location, the
// selected input sources, the keyboard type and the double-click interval. It counts what was
// asked of it, so a test can tell that nothing was created or that the pointer was read.
class RecordingBackend : public Backend {
  public:
    static constexpr std::size_t creation_kinds = 6;
    static constexpr std::size_t query_kinds = 3;

    void set_failing(Creation what, bool failing = true);
    void set_initial_flags(uint64_t flags);
    void set_pointer_location(Point location);
    void set_input_source(SourceQuery query, InputSourceRef source);
    void set_keyboard_type(uint32_t type);
    // The event class is missing until an answer is set.
    void set_double_click_seconds(double seconds);
    void set_double_click_exception(guard::PlatformException exception);

    std::vector<PostedEvent> posted() const;
    // How often a creation of this kind was asked for, failed ones included.
    std::size_t creation_requests(Creation what) const;
    std::size_t pointer_reads() const;

    bool may_create(Creation what) override;
    uint64_t initial_flags() override;
    Point pointer_location() override;
    void post(Tap tap, const Event& event) override;
    InputSourceRef input_source(SourceQuery query) override;
    uint32_t keyboard_type() override;
    bool event_class_available() override;
    double double_click_interval_seconds() override;

  private:
    mutable std::mutex mu_;
    std::array<bool, creation_kinds> failing_{};
    std::array<std::size_t, creation_kinds> requests_{};
    uint64_t initial_flags_ = 0;
    Point pointer_;
    std::size_t pointer_reads_ = 0;
    std::vector<PostedEvent> posted_;
    std::array<InputSourceRef, query_kinds> sources_{};
    uint32_t keyboard_type_ = 0;
    std::optional<double> double_click_seconds_;
    std::optional<guard::PlatformException> double_click_exception_;
};

}  // namespace platform::events

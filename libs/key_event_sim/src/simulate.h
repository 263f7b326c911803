#pragma once

#include "libs/key_event_sim/src/sim_key.h"
#include "libs/vorn_common/src/result.h"
#include "platform/events/event.h"

#include <cstdint>
#include <string_view>
#include <variant>

namespace key_event_sim {

// Only the left and right buttons can be synthesised.
enum class SimButton { Left, Right, Other };

struct PressKey {
    SimKey key;
};
struct ReleaseKey {
    SimKey key;
};
struct PressButton {
    SimButton button;
};
struct ReleaseButton {
    SimButton button;
};
// A pointer move to (x, y) in global display coordinates.
struct MoveMouse {
    double x = 0;
    double y = 0;
};
// Wheel deltas in pixels; each must fit in 32 signed bits.
struct ScrollWheel {
    int64_t horizontal = 0;
    int64_t vertical = 0;
};

using SimEvent = std::variant<PressKey, ReleaseKey, PressButton, ReleaseButton, MoveMouse, ScrollWheel>;

// The module's one error, whatever the kind of event or the cause.
inline constexpr std::string_view simulate_error_text = "Could not simulate event";
vorn_common::Error simulate_error();

// The one platform event that `event` describes, created from `source`, which is released on
// every path; or simulate_error() when the event cannot be made. Button events are placed at the
// pointer's current location, read through a source of the HID system state.
vorn_common::Result<platform::events::EventRef> simulate_event(const SimEvent& event,
                                                               platform::events::SourceRef source);

// Narrows the flags of a key-up event by the mask its key code calls for: function and editing
// keys lose the Fn bit, the arrows also the numeric-pad bit, Help also the Help bit. The flags
// of every other key are left unchanged.
void set_event_flags(platform::events::Event& event, uint16_t keycode);

}  // namespace key_event_sim

#include "libs/key_event_sim/src/simulate.h"

#include <limits>
#include <optional>

namespace key_event_sim {
namespace {

namespace events = platform::events;

using vorn_common::Result;

constexpr uint64_t mask_function_keys = 0x7F0100;
constexpr uint64_t mask_help = 0x3F0100;
constexpr uint64_t mask_arrows = 0x5F0100;

// clang-format off
std::optional<uint64_t> key_up_mask(uint16_t keycode) {
    switch (keycode) {
        case 0x40: case 0x47: case 0x4F: case 0x50:
        case 0x60: case 0x61: case 0x62: case 0x63: case 0x64: case 0x65:
        case 0x67: case 0x69: case 0x6A: case 0x6B: case 0x6D: case 0x6F: case 0x71:
        case 0x73: case 0x74: case 0x75: case 0x76: case 0x77: case 0x78: case 0x79: case 0x7A:
        case 0x81: case 0x82: case 0x83: case 0x90: case 0x91:
            return mask_function_keys;
        case 0x72:
            return mask_help;
        case 0x7B: case 0x7C: case 0x7D: case 0x7E:
            return mask_arrows;
        default:
            return std::nullopt;
    }
}
// clang-format on

bool fits_i32(int64_t v) {
    return v >= std::numeric_limits<int32_t>::min() && v <= std::numeric_limits<int32_t>::max();
}

std::optional<events::Point> pointer_location() {
    auto hid = events::create_source(events::SourceState::HidSystem);
    if (!hid) return std::nullopt;
    auto probe = events::create_event(hid.get());
    hid.reset();
    if (!probe) return std::nullopt;
    return probe->location;
}

Result<events::EventRef> created(events::EventRef event) {
    if (!event) return simulate_error();
    return event;
}

Result<events::EventRef> keyboard_event(const SimKey& key, bool down, const events::EventSource* source) {
    auto keycode = sim_key_to_mac_keycode(key);
    if (!keycode) return simulate_error();
    auto event = events::create_keyboard_event(source, *keycode, down);
    if (event && !down) set_event_flags(*event, *keycode);
    return created(std::move(event));
}

Result<events::EventRef> button_event(SimButton button, bool down, const events::EventSource* source) {
    auto location = pointer_location();
    if (!location) return simulate_error();
    events::EventType type;
    switch (button) {
        case SimButton::Left:
            type = down ? events::EventType::LeftMouseDown : events::EventType::LeftMouseUp;
            break;
        case SimButton::Right:
            type = down ? events::EventType::RightMouseDown : events::EventType::RightMouseUp;
            break;
        default:
            return simulate_error();
    }
    return created(events::create_mouse_event(source, type, *location, 0));
}

}  // namespace

vorn_common::Error simulate_error() {
    return vorn_common::make_error(vorn_common::ErrorKind::Other, std::string(simulate_error_text));
}

Result<events::EventRef> simulate_event(const SimEvent& event, events::SourceRef source) {
    const events::EventSource* s = source.get();
    // `source` goes out of scope on every return below, which releases it.
    return std::visit(
        [s](const auto& e) -> Result<events::EventRef> {
            using E = std::decay_t<decltype(e)>;
            if constexpr (std::is_same_v<E, PressKey>) {
                return keyboard_event(e.key, true, s);
            } else if constexpr (std::is_same_v<E, ReleaseKey>) {
                return keyboard_event(e.key, false, s);
            } else if constexpr (std::is_same_v<E, PressButton>) {
                return button_event(e.button, true, s);
            } else if constexpr (std::is_same_v<E, ReleaseButton>) {
                return button_event(e.button, false, s);
            } else if constexpr (std::is_same_v<E, MoveMouse>) {
                return created(events::create_mouse_event(s, events::EventType::MouseMoved, {e.x, e.y}, 0));
            } else {
                if (!fits_i32(e.horizontal) || !fits_i32(e.vertical)) return simulate_error();
                return created(events::create_scroll_event(s, events::ScrollUnit::Pixel, 2,
                                                           static_cast<int32_t>(e.vertical),
                                                           static_cast<int32_t>(e.horizontal), 0));
            }
        },
        event);
}

void set_event_flags(events::Event& event, uint16_t keycode) {
    if (auto mask = key_up_mask(keycode)) event.flags &= *mask;
}

}  // namespace key_event_sim

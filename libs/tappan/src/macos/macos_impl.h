#pragma once

#include "libs/tappan/src/key.h"
#include "libs/tappan/src/macos/keycodes.h"
#include "platform/events/event.h"
#include "platform/events/input_source.h"

#include <cstdint>
#include <mutex>
#include <string>
#include <unordered_map>

// Keyboard synthesis: keys and layout characters become platform key codes, and key events are
// posted to the system's event stream, each marked in its source user-data field.
namespace tappan::macos {

inline constexpr std::string_view log_target = "tappan::macos::macos_impl";

// The mark every posted keyboard event carries in its source user-data field.
inline constexpr int64_t event_user_data = 100;

inline constexpr uint32_t default_double_click_interval_ms = 500;

// The key code of each character a layout types without modifiers.
using CharMap = std::unordered_map<char32_t, uint16_t>;

struct InputSimulator {
    // Every keyboard event is created from this source; absent when the platform gave none,
    // and then no keyboard event is created.
    platform::events::SourceRef event_source;
    // One character map per input-source identifier met so far; built once, never rebuilt.
    std::unordered_map<std::string, CharMap> keyboard_maps;
    // Applied to each posted keyboard event unless ignore_flags is set.
    uint64_t flags = 0;
    bool ignore_flags = false;
    uint32_t double_click_interval_ms = default_double_click_interval_ms;
};

// Reads the double-click interval (logging it when the platform gives a positive one) and
// creates the event source for the combined session state. If reading the interval raises a
// platform exception the process stops with a message naming the exception.
InputSimulator input_simulator_new();

struct SharedInputSimulator {
    std::mutex mutex;  // held for the whole of each use of `simulator`
    InputSimulator simulator = input_simulator_new();
};

// The process-wide simulator, created on the first call (safe against concurrent first use).
SharedInputSimulator& shared_input_simulator();

// The key code of a key, or no_key_code. A Layout key is looked up with char_to_keycode; a Raw
// key gives its code unchanged.
uint16_t key_to_mac_keycode(InputSimulator& simulator, const Key& key);

// The key code that types `c`: digits and "-", "." "/", "=" from the US table; anything else
// from the currently selected layout (its map built and cached on first use) and then from the
// US table; no_key_code when neither has it.
uint16_t char_to_keycode(InputSimulator& simulator, char32_t c);

// The character each key code 0 to 127 types without modifiers under `layout`, the dead-key
// state carried from one key code to the next. When two keys type the same character, the
// higher key code wins.
CharMap create_keyboard_map(const platform::events::KeyLayout& layout);

// Sets the event's flags to `flags` unless `ignore_flags` (for F11 only when `flags` is not 0),
// marks the event with event_user_data and posts it to the HID tap.
void post_keyboard_event(uint64_t flags, bool ignore_flags, platform::events::EventRef event, uint16_t keycode);

// Posts one key-up event of `key` when the simulator has an event source and the platform
// creates the event; otherwise nothing happens.
void key_up(InputSimulator& simulator, const Key& key);

}  // namespace tappan::macos

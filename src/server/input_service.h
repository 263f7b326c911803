#pragma once

#include "libs/key_event_sim/src/sim_key.h"
#include "libs/tappan/src/key.h"

#include <chrono>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <optional>
#include <string_view>
#include <unordered_map>
#include <variant>

// The keys the input service holds down, each with the time it was pressed, and their release:
// at exit every held key, otherwise those held for six minutes or more. Key-ups are queued to
// the process's main dispatch queue and posted there, never while the caller waits.
namespace quillmar::server::input_service {

inline constexpr std::string_view log_target = "libquillmar::server::input_service";

using Clock = std::chrono::steady_clock;

// Outside exit, a key is released once it has been held this long.
inline constexpr std::chrono::milliseconds key_down_timeout{360'000};
// Control codes above this are never released.
inline constexpr uint64_t max_control_code = 9998;

// A key pressed by its platform key code; released through the key-event module.
struct PressedRaw {
    key_event_sim::SimRawKey raw;

    bool operator==(const PressedRaw&) const = default;
};

// A key pressed by its control-key code; released through the shared keyboard simulator.
struct PressedControl {
    uint64_t code = 0;

    bool operator==(const PressedControl&) const = default;
};

using PressedKey = std::variant<PressedRaw, PressedControl>;

// Hashes the variant's tag, then its payload.
struct PressedKeyHash {
    std::size_t operator()(const PressedKey& key) const;
};

using PressedKeyMap = std::unordered_map<PressedKey, Clock::time_point, PressedKeyHash>;

// Releases every held key, once per process; later calls do nothing. Returns at once without
// waiting for any key-up, and never fails.
void fix_key_down_timeout_at_exit();

// Takes the keys to release out of the map (at exit all of them, otherwise those held for at
// least key_down_timeout) and queues one key-up for each to the main dispatch queue.
void release_pressed_keys(bool at_exit);

// Records a key as held down now (a repeated press only renews its time), or forgets it.
void record_pressed_key(const PressedKey& key, bool down);

// Posts the key-up of one released key; runs on the main dispatch queue. A control key is
// logged at DEBUG as "Fixed <key> timeout" whether or not a key-up could be posted; a code above
// max_control_code or without a table entry is skipped without a line.
void release_recorded_key(const PressedKey& key);

// The key a control-key code stands for, or none (codes 1 to 75 have one).
std::optional<tappan::Key> control_key(int32_t code);

// A copy of the held keys and their press times.
PressedKeyMap pressed_keys();

// Replaces the monotonic clock that press times and held durations are read from; an empty
// function restores the steady clock.
void set_clock(std::function<Clock::time_point()> now);

}  // namespace quillmar::server::input_service

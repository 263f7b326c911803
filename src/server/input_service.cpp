/*
 * Press times live in one mutex-guarded map, keyed by raw key or control code. A release pass
 * copies that map, forgets each key that is due and queues its key-up, so the map's mutex is not
 * held while events are posted. The queued task carries its own copy of the key and posts it
 * through the key-event module or, for a control code, through the table and the shared simulator.
 * Times come from a replaceable clock with a mutex of its own.
 */
#include "src/server/input_service.h"

#include "libs/key_event_sim/src/post.h"
#include "libs/tappan/src/macos/macos_impl.h"
#include "libs/vorn_common/src/log/log.h"
#include "platform/dispatch/main_queue.h"

#include <array>
#include <atomic>
#include <memory>
#include <mutex>

namespace quillmar::server::input_service {
namespace {

using tappan::KeyId;

// Indexed by control-key code minus one: codes 1 to 75.
// clang-format off
constexpr std::array<KeyId, 75> control_keys = {
    KeyId::Alt,        KeyId::Backspace,  KeyId::CapsLock,    KeyId::Control,    KeyId::Delete,
    KeyId::DownArrow,  KeyId::End,        KeyId::Escape,      KeyId::F1,         KeyId::F10,
    KeyId::F11,        KeyId::F12,        KeyId::F2,          KeyId::F3,         KeyId::F4,
    KeyId::F5,         KeyId::F6,         KeyId::F7,          KeyId::F8,         KeyId::F9,
    KeyId::Home,       KeyId::LeftArrow,  KeyId::Meta,        KeyId::Option,     KeyId::PageDown,
    KeyId::PageUp,     KeyId::Return,     KeyId::RightArrow,  KeyId::Shift,      KeyId::Space,
    KeyId::Tab,        KeyId::UpArrow,    KeyId::Numpad0,     KeyId::Numpad1,    KeyId::Numpad2,
    KeyId::Numpad3,    KeyId::Numpad4,    KeyId::Numpad5,     KeyId::Numpad6,    KeyId::Numpad7,
    KeyId::Numpad8,    KeyId::Numpad9,    KeyId::Cancel,      KeyId::Clear,      KeyId::Alt,
    KeyId::Pause,      KeyId::Kana,       KeyId::Hangul,      KeyId::Junja,      KeyId::Final,
    KeyId::Hanja,      KeyId::Kanji,      KeyId::Convert,     KeyId::Select,     KeyId::Print,
    KeyId::Execute,    KeyId::Snapshot,   KeyId::Insert,      KeyId::Help,       KeyId::Sleep,
    KeyId::Separator,  KeyId::Scroll,     KeyId::NumLock,     KeyId::RWin,       KeyId::Apps,
    KeyId::Multiply,   KeyId::Add,        KeyId::Subtract,    KeyId::Decimal,    KeyId::Divide,
    KeyId::Equals,     KeyId::NumpadEnter, KeyId::RightShift, KeyId::RightControl, KeyId::RightAlt,
};
// clang-format on

struct HeldKeys {
    std::mutex mutex;
    PressedKeyMap map;
};

HeldKeys& held_keys() {
    static HeldKeys held;
    return held;
}

std::mutex& clock_mutex() {
    static std::mutex m;
    return m;
}

std::function<Clock::time_point()>& clock_slot() {
    static std::function<Clock::time_point()> now;
    return now;
}

Clock::time_point now() {
    std::function<Clock::time_point()> read;
    {
        std::lock_guard lock(clock_mutex());
        // Copied under the lock but called outside it, so a clock function that itself calls
        // set_clock does not deadlock.
        read = clock_slot();
    }
    return read ? read() : Clock::now();
}

// The queue the releases run on; the reference is taken once and kept for the process's life.
platform::dispatch::Queue& release_queue() {
    static const std::shared_ptr<platform::dispatch::Queue> queue = platform::dispatch::main_queue();
    return *queue;
}

std::atomic<bool> exit_flag{false};

// The cast drops fractions: 359,999.9 ms counts as 359,999 and is too short, while 360,000 is
// enough. A press time later than `at`, possible once the clock has been replaced, counts as zero.
bool held_long_enough(Clock::time_point pressed, Clock::time_point at) {
    auto held = at > pressed ? std::chrono::duration_cast<std::chrono::milliseconds>(at - pressed)
                             : std::chrono::milliseconds{0};
    return held >= key_down_timeout;
}

}  // namespace

std::size_t PressedKeyHash::operator()(const PressedKey& key) const {
    uint64_t payload = std::visit(
        [](const auto& k) -> uint64_t {
            // Kind 1 with code 2 gives 65536 + 2 = 65538.
            if constexpr (std::is_same_v<std::decay_t<decltype(k)>, PressedRaw>)
                return (uint64_t{k.raw.kind} << 16) | k.raw.code;
            else
                return k.code;
        },
        key);
    std::size_t seed = std::hash<std::size_t>{}(key.index());
    // Raw kind 0 with code 5 and control code 5 share the payload 5; mixing in the tag sets them
    // apart. A collision would only cost time, since operator== decides equality.
    return seed ^ (std::hash<uint64_t>{}(payload) + 0x9e3779b97f4a7c15ULL + (seed << 6) + (seed >> 2));
}

void fix_key_down_timeout_at_exit() {
    if (exit_flag.load()) return;
    // Raised before the release pass, so a later call returns even while the queued key-ups are
    // still waiting.
    exit_flag.store(true);
    release_pressed_keys(true);
    VORN_INFO(log_target, "fix_key_down_timeout_at_exit");
}

void release_pressed_keys(bool at_exit) {
    // Looping over a copy lets record_pressed_key lock the mutex and erase from the live map
    // without a deadlock or an invalidated iterator.
    const PressedKeyMap copy = pressed_keys();
    if (copy.empty()) return;
    const auto at = now();
    for (const auto& [key, pressed] : copy) {
        if (!at_exit && !held_long_enough(pressed, at)) continue;
        // Forgotten before the key-up is queued, so a pass that copies the map afterwards does not
        // release the same press again.
        record_pressed_key(key, false);
        release_queue().async([key = key] { release_recorded_key(key); });
    }
}

// On a press the clock is read with the map's mutex held. A function given to set_clock must
// therefore not call back into the held-key functions, because this mutex is not recursive.
void record_pressed_key(const PressedKey& key, bool down) {
    auto& held = held_keys();
    std::lock_guard lock(held.mutex);
    if (down)
        held.map.insert_or_assign(key, now());
    else
        held.map.erase(key);
}

void release_recorded_key(const PressedKey& key) {
    if (const auto* raw = std::get_if<PressedRaw>(&key)) {
        key_event_sim::post_sim_event(key_event_sim::ReleaseKey{raw->raw});
        return;
    }
    uint64_t code = std::get<PressedControl>(key).code;
    // Tested in 64 bits before the narrowing cast: 4294967297 would otherwise become 1 and release
    // Alt.
    if (code > max_control_code) return;
    auto k = control_key(static_cast<int32_t>(code));
    if (!k) return;
    {
        auto& shared = tappan::macos::shared_input_simulator();
        std::lock_guard lock(shared.mutex);
        tappan::macos::key_up(shared.simulator, *k);
    }
    VORN_DEBUG(log_target, "Fixed {} timeout", tappan::key_debug_text(*k));
}

std::optional<tappan::Key> control_key(int32_t code) {
    // Code 1 reads index 0 and code 75 reads index 74. Codes 1 and 45 both give Alt.
    if (code < 1 || code > static_cast<int32_t>(control_keys.size())) return std::nullopt;
    return tappan::Key{control_keys[static_cast<std::size_t>(code - 1)]};
}

PressedKeyMap pressed_keys() {
    auto& held = held_keys();
    std::lock_guard lock(held.mutex);
    return held.map;
}

void set_clock(std::function<Clock::time_point()> now) {
    std::lock_guard lock(clock_mutex());
    clock_slot() = std::move(now);
}

}  // namespace quillmar::server::input_service

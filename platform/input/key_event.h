#pragma once

#include <QString>

#include <cstdint>
#include <optional>

#include "platform/input/logical_key.h"

namespace quillmar::platform::input {

// What happened to the key. A repeat is a key held down long enough for the system to repeat it.
enum class KeyEventType { down, repeat, up };

// The lock keys that are on.
struct LockStates {
    bool capsLock = false;
    bool numLock = false;
    bool scrollLock = false;

    friend bool operator==(const LockStates&, const LockStates&) = default;
};

// The window system's own description of the key.
struct RawKeyData {
    // "Linux", "Windows", "macOS" or "Android"; any other name has no codes the peer can use.
    QString platform{};
    // The platform's key code (on Linux the X keysym).
    uint32_t keyCode = 0;
    // The platform's scan code (on Linux the X11 keycode, the kernel's key code plus 8).
    uint32_t scanCode = 0;
};

// The USB HID usage page of a usage as `KeyEventData::physicalKey` holds it.
inline constexpr uint32_t hidPage(uint32_t usage) { return usage >> 16; }
// A usage of page `page`.
inline constexpr uint32_t hidUsage(uint32_t page, uint32_t id) { return page << 16 | id; }
inline constexpr uint32_t kHidKeyboardPage = 0x07;
inline constexpr uint32_t kHidConsumerPage = 0x0C;

// One key event as the input layers read it, whatever the window system delivered.
struct KeyEventData {
    KeyEventType type = KeyEventType::down;
    // The key's position on the keyboard as a USB HID usage: the page in the upper 16 bits, the
    // usage in the lower 16 (0 when the window system gave no position).
    uint32_t physicalKey = 0;
    LogicalKey logicalKey{};
    // The text the key types, if it types any (no control characters).
    std::optional<QString> character{};
    int64_t timeStampMs = 0;
    // The modifier keys held as the window system reports them with the event.
    bool altPressed = false;
    bool controlPressed = false;
    bool shiftPressed = false;
    bool metaPressed = false;
    RawKeyData raw{};
    LockStates locks{};

    bool isDown() const { return type != KeyEventType::up; }
};

}  // namespace quillmar::platform::input

#pragma once

#include <cstdint>
#include <optional>

#include "platform/input/key_event.h"

class QKeyEvent;

namespace quillmar::platform::input {

// Where the keyboard's lock states come from.
class LockStateSource {
  public:
    virtual ~LockStateSource() = default;
    // The lock states now.
    virtual LockStates current() = 0;
    // Sees every key the translator reads, before the translator asks for `current`.
    virtual void observe(const KeyEventData& event) = 0;

    // The process's source: the X server's keyboard extension when the application runs on X11
    // and the server offers it, else the lock keys this process saw (made on first use, so after
    // the application object). Tests install their own.
    static LockStateSource& process();
    // Installs `source` as the process's and returns the previous one (nullptr restores the default).
    static LockStateSource* install(LockStateSource* source);
};

// Lock states followed from the lock keys: each press (not a repeat) of Caps Lock, Num Lock or
// Scroll Lock toggles its state. Only keys that reach this process count, and every lock starts
// off, so a lock switched while another application had the keyboard is not seen.
class TrackedLockStates final : public LockStateSource {
  public:
    explicit TrackedLockStates(LockStates initial = {}) : m_states(initial) {}
    LockStates current() override { return m_states; }
    void observe(const KeyEventData& event) override;

  private:
    LockStates m_states;
};

// The USB HID usage of a key by the Linux kernel's key code (as the evdev devices report it); 0
// for a code without one.
uint32_t hidUsageFromEvdev(uint32_t code);

// Qt's key events as key records.
class KeyTranslator {
  public:
    explicit KeyTranslator(LockStateSource& locks = LockStateSource::process()) : m_locks(&locks) {}

    // The record of a key press or release. None for the release half of an auto-repeat (X11
    // reports each repeat as a release followed by a press) and for events of other types.
    std::optional<KeyEventData> translate(const QKeyEvent& event) const;

    // The USB HID usage of a key by its X11 keycode (the kernel's key code plus 8); 0 for a
    // keycode without one.
    static uint32_t hidUsageFromX11Keycode(uint32_t keycode);

  private:
    LockStateSource* m_locks;
};

}  // namespace quillmar::platform::input

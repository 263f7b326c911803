#pragma once

#include <memory>
#include <mutex>

namespace platform::wake_lock {

// What keeps the machine awake. The lock calls `inhibit` when its first switch goes on and
// `release` when its last switch goes off, never twice in a row, always under its lock.
class Backend {
  public:
    virtual ~Backend() = default;
    virtual void inhibit() = 0;
    virtual void release() = 0;
};

// A platform that offers no way to keep the machine awake: both calls do nothing.
class NoopBackend final : public Backend {
  public:
    void inhibit() override {}
    void release() override {}
};

class WakeLock;

// One holder's say in the wake lock, such as one session page's: on or off, set by its own calls.
// Enabling a switch that is on, or disabling one that is off, changes nothing. A switch that goes
// away is off. It may outlive its lock's owner: the counting state is shared.
class Switch {
  public:
    Switch(Switch&& other) noexcept;
    Switch& operator=(Switch&& other) noexcept;
    Switch(const Switch&) = delete;
    Switch& operator=(const Switch&) = delete;
    ~Switch();

    void enable();
    void disable();
    bool enabled() const { return on_; }

  private:
    friend class WakeLock;
    struct State;
    explicit Switch(std::shared_ptr<State> state) : state_(std::move(state)) {}

    std::shared_ptr<State> state_;
    bool on_ = false;
};

// Keeps the machine awake while any of its switches is on: one holder turning its switch off
// does not let the machine sleep while another's is still on. Safe to use from any thread.
class WakeLock {
  public:
    explicit WakeLock(std::shared_ptr<Backend> backend);

    // A new switch, off.
    Switch acquire();
    // The number of switches that are on.
    int switches_on() const;
    bool held() const { return switches_on() > 0; }

  private:
    std::shared_ptr<Switch::State> state_;
};

}  // namespace platform::wake_lock

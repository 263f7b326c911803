/*
 * Counts the switches that are on in a State shared by the lock and its switches. Only the steps
 * from 0 to 1 and from 1 to 0 reach the backend.
 */
#include "platform/wake_lock/wake_lock.h"

#include <utility>

namespace platform::wake_lock {

struct Switch::State {
    explicit State(std::shared_ptr<Backend> backend) : backend(std::move(backend)) {}

    void turn_on() {
        std::lock_guard lock(mutex);
        // With two switches, the count goes 0, 1, 2, 1, 0 and the backend sees one inhibit and one
        // release.
        if (on++ == 0) backend->inhibit();
    }
    void turn_off() {
        std::lock_guard lock(mutex);
        if (--on == 0) backend->release();
    }

    mutable std::mutex mutex;
    std::shared_ptr<Backend> backend;
    int on = 0;
};

Switch::Switch(Switch&& other) noexcept : state_(std::move(other.state_)), on_(std::exchange(other.on_, false)) {}

Switch& Switch::operator=(Switch&& other) noexcept {
    if (this != &other) {
        // Gives up this switch's own count first; otherwise its old state would stay on for good.
        disable();
        state_ = std::move(other.state_);
        on_ = std::exchange(other.on_, false);
    }
    return *this;
}

Switch::~Switch() { disable(); }

void Switch::enable() {
    // A moved-from switch has no state, so it ignores the call.
    if (on_ || !state_) return;
    on_ = true;
    state_->turn_on();
}

void Switch::disable() {
    if (!on_ || !state_) return;
    on_ = false;
    state_->turn_off();
}

WakeLock::WakeLock(std::shared_ptr<Backend> backend) : state_(std::make_shared<Switch::State>(std::move(backend))) {}

Switch WakeLock::acquire() { return Switch(state_); }

int WakeLock::switches_on() const {
    std::lock_guard lock(state_->mutex);
    return state_->on;
}

}  // namespace platform::wake_lock

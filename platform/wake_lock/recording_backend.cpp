/*
 * Appends to one list under its own mutex, so a test can read while another thread drives the
 * lock.
 */
#include "platform/wake_lock/recording_backend.h"

namespace platform::wake_lock {

void RecordingBackend::inhibit() {
    std::lock_guard lock(mutex_);
    calls_.push_back(Call::inhibit);
}

void RecordingBackend::release() {
    std::lock_guard lock(mutex_);
    calls_.push_back(Call::release);
}

std::vector<RecordingBackend::Call> RecordingBackend::calls() const {
    std::lock_guard lock(mutex_);
    return calls_;
}

bool RecordingBackend::inhibited() const {
    std::lock_guard lock(mutex_);
    // The empty check goes first: back() needs an element.
    return !calls_.empty() && calls_.back() == Call::inhibit;
}

}  // namespace platform::wake_lock

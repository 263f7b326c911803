/*
 * Keeps the process-wide backend in one function-local slot, with reads and swaps made under one
 * mutex.
 */
#include "platform/events/backend.h"

#include "platform/events/null_backend.h"

#include <mutex>

namespace platform::events {
namespace {

std::mutex& slot_mutex() {
    static std::mutex m;
    return m;
}

std::shared_ptr<Backend>& slot() {
    static std::shared_ptr<Backend> backend = std::make_shared<NullBackend>();
    return backend;
}

}  // namespace

std::shared_ptr<Backend> install_backend(std::shared_ptr<Backend> backend) {
    if (!backend) backend = std::make_shared<NullBackend>();
    std::lock_guard lock(slot_mutex());
    // After the swap the parameter holds the replaced backend, so returning it hands the old one
    // to the caller.
    std::swap(slot(), backend);
    return backend;
}

std::shared_ptr<Backend> current_backend() {
    std::lock_guard lock(slot_mutex());
    return slot();
}

}  // namespace platform::events

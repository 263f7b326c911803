#pragma once

#include <mutex>
#include <vector>

#include "platform/wake_lock/wake_lock.h"

namespace platform::wake_lock {

// A backend for tests: keeps the calls the lock made, in order.
class RecordingBackend final : public Backend {
  public:
    enum class Call { inhibit, release };

    void inhibit() override;
    void release() override;

    std::vector<Call> calls() const;
    // Whether the machine would be kept awake now: the last call was an inhibit.
    bool inhibited() const;

  private:
    mutable std::mutex mutex_;
    std::vector<Call> calls_;
};

}  // namespace platform::wake_lock

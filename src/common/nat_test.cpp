/*
 * Runs the NAT test through steps supplied by the caller, at most one run at a time in the
 * process. An atomic mark, held by a guard object, keeps out a second run and answers
 * nat_test_running.
 */
#include "src/common/nat_test.h"

#include <algorithm>
#include <atomic>
#include <exception>

#include "libs/vorn_common/src/log/log.h"

namespace quillmar::common {
namespace {

constexpr const char* kTarget = "libquillmar::common";

std::atomic<bool>& running_mark() {
    static std::atomic<bool> mark{false};
    return mark;
}

// Holds the process-wide mark for one run and releases it however the run ends.
class RunningGuard {
public:
    RunningGuard() {
        bool expected = false;
        // Only the caller that changes false to true owns the run; a failed exchange leaves the
        // mark alone.
        owns_ = running_mark().compare_exchange_strong(expected, true, std::memory_order_acq_rel);
    }
    ~RunningGuard() {
        // A guard that was refused must not clear the mark of the run in progress.
        if (owns_) running_mark().store(false, std::memory_order_release);
    }
    RunningGuard(const RunningGuard&) = delete;
    RunningGuard& operator=(const RunningGuard&) = delete;
    bool owns() const { return owns_; }

private:
    bool owns_ = false;
};

void measure_until_known(const NatTestSteps& steps) {
    std::chrono::seconds pause{0};
    for (;;) {
        auto result = steps.probe();
        if (result && *result) return;
        if (!result) VORN_ERROR(kTarget, "test nat: {}", result.error().text);
        // A type that is already stored ends the loop even when the probe gave no answer.
        if (steps.stored_nat_type() != 0) return;
        pause = next_nat_pause(pause);
        steps.sleep(pause);
    }
}

}  // namespace

std::chrono::seconds next_nat_pause(std::chrono::seconds previous) {
    // The pauses run 1, 3, 7, 15, 31, 63, 127 and 255 seconds, then stay at 300.
    const auto next = previous * 2 + std::chrono::seconds(1);
    return std::min(next, std::chrono::seconds(300));
}

bool nat_test_running() { return running_mark().load(std::memory_order_acquire); }

void test_nat_type(const NatTestSteps& steps) {
    RunningGuard guard;
    if (!guard.owns()) return;
    try {
        steps.refresh_proxy_settings();
        if (!steps.is_direct_mode()) {
            // Outside direct mode no probe is made.
            steps.store_nat_type(2);
            return;
        }
        // Blocks the calling thread, pauses included, until a type is known.
        measure_until_known(steps);
    } catch (const std::exception&) {
        VORN_ERROR(kTarget, "Failed building the Runtime");
    }
}

}  // namespace quillmar::common

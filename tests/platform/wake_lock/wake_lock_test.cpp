// The wake lock keeps the machine awake while any holder's switch is on: the backend hears the
// first switch going on and the last going off, once each, whatever the holders repeat.

#include "platform/wake_lock/wake_lock.h"

#include <gtest/gtest.h>

#include <memory>
#include <optional>
#include <ostream>
#include <string>
#include <vector>

#include "platform/wake_lock/recording_backend.h"

namespace {

using platform::wake_lock::RecordingBackend;
using platform::wake_lock::Switch;
using platform::wake_lock::WakeLock;
using Call = RecordingBackend::Call;

enum class Action { enable, disable, drop };

struct Step {
    // Index into the test's two switches, so 0 or 1.
    int holder;
    // Dropping destroys the switch without disabling it first.
    Action action;
};

struct Case {
    std::string name;
    std::vector<Step> steps;
    // What the backend must have heard, in order, by the end of the steps.
    std::vector<Call> calls;
    // How many switches are still on after the last step.
    int on;
};

// googletest finds this by argument lookup and prints the case's name on failure instead of its
// raw bytes.
void PrintTo(const Case& c, std::ostream* os) { *os << c.name; }

constexpr Call I = Call::inhibit;
constexpr Call R = Call::release;

// clang-format off
const std::vector<Case> kCases = {
    {.name = "first_off_keeps_the_inhibit",
     .steps = {{0, Action::enable}, {1, Action::enable}, {0, Action::disable}},
     .calls = {I}, .on = 1},
    {.name = "last_off_releases",
     .steps = {{0, Action::enable}, {1, Action::enable}, {0, Action::disable}, {1, Action::disable}},
     .calls = {I, R}, .on = 0},
    {.name = "enable_twice_counts_once_per_switch",
     .steps = {{0, Action::enable}, {0, Action::enable}, {1, Action::enable}, {0, Action::disable},
               {1, Action::disable}},
     .calls = {I, R}, .on = 0},
    {.name = "one_switch_off_twice_leaves_the_other_on",
     .steps = {{0, Action::enable}, {1, Action::enable}, {0, Action::disable}, {0, Action::disable}},
     .calls = {I}, .on = 1},
    {.name = "disable_before_enable_changes_nothing",
     .steps = {{0, Action::disable}, {0, Action::enable}},
     .calls = {I}, .on = 1},
    {.name = "a_dropped_switch_is_off",
     .steps = {{0, Action::enable}, {1, Action::enable}, {0, Action::drop}, {1, Action::drop}},
     .calls = {I, R}, .on = 0},
    {.name = "on_again_after_release_inhibits_again",
     .steps = {{0, Action::enable}, {0, Action::disable}, {1, Action::enable}},
     .calls = {I, R, I}, .on = 1},
};
// clang-format on

class WakeLockSteps : public ::testing::TestWithParam<Case> {};

TEST_P(WakeLockSteps, BackendHearsFirstOnAndLastOff) {
    auto backend = std::make_shared<RecordingBackend>();
    WakeLock lock(backend);
    // Optional, so that a drop can destroy one switch while the other keeps its index.
    std::vector<std::optional<Switch>> holders;
    holders.emplace_back(lock.acquire());
    holders.emplace_back(lock.acquire());
    for (const Step& step : GetParam().steps) {
        std::optional<Switch>& holder = holders.at(step.holder);
        switch (step.action) {
            case Action::enable:
                holder->enable();
                break;
            case Action::disable:
                holder->disable();
                break;
            case Action::drop:
                holder.reset();
                break;
        }
    }
    // Checked while the remaining switches are still alive, since destroying them would add a
    // release. In the first case the count goes 1, 2, 1: it leaves zero once and never returns, so
    // there is one inhibit and no release.
    EXPECT_EQ(backend->calls(), GetParam().calls);
    EXPECT_EQ(lock.switches_on(), GetParam().on);
    EXPECT_EQ(lock.held(), GetParam().on > 0);
}

// Names are used unchanged, so they must be unique and consist of letters, digits and underscores.
INSTANTIATE_TEST_SUITE_P(Cases, WakeLockSteps, ::testing::ValuesIn(kCases),
                         [](const auto& info) { return info.param.name; });

TEST(WakeLockSwitch, MovedSwitchCountsOnceAndItsSourceIsOff) {
    auto backend = std::make_shared<RecordingBackend>();
    WakeLock lock(backend);
    Switch first = lock.acquire();
    first.enable();
    Switch moved = std::move(first);
    // Reading a moved-from switch is part of its contract here: the move hands over the on state
    // and leaves the source off.
    EXPECT_FALSE(first.enabled());
    EXPECT_TRUE(moved.enabled());
    // The source no longer counts, so disabling it must not take away the count that now belongs
    // to the moved switch.
    first.disable();
    EXPECT_EQ(lock.switches_on(), 1);
    Switch other = lock.acquire();
    other.enable();
    // Assigning over a switch that is on turns that one off first.
    other = std::move(moved);
    // Two were on before the assignment. The target's own count is given up and the source's is
    // taken over, which leaves one.
    EXPECT_EQ(lock.switches_on(), 1);
    other.disable();
    // The count stayed above zero until the last disable, so the backend heard a single pair.
    EXPECT_EQ(backend->calls(), (std::vector<Call>{I, R}));
}

// The switch is destroyed after the lock, so it must not depend on the lock object still being
// there. Once both are gone the backend has heard exactly one release.
TEST(WakeLockSwitch, OutlivesItsLock) {
    auto backend = std::make_shared<RecordingBackend>();
    std::optional<Switch> holder;
    {
        WakeLock lock(backend);
        holder.emplace(lock.acquire());
        holder->enable();
    }
    holder.reset();
    EXPECT_EQ(backend->calls(), (std::vector<Call>{I, R}));
}

}  // namespace

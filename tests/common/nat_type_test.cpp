/*
 * Tests the loop that repeats the NAT-type measurement, in virtual time, along with its pause
 * lengths and the text form of durations. Script provides the steps that test_nat_type calls and
 * records them, so there is no network and no real waiting. A run refreshes the proxy settings,
 * then either stores type 2 when there is no direct connection, or probes until a probe succeeds
 * or a type is found stored. A mark shared by all runs, read through nat_test_running, keeps a
 * second run from starting meanwhile.
 */
#include "src/common/nat_type.h"

#include <gtest/gtest.h>

#include <stdexcept>

#include "tests/support/log_capture.h"

namespace {

using namespace quillmar::common;
using quillmar::testing::LogCapture;
using std::chrono::seconds;
using vorn_common::log::Level;

TEST(NatPause, GrowsToThreeHundredSecondsAndStays) {
    std::vector<long> pauses;
    seconds pause{0};
    // Each pause is fed back in to get the next: twice the last plus one, capped at 300. From 0
    // that gives 1, 3, 7 and so on; after 255 it would be 511, so 300 is used.
    for (int i = 0; i < 10; ++i) pauses.push_back((pause = next_nat_pause(pause)).count());
    EXPECT_EQ(pauses, (std::vector<long>{1, 3, 7, 15, 31, 63, 127, 255, 300, 300}));
}

// A run in virtual time: records what it did.
struct Script {
    bool direct = true;
    std::vector<vorn_common::Result<bool>> probes;  // results in order; afterwards always false
    int stored_type_after_sleeps = -1;              // the stored type turns 1 after this many pauses
    std::function<void()> during_probe;

    int refreshes = 0, probes_made = 0;
    std::vector<long> pauses;
    std::vector<int32_t> stored;

    // The lambdas hold a pointer to this Script, so it must stay in place and outlive the run that
    // uses them.
    NatTestSteps steps() {
        NatTestSteps s;
        s.refresh_proxy_settings = [this] { ++refreshes; };
        s.is_direct_mode = [this] { return direct; };
        s.probe = [this]() -> vorn_common::Result<bool> {
            // Called before the probe is counted, so a hook that throws leaves probes_made
            // unchanged.
            if (during_probe) during_probe();
            const size_t i = static_cast<size_t>(probes_made++);
            return i < probes.size() ? probes[i] : vorn_common::Result<bool>(false);
        };
        s.stored_nat_type = [this] {
            // A negative setting keeps the stored type at 0 for good, while 0 makes it 1 before
            // the first pause.
            return stored_type_after_sleeps >= 0 && static_cast<int>(pauses.size()) >= stored_type_after_sleeps ? 1 : 0;
        };
        s.store_nat_type = [this](int32_t t) { stored.push_back(t); };
        s.sleep = [this](seconds d) { pauses.push_back(d.count()); };
        return s;
    }
};

TEST(NatTestRun, WithoutADirectConnectionStoresSymmetricWithoutMeasuring) {
    Script script;
    script.direct = false;
    test_nat_type(script.steps());
    // The refresh happens even when nothing is measured.
    EXPECT_EQ(script.refreshes, 1);
    EXPECT_EQ(script.stored, std::vector<int32_t>{2});
    EXPECT_EQ(script.probes_made, 0);
    EXPECT_FALSE(nat_test_running());
}

TEST(NatTestRun, EndsAfterTheFirstSuccessfulProbe) {
    Script script;
    script.probes = {true};
    test_nat_type(script.steps());
    EXPECT_EQ(script.probes_made, 1);
    // The stored type stays 0 in this script, so it is the probe's true alone that ends the run.
    EXPECT_TRUE(script.pauses.empty());
}

TEST(NatTestRun, RepeatsWithGrowingPausesUntilATypeIsStored) {
    Script script;
    script.stored_type_after_sleeps = 10;
    test_nat_type(script.steps());
    EXPECT_EQ(script.pauses, (std::vector<long>{1, 3, 7, 15, 31, 63, 127, 255, 300, 300}));
    // The stored type is looked at after a failed probe and before the next pause. Ten pauses
    // therefore lie between eleven probes, and the last probe is followed by no pause.
    EXPECT_EQ(script.probes_made, 11);
}

TEST(NatTestRun, LogsAFailedProbeAndTriesAgain) {
    LogCapture capture;
    Script script;
    script.probes = {vorn_common::make_error(vorn_common::ErrorKind::ConnectionRefused, "Connection refused"), true};
    test_nat_type(script.steps());
    EXPECT_EQ(capture.lines("libquillmar::common", Level::Error), std::vector<std::string>{"test nat: Connection refused"});
    // An error is handled like a probe without a result: the run pauses one second and the second
    // probe succeeds.
    EXPECT_EQ(script.pauses, std::vector<long>{1});
}

TEST(NatTestRun, AFailedProbeEndsWithoutPauseWhenATypeWasStoredMeanwhile) {
    Script script;
    // The type counts as stored from the start, yet one probe is still made, because the check
    // comes only after a probe has failed.
    script.stored_type_after_sleeps = 0;
    test_nat_type(script.steps());
    EXPECT_EQ(script.probes_made, 1);
    EXPECT_TRUE(script.pauses.empty());
}

TEST(NatTestRun, ASecondRunWhileOneIsGoingOnEndsAtOnce) {
    Script inner;
    Script outer;
    outer.probes = {true};
    // Starts the inner run from within the outer run's probe, while the mark is held. With no
    // refresh recorded, the inner run must have returned before its first step.
    outer.during_probe = [&] {
        EXPECT_TRUE(nat_test_running());
        test_nat_type(inner.steps());
    };
    test_nat_type(outer.steps());
    EXPECT_EQ(inner.refreshes, 0);
    EXPECT_FALSE(nat_test_running());
}

TEST(NatTestRun, ARunThatFailsToBuildItsRuntimeReleasesTheMark) {
    LogCapture capture;
    Script failing;
    // Stands in for a runtime that cannot be built. The exception must not leave test_nat_type,
    // and the mark must be released on this path too, or later runs would end at once.
    failing.during_probe = [] { throw std::system_error(std::make_error_code(std::errc::too_many_files_open)); };
    test_nat_type(failing.steps());
    EXPECT_EQ(capture.lines("libquillmar::common", Level::Error), std::vector<std::string>{"Failed building the Runtime"});
    EXPECT_FALSE(nat_test_running());
    Script next;
    next.probes = {true};
    test_nat_type(next.steps());
    EXPECT_EQ(next.probes_made, 1);
}

}  // namespace

namespace {

struct DurationCase {
    int64_t ns;
    const char* text;
    friend void PrintTo(const DurationCase& c, std::ostream* os) { *os << c.text; }
};

class DurationText : public testing::TestWithParam<DurationCase> {};

TEST_P(DurationText, UsesTheLargestUnitBelowTheValue) {
    EXPECT_EQ(quillmar::common::duration_text(std::chrono::nanoseconds(GetParam().ns)), GetParam().text);
}

// A value equal to a unit already uses it, so 1000 ns is one microsecond. Fractions drop their
// trailing zeros but keep full precision: 250500 ns gives 250.5, and one nanosecond over three
// seconds still shows as the ninth decimal.
INSTANTIATE_TEST_SUITE_P(Table, DurationText,
                         testing::Values(DurationCase{0, "0ns"}, DurationCase{80, "80ns"}, DurationCase{1000, "1\u00b5s"},
                                         DurationCase{250'500, "250.5\u00b5s"}, DurationCase{12'345'000, "12.345ms"},
                                         DurationCase{1'500'000'000, "1.5s"},
                                         DurationCase{3'000'000'001, "3.000000001s"}));

}  // namespace

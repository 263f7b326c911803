/*
 * Checks when start_hwcodec_check launches the checker it is given: once accepted, further calls
 * are refused, and so are calls made while the option is exactly "N" or after a record was set.
 * The tests create a TempHome first, then pass in a checker from Starts, whose counter is shared
 * between the checker's thread and the test. The return value tells whether a start was accepted,
 * and wait_for confirms that the checker really ran.
 */
#include "libs/shotline/src/common/hwcodec/hwcodec_check.h"

#include <gtest/gtest.h>

#include <condition_variable>

#include "libs/shotline/src/common/hwcodec/hwcodec_store.h"
#include "libs/vorn_common/src/config/options.h"
#include "tests/support/temp_home.h"

namespace {

using namespace shotline::common::hwcodec;
namespace config = vorn_common::config;

// Counts checker starts; each checker thread signals when it ran.
struct Starts {
    // Guards count, which the checker's thread writes and the test's thread reads.
    std::mutex mu;
    std::condition_variable cv;
    int count = 0;

    std::function<void()> checker() {
        // The lambda holds a bare pointer to this Starts, so the object has to stay alive until
        // the checker has run.
        return [this] {
            std::lock_guard lock(mu);
            ++count;
            cv.notify_all();
        };
    }
    bool wait_for(int n) {
        std::unique_lock lock(mu);
        // The predicate is tested before sleeping, so a checker that ran before this call is still
        // seen. After ten seconds without enough starts the result is false.
        return cv.wait_for(lock, std::chrono::seconds(10), [&] { return count >= n; });
    }
    int now() {
        std::lock_guard lock(mu);
        return count;
    }
};

TEST(StartHwcodecCheck, StartsTheCheckerOnceOnly) {
    quillmar::testing::TempHome home;
    Starts starts;
    EXPECT_TRUE(start_hwcodec_check(starts.checker()));
    ASSERT_TRUE(starts.wait_for(1));
    EXPECT_FALSE(start_hwcodec_check(starts.checker()));
    EXPECT_FALSE(start_hwcodec_check(starts.checker()));
    EXPECT_EQ(starts.now(), 1);
}

TEST(StartHwcodecCheck, DisabledByNButNotConsumed) {
    quillmar::testing::TempHome home;
    Starts starts;
    // The refused call must not use up the one start: once the option is "Y", the next call is
    // accepted.
    config::config_set_option("enable-hwcodec", "N");
    EXPECT_FALSE(start_hwcodec_check(starts.checker()));
    config::config_set_option("enable-hwcodec", "Y");
    EXPECT_TRUE(start_hwcodec_check(starts.checker()));
    EXPECT_TRUE(starts.wait_for(1));
}

class StartHwcodecCheckValue : public testing::TestWithParam<const char*> {};

TEST_P(StartHwcodecCheckValue, OnlyExactlyNDisables) {
    quillmar::testing::TempHome home;
    config::config_set_option("enable-hwcodec", GetParam());
    Starts starts;
    EXPECT_TRUE(start_hwcodec_check(starts.checker()));
    EXPECT_TRUE(starts.wait_for(1));
}

// Near misses of "N": lower case, empty and a longer word all leave the check enabled.
INSTANTIATE_TEST_SUITE_P(Table, StartHwcodecCheckValue, testing::Values("n", "", "Y", "NO"));

TEST(StartHwcodecCheck, NothingStartsAfterARecordWasReceivedEvenAnInvalidOne) {
    quillmar::testing::TempHome home;
    // The text is not JSON, yet setting it counts as receiving a record.
    set_hwcodec_config("invalid");
    Starts starts;
    EXPECT_FALSE(start_hwcodec_check(starts.checker()));
    EXPECT_EQ(starts.now(), 0);
}

}  // namespace

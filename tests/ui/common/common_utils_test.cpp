/*
 * Checks the helpers for sizes, durations, capitals, versions, repeating timers, locales and the
 * input source against literal results. The formatters are run on fixed inputs, several of them at
 * the edge of a unit. Version comparison and the input source ask a fake core whose answers the
 * test controls. The repeating timer runs on a clock advanced by hand, so no real time passes.
 */
#include "ui/common/common_utils.h"

#include <gtest/gtest.h>

#include "tests/ui/support/fake_shell_core.h"
#include "tests/ui/support/manual_timers.h"

namespace quillmar::common {
namespace {

struct SizeCase {
    double size;
    const char* text;
};

// The unit is chosen before rounding: 1048575 bytes is just under 1 MB, so it stays in KB and
// rounds up to 1024.00. GB is the largest unit, so 5.5 × 1024 GB reads 5632.00 GB.
TEST(CommonUtils, FileSizesHaveTwoDecimalsAndTheLargestUnitReached) {
    // clang-format off
    const SizeCase cases[] = {{0, "0.00 B"}, {1023, "1023.00 B"}, {1024, "1.00 KB"}, {1536, "1.50 KB"},
                              {1048575, "1024.00 KB"}, {1048576, "1.00 MB"}, {1073741824, "1.00 GB"},
                              {5.5 * 1099511627776.0, "5632.00 GB"}};
    // clang-format on
    for (const SizeCase& c : cases) {
        EXPECT_EQ(readableFileSize(c.size), QString::fromLatin1(c.text)) << c.size;
    }
}

struct DurationCase {
    double seconds;
    const char* text;
};

// Fractions are cut, not rounded, so 59.9 gives 59. 3723 is 3600 + 2 × 60 + 3, and 360000 / 3600
// gives 100 hours, with no wrap at 24.
TEST(CommonUtils, DurationsCountWholeSecondsAndHoursGoBeyondADay) {
    // clang-format off
    const DurationCase cases[] = {{0, "00:00:00"}, {59.9, "00:00:59"}, {60, "00:01:00"}, {3723, "01:02:03"},
                                  {86400, "24:00:00"}, {360000, "100:00:00"}};
    // clang-format on
    for (const DurationCase& c : cases) {
        EXPECT_EQ(formatDurationToTime(c.seconds), QString::fromLatin1(c.text)) << c.seconds;
    }
}

TEST(CommonUtils, CapitalizingTouchesOnlyTheFirstCharacter) {
    EXPECT_EQ(toCapitalized(""), QString());
    EXPECT_EQ(toCapitalized("a"), QStringLiteral("A"));
    EXPECT_EQ(toCapitalized("hello World"), QStringLiteral("Hello World"));
    EXPECT_EQ(toCapitalized("hELLO"), QStringLiteral("HELLO"));
    // One character may become two, so the result can be longer than the input.
    EXPECT_EQ(toCapitalized(QStringLiteral("\u00dfen")), QStringLiteral("SSen"));
    // This letter takes two UTF-16 units, which have to be converted together; changing the first
    // unit alone would leave it as it was.
    EXPECT_EQ(toCapitalized(QStringLiteral("\U00010428x")), QStringLiteral("\U00010400x"));
}

TEST(CommonUtils, VersionsCompareByTheCoresNumbers) {
    testing::FakeShellCore core;
    EXPECT_LT(versionCmp(core, "1.1.9", "1.2.0"), 0);
    EXPECT_EQ(versionCmp(core, "1.2.0", "1.2.0"), 0);
    // Compared as plain text, "1.10.0" would come before "1.9.9".
    EXPECT_GT(versionCmp(core, "1.10.0", "1.9.9"), 0);
}

TEST(CommonUtils, APeriodicImmediateTimerRunsAtOnceThenEveryInterval) {
    testing::ManualTimers timers;
    int runs = 0;
    const auto id = periodicImmediate(timers, 100, [&runs]() -> QCoro::Task<> {
        ++runs;
        co_return;
    });
    // Even the immediate run waits for the timers: nothing happens inside the call itself, and
    // advancing by 0 brings the first run.
    EXPECT_EQ(runs, 0);
    timers.advance(0);
    EXPECT_EQ(runs, 1);
    timers.advance(99);
    EXPECT_EQ(runs, 1);
    timers.advance(1);
    EXPECT_EQ(runs, 2);
    // Two intervals pass in one step and both runs are made up, 2 + 2 = 4.
    timers.advance(200);
    EXPECT_EQ(runs, 4);
    timers.cancel(id);
    timers.advance(1000);
    EXPECT_EQ(runs, 4);
}

TEST(CommonUtils, FortyThreeLocalesFromEnglishToCroatian) {
    const QStringList& locales = supportedLocales();
    EXPECT_EQ(locales.size(), 43);
    EXPECT_EQ(locales.first(), QStringLiteral("en_US"));
    EXPECT_EQ(locales.last(), QStringLiteral("hr"));
    // Positions in the middle are checked as well, so an entry moved or swapped between the two
    // ends doesn't go unnoticed.
    EXPECT_EQ(locales.indexOf("kz"), 19);
    EXPECT_EQ(locales.indexOf("vn"), 27);
}

TEST(CommonUtils, TheUiCapturesTheKeyboardOnlyInInputSourceTwo) {
    testing::FakeShellCore core;
    state_model::StateGlobal state([](int, bool) {});
    core.inputSource = "Input source 1";
    EXPECT_FALSE(isInputSourceUi(state, core));
    // Cached: the core is asked again only when forced.
    core.inputSource = "Input source 2";
    EXPECT_FALSE(isInputSourceUi(state, core));
    state.getInputSource(core, true);
    EXPECT_TRUE(isInputSourceUi(state, core));
}

}  // namespace
}  // namespace quillmar::common

// The application's channel to the host: the end of the application, told at once and then
// repeatedly for as long as the host's services last.

#include "ui/utils/platform_channel.h"

#include <gtest/gtest.h>

#include <QStringList>

#include <memory>

#include "tests/ui/support/manual_timers.h"

namespace quillmar::utils {
namespace {

// Checks that a termination reaches the host as one call without arguments and that
// terminateRepeatedly goes on calling only while its weak reference to the host holds. The
// channel's handler records each call as method name, colon and argument count, and answers with
// hostKnowsIt. Time passes only through the manual timers, so intervals are counted without real
// waiting.
struct TerminateTest : ::testing::Test {
    quillmar::testing::ManualTimers timers;
    QStringList calls;
    bool hostKnowsIt = true;
    QmPlatformChannel channel{[this](const QString& method, const QVariantMap& arguments) {
        calls << method + u':' + QString::number(arguments.size());
        return hostKnowsIt;
    }};
};

TEST_F(TerminateTest, IsTheTerminateMethodWithoutArgumentsAndAnswersTheHost) {
    EXPECT_TRUE(channel.terminate());
    hostKnowsIt = false;
    EXPECT_FALSE(channel.terminate());
    EXPECT_EQ(calls, QStringList({"terminate:0", "terminate:0"}));
}

TEST_F(TerminateTest, RepeatedlyAtOnceThenEveryIntervalUntilTheHostEnds) {
    auto host = std::make_shared<int>(0);
    terminateRepeatedly(channel, host, 30, timers);
    EXPECT_EQ(calls.size(), 1);
    timers.advance(29);
    EXPECT_EQ(calls.size(), 1);
    // 29 + 1 reaches the interval of 30, so the second call falls here; the next 60 add two more,
    // four in all.
    timers.advance(1);
    EXPECT_EQ(calls.size(), 2);
    timers.advance(60);
    EXPECT_EQ(calls.size(), 4);
    // Drops the only owner.
    host.reset();
    timers.advance(300);
    EXPECT_EQ(calls.size(), 4);
    EXPECT_EQ(calls.value(3), QStringLiteral("terminate:0"));
}

TEST_F(TerminateTest, NothingWhenTheHostIsAlreadyGone) {
    terminateRepeatedly(channel, std::weak_ptr<void>(), 30, timers);
    timers.advance(100);
    EXPECT_TRUE(calls.isEmpty());
}

}  // namespace
}  // namespace quillmar::utils

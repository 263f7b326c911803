#include "src/platform/macos/application.h"

#include <gtest/gtest.h>

#include "tests/support/log_capture.h"

namespace {

using namespace quillmar::platform::macos;
using quillmar::testing::LogCapture;
using vorn_common::log::Level;

constexpr const char* kTarget = "libquillmar::platform::macos";

TEST(ApplicationStandIn, RelaunchOnlyLogsWhatItWouldOpen) {
    LogCapture capture;
    relaunch_application("My App");
    EXPECT_EQ(capture.lines(kTarget, Level::Info),
              std::vector<std::string>{"Relaunch stand-in: would open -n /Applications/My App.app"});
}

TEST(ApplicationStandIn, TerminationAnswersThatThereIsNoApplicationObject) {
    LogCapture capture;
    const auto status = terminate_application();
    ASSERT_FALSE(status);
    EXPECT_EQ(status.error().kind, vorn_common::ErrorKind::Unsupported);
    EXPECT_EQ(capture.lines(kTarget, Level::Debug).size(), 1u);
}

}  // namespace

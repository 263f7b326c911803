// The App's start-up as `quillmar` runs it: the real core and libApp.so on the host's services,
// in a test installation with a service of its own.

#include <gtest/gtest.h>

#include <QJsonObject>

#include "tests/ui/support/app_harness.h"

namespace quillmar {
namespace {

using testing::AppHarness;

TEST(AppStart, TheMainWindowRunsTheAppOnTheRealCore) {
    AppHarness app;
    ASSERT_TRUE(app.waitForVisible(0)) << app.log.records().size();
    EXPECT_EQ(app.startArguments(0), QStringList());
    ASSERT_TRUE(testing::eventually([&] {
        const auto ops = app.trace.ops();
        return std::find(ops.begin(), ops.end(), "start_global_event_stream") != ops.end();
    }));
    EXPECT_TRUE(app.log.any_contains("launch args: []"));
}

}  // namespace
}  // namespace quillmar

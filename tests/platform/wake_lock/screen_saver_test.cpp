// The desktop's screen-saver service over D-Bus: without a bus that offers it the wake lock falls
// back to doing nothing, says so once, and stays quiet however often its switches change.

#include "platform/wake_lock/screen_saver.h"

#include <gtest/gtest.h>

#include <QCoreApplication>

#include "tests/support/log_capture.h"

namespace {

using namespace platform::wake_lock;
using vorn_common::log::Level;

QCoreApplication& application() {
    static int argc = 1;
    static char name[] = "screen_saver_test";
    static char* argv[] = {name, nullptr};
    static auto* app = new QCoreApplication(argc, argv);
    return *app;
}

TEST(ScreenSaverBackend, WithoutABusTheLockDoesNothingAndSaysSoOnce) {
    application();
    quillmar::testing::LogCapture logs;
    const std::shared_ptr<Backend> backend = system_backend(QStringLiteral("unix:path=/nonexistent/quillmar-bus"));
    ASSERT_NE(dynamic_cast<NoopBackend*>(backend.get()), nullptr);

    WakeLock lock(backend);
    Switch first = lock.acquire();
    Switch second = lock.acquire();
    first.enable();
    second.enable();
    first.disable();
    second.disable();
    first.enable();
    first.disable();

    const std::vector<std::string> lines = logs.lines("platform::wake_lock");
    ASSERT_EQ(lines.size(), 1u);
    EXPECT_EQ(lines[0].rfind("The wake lock does nothing: no session bus", 0), 0u) << lines[0];
    EXPECT_EQ(logs.lines("platform::wake_lock", Level::Info).size(), 1u);
}

}  // namespace

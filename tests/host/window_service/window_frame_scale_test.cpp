// Window frames and screens under a device pixel ratio of 2 (QT_SCALE_FACTOR=2): frames are
// got and set in logical pixels, the unit of the screens' frames, whatever the scale.

#include <gtest/gtest.h>

#include <QGuiApplication>
#include <QScreen>
#include <QWindow>

#include "host/host_services.h"
#include "tests/ui/support/bridge_harness.h"
#include "tests/ui/support/recording_core.h"

namespace {

using namespace quillmar;
namespace harness = quillmar::testing;

TEST(WindowFrameUnit, FramesAreLogicalPixelsAtScaleFactorTwo) {
    // Each test runs in a process of its own, so the scale applies to this one only.
    qputenv("QT_SCALE_FACTOR", "2");
    harness::ensureWidgetsApp();
    harness::CoreJournal journal;
    harness::CoreInstallation installation(std::make_unique<harness::RecordingCore>(journal));
    host::HostServicesImpl services(harness::testAppEntryPoints(), {}, [] {});
    auto& windows = services.windows();
    host_api::WindowId id = windows.createWindow(QString());
    windows.show(id);
    windows.setFrame(id, QRectF(10, 20, 640, 360));

    ASSERT_TRUE(harness::waitUntil([&] { return windows.windowWidget(id)->windowHandle() != nullptr; }));
    QWindow* window = windows.windowWidget(id)->windowHandle();
    EXPECT_EQ(window->devicePixelRatio(), 2.0);
    // What was set is what is read back, in the same unit as the screens.
    EXPECT_EQ(windows.frame(id), QRectF(10, 20, 640, 360));
    EXPECT_EQ(window->geometry(), QRect(10, 20, 640, 360));
    // Physical pixels are the frame times the scale factor the screen reports.
    auto screens = windows.screens();
    ASSERT_FALSE(screens.isEmpty());
    EXPECT_EQ(screens[0].scaleFactor, 2.0);
    QScreen* screen = QGuiApplication::primaryScreen();
    EXPECT_EQ(screens[0].frame, QRectF(screen->geometry()));
    EXPECT_EQ(window->size() * window->devicePixelRatio(), QSize(1280, 720));
}

}  // namespace

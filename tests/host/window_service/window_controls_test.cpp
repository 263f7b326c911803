// The close, minimise and zoom controls of a window without the system's title bar: they raise
// the window's own events, the close one through prevent-close.

#include "host/window_service/host_window.h"

#include <gtest/gtest.h>

#include <QTest>
#include <QVBoxLayout>

#include <vector>

#include "tests/ui/support/bridge_harness.h"

namespace quillmar::host {
namespace {

using host_api::WindowEvent;
using Control = WindowControls::Control;

class WindowControlsTest : public ::testing::Test {
  protected:
    void SetUp() override {
        testing::ensureWidgetsApp();
        window = std::make_unique<HostWindow>(
            1, [this](WindowEvent event) { events.push_back(event); }, [this] { ++closeRequests; });
        window->resize(640, 400);
        window->setTitleBarHidden(true);
        window->show();
        QCoreApplication::processEvents();
        events.clear();
    }
    void press(Control control) {
        QWidget* button = window->controls()->button(control);
        ASSERT_NE(button, nullptr);
        ASSERT_TRUE(button->isVisible());
        QTest::mouseClick(button, Qt::LeftButton, {}, QPoint(5, 5));
        QCoreApplication::processEvents();
    }
    bool saw(WindowEvent event) const { return std::find(events.begin(), events.end(), event) != events.end(); }

    std::unique_ptr<HostWindow> window;
    std::vector<WindowEvent> events;
    int closeRequests = 0;
};

TEST_F(WindowControlsTest, TheyShowInTheGapOnlyWhileTheTitleBarIsHiddenAndNotInFullScreen) {
    WindowControls* controls = window->controls();
    EXPECT_TRUE(controls->isVisible());
    EXPECT_EQ(controls->geometry(), QRect(0, 0, 78, 28));
    window->setWindowState(Qt::WindowFullScreen);
    QCoreApplication::processEvents();
    EXPECT_FALSE(controls->isVisible());
    window->setWindowState(Qt::WindowNoState);
    QCoreApplication::processEvents();
    EXPECT_TRUE(controls->isVisible());
    window->setTitleBarHidden(false);
    EXPECT_FALSE(controls->isVisible());
}

TEST_F(WindowControlsTest, TheyStayAboveTheViewsTheAppAddsLater) {
    auto* layout = new QVBoxLayout(window.get());
    layout->setContentsMargins(0, 0, 0, 0);
    auto* page = new QWidget;
    layout->addWidget(page);
    page->show();
    QCoreApplication::processEvents();
    EXPECT_EQ(window->childAt(10, 12)->parentWidget(), window->controls());
}

TEST_F(WindowControlsTest, CloseGoesThroughPreventClose) {
    window->setPreventClose(true);
    press(Control::close);
    EXPECT_EQ(events, std::vector<WindowEvent>{WindowEvent::Close});
    EXPECT_EQ(closeRequests, 0);
    window->setPreventClose(false);
    press(Control::close);
    EXPECT_EQ(closeRequests, 1);
}

TEST_F(WindowControlsTest, MinimiseAndZoomRaiseTheirWindowEvents) {
    press(Control::zoom);
    EXPECT_TRUE(window->isMaximized());
    EXPECT_TRUE(saw(WindowEvent::Maximize));
    press(Control::zoom);
    EXPECT_FALSE(window->isMaximized());
    EXPECT_TRUE(saw(WindowEvent::Unmaximize));
    EXPECT_FALSE(saw(WindowEvent::Close));
    press(Control::minimize);
    EXPECT_TRUE(window->windowState().testFlag(Qt::WindowMinimized));
    EXPECT_TRUE(saw(WindowEvent::Minimize));
}

}  // namespace
}  // namespace quillmar::host

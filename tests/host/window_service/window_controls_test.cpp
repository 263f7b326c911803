// The close, minimise and zoom controls of a window without the system's title bar: they raise
// the window's own events, the close one through prevent-close. And the drags the App's title
// area hands to the system.

#include "host/window_service/host_window.h"

#include <gtest/gtest.h>

#include <QImage>
#include <QPalette>
#include <QTest>
#include <QVBoxLayout>

#include <cstdlib>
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

// A window that records the drags it hands to the window system.
class DraggedWindow : public HostWindow {
  public:
    DraggedWindow()
        : HostWindow(
              2, [](WindowEvent) {}, [] {}) {}
    int systemMoves = 0;

  protected:
    void startSystemMove(QWindow&) override { ++systemMoves; }
};

// Not movable only means the window is not dragged by its background: a drag the App's title
// area starts is handed over all the same.
TEST(HostWindowDrag, ADragOfTheTitleAreaIsHandedToTheSystemWhetherOrNotTheWindowIsMovable) {
    testing::ensureWidgetsApp();
    for (bool movable : {true, false}) {
        DraggedWindow window;
        window.setMovable(movable);
        window.show();
        QCoreApplication::processEvents();
        window.startDragging();
        EXPECT_EQ(window.systemMoves, 1) << "movable " << movable;
    }
}

// The glyph's colour as the window shows it over its background: the pixel of the button that
// stands out most from the window's colour.
QColor glyphOf(QWidget* window, QWidget* button, const QColor& background) {
    const QImage picture = window->grab(QRect(button->mapTo(window, QPoint()), button->size())).toImage();
    QColor glyph = background;
    for (int y = 0; y < picture.height(); ++y) {
        for (int x = 0; x < picture.width(); ++x) {
            const QColor pixel = picture.pixelColor(x, y);
            if (std::abs(pixel.lightness() - background.lightness()) >
                std::abs(glyph.lightness() - background.lightness()))
                glyph = pixel;
        }
    }
    return glyph;
}

struct PaletteCase {
    const char* name;
    QRgb window;
    bool lightGlyphs;
};

class ControlGlyphs : public WindowControlsTest, public ::testing::WithParamInterface<PaletteCase> {};

// The App paints its bar in the window's palette (its theme in force, or the desktop's until it
// applied one); the glyphs stay readable on it whatever the host channel said.
TEST_P(ControlGlyphs, StandOutFromTheWindowsPalette) {
    window->setTitleBarTheme(GetParam().lightGlyphs ? QStringLiteral("light") : QStringLiteral("dark"));
    QPalette palette = window->palette();
    palette.setColor(QPalette::Window, QColor::fromRgba(GetParam().window));
    window->setPalette(palette);
    QCoreApplication::processEvents();
    const QColor background = QColor::fromRgba(GetParam().window);
    for (Control control : {Control::close, Control::minimize, Control::zoom}) {
        const int contrast =
            glyphOf(window.get(), window->controls()->button(control), background).lightness() - background.lightness();
        if (GetParam().lightGlyphs) {
            EXPECT_GT(contrast, 80) << static_cast<int>(control);
        } else {
            EXPECT_LT(contrast, -80) << static_cast<int>(control);
        }
    }
}

INSTANTIATE_TEST_SUITE_P(Palettes, ControlGlyphs,
                         ::testing::Values(PaletteCase{"Light", 0xFFFFFFFF, false},
                                           PaletteCase{"LightGrey", 0xFFEEEEEE, false},
                                           PaletteCase{"Dark", 0xFF18191C, true},
                                           PaletteCase{"DarkGrey", 0xFF3C3C3C, true}),
                         [](const auto& info) { return std::string(info.param.name); });

}  // namespace
}  // namespace quillmar::host

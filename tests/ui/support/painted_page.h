#pragma once

#include <QColor>
#include <QImage>
#include <QPoint>
#include <QString>
#include <QWidget>

#include <gtest/gtest.h>

#include <chrono>
#include <cstdint>
#include <optional>
#include <string>

#include "host/api/host_services.h"

// What the session page of a session window paints, read as a user sees it: grabs of the window
// (or of the page's image view alone, beneath the boxes over it), sampled where the canvas shows
// a pixel of the peer's test pattern (tests/ui/support/canvas_point.h). The canvas is the one the
// window reports to the other windows ("remote_window_coords", of its selected tab).
//
//   testing::PaintedPage painted(app, 1);
//   ASSERT_TRUE(painted.framesShown(10));
//   EXPECT_EQ(painted.colourAt(PaintedPage::centre(640, 360)), "#3366cc");
namespace quillmar::testing {

class AppHarness;

// Where the picture's top-left lies in the image view, and its scale.
struct Canvas {
    double x = 0;
    double y = 0;
    double scale = 1;
};

class PaintedPage {
  public:
    // What the grabs show: the whole window, or the image view without what lies over it.
    enum class Layer { window, imageView };

    PaintedPage(AppHarness& app, host_api::WindowId window);

    // The page's image view ("imagePaint"); null before the session shows its displays.
    QWidget* image() const;
    // The canvas of the window's selected tab; none before it has the peer's displays.
    std::optional<Canvas> canvas();
    // The point of the window (or of the image view) where the canvas shows a pixel of the
    // picture; none without a canvas.
    std::optional<QPoint> pointOf(QPoint picture, Layer layer = Layer::window);
    // The colour ("#rrggbb") painted where the canvas shows a pixel of the picture, in a fresh
    // grab; empty without a canvas or outside the grab.
    std::string colourAt(QPoint picture, Layer layer = Layer::window);
    // The frame counter of the peer's test pattern (the row of 32 cells right of its white corner
    // marker) as painted; none unless the pattern is painted where the canvas says: the marker
    // white, each cell white or black, and the picture's colour (neither) around them.
    std::optional<uint32_t> frame(Layer layer = Layer::window);
    // Waits until the painted counter reaches `atLeast`.
    bool framesShown(uint32_t atLeast, std::chrono::milliseconds limit = std::chrono::seconds(10));
    // Two grabs some frames apart show different counters, so that a first frame painted once
    // cannot pass for the pictures.
    ::testing::AssertionResult paintingMovesOn();

    // The centre of a picture of `width` x `height` (a display's size).
    static QPoint centre(int width, int height) { return QPoint(width / 2, height / 2); }

  private:
    struct Sampled;
    std::optional<Sampled> sample(Layer layer);

    AppHarness& m_app;
    host_api::WindowId m_window;
};

// Closes the tab of `peer` in the window as a user does, with the close button of its tab; false
// without such a tab.
bool closeTab(AppHarness& app, host_api::WindowId window, const QString& peer);

// Waits until a window whose last tab went has hidden itself and its pages' and close loop's
// waits are over, so that none of them is cut short when the test ends; false when it stays shown.
bool waitForEmptiedWindow(AppHarness& app, host_api::WindowId window);

// Whether a box (a dialog of the window or of a session) is visible in the window.
bool showsADialog(AppHarness& app, host_api::WindowId window);

}  // namespace quillmar::testing

// The canvas model: the scale of a view style, the canvas offset, scroll-auto panning, the view
// area, and the canvas configuration saved at close.

#include "ui/models/canvas_model.h"

#include <gtest/gtest.h>

#include <QJsonDocument>

#include <cmath>
#include <string>

#include "tests/ui/models/support/session_fixture.h"
#include "tests/ui/support/run_task.h"
#include "ui/models/ffi.h"
#include "ui/models/ffi_model.h"

namespace {

using namespace quillmar;
using model::ViewStyle;
using quillmar::testing::SessionTest;

// A view style and the scale it should give. The style's numbers are the view's width and height,
// then the display's.
struct ScaleCase {
    std::string label;
    ViewStyle style;
    double scale;
};

class ViewStyleScale : public ::testing::TestWithParam<ScaleCase> {};

// Adaptive takes the smaller of the two ratios so that the whole display fits: for 1000x500 over
// 1920x1080 these are about 0.52 and 0.46, so the height decides. The same rule enlarges 1000x500
// in a 2000x2000 view by 2, not 4. A zero size or another style name gives 1.
TEST_P(ViewStyleScale, FitsTheDisplayOnlyWhenAdaptive) { EXPECT_DOUBLE_EQ(GetParam().style.scale(), GetParam().scale); }

// clang-format off
INSTANTIATE_TEST_SUITE_P(Cases, ViewStyleScale, ::testing::Values(
    ScaleCase{"original", ViewStyle{"original", 1000, 500, 1920, 1080}, 1.0},
    ScaleCase{"adaptive", ViewStyle{"adaptive", 1000, 500, 1920, 1080}, 500.0 / 1080},
    ScaleCase{"adaptive enlarges", ViewStyle{"adaptive", 2000, 2000, 1000, 500}, 2.0},
    ScaleCase{"minimised window", ViewStyle{"adaptive", 0, 0, 1920, 1080}, 1.0},
    ScaleCase{"no display", ViewStyle{"adaptive", 100, 100, 0, 10}, 1.0},
    ScaleCase{"another style", ViewStyle{"custom", 100, 100, 1000, 1000}, 1.0}),
    quillmar::testing::ByLabel());
// clang-format on

TEST(ViewStyleEquality, ViewSizesCompareInHundredths) {
    // A width of 1000.001 falls in the same hundredth as 1000 and counts as equal, while 1000.01
    // does not. This keeps tiny layout differences from looking like a new view.
    EXPECT_EQ((ViewStyle{"adaptive", 1000.0, 500, 1920, 1080}), (ViewStyle{"adaptive", 1000.001, 500, 1920, 1080}));
    EXPECT_NE((ViewStyle{"adaptive", 1000.0, 500, 1920, 1080}), (ViewStyle{"adaptive", 1000.01, 500, 1920, 1080}));
    EXPECT_NE((ViewStyle{"adaptive", 1000.0, 500, 1920, 1080}), (ViewStyle{"original", 1000.0, 500, 1920, 1080}));
    // Equal styles must hash alike, or a hashed container would miss one of them.
    EXPECT_EQ((ViewStyle{"a", 1, 2, 3, 4}).hash(), (ViewStyle{"a", 1.001, 2, 3, 4}).hash());
}

class CanvasTest : public SessionTest {
  protected:
    // A view area of `view` (the window adds the borders and the tab bar) showing `display`.
    void layout(QSizeF view, QRectF display, double dpr = 1.0) {
        model::CanvasModel& canvas = *ffi->canvasModel;
        const double border = canvas.windowBorderWidth();
        // Adds the surroundings that the model takes off again, so the view area comes out as
        // asked. With borders of 1 and a tab bar of 28, a view of 1000x500 needs a window of
        // 1002x530. The top edge is read at each call, not once.
        canvas.windowSize = [view, border, &canvas] {
            return QSizeF(view.width() + 2 * border, view.height() + canvas.topToEdge() + border);
        };
        canvas.windowDevicePixelRatio = [dpr] { return dpr; };
        ffi->ffiModel->rect = display;
    }
    // The model asks the core for the style, so it has to be in the script before the update runs.
    void apply(const std::string& style) {
        script.viewStyle = style;
        quillmar::testing::runTask(ffi->canvasModel->updateViewStyle(false));
    }
};

TEST_F(CanvasTest, AdaptiveCentresTheFittedImage) {
    start();
    layout({1000, 500}, {0, 0, 1920, 1080});
    apply("adaptive");
    const model::CanvasModel& canvas = *ffi->canvasModel;
    EXPECT_NEAR(canvas.scale, 500.0 / 1080, 1e-12);
    // The fitted image is about 888.9 wide, which leaves about 55.6 on each side. Its height fills
    // the view exactly, so y is 0 and nothing overflows.
    EXPECT_NEAR(canvas.x, (1000 - 1920 * 500.0 / 1080) / 2, 1e-9);
    EXPECT_NEAR(canvas.y, 0, 1e-9);
    EXPECT_FALSE(canvas.imageOverflow.value());
}

TEST_F(CanvasTest, OriginalShowsOneRemotePixelPerScreenPixel) {
    start();
    layout({1000, 500}, {0, 0, 1920, 1080}, 2.0);
    apply("original");
    // With two screen pixels to each logical one, half the size maps one remote pixel to one
    // screen pixel.
    EXPECT_EQ(ffi->canvasModel->scale, 0.5);
    EXPECT_EQ(ffi->canvasModel->devicePixelRatio, 2.0);
}

TEST_F(CanvasTest, AnImageLargerThanTheViewOverflowsEquallyOnBothSides) {
    start();
    layout({1000, 500}, {0, 0, 1920, 1080});
    apply("original");
    // The offsets are negative, -460 and -290: the image begins outside the view and sticks out as
    // far on the opposite side.
    EXPECT_EQ(ffi->canvasModel->x, (1000 - 1920) / 2.0);
    EXPECT_EQ(ffi->canvasModel->y, (500 - 1080) / 2.0);
    EXPECT_TRUE(ffi->canvasModel->imageOverflow.value());
}

TEST_F(CanvasTest, TheSameStyleAndSizesNotifyOnce) {
    start();
    layout({1000, 500}, {0, 0, 1920, 1080});
    const int before = ffi->canvasModel->notifications();
    apply("adaptive");
    apply("adaptive");
    // This width is new but lies within the same hundredth, so the third update finds an equal
    // style and stays silent, like the second.
    layout({1000.001, 500}, {0, 0, 1920, 1080});
    apply("adaptive");
    EXPECT_EQ(ffi->canvasModel->notifications(), before + 1);
}

TEST_F(CanvasTest, NoViewStyleFromTheCoreChangesNothing) {
    start();
    layout({1000, 500}, {0, 0, 1920, 1080});
    script.viewStyle.reset();
    quillmar::testing::runTask(ffi->canvasModel->updateViewStyle(false));
    EXPECT_EQ(ffi->canvasModel->viewStyle, ViewStyle::defaultViewStyle());
}

TEST_F(CanvasTest, OnlyANewStyleResetsTheScrollFractions) {
    start();
    layout({1000, 500}, {0, 0, 1920, 1080});
    apply("adaptive");
    ffi->canvasModel->setScrollPercent(0.3, 0.4);
    apply("original");
    EXPECT_EQ(ffi->canvasModel->scrollX, 0);
    ffi->canvasModel->setScrollPercent(0.3, 0.4);
    layout({1200, 600}, {0, 0, 1920, 1080});
    apply("original");
    EXPECT_EQ(ffi->canvasModel->scrollX, 0.3);
}

TEST_F(CanvasTest, TheViewAreaIsNeverNegative) {
    start();
    // Smaller than the borders and the tab bar together: 1 - 2 and 1 - 30 would be negative, so
    // both sides are held at 0.
    ffi->canvasModel->windowSize = [] { return QSizeF(1, 1); };
    const QSizeF size = ffi->canvasModel->getSize();
    EXPECT_EQ(size, QSizeF(0, 0));
    ffi->canvasModel->windowSize = [] { return QSizeF(1282, 830); };
    EXPECT_EQ(ffi->canvasModel->getSize(), QSizeF(1280, 800));  // borders of 1 and a tab bar of 28
}

TEST_F(CanvasTest, WithoutADisplayRectangleTheDisplayIs1080By720) {
    start();
    EXPECT_EQ(ffi->canvasModel->getDisplayWidth(), 1080);
    EXPECT_EQ(ffi->canvasModel->getDisplayHeight(), 720);
}

TEST_F(CanvasTest, PanningFollowsThePointerAcrossAWiderImage) {
    start();
    layout({1000, 500}, {0, 0, 2000, 400});
    apply("original");
    model::CanvasModel& canvas = *ffi->canvasModel;
    // The image is 2000 wide in a view of 1000, so x can run from -1000 to 0. The pointer at the
    // right edge brings it to about -1000, and at the left edge back to about 0. The checks allow
    // one pixel of difference.
    canvas.moveDesktopMouse(1000, 100);
    EXPECT_NEAR(canvas.x + 2000, 1000, 1.0);  // the image's right edge at the view's right edge
    const double y = canvas.y;
    canvas.moveDesktopMouse(0, 300);
    EXPECT_NEAR(canvas.x, 0, 1.0);
    EXPECT_EQ(canvas.y, y);  // narrower than the view in height: unchanged
}

TEST_F(CanvasTest, ANonFiniteScaleIsLoggedAndLeavesTheModel) {
    start();
    layout({1000, 500}, {0, 0, 2000, 400});
    ffi->canvasModel->updateSize();
    ffi->canvasModel->scale = std::nan("");
    // A marker that centring would not give here, so any panning done with the broken scale would
    // show as a change.
    ffi->canvasModel->x = 5;
    ffi->canvasModel->moveDesktopMouse(10, 10);
    EXPECT_EQ(ffi->canvasModel->x, 5);
}

// The display comes first among the arguments but last in the text. Whole numbers such as 100 are
// written as 100.0, while the display stays a plain 1.
TEST(CanvasConfig, NumbersCarryAFractionAndTheDisplayIsAnInteger) {
    EXPECT_EQ(model::canvasConfigText(1, 100, -2.5, 0, 3, 1).toStdString(),
              R"({"xCursor":100.0,"yCursor":-2.5,"xCanvas":0.0,"yCanvas":3.0,"scale":1.0,"currentDisplay":1})");
}

}  // namespace

namespace {

// With no style from the core the update does not place the image, so the test calls resetOffset()
// itself. At a scale of 1 the 640x360 display gets offsets of 180 and 70.
TEST_F(CanvasTest, WithoutAViewStyleTheImageIsCentredInTheViewAsItIs) {
    start();
    layout({1000, 500}, {0, 0, 640, 360});
    script.viewStyle.reset();
    quillmar::testing::runTask(ffi->canvasModel->updateViewStyle(false));
    ffi->canvasModel->resetOffset();
    EXPECT_EQ(ffi->canvasModel->x, (1000 - 640) / 2.0);
    EXPECT_EQ(ffi->canvasModel->y, (500 - 360) / 2.0);
}

}  // namespace

// The session's image view: the filtering and placement rules of its painter, the cross scroll
// layout, and the view itself in a real window, sampled from grabs of what it painted (the
// session's frame, or one texture per display) at the points the canvas maps.

#include "ui/common/widgets/image_paint.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QPainter>
#include <QScrollBar>
#include <QWheelEvent>

#include <cmath>
#include <limits>
#include <ostream>
#include <set>
#include <string>

#include "libs/quillmar_wire/wire_abi.h"
#include "tests/ui/support/run_task.h"
#include "tests/ui/support/screenshots.h"
#include "tests/ui/support/session_window_fixture.h"
#include "ui/models/canvas_model.h"
#include "ui/models/cursor_model.h"
#include "ui/models/desktop_render_texture.h"
#include "ui/models/ffi.h"
#include "ui/models/ffi_model.h"
#include "ui/models/image_model.h"
#include "ui/models/native_model/cursor_registry.h"
#include "ui/models/native_model/frame_sink.h"
#include "ui/models/peer_info.h"
#include "ui/models/predefined_cursor.h"

namespace {

using namespace quillmar;
using widgets::FilterQuality;
using widgets::ImagePainter;

// Stands for an offset that is no position at all, for which nothing may be drawn.
constexpr double kNaN = std::numeric_limits<double>::quiet_NaN();
// Blue occurs in none of the images painted onto it, so an untouched pixel can be told from a
// drawn one.
const QRgb kBackground = qRgb(0, 0, 255);

// One-pixel black and white columns: a filtered draw blends them into greys.
QImage stripes(int width, int height) {
    // Even columns are black and odd ones white, the sharpest horizontal change possible, so any
    // mixing of neighbours shows as grey.
    QImage image(width, height, QImage::Format_ARGB32);
    for (int x = 0; x < width; ++x)
        for (int y = 0; y < height; ++y) image.setPixel(x, y, x % 2 ? qRgb(255, 255, 255) : qRgb(0, 0, 0));
    return image;
}

// Paints onto a target filled with the background and with no transform set beforehand, so
// position and scale come from the painter alone.
QImage paintedBy(const ImagePainter& painter, QSize size) {
    QImage target(size, QImage::Format_ARGB32);
    target.fill(kBackground);
    QPainter canvas(&target);
    painter.paint(canvas);
    return target;
}

// Whether any pixel of row 1 is neither black, white nor the background.
bool blended(const QImage& painted) {
    // The target needs at least two rows. One row is enough, because the stripes run vertically
    // and each row holds the same pattern. A single grey pixel counts as blended.
    for (int x = 0; x < painted.width(); ++x) {
        const QRgb p = painted.pixel(x, 1);
        if (p != qRgb(0, 0, 0) && p != qRgb(255, 255, 255) && p != kBackground) return true;
    }
    return false;
}

// A case on either side of each limit: 1.0005 and 0.9995 are within a thousandth of 1 and stay
// unfiltered, while 1.002 is past it and gets medium. Ten times is still medium and twelve times
// is high.
struct FilterCase {
    std::string name;
    double scale;
    FilterQuality quality;
};

// GoogleTest finds this overload through the type's namespace and prints the case's name in
// failures instead of its raw bytes.
void PrintTo(const FilterCase& c, std::ostream* os) { *os << c.name; }

// clang-format off
const std::vector<FilterCase> kFilterCases = {
    {.name = "exactly_one",          .scale = 1.0,    .quality = FilterQuality::none},
    {.name = "within_a_thousandth",  .scale = 1.0005, .quality = FilterQuality::none},
    {.name = "below_within",         .scale = 0.9995, .quality = FilterQuality::none},
    {.name = "past_a_thousandth",    .scale = 1.002,  .quality = FilterQuality::medium},
    {.name = "shrunk",               .scale = 0.667,  .quality = FilterQuality::medium},
    {.name = "ten_times",            .scale = 10.0,   .quality = FilterQuality::medium},
    {.name = "twelve_times",         .scale = 12.0,   .quality = FilterQuality::high},
};
// clang-format on

class ImagePainterFiltering : public ::testing::TestWithParam<FilterCase> {};

TEST_P(ImagePainterFiltering, ChoosesTheQualityAndDrawsWithIt) {
    const FilterCase& c = GetParam();
    // Checks the choice by itself first; the drawing below then shows whether the painter acts on
    // it.
    EXPECT_EQ(widgets::filterQualityFor(c.scale), c.quality);
    // The width matters. Over 600 columns a scale of 1.002 drifts by 1.2 pixels, enough for a
    // filtered draw to show greys, while 1.0005 drifts by only 0.3 and has to come out in pure
    // black and white.
    const QImage image = stripes(600, 4);
    const QImage painted = paintedBy(ImagePainter{.image = &image, .scale = c.scale}, QSize(800, 4));
    EXPECT_EQ(blended(painted), c.quality != FilterQuality::none);
}

INSTANTIATE_TEST_SUITE_P(Scales, ImagePainterFiltering, ::testing::ValuesIn(kFilterCases),
                         [](const auto& info) { return info.param.name; });

// The offset is in image coordinates: it is truncated toward zero and then multiplied by the
// scale. With x = 3, y = 1 and scale 2, the 4 x 4 image lands at (6, 2) and is 8 x 8. With x =
// -1.9 and y = -2.5 the offset becomes (-1, -2), so one column and two rows are cut off and 3 x 2
// pixels remain at the corner.
struct PlacementCase {
    std::string name;
    double x;
    double y;
    double scale;
    // Where the image's pixels land in the target; none: nothing is drawn.
    std::optional<QRect> drawn;
};

void PrintTo(const PlacementCase& c, std::ostream* os) { *os << c.name; }

// A 4 x 4 image into a 20 x 20 target.
// clang-format off
const std::vector<PlacementCase> kPlacementCases = {
    {.name = "at_the_offset",         .x = 3,    .y = 2,    .scale = 1, .drawn = QRect(3, 2, 4, 4)},
    {.name = "truncated_toward_zero", .x = 3.9,  .y = 2.99, .scale = 1, .drawn = QRect(3, 2, 4, 4)},
    {.name = "negative_toward_zero",  .x = -1.9, .y = -2.5, .scale = 1, .drawn = QRect(0, 0, 3, 2)},
    {.name = "in_scaled_coordinates", .x = 3,    .y = 1,    .scale = 2, .drawn = QRect(6, 2, 8, 8)},
    {.name = "nan_x_draws_nothing",   .x = kNaN, .y = 0,    .scale = 1, .drawn = std::nullopt},
    {.name = "nan_y_draws_nothing",   .x = 0,    .y = kNaN, .scale = 1, .drawn = std::nullopt},
};
// clang-format on

class ImagePainterPlacement : public ::testing::TestWithParam<PlacementCase> {};

TEST_P(ImagePainterPlacement, DrawsTheImageWhereTheOffsetSays) {
    const PlacementCase& c = GetParam();
    QImage red(4, 4, QImage::Format_ARGB32);
    red.fill(qRgb(255, 0, 0));
    const QImage painted = paintedBy(ImagePainter{.image = &red, .x = c.x, .y = c.y, .scale = c.scale}, QSize(20, 20));
    // Starts null and grows to the bounding box of the red pixels, since uniting with a null
    // rectangle gives the other one. If it is still null at the end, nothing was drawn, which is
    // compared as nullopt.
    QRect drawn;
    for (int y = 0; y < painted.height(); ++y)
        for (int x = 0; x < painted.width(); ++x)
            if (painted.pixel(x, y) == qRgb(255, 0, 0)) drawn |= QRect(x, y, 1, 1);
    EXPECT_EQ(drawn.isNull() ? std::nullopt : std::optional<QRect>(drawn), c.drawn);
}

INSTANTIATE_TEST_SUITE_P(Offsets, ImagePainterPlacement, ::testing::ValuesIn(kPlacementCases),
                         [](const auto& info) { return info.param.name; });

// The comparison is by identity, not by value: two painters with equal fields still ask for a
// repaint.
TEST(ImagePainterRepaint, OnlyTheSamePainterDoesNotRepaint) {
    const ImagePainter first{.x = 1};
    const ImagePainter second{.x = 1};
    EXPECT_FALSE(first.shouldRepaint(first));
    EXPECT_TRUE(second.shouldRepaint(first));
}

// The layout lists horizontal scrolling, vertical scrolling, left gap and top gap. A gap is half
// the spare room, truncated: a width of 795 in 800 leaves 2.5 and gives 2, a height of 401 in 600
// leaves 99.5 and gives 99. An axis that scrolls has no gap.
struct ScrollCase {
    std::string name;
    QSizeF content;
    widgets::CrossScrollLayout layout;
};

void PrintTo(const ScrollCase& c, std::ostream* os) { *os << c.name; }

// In a view of 800 x 600.
// clang-format off
const std::vector<ScrollCase> kScrollCases = {
    {.name = "exactly_the_view",     .content = QSizeF(800, 600),   .layout = {false, false, 0, 0}},
    {.name = "one_pixel_wider",      .content = QSizeF(801, 600),   .layout = {true, false, 0, 0}},
    {.name = "one_pixel_taller",     .content = QSizeF(800, 601),   .layout = {false, true, 0, 0}},
    {.name = "larger_both_ways",     .content = QSizeF(1920, 1080), .layout = {true, true, 0, 0}},
    {.name = "centred_gap_truncated", .content = QSizeF(795, 590),  .layout = {false, false, 2, 5}},
    {.name = "half_pixel_narrower",  .content = QSizeF(799.5, 600), .layout = {false, false, 0, 0}},
    {.name = "wider_and_shorter",    .content = QSizeF(1000, 401),  .layout = {true, false, 0, 99}},
};
// clang-format on

class CrossScrollLayouts : public ::testing::TestWithParam<ScrollCase> {};

// Content exactly as large as the view must not scroll, and one pixel more must. The fields are
// compared one by one, so a failure names the one that differs.
TEST_P(CrossScrollLayouts, ScrollOnlyWhereStrictlyLarger) {
    const widgets::CrossScrollLayout got = widgets::crossScrollLayout(QSizeF(800, 600), GetParam().content);
    const widgets::CrossScrollLayout& want = GetParam().layout;
    EXPECT_EQ(got.scrollsHorizontally, want.scrollsHorizontally);
    EXPECT_EQ(got.scrollsVertically, want.scrollsVertically);
    EXPECT_EQ(got.gapLeft, want.gapLeft);
    EXPECT_EQ(got.gapTop, want.gapTop);
}

INSTANTIATE_TEST_SUITE_P(Sizes, CrossScrollLayouts, ::testing::ValuesIn(kScrollCases),
                         [](const auto& info) { return info.param.name; });

// A frame of four quadrants, each of one colour.
QImage quadrants(int width, int height) {
    QImage image(width, height, QImage::Format_ARGB32);
    for (int y = 0; y < height; ++y)
        for (int x = 0; x < width; ++x) {
            // White and red on top, green and yellow below. With an odd width the extra column
            // goes to the right half: for 401 the left half has 200 columns.
            const bool right = x >= width / 2;
            const bool bottom = y >= height / 2;
            image.setPixel(x, y,
                           bottom ? (right ? qRgb(255, 255, 0) : qRgb(0, 255, 0))
                                  : (right ? qRgb(255, 0, 0) : qRgb(255, 255, 255)));
        }
    return image;
}

// The view over a session of peer "123" in the real window, with the page's observables.
class ImagePaintView : public quillmar::testing::SessionWindowTest {
  protected:
    void SetUp() override {
        // The window is shown before a view is made, because a child widget is visible only while
        // its parents are.
        root.show();
        settle();
    }
    void TearDown() override {
        // The process's texture sinks go with the test, so the next test's keys are free.
        quillmar::testing::start(ffi->textureModel->onRemotePageDispose(false));
        settle();
    }

    // One display, or two side by side, of 200 x 100 each, and the view 400 x 300.
    void useDisplays(int count, int current) {
        QList<model::Display> displays;
        // The second display starts at x = 200, directly at the right edge of the first, with no
        // gap or overlap.
        for (int i = 0; i < count; ++i)
            displays.append(model::Display{.x = 200.0 * i, .y = 0, .width = 200, .height = 100});
        ffi->ffiModel->pi->displays.set(displays);
        // An index into the list, or -1 for all displays at once.
        ffi->ffiModel->pi->currentDisplay = current;
        // displaysRect() takes no arguments and works from the model, so the displays and the
        // current one have to be set before this.
        ffi->ffiModel->rect = ffi->ffiModel->displaysRect();
        ffi->canvasModel->size = QSizeF(400, 300);
    }

    widgets::ImagePaint* makeView() {
        // The root window is the parent and owns the view. The view is given the fixture's own
        // observables, so a test can change them after the view exists and see it react.
        auto* view = new widgets::ImagePaint(ffi,
                                             widgets::ImagePaintStates{.zoomCursor = zoomCursor,
                                                                       .cursorOverImage = cursorOverImage,
                                                                       .keyboardEnabled = keyboardEnabled,
                                                                       .remoteCursorMoved = remoteCursorMoved},
                                             {}, &root);
        view->setGeometry(0, 0, 400, 300);
        view->show();
        settle();
        return view;
    }

    void installFrame(const QImage& frame) {
        auto installed = quillmar::testing::start(ffi->imageModel->update(frame));
        settle();
        // An ASSERT in a helper leaves only the helper, so after a failure here the calling test
        // still goes on.
        ASSERT_TRUE(installed->done);
        // The first frame measures the view from the window; the tests' view is 400 x 300.
        ffi->canvasModel->size = QSizeF(400, 300);
    }

    // Writes a frame of one colour into the texture of a display, as the core does.
    void writeTexture(int display, QRgb colour) {
        // The display must already have a control with a texture ID, so tests call
        // updateCurrentDisplay() and settle before they write.
        const int64_t id = ffi->textureModel->controls.at(display)->textureID.value();
        auto* sink =
            reinterpret_cast<QuillmarPixelBufferSink*>(native_model::FrameSinkRegistry::process().bufferAddress(id));
        ASSERT_NE(sink, nullptr) << "display " << display;
        // The same size as one display from useDisplays(), so the texture fills its display
        // exactly at scale 1.
        QImage frame(200, 100, QImage::Format_ARGB32);
        frame.fill(colour);
        sink->write(sink->ctx, frame.constBits(), frame.width(), frame.height(), frame.bytesPerLine(), 1);
        settle();
    }

    // RGB32 has no transparency, so each pixel reads back with full alpha and compares equal to a
    // qRgb() value.
    static QImage grabOf(QWidget* widget) { return widget->grab().toImage().convertToFormat(QImage::Format_RGB32); }

    // These four drive the cursor and the wheel. As they start, the pointer is off the image, the
    // keyboard is permitted and the peer has not moved its cursor.
    utils::Observable<bool> zoomCursor{false};
    utils::Observable<bool> cursorOverImage{false};
    utils::Observable<bool> keyboardEnabled{true};
    utils::Observable<bool> remoteCursorMoved{false};
};

TEST_F(ImagePaintView, PixelRenderDrawsTheFrameAtTheCanvasOffsetAndScale) {
    useDisplays(1, 0);
    // The frame is as large as the display, so the points sampled below are the centres of its
    // four quadrants.
    installFrame(quadrants(200, 100));
    widgets::ImagePaint* view = makeView();
    ffi->canvasModel->update(60, 30, 1.5);
    settle();
    const QImage painted = grabOf(view);
    quillmar::testing::saveScreenshot(view, QStringLiteral("image_paint_pixels.png"));
    // The painter draws at the offset divided by the scale, truncated, then scaled back.
    const auto mapped = [](double px, double py) {
        // For the frame's pixel (50, 25): 60 / 1.5 is 40 and 30 / 1.5 is 20, so it lands at (90 x
        // 1.5, 45 x 1.5), which truncates to (135, 67).
        return QPoint(static_cast<int>((std::trunc(60 / 1.5) + px) * 1.5),
                      static_cast<int>((std::trunc(30 / 1.5) + py) * 1.5));
    };
    EXPECT_EQ(painted.pixel(mapped(50, 25)), qRgb(255, 255, 255));
    EXPECT_EQ(painted.pixel(mapped(150, 25)), qRgb(255, 0, 0));
    EXPECT_EQ(painted.pixel(mapped(50, 75)), qRgb(0, 255, 0));
    EXPECT_EQ(painted.pixel(mapped(150, 75)), qRgb(255, 255, 0));
    // Nothing of the frame lies left of its mapped corner.
    EXPECT_NE(painted.pixel(mapped(0, 50) - QPoint(2, 0)), qRgb(255, 255, 255));
    // The sample at (58, 105) is next to the line between the white and the green quadrant, so
    // both colours are ruled out.
    EXPECT_NE(painted.pixel(mapped(0, 50) - QPoint(2, 0)), qRgb(0, 255, 0));
}

TEST_F(ImagePaintView, ANaNOffsetDrawsNothing) {
    useDisplays(1, 0);
    QImage white(200, 100, QImage::Format_ARGB32);
    white.fill(Qt::white);
    installFrame(white);
    widgets::ImagePaint* view = makeView();
    ffi->canvasModel->update(10, 10, 1.0);
    settle();
    // Shows first that the point is covered by the frame at a valid offset. Without this the check
    // after the NaN would pass even if nothing had ever been drawn.
    ASSERT_EQ(grabOf(view).pixel(100, 50), qRgb(255, 255, 255));
    ffi->canvasModel->update(kNaN, 10, 1.0);
    settle();
    EXPECT_NE(grabOf(view).pixel(100, 50), qRgb(255, 255, 255));
}

TEST_F(ImagePaintView, AllDisplaysShowOneTextureEachPlacedFromTheDisplaysRectangle) {
    // A current display of -1 puts both displays in view.
    useDisplays(2, -1);
    // The session renders pixels, yet with all displays in view the textures are shown.
    ASSERT_FALSE(ffi->imageModel->useTextureRender);
    ffi->textureModel->updateCurrentDisplay(-1);
    settle();
    widgets::ImagePaint* view = makeView();
    writeTexture(0, qRgb(200, 30, 30));
    writeTexture(1, qRgb(30, 30, 200));
    // At this offset and scale the first display covers x 0 to 199 and the second x 200 to 399,
    // both in rows 50 to 149.
    ffi->canvasModel->update(0, 50, 1.0);
    settle();
    const QImage painted = grabOf(view);
    quillmar::testing::saveScreenshot(view, QStringLiteral("image_paint_textures.png"));
    EXPECT_EQ(view->findChildren<QWidget*>(QStringLiteral("textureView")).size(), 2);
    EXPECT_EQ(painted.pixel(100, 100), qRgb(200, 30, 30));
    EXPECT_EQ(painted.pixel(300, 100), qRgb(30, 30, 200));
    // The last pixel of the first display and, below, the first pixel of the second: a shift of
    // one pixel in either would show here.
    EXPECT_EQ(painted.pixel(199, 149), qRgb(200, 30, 30));
    EXPECT_EQ(painted.pixel(200, 50), qRgb(30, 30, 200));
    // Above the offset nothing of either display is drawn.
    EXPECT_NE(painted.pixel(100, 40), qRgb(200, 30, 30));
    EXPECT_NE(painted.pixel(300, 40), qRgb(30, 30, 200));
}

TEST_F(ImagePaintView, OneDisplayRenderedIntoTexturesShowsItsOwnTexture) {
    // The second display is the current one. It lies at x = 200 on the peer, yet shown alone it
    // must start at the canvas offset and not 200 pixels further right.
    useDisplays(2, 1);
    ffi->imageModel->useTextureRender = true;
    ffi->textureModel->updateCurrentDisplay(1);
    settle();
    widgets::ImagePaint* view = makeView();
    writeTexture(1, qRgb(30, 160, 30));
    // The texture now covers x 100 to 299 and y 100 to 199, so (150, 150) lies inside it and (50,
    // 150) to its left.
    ffi->canvasModel->update(100, 100, 1.0);
    settle();
    const QImage painted = grabOf(view);
    EXPECT_EQ(view->findChildren<QWidget*>(QStringLiteral("textureView")).size(), 1);
    EXPECT_EQ(painted.pixel(150, 150), qRgb(30, 160, 30));
    EXPECT_NE(painted.pixel(50, 150), qRgb(30, 160, 30));
}

// The scroll-bar form: the image overflows and the scroll style is scroll bars.
class ImagePaintScrolling : public ImagePaintView {
  protected:
    widgets::ImagePaint* scrollingView(int displayWidth) {
        // Sets the current display and the canvas size. Its 200 x 100 display is replaced below by
        // one that matches the frame.
        useDisplays(1, 0);
        installFrame(quadrants(displayWidth, 300));
        // The height equals that of the view, so only the width decides whether anything scrolls.
        ffi->ffiModel->pi->displays.set({model::Display{.width = displayWidth, .height = 300}});
        ffi->ffiModel->rect = QRectF(0, 0, displayWidth, 300);
        ffi->canvasModel->scrollStyle = model::ScrollStyle::scrollbar;
        // Set by hand, together with the scroll style, before the view is made, so the view starts
        // in its scroll-bar form.
        ffi->canvasModel->imageOverflow.set(true);
        widgets::ImagePaint* view = makeView();
        ffi->canvasModel->update(0, 0, 1.0);
        settle();
        return view;
    }
    static QScrollBar* bar(QWidget* view, const char* name) {
        // Callers dereference the result, so both bars have to exist even when hidden.
        return view->findChild<QScrollBar*>(QLatin1String(name));
    }
    static void wheel(QWidget* target) {
        // One notch down: 120 is Qt's angle unit for a notch, and the pixel delta is left empty as
        // for an ordinary mouse wheel.
        QWheelEvent event(QPointF(50, 50), target->mapToGlobal(QPointF(50, 50)), QPoint(), QPoint(0, -120),
                          Qt::NoButton, Qt::NoModifier, Qt::NoScrollPhase, false);
        // sendEvent() delivers before it returns, so the bar's value can be read right after
        // without settling.
        QApplication::sendEvent(target, &event);
    }
};

TEST_F(ImagePaintScrolling, ContentAsWideAsTheViewScrollsNothing) {
    // The canvas is marked as overflowing, yet the bars must stay hidden because the content is no
    // larger than the view. The white pixel shows that the frame starts at the view's corner.
    widgets::ImagePaint* view = scrollingView(400);
    EXPECT_FALSE(bar(view, "horizontalImageScrollBar")->isVisible());
    EXPECT_FALSE(bar(view, "verticalImageScrollBar")->isVisible());
    EXPECT_EQ(grabOf(view).pixel(1, 1), qRgb(255, 255, 255));
}

TEST_F(ImagePaintScrolling, OnePixelWiderScrollsAndTheWheelMovesItOnlyOffTheImage) {
    widgets::ImagePaint* view = scrollingView(401);
    QScrollBar* horizontal = bar(view, "horizontalImageScrollBar");
    ASSERT_TRUE(horizontal->isVisible());
    quillmar::testing::saveScreenshot(view, QStringLiteral("image_paint_scroll_bar.png"));
    // The range is the part that does not fit: 401 - 400 = 1.
    EXPECT_EQ(horizontal->maximum(), 1);
    EXPECT_FALSE(bar(view, "verticalImageScrollBar")->isVisible());
    QWidget* surface = view->findChild<QWidget*>(QStringLiteral("imageSurface"));
    // Where the image leaves the wheel (a synthetic event does not travel up by itself).
    QWidget* scrollView = view->findChild<QWidget*>(QStringLiteral("crossScrollView"));

    // While the pointer is over the image, the wheel must not move the content.
    cursorOverImage.set(true);
    wheel(scrollView);
    EXPECT_EQ(horizontal->value(), 0);
    EXPECT_EQ(ffi->canvasModel->scrollX, 0);

    cursorOverImage.set(false);
    // The same event now scrolls. A vertical notch moves the horizontal bar, as that is the only
    // axis that overflows, and the bar stops at its maximum of 1.
    wheel(scrollView);
    EXPECT_EQ(horizontal->value(), 1);
    EXPECT_TRUE(ffi->canvasModel->horizontal.attached);
    // The model holds the position as a fraction of the content's width, not of the bar's range,
    // which would give 1 here.
    EXPECT_DOUBLE_EQ(ffi->canvasModel->scrollX, 1.0 / 401);
    // The content moved one pixel left: the first column of the frame is out of the view.
    EXPECT_EQ(surface->geometry().left(), -1);
}

// With deferred the view sets no cursor of its own. None is a blank cursor, while remote and
// forbidden are the predefined bitmap cursors.
enum class Shown { deferred, none, remote, forbidden };

// The cases also fix which condition wins. An embedded cursor gives none even without the
// keyboard, and a missing keyboard permission gives forbidden even when the peer has moved its
// cursor.
struct CursorCase {
    std::string name;
    bool overImage;
    bool embedded;
    bool keyboard;
    bool moved;
    Shown shown;
};

void PrintTo(const CursorCase& c, std::ostream* os) { *os << c.name; }

// clang-format off
const std::vector<CursorCase> kCursorCases = {
    {.name = "off_the_image_defers",     .overImage = false, .embedded = false, .keyboard = true,  .moved = false, .shown = Shown::deferred},
    {.name = "embedded_shows_none",      .overImage = true,  .embedded = true,  .keyboard = false, .moved = false, .shown = Shown::none},
    {.name = "moved_shows_none",         .overImage = true,  .embedded = false, .keyboard = true,  .moved = true,  .shown = Shown::none},
    {.name = "not_moved_shows_remote",   .overImage = true,  .embedded = false, .keyboard = true,  .moved = false, .shown = Shown::remote},
    {.name = "no_keyboard_forbidden",    .overImage = true,  .embedded = false, .keyboard = false, .moved = true,  .shown = Shown::forbidden},
};
// clang-format on

class ImagePaintCursor : public ImagePaintView, public ::testing::WithParamInterface<CursorCase> {};

TEST_P(ImagePaintCursor, FollowsThePointerPermissionAndPeerCursor) {
    const CursorCase& c = GetParam();
    useDisplays(1, 0);
    // The list is copied, changed and set again as a whole, so the change goes through the
    // observable; this happens before the view is made.
    QList<model::Display> displays = ffi->ffiModel->pi->displays.value();
    displays[0].cursorEmbedded = c.embedded;
    ffi->ffiModel->pi->displays.set(displays);
    keyboardEnabled.set(c.keyboard);
    remoteCursorMoved.set(c.moved);
    widgets::ImagePaint* view = makeView();
    // Set after the view exists, so the view has to react to the change and not just read the
    // state when it is built.
    cursorOverImage.set(c.overImage);
    const auto registered = [&](const model::PredefinedCursor& predefined) {
        // The key depends on the scale, so the view's own scale is used; another scale could give
        // a bitmap of another size.
        const QString key = predefined.cache->updateGetKey(view->cursorScale());
        return native_model::CursorRegistry::process().cursor(key);
    };
    switch (c.shown) {
        case Shown::deferred:
            // Qt sets this attribute when a widget gets its own cursor. Without it the parent's
            // cursor applies.
            EXPECT_FALSE(view->testAttribute(Qt::WA_SetCursor));
            break;
        case Shown::none:
            EXPECT_EQ(view->cursor().shape(), Qt::BlankCursor);
            break;
        case Shown::remote:
        case Shown::forbidden: {
            const std::optional<QCursor> want =
                registered(c.shown == Shown::remote ? model::preDefaultCursor() : model::preForbiddenCursor());
            // Ends the test if the view has not led to a registered cursor, because the value is
            // dereferenced below.
            ASSERT_TRUE(want.has_value());
            ASSERT_EQ(view->cursor().shape(), Qt::BitmapCursor);
            // Compared as images, so the pixels have to match, not merely the pixmap handles.
            EXPECT_EQ(view->cursor().pixmap().toImage(), want->pixmap().toImage());
            EXPECT_EQ(view->cursor().hotSpot(), want->hotSpot());
            break;
        }
    }
}

INSTANTIATE_TEST_SUITE_P(States, ImagePaintCursor, ::testing::ValuesIn(kCursorCases),
                         [](const auto& info) { return info.param.name; });

// Puts an 8 x 8 magenta square with hot spot (2, 2) at (100, 50) on a canvas offset by (20, 10). A
// solid colour that nothing else here uses makes the cursor easy to find in a grab.
class CursorPaintLayer : public ImagePaintView {
  protected:
    void SetUp() override {
        // The override hides the base version, which shows the window, so it has to be called
        // explicitly.
        ImagePaintView::SetUp();
        useDisplays(1, 0);
        QImage arrow(8, 8, QImage::Format_ARGB32);
        arrow.fill(qRgb(255, 0, 255));
        ffi->cursorModel->image = arrow;
        ffi->cursorModel->hotx = 2;
        ffi->cursorModel->hoty = 2;
        ffi->cursorModel->x = 100;
        ffi->cursorModel->y = 50;
        ffi->canvasModel->update(20, 10, 1.0);
    }
    // The magenta square's top-left corner in a grab, or none.
    static std::optional<QPoint> cursorCorner(QWidget* layer) {
        // grab() renders the widget on the spot, so tests can change an observable or the canvas
        // and look again without settling.
        const QImage painted = layer->grab().toImage();
        // Scans row by row from the top, so the first hit on a solid square is its top-left
        // corner.
        for (int y = 0; y < painted.height(); ++y)
            for (int x = 0; x < painted.width(); ++x)
                if (painted.pixel(x, y) == qRgb(255, 0, 255)) return QPoint(x, y);
        return std::nullopt;
    }
    widgets::CursorPaint* makeLayer() {
        widgets::CursorPaint* layer =
            widgets::CursorPaint::create(ffi, zoomCursor, showRemoteCursor, remoteCursorMoved, &root);
        if (layer) {
            layer->setGeometry(0, 0, 400, 300);
            layer->show();
            settle();
        }
        return layer;
    }

    // Starts as true, so in the first check of a test only remoteCursorMoved can be holding the
    // cursor back.
    utils::Observable<bool> showRemoteCursor{true};
};

TEST_F(CursorPaintLayer, PaintsOnlyAfterThePeerMovedItAtThePositionLessTheHotSpot) {
    widgets::CursorPaint* layer = makeLayer();
    ASSERT_NE(layer, nullptr);
    // Nothing may be painted before the peer has moved its cursor, although the image and position
    // are already set.
    EXPECT_EQ(cursorCorner(layer), std::nullopt);
    remoteCursorMoved.set(true);
    // (x - origin - hot spot) x scale + canvas offset.
    EXPECT_EQ(cursorCorner(layer), QPoint(100 - 2 + 20, 50 - 2 + 10));
    ffi->canvasModel->update(20, 10, 2.0);
    // The position is scaled but the canvas offset is not: 98 x 2 + 20 = 216 and 48 x 2 + 10 =
    // 106.
    EXPECT_EQ(cursorCorner(layer), QPoint((100 - 2) * 2 + 20, (50 - 2) * 2 + 10));
    // Hides the cursor again even though the peer has already moved it.
    showRemoteCursor.set(false);
    EXPECT_EQ(cursorCorner(layer), std::nullopt);
}

TEST_F(CursorPaintLayer, AZoomedCursorScalesWithTheCanvas) {
    zoomCursor.set(true);
    remoteCursorMoved.set(true);
    ffi->canvasModel->update(20, 10, 2.0);
    widgets::CursorPaint* layer = makeLayer();
    ASSERT_NE(layer, nullptr);
    // Painter scale 2 at (x - hot spot + cx / s): the corner lands at the same place, twice as big.
    EXPECT_EQ(cursorCorner(layer), QPoint((100 - 2 + 10) * 2, (50 - 2 + 5) * 2));
    const QImage painted = layer->grab().toImage();
    // The 8-pixel square is now 16 pixels wide, so 15 further right and down is its last pixel.
    // Unzoomed, the square would end after 7.
    EXPECT_EQ(painted.pixel(QPoint((100 - 2 + 10) * 2 + 15, (50 - 2 + 5) * 2 + 15)), qRgb(255, 0, 255));
}

TEST_F(CursorPaintLayer, NoLayerOnADisplayThatEmbedsTheCursor) {
    QList<model::Display> displays = ffi->ffiModel->pi->displays.value();
    // The peer's frames already contain the cursor on such a display, so a layer would show it
    // twice; creation has to yield null.
    displays[0].cursorEmbedded = true;
    ffi->ffiModel->pi->displays.set(displays);
    EXPECT_EQ(makeLayer(), nullptr);
}

TEST_F(CursorPaintLayer, WithoutACursorImageTheDefaultIsDrawnAroundItsCentre) {
    // The model's hot spot of (2, 2) stays set but must not count here, since the fallback is
    // placed by its centre.
    ffi->cursorModel->image.reset();
    remoteCursorMoved.set(true);
    widgets::CursorPaint* layer = makeLayer();
    ASSERT_NE(layer, nullptr);
    const QImage& fallback = *model::preDefaultCursor().image;
    const QImage painted = layer->grab().toImage();
    QRect drawn;
    for (int y = 0; y < painted.height(); ++y)
        for (int x = 0; x < painted.width(); ++x)
            if (painted.pixel(x, y) != painted.pixel(0, 0)) drawn |= QRect(x, y, 1, 1);
    // The default cursor's centre lands on the cursor position mapped into the view.
    ASSERT_FALSE(drawn.isNull());
    // Only an upper bound, because transparent edges of the cursor image do not differ from the
    // background and are not counted.
    EXPECT_LE(drawn.width(), fallback.width());
    // QRectF keeps half pixels in its centre, whereas QRect::center() would round them away and
    // hide a shift of half a pixel.
    EXPECT_EQ(QRectF(drawn).center(), QPointF(100 + 20, 50 + 10));
}

}  // namespace

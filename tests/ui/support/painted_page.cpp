#include "tests/ui/support/painted_page.h"

#include <QAbstractButton>
#include <QJsonDocument>
#include <QJsonObject>
#include <QTest>
#include <QTimer>

#include "tests/ui/support/app_harness.h"
#include "tests/ui/support/canvas_point.h"

namespace quillmar::testing {

namespace {

// The frame counter of the peer's test pattern: 32 cells of 4 x 4 pixels right of the 8-pixel
// white corner marker, white for 1 and black for 0, the highest bit first.
constexpr int kMarkerSide = 8, kCounterLeft = 8, kCounterCell = 4, kCounterBits = 32;

// A pixel that is neither near white nor near black is no part of the marker or the counter (the
// picture's colour, a picture painted elsewhere or dimmed beneath a box).
std::optional<bool> whiteOrBlack(const QColor& colour) {
    const int grey = qGray(colour.rgb());
    if (grey >= 224) return true;
    if (grey <= 32) return false;
    return std::nullopt;
}

}  // namespace

struct PaintedPage::Sampled {
    QImage grab;
    QPoint origin;  // the image view's top-left in the grab, in logical pixels
    Canvas canvas;

    std::optional<QColor> at(QPoint picture) const {
        const QPoint logical = origin + canvasPoint(canvas.x, canvas.y, canvas.scale, picture);
        const QPoint pixel = (QPointF(logical) * grab.devicePixelRatio()).toPoint();
        if (!grab.rect().contains(pixel)) return std::nullopt;
        return QColor(grab.pixel(pixel));
    }
};

PaintedPage::PaintedPage(AppHarness& app, host_api::WindowId window) : m_app(app), m_window(window) {}

QWidget* PaintedPage::image() const { return m_app.find<QWidget>(m_window, QStringLiteral("imagePaint")); }

std::optional<Canvas> PaintedPage::canvas() {
    const host_api::CallResult coords = m_app.call(0, m_window, QStringLiteral("remote_window_coords"));
    if (!coords.ok() || !coords.reply.isString()) return std::nullopt;
    const QJsonObject canvas =
        QJsonDocument::fromJson(coords.reply.toString().toUtf8()).object().value(QStringLiteral("canvas")).toObject();
    if (canvas.isEmpty()) return std::nullopt;
    return Canvas{.x = canvas.value(QStringLiteral("x")).toDouble(),
                  .y = canvas.value(QStringLiteral("y")).toDouble(),
                  .scale = canvas.value(QStringLiteral("scale")).toDouble(1)};
}

std::optional<PaintedPage::Sampled> PaintedPage::sample(Layer layer) {
    QWidget* view = image();
    QWidget* root = m_app.window(m_window);
    if (!view || !root) return std::nullopt;
    const std::optional<Canvas> placed = canvas();
    if (!placed) return std::nullopt;
    if (layer == Layer::imageView) return Sampled{.grab = view->grab().toImage(), .origin = {}, .canvas = *placed};
    return Sampled{.grab = m_app.grab(m_window), .origin = view->mapTo(root, QPoint(0, 0)), .canvas = *placed};
}

std::optional<QPoint> PaintedPage::pointOf(QPoint picture, Layer layer) {
    QWidget* view = image();
    QWidget* root = m_app.window(m_window);
    const std::optional<Canvas> placed = canvas();
    if (!view || !root || !placed) return std::nullopt;
    const QPoint inView = canvasPoint(placed->x, placed->y, placed->scale, picture);
    return layer == Layer::imageView ? inView : view->mapTo(root, inView);
}

std::string PaintedPage::colourAt(QPoint picture, Layer layer) {
    const std::optional<Sampled> sampled = sample(layer);
    const std::optional<QColor> colour = sampled ? sampled->at(picture) : std::nullopt;
    return colour ? colour->name().toStdString() : std::string();
}

std::optional<uint32_t> PaintedPage::frame(Layer layer) {
    const std::optional<Sampled> sampled = sample(layer);
    if (!sampled) return std::nullopt;
    // The pattern is where the canvas says: its white marker, and the picture's own colour (never
    // white or black) below the marker and right of the counter.
    const std::optional<QColor> marker = sampled->at(QPoint(kMarkerSide / 2, kMarkerSide / 2));
    if (!marker || whiteOrBlack(*marker) != true) return std::nullopt;
    const std::optional<QColor> below = sampled->at(QPoint(kMarkerSide / 2, kMarkerSide + kCounterCell));
    const std::optional<QColor> right =
        sampled->at(QPoint(kCounterLeft + kCounterBits * kCounterCell + kCounterCell, kCounterCell / 2));
    if (!below || !right || *below != *right || whiteOrBlack(*below)) return std::nullopt;
    uint32_t counter = 0;
    for (int bit = 0; bit < kCounterBits; ++bit) {
        const int middle = kCounterCell / 2;
        const std::optional<QColor> cell = sampled->at(QPoint(kCounterLeft + bit * kCounterCell + middle, middle));
        const std::optional<bool> on = cell ? whiteOrBlack(*cell) : std::nullopt;
        if (!on) return std::nullopt;
        counter = counter << 1 | uint32_t(*on);
    }
    return counter;
}

bool PaintedPage::framesShown(uint32_t atLeast, std::chrono::milliseconds limit) {
    return eventually(
        [&] {
            const std::optional<uint32_t> shown = frame();
            return shown && *shown >= atLeast;
        },
        limit);
}

::testing::AssertionResult PaintedPage::paintingMovesOn() {
    const std::optional<uint32_t> first = frame();
    if (!first) return ::testing::AssertionFailure() << "no frame counter painted";
    std::optional<uint32_t> later;
    const bool moved = eventually([&] {
        later = frame();
        return later && *later >= *first + 3;
    });
    if (!moved)
        return ::testing::AssertionFailure() << "the painted counter stays at " << *first << " (last read "
                                             << (later ? std::to_string(*later) : "none") << ")";
    return ::testing::AssertionSuccess();
}

bool waitForEmptiedWindow(AppHarness& app, host_api::WindowId window) {
    if (!eventually([&] { return !app.windows().isVisible(window); })) return false;
    // The close loop's next try and the texture release's pause are each 100 ms.
    AppHarness::settle(300ms);
    return true;
}

bool closeTab(AppHarness& app, host_api::WindowId window, const QString& peer) {
    QWidget* tab = app.find<QWidget>(window, QStringLiteral("tab:") + peer);
    auto* close = tab ? tab->findChild<QAbstractButton*>(QStringLiteral("tabCloseButton")) : nullptr;
    if (!close) return false;
    // As the pointer does: over the tab, which shows its close button, then a click on it; from
    // the event loop, as the window system's events come, so that what the click lets go of
    // (deleted later) goes once the loop runs on.
    QTimer::singleShot(0, close, [tab, close] {
        const QPoint middle = close->rect().center();
        QTest::mouseMove(tab, tab->rect().center());
        QTest::mouseMove(close, middle);
        QTest::mouseClick(close, Qt::LeftButton, {}, middle);
    });
    return true;
}

bool showsADialog(AppHarness& app, host_api::WindowId window) {
    QWidget* root = app.window(window);
    if (!root) return false;
    for (const QWidget* dialog : root->findChildren<QWidget*>(QStringLiteral("customAlertDialog")))
        if (dialog->isVisible()) return true;
    return false;
}

}  // namespace quillmar::testing

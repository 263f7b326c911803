// The session image view's painter drawing a 1080p frame into an offscreen image, at scale 1
// (no filtering) and at 0.667 (medium filtering), beside a bare QPainter::drawImage of the same
// frame with the same transform and hints, measured in the same run.
#include <QImage>
#include <QPainter>

#include <benchmark/benchmark.h>

#include "bench/compare.h"
#include "ui/common/widgets/image_paint.h"

namespace {

using quillmar::bench::compare;
using quillmar::widgets::ImagePainter;

constexpr int kWidth = 1920, kHeight = 1080;

QImage frame() {
    QImage image(kWidth, kHeight, QImage::Format_ARGB32_Premultiplied);
    for (int y = 0; y < kHeight; ++y) {
        auto* row = reinterpret_cast<QRgb*>(image.scanLine(y));
        for (int x = 0; x < kWidth; ++x) row[x] = qRgb(x & 0xff, y & 0xff, (x ^ y) & 0xff);
    }
    return image;
}

void BM_ImagePainterVsDrawImage(benchmark::State& state) {
    const double scale = static_cast<double>(state.range(0)) / 1000.0;
    const QImage image = frame();
    const QSize size(static_cast<int>(kWidth * scale) + 1, static_cast<int>(kHeight * scale) + 1);
    QImage ours(size, QImage::Format_ARGB32_Premultiplied);
    QImage bare(size, QImage::Format_ARGB32_Premultiplied);
    QPainter oursPainter(&ours);
    QPainter barePainter(&bare);
    const bool smooth = quillmar::widgets::filterQualityFor(scale) != quillmar::widgets::FilterQuality::none;
    compare(
        state,
        [&] {
            ImagePainter{.image = &image, .x = 0, .y = 0, .scale = scale}.paint(oursPainter);
            benchmark::DoNotOptimize(ours.constBits());
        },
        [&] {
            barePainter.save();
            barePainter.scale(scale, scale);
            barePainter.setRenderHint(QPainter::SmoothPixmapTransform, smooth);
            barePainter.drawImage(QPointF(0, 0), image);
            barePainter.restore();
            benchmark::DoNotOptimize(bare.constBits());
        });
    state.SetItemsProcessed(state.iterations());
}

BENCHMARK(BM_ImagePainterVsDrawImage)->Arg(1000)->Arg(667)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();

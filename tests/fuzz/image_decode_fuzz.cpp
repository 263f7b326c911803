// Feeds the picture decoder what a frame or a cursor may bring: a width and a height of any value,
// either pixel format, with or without the frame shown before to recycle, and any number of bytes.
// Invariants: a decoded image has the size asked for, and each of its rows holds the bytes given.
#include <QImage>

#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <optional>
#include <span>
#include <utility>

#include "ui/utils/image.h"

namespace {

int32_t int32At(const uint8_t* data) {
    uint32_t value = 0;
    std::memcpy(&value, data, sizeof value);
    return static_cast<int32_t>(value);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    using quillmar::image::PixelFormat;
    constexpr size_t kHead = 9;
    if (size < kHead) return 0;
    const int width = int32At(data);
    const int height = int32At(data + 4);
    const PixelFormat format = (data[8] & 1) ? PixelFormat::rgba8888 : PixelFormat::bgra8888;
    const std::span<const uint8_t> pixels(data + kHead, size - kHead);

    std::optional<QImage> recycle;
    // A frame shown before, of the same size and format only when the bytes could fill one, so
    // that no allocation is larger than the input.
    if ((data[8] & 2) && width > 0 && height > 0 &&
        static_cast<uint64_t>(width) * static_cast<uint64_t>(height) * 4 <= pixels.size()) {
        recycle.emplace(width, height,
                        format == PixelFormat::rgba8888 ? QImage::Format_RGBA8888 : QImage::Format_ARGB32);
        // A copy still held elsewhere must not be written into.
        if (data[8] & 4) recycle->fill(0);
    }
    const QImage held = (data[8] & 4) && recycle ? *recycle : QImage();

    const std::optional<QImage> image =
        quillmar::image::decodeImageFromPixels(pixels, width, height, format, std::move(recycle));
    if (!image) return 0;
    if (image->width() != width || image->height() != height) std::abort();
    const size_t rowBytes = static_cast<size_t>(width) * 4;
    for (int y = 0; y < height; ++y) {
        if (std::memcmp(image->constScanLine(y), pixels.data() + static_cast<size_t>(y) * rowBytes, rowBytes) != 0)
            std::abort();
    }
    if (!held.isNull()) {
        for (int y = 0; y < held.height(); ++y) {
            const uint8_t* row = held.constScanLine(y);
            for (size_t x = 0; x < rowBytes; ++x)
                if (row[x] != 0) std::abort();
        }
    }
    return 0;
}

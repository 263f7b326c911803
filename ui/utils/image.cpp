#include "ui/utils/image.h"

#include <cstring>
#include <limits>

#include "libs/vorn_common/src/log/log.h"

namespace quillmar::image {

namespace {

constexpr const char* kTarget = "ui::image";
constexpr uint64_t kBytesPerPixel = 4;

// width x height x 4 without overflow; none for a negative size or one beyond 64 bits.
std::optional<uint64_t> byteCount(int width, int height) {
    if (width < 0 || height < 0) return std::nullopt;
    const uint64_t w = static_cast<uint64_t>(width);
    const uint64_t h = static_cast<uint64_t>(height);
    if (w != 0 && h > std::numeric_limits<uint64_t>::max() / kBytesPerPixel / w) return std::nullopt;
    return w * h * kBytesPerPixel;
}

}  // namespace

std::optional<QImage> decodeImageFromPixels(std::span<const uint8_t> pixels, int width, int height, PixelFormat format,
                                            std::optional<QImage> recycle) {
    // Describing the bytes as a raw image: the size must be one the bytes can fill.
    const std::optional<uint64_t> needed = byteCount(width, height);
    if (!needed || pixels.size() < *needed) {
        VORN_DEBUG(kTarget, "ImageDescriptor.raw failed: {} bytes for {} x {} pixels", pixels.size(), width, height);
        return std::nullopt;
    }
    if (width == 0 || height == 0) {
        VORN_DEBUG(kTarget, "instantiateCodec failed: an image of {} x {} pixels", width, height);
        return std::nullopt;
    }
    // Little-endian ARGB32 words are the bytes B, G, R, A.
    const QImage::Format wanted = format == PixelFormat::bgra8888 ? QImage::Format_ARGB32 : QImage::Format_RGBA8888;
    const bool reusable = recycle && recycle->width() == width && recycle->height() == height &&
                          recycle->format() == wanted && recycle->isDetached();
    QImage image = reusable ? std::move(*recycle) : QImage(width, height, wanted);
    if (image.isNull()) {
        VORN_DEBUG(kTarget, "getNextFrame failed: no memory for {} x {} pixels", width, height);
        return std::nullopt;
    }
    const size_t rowBytes = static_cast<size_t>(width) * kBytesPerPixel;
    if (static_cast<size_t>(image.bytesPerLine()) == rowBytes) {
        std::memcpy(image.bits(), pixels.data(), static_cast<size_t>(*needed));
    } else {
        for (int y = 0; y < height; ++y)
            std::memcpy(image.scanLine(y), pixels.data() + static_cast<size_t>(y) * rowBytes, rowBytes);
    }
    return image;
}

}  // namespace quillmar::image

#pragma once

#include <QImage>

#include <cstdint>
#include <optional>
#include <span>

namespace quillmar::image {

// 8 bits per channel, 4 bytes per pixel, rows packed without padding.
enum class PixelFormat { rgba8888, bgra8888 };

// An image of `width` x `height` made from raw pixels with one copy of the bytes and no scaling;
// none (with the failing step logged) when the bytes do not describe such an image: a size that
// is negative or zero, or fewer than width x height x 4 bytes (checked in 64 bits first).
//
// With `recycle`, an image that nobody else holds any more (the frame shown before) and of the
// same size and format, its memory takes the new pixels instead of a new allocation.
std::optional<QImage> decodeImageFromPixels(std::span<const uint8_t> pixels, int width, int height, PixelFormat format,
                                            std::optional<QImage> recycle = std::nullopt);

}  // namespace quillmar::image

/*
 * Turns PNG images embedded as Base64 text into ready-to-use cursor data. Each accessor builds its
 * cursor on first use and afterwards returns the same object. Building decodes the text to RGBA
 * pixels, makes the displayable image from them, and finally fills the shared record with pixels,
 * PNG bytes, size and hot spot. Callers should expect an empty `cache` if either decoding step
 * fails.
 */
#include "ui/models/predefined_cursor.h"

#include <QBuffer>

#include <cstdio>

#include "ui/utils/image.h"

namespace quillmar::model {

namespace {

// 32 x 32, 8-bit RGBA.
const char* const kDefaultCursorPng =
    "iVBORw0KGgoAAAANSUhEUgAAACAAAAAgCAYAAABzenr0AAAAU0lEQVR42mNgGAWjYBSMAnJA6/"
    "99WDEdLU7BgWnoEMKW09ARxFtOI0eQZjnCEQNoORUdMeqAUQcMuAMGPBsOioJowIviQVEZDYrqeBSMglEwHAEAObSe2Mvf6boAAAAASUVORK5CYII"
    "=";
// 32 x 32, 8-bit palette with transparency.
const char* const kForbiddenCursorPng =
    "iVBORw0KGgoAAAANSUhEUgAAACAAAAAgCAMAAABEpIrGAAAADFBMVEUAAAAAAAD////"
    "mHh5GbfOJAAAAAXRSTlMAQObYZgAAAHtJREFUeNql0VEOwCAIA1A77n/n6RQHhkKy8akvjdKGVgwqgQsVKEQHuRggFQ/"
    "IxASJWIALBVRswIS+YcznX6D4RY92QtbYNm0hIl7gqGxfvBkOmOxDwOSHQs/sOQH2GTHYggIVHCyRgClCIG6hrRBReWTVXgjLD+v+PTfw/wIsRhhp/"
    "AAAAABJRU5ErkJggg==";

QByteArray encodePng(const QImage& image) {
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    image.save(&buffer, "PNG");
    return bytes;
}

}  // namespace

PredefinedCursor::PredefinedCursor(QString pngText, QString cursorId, HotSpotGetter hotx, HotSpotGetter hoty)
    : png(std::move(pngText)), id(std::move(cursorId)), hotxGetter(std::move(hotx)), hotyGetter(std::move(hoty)) {}

void PredefinedCursor::init() {
    const QImage decoded = QImage::fromData(QByteArray::fromBase64(png.toLatin1()), "PNG");
    if (decoded.isNull()) return;
    // Four bytes per pixel means rows need no padding: a 32 x 32 image has 128-byte rows and 4096
    // bytes in all, matching the rgba8888 layout named in the decode call.
    pixelImage = decoded.convertToFormat(QImage::Format_RGBA8888);
    const qsizetype byteCount = pixelImage.sizeInBytes();
    const std::span<const uint8_t> bytes(pixelImage.constBits(), static_cast<size_t>(byteCount));
    image.reset();
    image = image::decodeImageFromPixels(bytes, pixelImage.width(), pixelImage.height(), image::PixelFormat::rgba8888);
    if (!image) {
        std::fprintf(stderr, "decodeImageFromPixels failed, pre-defined cursor %s\n", id.toStdString().c_str());
        return;
    }
    auto data = std::make_shared<CursorData>();
    data->peerId = QString();
    data->id = id;
    // A deep copy, so the record does not share its pixel buffer with `pixelImage`.
    data->image = pixelImage.copy();
    data->scale = 1.0;
    data->data = encodePng(pixelImage);
    // The getter receives the image size, so the default cursor's 32 pixels give 16.0; without a
    // getter the hot spot is 0. At scale 1.0 the scaled values are the same.
    data->hotx = hotxGetter ? hotxGetter(pixelImage.width()) : 0;
    data->hoty = hotyGetter ? hotyGetter(pixelImage.height()) : 0;
    data->scaledHotx = data->hotx;
    data->scaledHoty = data->hoty;
    data->width = pixelImage.width();
    data->height = pixelImage.height();
    // Assigned only once the record is complete, so an early return never leaves a half-filled one
    // here.
    cache = std::move(data);
}

PredefinedCursor& preDefaultCursor() {
    // A function-local static is initialised once, even with concurrent first calls, and init()
    // has run before any caller gets the reference.
    static PredefinedCursor cursor = [] {
        PredefinedCursor c(
            QString::fromLatin1(kDefaultCursorPng), QStringLiteral("-1"), [](int width) { return width / 2.0; },
            [](int height) { return height / 2.0; });
        c.init();
        return c;
    }();
    return cursor;
}

PredefinedCursor& preForbiddenCursor() {
    static PredefinedCursor cursor = [] {
        PredefinedCursor c(QString::fromLatin1(kForbiddenCursorPng), QStringLiteral("-2"));
        c.init();
        return c;
    }();
    return cursor;
}

}  // namespace quillmar::model

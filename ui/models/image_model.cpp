/*
 * Turns raw frames into the session's current image and tells the listeners when a new one is in
 * place. A frame passes from onRgba to decodeAndUpdate; while an image is shown it goes straight
 * to replace, otherwise through update, which sets up the view's style, scrolling and cursor
 * before the first image is installed. The texture flag is separate state that notifies the same
 * listeners.
 */
#include "ui/models/image_model.h"

#include "libs/vorn_common/src/log/log.h"
#include "ui/generated_bridge/quillmar_impl.h"
#include "ui/models/canvas_model.h"
#include "ui/models/ffi.h"
#include "ui/models/ffi_model.h"
#include "ui/models/session_shell.h"
#include "ui/utils/image.h"

namespace quillmar::model {

ImageModel::ImageModel(std::weak_ptr<FFI> parent) : m_parent(std::move(parent)) {
    sessionId = m_parent.lock()->sessionId;
}

QCoro::Task<> ImageModel::onRgba(int display, std::span<const uint8_t> bytes) {
    try {
        co_await decodeAndUpdate(display, bytes);
    } catch (const std::exception& e) {
        VORN_DEBUG("ui::models", "onRgba error: {}", e.what());
    }
}

QCoro::Task<> ImageModel::decodeAndUpdate(int display, std::span<const uint8_t> bytes) {
    auto ffi = Alive(m_parent).lock();
    if (!ffi) co_return;
    const std::optional<QRectF> rect = ffi->ffiModel->pi->getDisplayRect(display);
    ffi.reset();
    // Without a rectangle the decoder is given a size of 0 by 0.
    const int width = rect ? static_cast<int>(rect->width()) : 0;
    const int height = rect ? static_cast<int>(rect->height()) : 0;
    // Decoded at once, so that the frame can be released when this task first waits. The frame
    // shown so far lends its memory when no view holds it any more.
    const bool shown = m_image.has_value();
    std::optional<QImage> decoded = image::decodeImageFromPixels(bytes, width, height, image::PixelFormat::bgra8888,
                                                                 std::exchange(m_image, std::nullopt));
    // m_image was emptied by the exchange above, so update would take every frame for the first
    // and repeat the whole set-up.
    if (shown) {
        replace(std::move(decoded));
        co_return;
    }
    co_await update(std::move(decoded));
}

QCoro::Task<> ImageModel::update(std::optional<QImage> next) {
    if (!m_image && next) {
        Alive alive(m_parent);
        auto ffi = alive.lock();
        if (!ffi) co_return;
        // A plain pointer that does not keep the session alive, hence the check after each wait
        // before anything of the session is touched again.
        CanvasModel* canvas = ffi->canvasModel.get();
        ffi.reset();
        co_await canvas->updateViewStyle(true);
        if (!alive) co_return;
        co_await canvas->updateScrollStyle();
        if (!alive) co_return;
        co_await initializeCursorAndCanvas(m_parent);
        if (!alive) co_return;
    }
    replace(std::move(next));
}

void ImageModel::replace(std::optional<QImage> next) {
    const bool shown = next.has_value();
    m_image = std::move(next);
    // Dropping the image is silent; only a new one is announced.
    if (shown) notifyListeners();
}

void ImageModel::setUseTextureRender(bool value) {
    useTextureRender = value;
    notifyListeners();
}

void ImageModel::updateUserTextureRender() {
    auto ffi = m_parent.lock();
    if (!ffi) return;
    bool value = false;
    try {
        value = ffi->bridge().mainGetUseTextureRender();
    } catch (const std::exception& e) {
        VORN_DEBUG("ui::models", "main_get_use_texture_render failed: {}", e.what());
        return;
    }
    // Listeners run only when the value really changed, unlike in setUseTextureRender.
    if (value == useTextureRender) return;
    useTextureRender = value;
    notifyListeners();
}

void clearWaitingForImage(FFI& ffi) {
    ffi.shell().dismissByTag(ffi.sessionId.toString(QUuid::WithoutBraces) + QStringLiteral("-waiting-for-image"));
}

}  // namespace quillmar::model

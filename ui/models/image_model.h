#pragma once

#include <QImage>
#include <QList>
#include <QString>
#include <QUuid>

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <span>

#include <qcoro/qcorotask.h>

#include "ui/models/change_notifier.h"

namespace quillmar::model {

class FFI;

// The remote picture of a session as a decoded image (when it is not rendered into textures),
// its first-image set-up and the choice between images and textures.
class ImageModel : public ChangeNotifier {
  public:
    using FirstImageCallback = std::function<void(const QString& peerId)>;

    explicit ImageModel(std::weak_ptr<FFI> parent);

    // The last decoded frame, or none.
    const std::optional<QImage>& image() const { return m_image; }
    QUuid sessionId;
    bool useTextureRender = false;
    QList<FirstImageCallback> callbacksOnFirstImage;

    void addCallbackOnFirstImage(FirstImageCallback callback) { callbacksOnFirstImage.append(std::move(callback)); }

    // Decodes a frame of `display` at the size of the display's rectangle (BGRA) and installs
    // it; an error is logged. The caller releases the frame once this completes.
    QCoro::Task<> onRgba(int display, std::span<const uint8_t> bytes);
    // Installs a new image (none drops it); the first image after none sets up the view.
    QCoro::Task<> update(std::optional<QImage> image);
    void disposeImage() { m_image.reset(); }
    void setUseTextureRender(bool value);
    void updateUserTextureRender();

  private:
    QCoro::Task<> decodeAndUpdate(int display, std::span<const uint8_t> bytes);
    // Releases the image and installs the next; notifies when there is one.
    void replace(std::optional<QImage> next);

    std::weak_ptr<FFI> m_parent;
    std::optional<QImage> m_image;
};

// Closes the session's waiting-for-image box.
void clearWaitingForImage(FFI& ffi);

}  // namespace quillmar::model

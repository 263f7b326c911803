/*
 * Registers with the core, by a symbol looked up at run time, a callback that puts a PNG on the
 * clipboard. The callback only copies the bytes and queues the decoding, because QClipboard
 * belongs to the GUI thread.
 */
#include "host/host_clipboard/host_clipboard.h"

#include <QByteArray>
#include <QClipboard>
#include <QCoreApplication>
#include <QGuiApplication>
#include <QImage>
#include <QMetaObject>

#include <dlfcn.h>

#include "host/core/abi/host_clipboard.h"

namespace quillmar::host {
namespace {

void copyImage(const uint8_t* png, size_t length) {
    auto* app = QCoreApplication::instance();
    if (!app || !png) return;
    // A deep copy, so `png` need not outlive this call.
    QByteArray bytes(reinterpret_cast<const char*>(png), qsizetype(length));
    QMetaObject::invokeMethod(
        app,
        [bytes] {
            QImage image;
            // Bytes that do not decode leave the clipboard as it was.
            if (image.loadFromData(bytes, "PNG")) QGuiApplication::clipboard()->setImage(image);
        },
        Qt::QueuedConnection);
}

}  // namespace

void offerHostClipboard(bool offer) {
    using Register = void (*)(QuillmarHostCopyImageFn);
    auto registerClipboard = reinterpret_cast<Register>(dlsym(RTLD_DEFAULT, QUILLMAR_SYMBOL_SET_HOST_CLIPBOARD));
    if (registerClipboard) registerClipboard(offer ? &copyImage : nullptr);
}

}  // namespace quillmar::host

/*
 * Passes one frame from the core to a callback and calls nextRgba on each way out.
 */
#include "ui/models/native_model/frame_reader.h"

namespace quillmar::native_model {

void readRgbaItem(PlatformFFI& ffi, const QUuid& sessionId, int display,
                  const std::function<void(std::span<const uint8_t> frame)>& consume) {
    uint64_t size = ffi.getRgbaSize(sessionId, display);
    if (size == 0) return ffi.nextRgba(sessionId, display);
    auto frame = ffi.getRgba(sessionId, display, size);
    if (!frame) return ffi.nextRgba(sessionId, display);
    try {
        consume(*frame);
    } catch (...) {
        ffi.nextRgba(sessionId, display);
        throw;
    }
    // Outside the try, so an error from this call does not cause a second nextRgba.
    ffi.nextRgba(sessionId, display);
}

}  // namespace quillmar::native_model

#pragma once

#include <QUuid>

#include <cstdint>
#include <functional>
#include <span>

#include "ui/models/native_model/platform_ffi.h"

namespace quillmar::native_model {

// Reads the frame that an rgba item of a session stream announced and releases it, so every
// rgba item is answered by exactly one nextRgba for its display: at once when the core reports
// size 0 or no frame, else after `consume` saw the view (also when `consume` throws; the error
// then reaches the caller). The view is valid only inside `consume`.
void readRgbaItem(PlatformFFI& ffi, const QUuid& sessionId, int display,
                  const std::function<void(std::span<const uint8_t> frame)>& consume);

}  // namespace quillmar::native_model

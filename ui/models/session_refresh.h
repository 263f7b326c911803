#pragma once

#include <QUuid>

#include <memory>

#include <qcoro/qcorotask.h>

namespace quillmar::model {

class FFI;

// Asks the peer to resend full pictures: of every display when all are shown (current display
// -1), else of the current display; each refresh awaited in turn. A refresh the core refuses is
// logged and the next one is still asked for: the task never throws.
QCoro::Task<> sessionRefreshVideo(std::weak_ptr<FFI> ffi, QUuid sessionId, int currentDisplay, int displayCount);

}  // namespace quillmar::model

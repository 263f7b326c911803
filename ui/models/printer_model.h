#pragma once

#include <QJsonObject>
#include <QUuid>

namespace quillmar::model {

class FFI;

// The peer's print job: the "Incoming Print Job" dialog and its answer to the core.
void handlePrinterRequest(FFI& ffi, const QUuid& sessionId, const QJsonObject& evt);

}  // namespace quillmar::model

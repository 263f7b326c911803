#pragma once

#include <QJsonObject>
#include <QUuid>

namespace quillmar::model {

class FFI;

// The peer's print job (the event's "id" and "path"): asks the window for the "Incoming Print
// Job" dialog and returns at once. OK answers the core with the chosen printer;
// a cancelled or dismissed dialog answers nothing. An event whose "id" is not a 32-bit integer is
// logged and dropped.
void handlePrinterRequest(FFI& ffi, const QUuid& sessionId, const QJsonObject& evt);

}  // namespace quillmar::model

#include "ui/models/printer_model.h"

#include "ui/models/unbuilt.h"

namespace quillmar::model {

void handlePrinterRequest(FFI&, const QUuid&, const QJsonObject&) { logUnbuilt("FfiModel::_handlePrinterRequest"); }

}  // namespace quillmar::model

#include "ui/plugin/native_ui_handler.h"

#include "ui/models/unbuilt.h"

namespace quillmar::plugin {

void NativeUiHandler::onEvent(const QJsonObject&) { model::logUnbuilt("NativeUiHandler::onEvent"); }

}  // namespace quillmar::plugin

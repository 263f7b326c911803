#include "ui/plugin/desc_ui.h"

#include "ui/models/unbuilt.h"

namespace quillmar::plugin::desc_ui {

void handleOption(UiInstance&, const QJsonObject&) { model::logUnbuilt("desc_ui::handleOption"); }

void handleReloading(UiInstance&, const QJsonObject&) { model::logUnbuilt("desc_ui::handleReloading"); }

}  // namespace quillmar::plugin::desc_ui

#pragma once

#include <QJsonObject>

namespace quillmar {
class UiInstance;
}

// The user-interface entries that plugins describe.
namespace quillmar::plugin::desc_ui {

// Updates a plugin option ("location", "id", "peer", "key", "value").
void handleOption(UiInstance& instance, const QJsonObject& evt);
// Reloads a plugin's entries ("id", "location", "ui").
void handleReloading(UiInstance& instance, const QJsonObject& evt);

}  // namespace quillmar::plugin::desc_ui

#pragma once

#include <QJsonObject>

namespace quillmar {
class UiInstance;
}

// The user-interface entries that plugins describe.
namespace quillmar::plugin::desc_ui {

// A "plugin_option" event ("location", "id", "key", "value" texts, "peer" optional): sets the
// option model a shown control made; an event missing one of the texts is logged and dropped.
void handleOption(UiInstance& instance, const QJsonObject& evt);
// A "plugin_reload" event ("id", "location", "ui" a JSON text of descriptors): merges the
// descriptors into the location; descriptors of an unknown kind are skipped (logged). A "ui" that
// is not a list of objects is logged and adds nothing.
void handleReloading(UiInstance& instance, const QJsonObject& evt);

}  // namespace quillmar::plugin::desc_ui

#pragma once

#include <qcoro/qcorotask.h>

#include "ui/common/server_config.h"
#include "ui/common/widgets/overlay.h"

// The dialog of the servers this machine works with: ID, relay and API server and the key.
namespace quillmar::dialog {

// Reads the global options and shows the dialog with their servers (empty ones when the options
// cannot be read, which is logged as "Invalid server config: ").
QCoro::Task<> showServerSettings(widgets::OverlayDialogManager& dialogManager);
// Shows the dialog with `config`, without waiting for it to close. OK checks and stores the four
// values (common::setServerConfig) and closes on success; a failure stays with its error under
// the field. Enter and Escape do nothing; "Cancel" closes.
QCoro::Task<> showServerSettingsWithValue(common::ServerConfig config, widgets::OverlayDialogManager& dialogManager);

}  // namespace quillmar::dialog

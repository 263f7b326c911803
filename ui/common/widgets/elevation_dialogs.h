#pragma once

#include <QString>
#include <QUuid>

#include "ui/common/widgets/overlay.h"

// The dialogs of a session's request for administrator rights on the controlled computer. All
// are tagged with the session id so that the session's events can find them.
namespace quillmar::dialog {

// Asks the remote user to confirm the elevation prompt, or sends an administrator's user name
// and password; then shows the waiting box.
void showRequestElevationDialog(const QUuid& sessionId, widgets::OverlayDialogManager& dialogManager);
// The box shown while the remote side answers; only OK, and no keyboard action (Escape is swallowed).
void showWaitUacDialog(const QUuid& sessionId, widgets::OverlayDialogManager& dialogManager, const QString& type);
// The failure of an elevation, offering to ask again (not for "No permission"; Enter asks again anyway).
void showElevationError(const QUuid& sessionId, const QString& type, const QString& title, const QString& text,
                        widgets::OverlayDialogManager& dialogManager);

}  // namespace quillmar::dialog

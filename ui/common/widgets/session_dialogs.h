#pragma once

#include <QString>
#include <QUuid>

#include <functional>

#include "ui/common/widgets/overlay.h"

// The boxes a session's own events open beside the standard message box: the relay hint after a
// failed connection, the wait for the first image, and the choice of what to do with a
// screenshot. Each is shown on the session's dialog manager.
namespace quillmar::dialog {

// Close (outlined) ends the session; "Connect via relay" (green) and Retry call `reconnect` with
// and without forcing the relay, the relay button second for "relay-hint" and last for
// "relay-hint2". The text gets the relay tip unless it names a connection reset (10054, 104).
// Tagged "<session>-<type>".
void showRelayHintDialog(widgets::OverlayDialogManager& dialogManager, const QUuid& sessionId, const QString& type,
                         const QString& title, const QString& text, std::function<void(bool forceRelay)> reconnect);
// The box while the first image is awaited: an outlined Cancel, also on Escape, closes the
// session. Tagged "<session>-waiting-for-image".
void showWaitingForImageDialog(widgets::OverlayDialogManager& dialogManager, const QUuid& sessionId,
                               const QString& type, const QString& title, const QString& text);
// "Save as...", "Copy to clipboard" and Cancel over the screenshot tip, tagged
// "<type>-<title>-<title>"; each button runs its action.
void showScreenshotDialog(widgets::OverlayDialogManager& dialogManager, const QString& type, const QString& title,
                          std::function<void()> saveAs, std::function<void()> copy, std::function<void()> cancel);

}  // namespace quillmar::dialog

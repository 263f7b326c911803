#pragma once

#include <QString>

#include <functional>

#include <qcoro/qcorotask.h>

#include "ui/common/widgets/overlay.h"

// The settings' dialogs about who this machine is and who may unlock them: the change of the
// machine's ID, the settings PIN check and the link to a messaging bot. Each is shown on the
// given dialog manager (the window's global one) without a tag.
namespace quillmar::dialog {

// Asks for a new ID, showing as chips which of the ID rules it meets. OK sends it to the core when
// every rule holds and then asks every 100 ms until the core has done: the dialog closes on success
// and shows the core's error otherwise. The questions stop when the dialog goes.
void changeIdDialog(widgets::OverlayDialogManager& dialogManager);

// Asks for the settings PIN; the typed text, trimmed, must equal `pin`. A wrong PIN shows
// "Wrong PIN" and may be tried again without limit.
void checkUnlockPinDialog(widgets::OverlayDialogManager& dialogManager, const QString& pin,
                          std::function<void()> onPass);

// With a bot linked, unlinks it at once; otherwise asks for a bot token and has the core verify it.
// `callback` runs after a change.
QCoro::Task<> changeBot(widgets::OverlayDialogManager& dialogManager, std::function<void()> callback);

// Whether the two texts are equal, in a time that does not depend on where they first differ.
bool constantTimeEquals(const QString& a, const QString& b);

}  // namespace quillmar::dialog

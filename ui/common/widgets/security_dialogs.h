#pragma once

#include <QString>

#include <functional>

#include <qcoro/qcorotask.h>

#include "ui/common/widgets/overlay.h"

// The dialogs of the security settings. They are shown on the dialog manager of the window's
// global object without a tag; `callback` runs after a successful change.
namespace quillmar::dialog {

// Turns two-factor login off at once when it is on; otherwise shows the QR code of a new secret
// and checks a first code. Escape closes; Enter does nothing.
QCoro::Task<> change2fa(widgets::OverlayDialogManager& manager, std::function<void()> callback);

// Sets the PIN that unlocks the settings: PIN and confirmation must match and the core must accept it.
void changeUnlockPinDialog(widgets::OverlayDialogManager& manager, const QString& pin, std::function<void()> callback);

// Edits the IP addresses allowed to connect, one per line; every entry must be an IPv4 or IPv6
// address with an optional prefix length.
QCoro::Task<> changeWhiteList(widgets::OverlayDialogManager& manager, std::function<void()> callback);

// The secret of a generated two-factor link: the first "secret=" value, or empty.
QString twoFactorSecret(const QString& generated);

}  // namespace quillmar::dialog

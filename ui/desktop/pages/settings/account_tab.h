#pragma once

#include <QWidget>

namespace quillmar::desktop {
class SettingsContext;
}

namespace quillmar::desktop::settings {

// The Account tab ("accountTab"): the card "Account" with "Login" while nobody is logged in and
// "Logout" with the line "Username: <name>" while someone is, following the window's user model
// as it changes (a login in the dialog, a log-out elsewhere). "Login" opens the login dialog and
// "Logout" its confirmation; the tab waits for neither. A window without its global session
// object shows "Login" disabled (logged).
QWidget* makeAccountTab(SettingsContext& context);

}  // namespace quillmar::desktop::settings

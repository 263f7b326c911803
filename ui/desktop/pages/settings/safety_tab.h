#pragma once

#include <QWidget>

#include "ui/desktop/pages/desktop_setting_page.h"

namespace quillmar::desktop::settings {

// The Security tab: the permissions a controlling peer gets, the passwords and approval of
// incoming sessions, two-factor login, the machine's ID and the further access rules. In an
// installed application it starts locked behind the lock bar and stays unlocked for the life of
// the page once the bar's check succeeded. Every value lives in the core and is written at once;
// the Password and ID cards follow the window's ServerModel.
QWidget* makeSafetyTab(SettingsContext& context);

}  // namespace quillmar::desktop::settings

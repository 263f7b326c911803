#pragma once

#include <QWidget>

#include "ui/desktop/pages/desktop_setting_page.h"

namespace quillmar::desktop::settings {

// The Network tab: the entries of the server settings dialog and of the proxy dialog, either of
// which a customised build can hide. In an installed application it starts locked behind the lock
// bar and stays unlocked for the life of the page once the bar's check succeeded.
QWidget* makeNetworkTab(SettingsContext& context);

}  // namespace quillmar::desktop::settings

#pragma once

#include <QWidget>

#include "ui/desktop/pages/desktop_setting_page.h"

// The Plugin tab of the settings: one card per plugin the core lists, in the list's order.
namespace quillmar::desktop::settings {

// The tab's page. Each build asks the core to list its plugins again (not awaited); the cards
// follow the window's plugin list, each card its own plugin. An empty list shows an empty page.
QWidget* makePluginTab(SettingsContext& context);

}  // namespace quillmar::desktop::settings

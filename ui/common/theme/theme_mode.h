#pragma once

#include <QString>

#include <functional>

#include <qcoro/qcorotask.h>

#include "ui/common/generated/shell_core.h"
#include "ui/common/theme/theme_colors.h"
#include "ui/utils/platform_channel.h"

// The user's choice of light, dark or the system's appearance, kept in the local option "theme".
namespace quillmar::theme {

enum class ThemeMode { light, dark, system };

QString toShortString(ThemeMode mode);  // "light", "dark", "system"
// "light" and "dark" select that mode; anything else (the empty text, "Dark") follows the system.
ThemeMode themeModeFromText(const QString& text);

ThemeMode getThemeModePreference(common::ShellCore& core);
// The preference, or for the system mode the platform's brightness.
Brightness currentBrightness(ThemeMode preference, Brightness platform);

// Sets the title-bar appearance from the preference; nothing for the system mode.
void updateSystemWindowTheme(common::ShellCore& core, utils::QmPlatformChannel& channel);

// Applies a mode to this window; the main window also stores it, tells the core (which tells the
// other windows through its "theme" event) and sets the title-bar appearance.
QCoro::Task<> changeDarkMode(common::ShellCore& core, ThemeMode mode, bool mainWindow,
                             std::function<void(ThemeMode)> applyToWindow, utils::QmPlatformChannel& channel);

}  // namespace quillmar::theme

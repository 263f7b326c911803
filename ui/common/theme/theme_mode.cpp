/*
 * Converts the theme choice between its stored text and ThemeMode, and carries a change through to
 * the window, the local option, the core and the title bar. The stored option is the source of
 * truth: updateSystemWindowTheme reads it back instead of being handed a mode, so changeDarkMode
 * has to finish storing before calling it.
 */
#include "ui/common/theme/theme_mode.h"

#include "ui/common/options.h"

namespace quillmar::theme {

// The system mode leaves the switch and shares the final return, so a value outside the enum also
// gives "system".
QString toShortString(ThemeMode mode) {
    switch (mode) {
        case ThemeMode::light:
            return QStringLiteral("light");
        case ThemeMode::dark:
            return QStringLiteral("dark");
        case ThemeMode::system:
            break;
    }
    return QStringLiteral("system");
}

ThemeMode themeModeFromText(const QString& text) {
    if (text == QLatin1String("light")) {
        return ThemeMode::light;
    }
    if (text == QLatin1String("dark")) {
        return ThemeMode::dark;
    }
    return ThemeMode::system;
}

ThemeMode getThemeModePreference(common::ShellCore& core) {
    return themeModeFromText(core.mainGetLocalOption(QStringLiteral("theme")));
}

Brightness currentBrightness(ThemeMode preference, Brightness platform) {
    switch (preference) {
        case ThemeMode::light:
            return Brightness::light;
        case ThemeMode::dark:
            return Brightness::dark;
        case ThemeMode::system:
            break;
    }
    return platform;
}

void updateSystemWindowTheme(common::ShellCore& core, utils::QmPlatformChannel& channel) {
    switch (getThemeModePreference(core)) {
        case ThemeMode::light:
            channel.changeSystemWindowTheme(utils::SystemWindowTheme::light);
            break;
        case ThemeMode::dark:
            channel.changeSystemWindowTheme(utils::SystemWindowTheme::dark);
            break;
        case ThemeMode::system:
            break;
    }
}

// A coroutine that holds `core` and `channel` by reference, so both must outlive the returned
// task.
QCoro::Task<> changeDarkMode(common::ShellCore& core, ThemeMode mode, bool mainWindow,
                             std::function<void(ThemeMode)> applyToWindow, utils::QmPlatformChannel& channel) {
    // Runs before the first co_await, so this window changes without waiting for the core. An
    // empty function is allowed and skipped.
    if (applyToWindow) {
        applyToWindow(mode);
    }
    if (!mainWindow) {
        co_return;
    }
    const QString key = QStringLiteral("theme");
    // For the system mode the stored text is the default option, which depends on the kind of
    // client, while mainChangeTheme below is still given "system".
    const QString stored =
        mode == ThemeMode::system ? common::defaultOptionTheme(core.isCustomClient()) : toShortString(mode);
    // Awaited first because updateSystemWindowTheme reads this option; run earlier, it would set
    // the title bar from the previous choice.
    co_await core.mainSetLocalOption(key, stored);
    const QString shortName = toShortString(mode);
    co_await core.mainChangeTheme(shortName);
    updateSystemWindowTheme(core, channel);
}

}  // namespace quillmar::theme

#include "ui/main/app_root.h"

#include <QEvent>
#include <QVBoxLayout>

#include "ui/common/shell_window.h"
#include "ui/common/theme/theme_mode.h"
#include "ui/main/ui_instance.h"
#include "ui/utils/spawn.h"

namespace quillmar::main {

AppRoot::AppRoot(UiInstance& instance) : m_instance(instance) {
    setObjectName(QStringLiteral("app"));
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
}

void AppRoot::changeEvent(QEvent* event) {
    QWidget::changeEvent(event);
    if (event->type() != QEvent::ThemeChange) {
        return;
    }
    common::ShellWindow& shell = common::ShellWindow::of(m_instance);
    if (theme::getThemeModePreference(shell.core()) != theme::ThemeMode::system) {
        return;
    }
    const theme::Brightness brightness = common::platformBrightness();
    shell.context().brightness.set(brightness);
    const QString dark = brightness == theme::Brightness::dark ? QStringLiteral("dark") : QStringLiteral("light");
    utils::spawn(shell.core().mainChangeTheme(dark), "main_change_theme");
}

}  // namespace quillmar::main

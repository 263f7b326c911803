#include "tests/ui/support/settings_test_window.h"

#include <QVBoxLayout>

#include "ui/common/theme/my_theme.h"

namespace quillmar::testing {

SettingsTestWindow::SettingsTestWindow(QSize size) : WidgetTestWindow(common::DesktopType::main, size) {
    instance.attachTo(root.get());
    desktop::SettingsContext::Actions actions{
        .changeDarkMode =
            [this](theme::ThemeMode mode) {
                themeChanges << mode;
                // Applied to the window as the shell applies it.
                std::function<void(theme::ThemeMode)> apply = [this](theme::ThemeMode m) {
                    context->brightness.set(theme::currentBrightness(m, theme::Brightness::light));
                    theme::applyTheme(root.get(), context->themeData());
                };
                return theme::changeDarkMode(core, mode, true, std::move(apply), channel);
            },
        .reloadAllWindows = [this] { ++reloads; },
        .showMainWindow = [this] { ++mainWindowShown; },
        .pickDirectory = [this](QString start) -> QCoro::Task<std::optional<QString>> {
            pickerStarts << start;
            co_return pickedDirectory;
        },
        .audioInput = {},
    };
    m_settings =
        &instance.addComponent<desktop::SettingsContext>(instance, *context, state, *dialogs, std::move(actions));
}

SettingsTestWindow::~SettingsTestWindow() {
    // The views go before the instance and its components (the settings context among them).
    dialogs.reset();
    root.reset();
    settle();
}

QWidget* SettingsTestWindow::show(QWidget* content) {
    if (root->layout() == nullptr) {
        auto* layout = new QVBoxLayout(root.get());
        layout->setContentsMargins(0, 0, 0, 0);
    }
    root->layout()->addWidget(content);
    content->show();
    settle();
    return content;
}

}  // namespace quillmar::testing

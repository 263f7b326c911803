#include "tests/ui/support/settings_test_window.h"

#include <QVBoxLayout>

namespace quillmar::testing {

SettingsTestWindow::SettingsTestWindow(QSize size) : WidgetTestWindow(common::DesktopType::main, size) {
    instance.attachTo(root.get());
    desktop::SettingsContext::Actions actions{
        .changeDarkMode =
            [this](theme::ThemeMode mode) {
                themeChanges << mode;
                return theme::changeDarkMode(core, mode, true, {}, channel);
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

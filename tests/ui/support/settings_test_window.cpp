/*
 * Builds the settings context over a test window and replaces what lies outside it with recorders.
 * Callbacks handed to the context write into the window's public lists and counters, and read
 * their answers from its public fields, so a test sets a field before the action and checks a list
 * after it. Content is then laid out in the root with show(), and the destructor takes the views
 * down before the instance they use.
 */
#include "tests/ui/support/settings_test_window.h"

#include <QVBoxLayout>

#include "ui/common/directory_picker.h"
#include "ui/common/theme/my_theme.h"

namespace quillmar::testing {

namespace {

// Answers with the window's next answer and records where it was started.
class RecordingDirectoryPicker final : public common::DirectoryPicker {
  public:
    explicit RecordingDirectoryPicker(SettingsTestWindow& window) : m_window(window) {}

    QCoro::Task<std::optional<QString>> pickDirectory(QWidget*, QString, QString initialDirectory) override {
        // The start directory is recorded even when the answer is none, so a cancelled pick still
        // shows where it began.
        m_window.pickerStarts << initialDirectory;
        co_return m_window.pickedDirectory;
    }

  private:
    SettingsTestWindow& m_window;
};

}  // namespace

SettingsTestWindow::SettingsTestWindow(QSize size) : WidgetTestWindow(common::DesktopType::main, size) {
    instance.attachTo(root.get());
    context->directoryPicker = std::make_shared<RecordingDirectoryPicker>(*this);
    desktop::SettingsContext::Actions actions{
        .changeDarkMode =
            [this](theme::ThemeMode mode) {
                themeChanges << mode;
                // Applied to the window as the shell applies it.
                std::function<void(theme::ThemeMode)> apply = [this](theme::ThemeMode m) {
                    // Brightness is set before themeData() is read for the root.
                    context->brightness.set(theme::currentBrightness(m, theme::Brightness::light));
                    theme::applyTheme(root.get(), context->themeData());
                };
                return theme::changeDarkMode(core, mode, true, std::move(apply), channel);
            },
        .reloadAllWindows = [this] { ++reloads; },
        .showMainWindow = [this] { ++mainWindowShown; },
        .audioInput = [this](desktop::SettingsContext::AudioInputBuilder build) -> QWidget* {
            // As the sound-input view does: nothing without devices.
            if (audioDevices.isEmpty()) {
                return nullptr;
            }
            return build(audioDevices, audioDevice, [this](const QString& device) {
                audioChosen << device;
                // The choice is kept as the device in use, so a later build starts from it and not
                // from the earlier device.
                audioDevice = device;
            });
        },
    };
    m_settings =
        &instance.addComponent<desktop::SettingsContext>(instance, *context, state, *dialogs, std::move(actions));
}

// The base destructor would run only after the instance, a member of this class, is gone. Dialogs
// and root are therefore released here, and the base's own resets then find null pointers.
SettingsTestWindow::~SettingsTestWindow() {
    // The views go before the instance and its components (the settings context among them).
    dialogs.reset();
    root.reset();
    settle();
}

QWidget* SettingsTestWindow::show(QWidget* content) {
    // The layout is made by the first call; content from later calls is added below what is
    // already there.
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

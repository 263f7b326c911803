#pragma once

#include <QList>
#include <QSize>
#include <QString>
#include <QStringList>
#include <QWidget>

#include <memory>
#include <optional>

#include "tests/ui/support/widget_test_window.h"
#include "ui/common/theme/theme_mode.h"
#include "ui/desktop/pages/desktop_setting_page.h"
#include "ui/models/state_model.h"
#include "ui/utils/platform_channel.h"
#include "ui/utils/ui_instance.h"

namespace quillmar::testing {

// The window of a settings test: the widget test window (fake core, virtual-time timers, dialogs),
// a window instance without host or native core for the registry and the components, the window's
// state, and the settings context of the instance over them. The window actions the tabs ask for
// are recorded; a theme change is applied and stored as the main window does it.
class SettingsTestWindow : public WidgetTestWindow {
  public:
    explicit SettingsTestWindow(QSize size = QSize(1000, 720));
    ~SettingsTestWindow();

    desktop::SettingsContext& settings() { return *m_settings; }
    // Lays `content` out in the window's root, at the root's size, and shows it.
    QWidget* show(QWidget* content);

    UiInstance instance{UiInstance::Environment{}, 0};
    state_model::StateGlobal state;
    utils::QmPlatformChannel channel{[](const QString&, const QVariantMap&) { return true; }};
    QList<theme::ThemeMode> themeChanges;
    int reloads = 0;
    int mainWindowShown = 0;
    // The picker's next answer (none: cancelled), and the directories it was started in.
    std::optional<QString> pickedDirectory;
    QStringList pickerStarts;
    // The sound input devices the window offers, the one in use, and the devices chosen.
    QStringList audioDevices;
    QString audioDevice;
    QStringList audioChosen;

  private:
    desktop::SettingsContext* m_settings = nullptr;
};

}  // namespace quillmar::testing

#pragma once

#include <QObject>
#include <QPointer>
#include <QString>
#include <QWidget>

#include <functional>
#include <memory>

#include "ui/common/shell_context.h"

namespace quillmar {
class UiInstance;
}

namespace quillmar::desktop {

class ActionIcon;
class DesktopTab;
class DesktopTabController;

// The home view of the main window: its tabbed frame with the undeletable Home tab, and the
// Settings action in the frame's title bar (not shown in an incoming-only build or when the build
// disables the settings). It makes the window's tab controller and registers it under its type.
// In an incoming-only build the window takes the home size on the Home tab (not resizable) and
// the settings size on any other (resizable).
class DesktopTabPage : public QWidget {
  public:
    // Builds the settings view that starts on the settings tab `initialPage`.
    using SettingsFactory = std::function<QObject*(const QString& initialPage)>;

    // The tag of the controller in the window's instance registry.
    static const QString kControllerTag;
    // The incoming-only window on any tab but Home.
    static constexpr QSizeF kIncomingOnlySettingsSize{768, 600};

    explicit DesktopTabPage(UiInstance& instance, QWidget* parent = nullptr);
    ~DesktopTabPage() override;

    DesktopTabController& controller() { return *m_controller; }
    DesktopTab* frame() const { return m_frame; }
    // The Settings action, built even when it is not shown.
    ActionIcon* settingsAction() const { return m_settings; }

    // Opens the Settings tab of the main window, or selects it when it is open already (its page
    // then keeps the tab it shows). Failures are logged.
    static void onAddSetting(common::ShellContext& context, const SettingsFactory& makeSettings,
                             const QString& initialPage = QStringLiteral("general"));

  private:
    std::weak_ptr<void> m_instance;
    UiInstance* m_instanceRef;
    std::shared_ptr<DesktopTabController> m_controller;
    DesktopTab* m_frame = nullptr;
    ActionIcon* m_settings = nullptr;
};

// The main window shows its first tab (Home).
bool isInHomePage(const common::ShellContext& context);

}  // namespace quillmar::desktop

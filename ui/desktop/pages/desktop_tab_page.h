#pragma once

#include <QObject>
#include <QString>

#include <functional>

#include "ui/common/shell_context.h"

namespace quillmar::desktop {

class DesktopTabPage {
  public:
    // Builds the settings view that starts on the settings tab `initialPage`.
    using SettingsFactory = std::function<QObject*(const QString& initialPage)>;

    // Opens the Settings tab of the main window, or selects it when it is open already (its page
    // then keeps the tab it shows). Failures are logged.
    static void onAddSetting(common::ShellContext& context, const SettingsFactory& makeSettings,
                             const QString& initialPage = QStringLiteral("general"));
};

// The main window shows its first tab (Home).
bool isInHomePage(const common::ShellContext& context);

}  // namespace quillmar::desktop

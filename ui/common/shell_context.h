#pragma once

#include <QPointer>
#include <QString>
#include <QUrl>
#include <QWidget>

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>

#include "ui/common/desktop_type.h"
#include "ui/common/generated/shell_core.h"
#include "ui/common/theme/theme_colors.h"
#include "ui/common/user_session.h"
#include "ui/utils/observable.h"
#include "ui/utils/timer.h"
#include "ui/utils/window_type.h"

namespace quillmar::desktop {
class DesktopTabController;
}

namespace quillmar::common {

class DirectoryPicker;

// What the shell's views and dialogs read of their window: its core, its kind and language, its
// theme in force, its timers and the platform's URL launcher. One per window; views receive it
// from whoever creates them (the dialog manager hands its own to every dialog).
struct ShellContext {
    ShellContext(ShellCore& core, QString locale, DesktopType desktopType,
                 utils::Timers& timers = utils::Timers::process());
    ShellContext(const ShellContext&) = delete;
    ShellContext& operator=(const ShellContext&) = delete;

    ShellCore& core;
    QString locale;  // "en_US"
    DesktopType desktopType;
    std::optional<int> windowId;  // absent in the main window
    // The kind of a session window (from its start object); absent in every other window.
    std::optional<utils::WindowType> windowType;
    utils::Timers& timers;
    utils::Observable<theme::Brightness> brightness{theme::Brightness::light};
    // Opens a link with the platform's URL launcher.
    std::function<void(const QUrl&)> launchUrl;
    // Asks the user for a directory (the platform's directory dialog, unless a test gives another).
    std::shared_ptr<DirectoryPicker> directoryPicker;
    // The window's overlay above its navigator (dialogs without a page overlay) and its toast layer.
    QPointer<QWidget> navigatorOverlay;
    QPointer<QWidget> toastLayer;
    // The menu shown at the pointer (one at a time).
    QPointer<QWidget> attachedMenu;
    // The window's tabs, once its tab page made them.
    desktop::DesktopTabController* tabController = nullptr;
    // The window's account login, once its models made it.
    UserSession* user = nullptr;
    // Expires with the context: a coroutine that awaited the core checks it before it touches
    // the window again.
    const std::shared_ptr<const int> alive = std::make_shared<const int>(0);

    QString translate(const QString& text) const;
    const theme::ThemeData& themeData() const;
    bool isMainWindow() const { return desktopType == DesktopType::main; }
};

}  // namespace quillmar::common

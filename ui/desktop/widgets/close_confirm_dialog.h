#pragma once

#include <qcoro/qcorotask.h>

#include "ui/common/widgets/overlay.h"
#include "ui/desktop/widgets/desktop_tab_controller.h"

namespace quillmar::desktop::tabbar_widget {

inline constexpr const char* kConfirmClosingTabsOption = "enable-confirm-closing-tabs";

// Asks "Disconnect all devices?" with a ticked "Confirm before closing multiple tabs" box. OK
// stores the box as "enable-confirm-closing-tabs" (without waiting) and answers true; Cancel and
// Escape store nothing and answer false.
QCoro::Task<bool> closeConfirmDialog(widgets::OverlayDialogManager& dialogs);

// The close rule of the session windows whose tabs hold sessions: a window of fewer than two
// tabs closes at once; otherwise, while "enable-confirm-closing-tabs" reads as on, only when the
// confirmation answers true. Closing clears the tabs. Answers whether the window may close.
QCoro::Task<bool> closeTabsWithConfirmation(DesktopTabController& controller, widgets::OverlayDialogManager& dialogs);

}  // namespace quillmar::desktop::tabbar_widget

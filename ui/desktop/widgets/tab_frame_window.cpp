// The tabbed frame's view of a running window, made from the window's shell.

#include "ui/common/shell_window.h"
#include "ui/desktop/widgets/tabbar_widget.h"
#include "ui/utils/ui_instance.h"

namespace quillmar::desktop {

namespace {

// Maps each of the four session kinds onto its own window type and gives nullopt for the main,
// connection manager and install windows. The switch has no default label, so a kind not listed
// here ends at nullopt too.
std::optional<utils::WindowType> sessionWindowType(common::DesktopType type) {
    switch (type) {
        case common::DesktopType::remote:
            return utils::WindowType::RemoteDesktop;
        case common::DesktopType::fileTransfer:
            return utils::WindowType::FileTransfer;
        case common::DesktopType::viewCamera:
            return utils::WindowType::ViewCamera;
        case common::DesktopType::portForward:
            return utils::WindowType::PortForward;
        case common::DesktopType::main:
        case common::DesktopType::cm:
        case common::DesktopType::install:
            break;
    }
    return std::nullopt;
}

}  // namespace

// Collects the frame's view from two sources, the shell and the UiInstance behind it. The fields
// are designated initialisers, which C++ accepts only in their order of declaration, so a new
// field has to go in at its declared position.
TabFrameWindow TabFrameWindow::of(common::ShellWindow& shell) {
    UiInstance& instance = shell.instance();
    return TabFrameWindow{.context = shell.context(),
                          .state = shell.stateGlobal(),
                          .windows = instance.host().windows(),
                          .windowId = instance.windowId(),
                          .manager = shell.windowManager(),
                          .frames = shell.frames(),
                          .windowType = sessionWindowType(shell.context().desktopType),
                          .lastTapTime = shell.lastTapTime};
}

}  // namespace quillmar::desktop

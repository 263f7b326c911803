/*
 * Makes the top-level widget of a session window from its type and launch parameters.
 * makeDesktopScreen() picks the screen class, the shared base stores the parameters and sets up an
 * empty layout without margins, and each screen then puts its tab page into it. Remote and camera
 * screens set up the input source before they create their page.
 */
#include "ui/desktop/screen/desktop_screens.h"

#include <QVBoxLayout>

#include <exception>

#include "libs/vorn_common/src/log/log.h"
#include "ui/common/shell_window.h"
#include "ui/desktop/pages/file_manager_tab_page.h"
#include "ui/desktop/pages/port_forward_tab_page.h"
#include "ui/desktop/pages/remote_tab_page.h"
#include "ui/desktop/pages/view_camera_tab_page.h"
#include "ui/models/native_model/platform_ffi.h"
#include "ui/utils/ui_instance.h"

namespace quillmar::desktop {

namespace {

// main_init_input_source, then the input source read again.
void initInputSource(UiInstance& instance) {
    // A failure is only logged, so the screen still opens, and the input source is read below
    // either way.
    try {
        native_model::PlatformFFI::of(instance).ffiBind().mainInitInputSource();
    } catch (const std::exception& e) {
        VORN_DEBUG("ui::screen", "main_init_input_source failed: {}", e.what());
    }
    common::ShellWindow& shell = common::ShellWindow::of(instance);
    shell.stateGlobal().getInputSource(shell.core(), true);
}

}  // namespace

// The layout is installed here because the derived constructors add their page through layout().
DesktopSessionScreen::DesktopSessionScreen(QJsonObject params, const QString& name) : m_params(std::move(params)) {
    setObjectName(name);
    auto* scaffold = new QVBoxLayout(this);
    scaffold->setContentsMargins(0, 0, 0, 0);
    scaffold->setSpacing(0);
}

DesktopRemoteScreen::DesktopRemoteScreen(UiInstance& instance, QJsonObject params)
    : DesktopSessionScreen(std::move(params), QStringLiteral("desktopRemoteScreen")) {
    initInputSource(instance);
    // The constructor's own `params` was moved into the base and hides the accessor of that name,
    // hence the explicit this->.
    layout()->addWidget(new ConnectionTabPage(instance, this->params()));
}

DesktopViewCameraScreen::DesktopViewCameraScreen(UiInstance& instance, QJsonObject params)
    : DesktopSessionScreen(std::move(params), QStringLiteral("desktopViewCameraScreen")) {
    initInputSource(instance);
    layout()->addWidget(new ViewCameraTabPage(instance, this->params()));
}

DesktopFileTransferScreen::DesktopFileTransferScreen(UiInstance& instance, QJsonObject params)
    : DesktopSessionScreen(std::move(params), QStringLiteral("desktopFileTransferScreen")) {
    layout()->addWidget(new FileManagerTabPage(instance, this->params()));
}

DesktopPortForwardScreen::DesktopPortForwardScreen(UiInstance& instance, QJsonObject params)
    : DesktopSessionScreen(std::move(params), QStringLiteral("desktopPortForwardScreen")) {
    layout()->addWidget(new PortForwardTabPage(instance, this->params()));
}

// The screen comes back without a parent, so the caller owns it.
QWidget* makeDesktopScreen(UiInstance& instance, utils::WindowType type, QJsonObject params) {
    switch (type) {
        case utils::WindowType::ViewCamera:
            return new DesktopViewCameraScreen(instance, std::move(params));
        case utils::WindowType::FileTransfer:
            return new DesktopFileTransferScreen(instance, std::move(params));
        case utils::WindowType::PortForward:
            return new DesktopPortForwardScreen(instance, std::move(params));
        // Any type not named above, not just the remote one, opens a remote screen.
        default:
            return new DesktopRemoteScreen(instance, std::move(params));
    }
}

}  // namespace quillmar::desktop

/*
 * Fits the shared tabbed session window to camera sessions: a SessionTabKind describes the window,
 * and two overrides supply its pages and its close-session component.
 */
#include "ui/desktop/pages/view_camera_tab_page.h"

#include "ui/desktop/pages/view_camera_page.h"
#include "ui/utils/ui_instance.h"

namespace quillmar::desktop {

ViewCameraTabPage::ViewCameraTabPage(UiInstance& instance, QJsonObject launch, QWidget* parent)
    : SessionTabWindow(instance, std::move(launch),
                       SessionTabKind{.tabType = DesktopTabType::viewCamera,
                                      .windowType = utils::WindowType::ViewCamera,
                                      .keys = LaunchKeys::viewCamera,
                                      .newSessionMethod = QStringLiteral("new_view_camera"),
                                      .logPrefix = QStringLiteral("[View Camera Page]"),
                                      .windowTypeName = QStringLiteral("ViewCamera"),
                                      .selectedIcon = QStringLiteral("desktop_windows_sharp"),
                                      .unselectedIcon = QStringLiteral("desktop_windows_outlined")},
                       parent) {
    setObjectName(QStringLiteral("viewCameraTabPage"));
    // Called from this constructor, where virtual calls already reach makePage() and
    // closeSessions() below; in the base's constructor they would not.
    init();
}

// The page is made without a parent, so the caller has to take ownership.
SessionPageBase* ViewCameraTabPage::makePage(SessionPageParams params) {
    return new ViewCameraPage(instance(), std::move(params));
}

CloseSessionOnDispose& ViewCameraTabPage::closeSessions() {
    // The same component type that ViewCameraPage hands to its base.
    return instance().component<ViewCameraCloseSessionOnDispose>();
}

}  // namespace quillmar::desktop

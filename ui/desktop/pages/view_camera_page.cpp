/*
 * Sets up a camera session page by giving the shared session page the camera's own close-session
 * component, then running init() once it is named.
 */
#include "ui/desktop/pages/view_camera_page.h"

#include "ui/utils/ui_instance.h"

namespace quillmar::desktop {

ViewCameraPage::ViewCameraPage(UiInstance& instance, SessionPageParams params, QWidget* parent)
    : SessionPageBase(instance, std::move(params), true, instance.component<ViewCameraCloseSessionOnDispose>(),
                      parent) {
    setObjectName(QStringLiteral("viewCameraPage"));
    setFocusPolicy(Qt::ClickFocus);
    init();
}

}  // namespace quillmar::desktop

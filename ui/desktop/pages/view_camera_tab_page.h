#pragma once

#include <QJsonObject>

#include "ui/desktop/pages/session_tab_window.h"

namespace quillmar::desktop {

// The root page of a camera window: a tab per camera session, each a ViewCameraPage.
class ViewCameraTabPage : public SessionTabWindow {
  public:
    ViewCameraTabPage(UiInstance& instance, QJsonObject launch, QWidget* parent = nullptr);

  protected:
    SessionPageBase* makePage(SessionPageParams params) override;
    CloseSessionOnDispose& closeSessions() override;
};

}  // namespace quillmar::desktop

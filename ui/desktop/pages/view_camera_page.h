#pragma once

#include "ui/desktop/pages/session_page_base.h"

namespace quillmar::desktop {

// The page of one camera session tab: the session page without keyboard input, key focus scope
// or remote cursor; its pointer regions report hovering to the session and send the peer nothing.
class ViewCameraPage : public SessionPageBase {
  public:
    ViewCameraPage(UiInstance& instance, SessionPageParams params, QWidget* parent = nullptr);
};

}  // namespace quillmar::desktop

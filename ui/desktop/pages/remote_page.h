#pragma once

#include "ui/desktop/pages/session_page_base.h"

namespace quillmar::desktop {

// The page of one remote-desktop session tab: the session page with the peer's keyboard, the
// key focus scope around the view, and the remote cursor painted over the image while the peer
// shows it and has moved it.
class RemotePage : public SessionPageBase {
  public:
    RemotePage(UiInstance& instance, SessionPageParams params, QWidget* parent = nullptr);
};

}  // namespace quillmar::desktop

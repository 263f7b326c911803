#pragma once

#include <QWidget>

namespace quillmar {
class UiInstance;
}

namespace quillmar::desktop {

// The main window's connection page, the right pane of the Home tab: a divider above the peer
// tab page, which fills the rest of the page's height.
class ConnectionPage : public QWidget {
  public:
    explicit ConnectionPage(UiInstance& instance, QWidget* parent = nullptr);
};

}  // namespace quillmar::desktop

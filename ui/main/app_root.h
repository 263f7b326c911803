#pragma once

#include <QWidget>

namespace quillmar {
class UiInstance;
}

namespace quillmar::main {

// The root view of the main window: the tabbed page of the main window (DesktopTabPage). While
// the theme preference is the system's it follows the platform's appearance, and tells the core
// the new theme.
class AppRoot : public QWidget {
  public:
    explicit AppRoot(UiInstance& instance);

  protected:
    void changeEvent(QEvent* event) override;

  private:
    UiInstance& m_instance;
};

}  // namespace quillmar::main

#pragma once

#include <QWidget>

namespace quillmar {
class UiInstance;
}

namespace quillmar::main {

// The root view of the main window: the tabbed page of the main window (DesktopTabPage). While
// the theme preference is the system's it follows the platform's appearance, and tells the core
// the new theme. It tells the peer-tab model whether the left Shift key is held anywhere in the
// window (several peers can then be selected).
class AppRoot : public QWidget {
  public:
    explicit AppRoot(UiInstance& instance);
    ~AppRoot() override;

  protected:
    void changeEvent(QEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;

  private:
    UiInstance& m_instance;
};

}  // namespace quillmar::main

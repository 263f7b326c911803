#pragma once

#include <QWidget>

#include <memory>

#include <qcoro/qcorotask.h>

#include "host/api/host_services.h"
#include "ui/desktop/pages/cm_scope.h"

namespace quillmar {
class UiInstance;
}

namespace quillmar::desktop {

class ConnectionManager;

// The root page of the connection-manager window ("desktopServerPage"): the window's global
// session object becomes the fallback listener of the window's events, its server model's tabs
// become the window's tabs, and the page shows the ConnectionManager on the theme's background.
// However the window closes (its close buttons, the last tab removed, "Close" of the last entry,
// the window's own close), every client is disconnected and the global session closed before the
// application ends.
class DesktopServerPage : public QWidget {
  public:
    explicit DesktopServerPage(UiInstance& instance, QWidget* parent = nullptr);
    ~DesktopServerPage() override;

    ConnectionManager* connectionManager() const { return m_manager; }
    // Disconnects every client and closes the global session at once, then ends the
    // application; a second call while one runs does nothing.
    QCoro::Task<> onWindowClose();

  private:
    void onRemoveId();
    void paintBackground();

    // Expires with the window's instance, whose components (the context among them) may go first.
    std::weak_ptr<void> m_instanceToken;
    std::unique_ptr<CmScope> m_scope;
    ConnectionManager* m_manager = nullptr;
    host_api::Subscription m_windowEvents;
    bool m_closing = false;
};

}  // namespace quillmar::desktop

#pragma once

#include <QJsonObject>
#include <QJsonValue>
#include <QPointer>
#include <QString>
#include <QWidget>

#include <functional>
#include <memory>
#include <optional>
#include <vector>

#include <qcoro/qcorotask.h>

#include "host/api/host_services.h"
#include "libs/vorn_common/src/result.h"
#include "ui/desktop/pages/session_launch.h"
#include "ui/desktop/pages/session_page_base.h"
#include "ui/desktop/widgets/desktop_tab_controller.h"
#include "ui/desktop/widgets/menu_entry.h"
#include "ui/utils/window_type.h"

namespace quillmar {
class UiInstance;
}

namespace quillmar::desktop {

class DesktopTab;

// What tells the remote-desktop and camera tab windows apart.
struct SessionTabKind {
    DesktopTabType tabType;
    utils::WindowType windowType;
    LaunchKeys keys;
    QString newSessionMethod;  // the call that opens a tab: "new_remote_desktop", "new_view_camera"
    QString logPrefix;         // "[Remote Page]", "[View Camera Page]"
    QString windowTypeName;    // named in "move_tab_to_new_window": "RemoteDesktop", "ViewCamera"
    QString selectedIcon;
    QString unselectedIcon;
};

// A tabbed session window: one tab per session, each showing its session page. It opens the
// first tab from the window's start object and more from the window's new-session call, answers
// the calls other windows make to a session window, draws each tab's label with its connection
// icon, fingerprint tooltip and unread-chat badge, offers a menu per tab, makes the selected
// tab's session the core's current one, decides when the window may close, and closes a window
// whose last tab went. The window's remote count follows its tabs.
class SessionTabWindow : public QWidget {
  public:
    static constexpr int kCloseTries = 20;
    static constexpr int kCloseTryMs = 100;

    ~SessionTabWindow() override;

    DesktopTabController& controller() const { return *m_controller; }
    DesktopTab* frame() const { return m_frame; }
    int windowId() const;
    // The page of the tab with `key`; null without one.
    SessionPageBase* page(const QString& key) const;

    // The calls other windows make to this one; a call that cannot be carried out throws.
    QCoro::Task<QJsonValue> handleMethod(host_api::WindowId fromWindowId, QString method, QJsonValue argument);
    // Asked by the frame before the window closes: true lets it close (its tabs are gone then).
    QCoro::Task<std::optional<bool>> handleWindowCloseButton();
    // The entries of a tab's menu, in order; `dismiss` closes the menu.
    std::vector<std::shared_ptr<MenuEntryBase>> tabMenuEntries(const QString& key, std::function<void()> dismiss);
    // The tooltip of a tab's connection icon, as plain text.
    QString connectionTooltip(const QString& key) const;

  protected:
    SessionTabWindow(UiInstance& instance, QJsonObject launch, SessionTabKind kind, QWidget* parent);

    // Builds the frame and the first tab; the constructor of the final window calls it.
    void init();

    UiInstance& instance() const { return m_instance; }
    virtual SessionPageBase* makePage(SessionPageParams params) = 0;
    virtual CloseSessionOnDispose& closeSessions() = 0;
    // The entries a kind of window adds after the "Move tab to new window" entry.
    virtual void addSessionEntries(std::vector<std::shared_ptr<MenuEntryBase>>& entries, SessionPageBase& page,
                                   const std::function<void()>& dismiss);
    std::shared_ptr<MenuEntryButton> textEntry(const QString& text, std::function<void()> proc,
                                               std::function<void()> dismiss, bool dismissOnClicked) const;

  private:
    struct MethodRow;
    static const std::vector<MethodRow>& methodTable();

    vorn_common::Status addTab(const SessionLaunch& launch);
    void onSelected(const QString& key);
    void onRemoveId(const QString& key);
    void updateRemoteCount();
    QCoro::Task<> closeLoop();
    QWidget* tabLabel(const QString& key, QWidget* icon, QWidget* label);
    void showTabMenu(const QString& key, QPoint globalPosition);
    void placeWindow(int tabsBefore, std::optional<QString> id, std::optional<int> display,
                     std::optional<QRectF> screenRect);
    QJsonValue cachedSessionData(const QJsonObject& request);
    QJsonValue remoteWindowCoords();

    UiInstance& m_instance;
    std::weak_ptr<void> m_instanceToken;
    QJsonObject m_launch;
    SessionTabKind m_kind;
    std::shared_ptr<DesktopTabController> m_controller;
    DesktopTab* m_frame = nullptr;
    std::optional<QString> m_launchId;
    bool m_hasScreenRect = false;
    std::optional<int> m_launchDisplay;
};

}  // namespace quillmar::desktop

#pragma once

#include <QJsonObject>

#include "ui/desktop/pages/session_tab_window.h"

namespace quillmar::desktop {

class RemotePage;

// The root page of a remote-desktop window: a tab per remote-desktop session, each a RemotePage.
class ConnectionTabPage : public SessionTabWindow {
  public:
    ConnectionTabPage(UiInstance& instance, QJsonObject launch, QWidget* parent = nullptr);

  protected:
    SessionPageBase* makePage(SessionPageParams params) override;
    CloseSessionOnDispose& closeSessions() override;
    // "Restart remote device", "Insert Lock" and "Insert Ctrl + Alt + Del", as the peer allows.
    void addSessionEntries(std::vector<std::shared_ptr<MenuEntryBase>>& entries, SessionPageBase& page,
                           const std::function<void()>& dismiss) override;
};

// The tab menu's entries that send a key combination to the peer.
namespace RemoteMenuEntry {

std::shared_ptr<MenuEntryButton> insertLock(UiInstance& instance, const QUuid& sessionId,
                                            std::function<void()> dismiss);
std::shared_ptr<MenuEntryButton> insertCtrlAltDel(UiInstance& instance, const QUuid& sessionId,
                                                  std::function<void()> dismiss);

}  // namespace RemoteMenuEntry

}  // namespace quillmar::desktop

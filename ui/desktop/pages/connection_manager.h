#pragma once

#include <QPointer>
#include <QStackedLayout>
#include <QStackedWidget>
#include <QWidget>

#include <map>
#include <memory>

#include <qcoro/qcorotask.h>

#include "ui/desktop/pages/cm_scope.h"
#include "ui/models/change_notifier.h"
#include "ui/utils/observable.h"

namespace quillmar::desktop {

class DesktopTab;
class RebuildBox;

// The connection-manager window's view of its clients: without a client a title bar and
// "Waiting"; with clients one tab per client whose page is the client's card, and, while the
// window is wider than the card, the side page to its left (the chat with the selected client,
// or the transfer log of a file client). Unless remote modification is allowed, the card and the
// side page are blocked while the peer's own pointer is what moves over them, and the card never
// takes the keyboard focus. Pointer activity over the tabs cancels a pending minimise.
class ConnectionManager : public QWidget {
  public:
    explicit ConnectionManager(const CmScope& scope, QWidget* parent = nullptr);
    ~ConnectionManager() override;

    // The tab controller's selection callback: the client whose connection id `key` is becomes
    // the one the chat, the transfer log and the window title follow. A key that is no number,
    // or no client's, changes nothing.
    void onSelected(const QString& key);
    // The tab strip's window close button: answers whether the window closes. One tab closes at
    // once; more ask first unless "enable-confirm-closing-tabs" is "N".
    QCoro::Task<bool> handleWindowCloseButton();

    const std::shared_ptr<utils::Observable<bool>>& panelInputBlocked() const { return m_panelInputBlocked; }
    const std::shared_ptr<utils::Observable<bool>>& sidePageInputBlocked() const { return m_sidePageInputBlocked; }

  protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

  private:
    QWidget* buildTitleBar();
    QWidget* buildTabView();
    QWidget* buildPageView(QWidget* pageArea);
    QWidget* buildSidePage();
    void followClients();
    void syncCards();
    void showSelectedCard();
    void followSidePage();
    void onApplicationStateChanged(Qt::ApplicationState state);

    const CmScope& m_scope;
    std::shared_ptr<utils::Observable<bool>> m_panelInputBlocked = std::make_shared<utils::Observable<bool>>(false);
    std::shared_ptr<utils::Observable<bool>> m_sidePageInputBlocked = std::make_shared<utils::Observable<bool>>(false);
    QStackedLayout* m_views = nullptr;
    QWidget* m_waiting = nullptr;
    DesktopTab* m_tabs = nullptr;
    QStackedWidget* m_cards = nullptr;
    std::map<QString, QPointer<QWidget>> m_cardsByKey;
    RebuildBox* m_sidePage = nullptr;
    // What the side page shows now: the kind and the client; rebuilt only when that changes.
    QString m_sidePageShows;
    model::ChangeNotifier::Subscription m_serverChanges;
    model::ChangeNotifier::Subscription m_chatChanges;
};

}  // namespace quillmar::desktop

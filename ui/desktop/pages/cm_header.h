#pragma once

#include <QAbstractButton>
#include <QLabel>
#include <QWidget>

#include <memory>

#include "ui/desktop/pages/cm_scope.h"
#include "ui/models/change_notifier.h"
#include "ui/utils/observable.h"
#include "ui/utils/timer.h"

namespace quillmar::desktop::cm_detail {

// The head of a client's card: the name's letter on the name's colour, the name, the peer ID and
// the state with the connected time, and the button that opens the side page (chat, or the
// transfer log of a file client). Its clock lives as long as the card, also while its tab is
// not shown, and counts only while the client is approved and connected.
class CmHeader : public QWidget {
  public:
    static constexpr int kClockMs = 1000;

    CmHeader(const CmScope& scope, int clientId, QWidget* parent = nullptr);

    // Shows the client as the server model has it now.
    void refresh();
    const utils::Observable<int>& secondsConnected() const { return m_secondsConnected; }

  private:
    void tick();

    const CmScope& m_scope;
    int m_clientId;
    utils::Observable<int> m_secondsConnected{0};
    utils::ScopedTimer m_headerClock;
    model::ChangeNotifier::Subscription m_serverChanges;
    QLabel* m_avatar = nullptr;
    QLabel* m_name = nullptr;
    QLabel* m_peerId = nullptr;
    QLabel* m_state = nullptr;
    QAbstractButton* m_sidePageButton = nullptr;
};

// The letter a client's name shows in the header: its first character, none for an empty name.
QString avatarLetter(const QString& name);

}  // namespace quillmar::desktop::cm_detail

#pragma once

#include <QJsonObject>
#include <QString>

#include <memory>
#include <vector>

#include <qcoro/qcorotask.h>

#include "ui/common/formatter/id_formatter.h"
#include "ui/desktop/widgets/desktop_tab_controller.h"
#include "ui/models/change_notifier.h"
#include "ui/models/client.h"
#include "ui/utils/timer.h"

namespace quillmar::model {

class FFI;

namespace server_model {
// The tag of a connection's login dialog: "LOGIN" and the decimal id.
QString getLoginDialogTag(int id);
}  // namespace server_model

// The controlled side as the user interface shows it: this device's ID and the password beside
// it, the password and approval options, the rendezvous status and the incoming connections with
// one tab each. Every session object owns one, whose 500 ms poll runs from its creation; only in
// the connection-manager window does the poll also follow the core's clients and show, hide and
// close the window. The core owns the connections: the model copies what it reports and sends
// the user's decisions back by connection id.
//
// Invariant: tab i of `tabController` is the tab of `clients()[i]`, its key the client's id as
// decimal text. Every change of the list goes through the one helper that keeps both in step.
class ServerModel : public ChangeNotifier {
  public:
    static constexpr int kPollMs = 500;
    static constexpr int kMinimiseMs = 3000;
    // The poll that finds no client for the thirteenth time in a row closes the window.
    static constexpr int kIdlePollsBeforeClose = 12;
    // The ticks that may wait for the core at once; a further tick skips its turn.
    static constexpr int kMaxTicksInFlight = 4;

    ServerModel(std::weak_ptr<FFI> parent, utils::Timers& timers);
    ~ServerModel();
    ServerModel(const ServerModel&) = delete;
    ServerModel& operator=(const ServerModel&) = delete;

    // Starts the service for incoming connections: its first step makes the owner's dispatcher
    // (session ID, no peer) the window's fallback for global events; then the client list is read.
    QCoro::Task<> startService();
    // Reloads the whole client list from the core (clears and refills list and tabs).
    QCoro::Task<> updateClientState();
    // Reloads the password and approval fields.
    QCoro::Task<> updatePasswordModel();
    QCoro::Task<> fetchID();
    // One poll; the periodic timer starts one every 500 ms without waiting for the last.
    QCoro::Task<> timerCallback();

    // The settings' setters: each stores its option and changes no field.
    QCoro::Task<> setVerificationMethod(QString method);
    QCoro::Task<> setApproveMode(QString mode);
    QCoro::Task<> setTemporaryPasswordLength(QString length);
    QCoro::Task<> switchAllowNumericOneTimePassword();

    // The events of the core about the clients.
    void addConnection(const QJsonObject& evt);
    void onClientRemove(const QJsonObject& evt);
    void updateVoiceCallState(const QJsonObject& evt);
    // Whether the connection manager offers elevation; notifies only on a change.
    void setShowElevation(bool show);
    bool showElevation() const { return m_showElevation; }

    // Accepts (true) or refuses (false) a waiting client; `client` is an entry of `clients()`.
    void sendLoginResponse(const std::shared_ptr<Client>& client, bool res);
    // Closes every connection at once, then clears list and tabs.
    QCoro::Task<> closeAll();
    // Selects the tab of connection `id`, reporting the selection; nothing when none has it.
    void jumpTo(int id);
    // Pointer activity over the tabs: cancels a pending minimise; false when none was pending.
    bool cancelMinimiseTimer();
    bool minimiseTimerPending() const { return m_minimiseTimer != 0; }

    // The entries in arrival order; the views hold on to them while they show them.
    const std::vector<std::shared_ptr<Client>>& clients() const { return m_clients; }
    std::shared_ptr<Client> clientById(int id) const;

    // The stored option when it is one of its values, else its fallback.
    QString verificationMethod() const;
    QString temporaryPasswordLength() const;
    QString approvalMode() const { return m_approvalMode; }
    bool numericOneTimePassword() const { return m_numericOneTimePassword; }
    bool serviceRunning() const { return m_serviceRunning; }
    int connectStatus() const { return m_connectStatus; }
    int idlePolls() const { return m_idlePolls; }

    // The connection-manager window stays hidden ("hide_cm"): set once at its start, before it
    // is first shown; the window is then never shown or minimised by these rules.
    bool keepCmHidden = false;
    // This device's ID and the password shown beside it; "Generating ..." until known.
    id_formatter::IDTextEditingController serverId;
    QString passwordText;
    // One tab per client (tab type cm); the connection-manager window shows it.
    desktop::DesktopTabController tabController;

  private:
    bool inCmWindow();
    QCoro::Task<> setOption(QString key, QString value);
    QCoro::Task<> tick();
    // Adds the tab of `client` (selecting it when its key is there), brings the window to the
    // front on the next turn, arms the minimise of an authorized client and moves the peer's
    // conversation to this connection.
    void addTab(const std::shared_ptr<Client>& client);
    // Appends an entry and adds its tab.
    void append(const std::shared_ptr<Client>& client);
    // Removes the entry at `index` and its tab (-1 removes nothing).
    void removeAt(int index);
    // Empties the list and the tabs at once, reporting no removal.
    void clearAll();
    int indexOf(int id) const;
    void armMinimise();
    void showCm();
    void hideCm();

    std::weak_ptr<FFI> m_parent;
    utils::Timers& m_timers;
    utils::ScopedTimer m_poll;
    utils::Timers::Id m_minimiseTimer = 0;
    std::vector<std::shared_ptr<Client>> m_clients;
    bool m_serviceRunning = false;
    bool m_showElevation = false;
    int m_connectStatus = 0;
    QString m_verificationMethod;
    QString m_temporaryPasswordLength;
    bool m_numericOneTimePassword = false;
    QString m_approvalMode;
    int m_idlePolls = 0;
    int m_ticksInFlight = 0;
    std::shared_ptr<int> m_alive = std::make_shared<int>(0);
};

}  // namespace quillmar::model

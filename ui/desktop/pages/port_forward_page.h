#pragma once

#include <QList>
#include <QPointer>
#include <QString>
#include <QWidget>

#include <memory>
#include <optional>

#include <qcoro/qcorotask.h>

#include "ui/desktop/pages/port_forward_rules.h"
#include "ui/utils/observable.h"

class QLineEdit;
class QVBoxLayout;

namespace quillmar {
class UiInstance;
}

namespace quillmar::model {
class FFI;
}

namespace quillmar::desktop {

class DesktopTabController;

// The values a port-forward page is opened with.
struct PortForwardPageParams {
    port_forward::Launch launch;
    DesktopTabController* tabController = nullptr;
};

// The page of one port-forward session tab. It makes the session's object and starts the session
// as a port-forward session, registered under "pf_" and the peer ID while it lives, and shows one
// of two tables under a banner:
// - TCP tunnels: the peer's stored forwards (local port -> remote host : remote port), read from
//   the peer's record, with a row to add one and a remove button on each;
// - RDP: one row whose "New RDP" asks the core for a new RDP connection and waits for nothing.
// The banner shows while there are forwards, and always on an RDP page. What the session reports
// (its message boxes, a toast) shows through the window like any session's. When the page goes,
// its session ends in the core.
class PortForwardPage : public QWidget {
  public:
    PortForwardPage(UiInstance& instance, PortForwardPageParams params, QWidget* parent = nullptr);
    ~PortForwardPage() override;

    const QString& peerId() const { return m_params.launch.id; }
    bool isRDP() const { return m_params.launch.isRDP; }
    model::FFI& ffi() const { return *m_ffi; }
    const utils::Observable<QList<port_forward::Forward>>& forwards() const { return m_forwards; }

    // Re-reads the forwards from the peer's record; a record that does not decode keeps the list.
    void refreshTunnelConfig();
    // "Add" with what the three fields hold: sends the forward, then empties the fields and
    // re-reads the list; a failing call keeps the fields, skips the re-read and shows its text.
    QCoro::Task<> add();
    // Removes the forward of `localPort`, then re-reads the list (skipped when the call fails).
    QCoro::Task<> remove(int localPort);
    // "New RDP": asks the core and waits for nothing.
    void newRdp();

  private:
    QWidget* buildBanner();
    QWidget* buildTunnelTable();
    QWidget* buildRdpTable();
    QWidget* addRow();
    void rebuildRows(const QList<port_forward::Forward>& forwards);
    void updateBanner();
    void applyTheme();
    void showFailure(const QString& text);
    void afterFirstFrame();
    static QCoro::Task<> finishDispose(UiInstance* instance, std::shared_ptr<model::FFI> ffi, QString tag);

    UiInstance& m_instance;
    std::weak_ptr<void> m_instanceToken;
    PortForwardPageParams m_params;
    std::shared_ptr<model::FFI> m_ffi;
    utils::Observable<QList<port_forward::Forward>> m_forwards;
    utils::Observable<QList<port_forward::Forward>>::Subscription m_forwardsSubscription;
    QWidget* m_banner = nullptr;
    QVBoxLayout* m_rows = nullptr;
    QList<QPointer<QWidget>> m_dataRows;
    QLineEdit* m_localField = nullptr;
    QLineEdit* m_hostField = nullptr;
    QLineEdit* m_remoteField = nullptr;
};

}  // namespace quillmar::desktop

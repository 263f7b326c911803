#pragma once

#include <QJsonObject>
#include <QJsonValue>
#include <QString>
#include <QWidget>

#include <memory>
#include <optional>
#include <vector>

#include <qcoro/qcorotask.h>

#include "host/api/host_services.h"
#include "ui/desktop/pages/port_forward_rules.h"

namespace quillmar {
class UiInstance;
}

namespace quillmar::desktop {

class DesktopTab;
class DesktopTabController;
class PortForwardPage;

// The root page of a port-forward window: a tab per port-forward session, each a
// PortForwardPage of its own kind (TCP tunnels or RDP, as its start values say). It opens the
// first tab from the window's start object and more from "new_port_forward", answers three calls
// of other windows, titles the window after the selected tab's peer, and closes the window once
// its last tab went. Unlike the remote-desktop window it keeps no session IDs, moves no tabs,
// counts no remote sessions and has no tab menu.
class PortForwardTabPage : public QWidget {
  public:
    PortForwardTabPage(UiInstance& instance, QJsonObject launch, QWidget* parent = nullptr);
    ~PortForwardTabPage() override;

    DesktopTabController& controller() const { return *m_controller; }
    DesktopTab* frame() const { return m_frame; }
    // The first tab's RDP flag, from the start object.
    bool isRDP() const { return m_isRDP; }
    // The page of the tab with `key`; null without one.
    PortForwardPage* page(const QString& key) const;

    // The calls other windows make to this one; a call that cannot be carried out throws. None
    // answers a value.
    QCoro::Task<QJsonValue> handleMethod(host_api::WindowId fromWindowId, QString method, QJsonValue argument);

  private:
    struct MethodRow;
    static const std::vector<MethodRow>& methodTable();

    void addTab(const port_forward::Launch& launch);
    void onSelected(const QString& key);
    void onRemoved();

    UiInstance& m_instance;
    std::weak_ptr<void> m_instanceToken;
    bool m_isRDP = false;
    std::shared_ptr<DesktopTabController> m_controller;
    DesktopTab* m_frame = nullptr;
};

}  // namespace quillmar::desktop

#pragma once

#include <QStringList>

#include <functional>
#include <memory>

#include "host/api/app_entry.h"
#include "host/api/host_services.h"
#include "host/host_channel/host_channel.h"
#include "host/link_listener/link_listener.h"
#include "host/window_service/window_service.h"

namespace quillmar::host {

// The services of one host process, handed to every UI instance.
class HostServicesImpl : public host_api::HostServices {
  public:
    // `terminate` ends the application (the host channel's "terminate", or window 0 closing).
    HostServicesImpl(host_api::AppEntryPoints app, const QStringList& arguments, std::function<void()> terminate);
    ~HostServicesImpl() override;

    WindowServiceImpl& windows() override { return *m_windows; }
    HostChannelImpl& channel() override { return *m_channel; }
    LinkListenerImpl& links() override { return *m_links; }
    std::weak_ptr<void> lifetime() const override { return m_lifetime; }

  private:
    std::shared_ptr<void> m_lifetime = std::make_shared<int>(0);
    std::unique_ptr<LinkListenerImpl> m_links;
    std::unique_ptr<WindowServiceImpl> m_windows;
    std::unique_ptr<HostChannelImpl> m_channel;
};

}  // namespace quillmar::host

#include "host/host_services.h"

namespace quillmar::host {

HostServicesImpl::HostServicesImpl(host_api::AppEntryPoints app, const QStringList& arguments,
                                   std::function<void()> terminate)
    : m_links(std::make_unique<LinkListenerImpl>(arguments)),
      m_windows(std::make_unique<WindowServiceImpl>(app, *this)),
      m_channel(std::make_unique<HostChannelImpl>(*m_windows, terminate)) {
    m_windows->setMainWindowClosedHandler(std::move(terminate));
}

HostServicesImpl::~HostServicesImpl() {
    m_lifetime.reset();
    // Instances may still use the channel and the links while they are destroyed.
    m_windows.reset();
}

}  // namespace quillmar::host

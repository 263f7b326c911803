#pragma once

#include <functional>

#include "host/api/host_services.h"

namespace quillmar::host {

class WindowServiceImpl;

// The host application's method channel into the UI instances of its process.
// "setWindowTheme" {"themeName": "light" | "dark"} sets the title-bar theme of every window, and of
// windows opened later; "terminate" asks the host to end (on a later turn of the event loop).
class HostChannelImpl : public host_api::HostChannel {
  public:
    HostChannelImpl(WindowServiceImpl& windows, std::function<void()> terminate);
    bool invokeMethod(const QString& method, const QVariantMap& arguments) override;

  private:
    WindowServiceImpl& m_windows;
    std::function<void()> m_terminate;
};

}  // namespace quillmar::host

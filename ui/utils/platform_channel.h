#pragma once

#include <QString>
#include <QVariantMap>

#include <functional>
#include <memory>

#include "ui/utils/timer.h"

namespace quillmar::utils {

enum class SystemWindowTheme { light, dark };

// The host application's method channel as the user interface uses it: the appearance of the
// windows' title bars, and the end of the application.
class QmPlatformChannel {
  public:
    // Calls one method of the host channel; false when the host does not know it.
    using Invoke = std::function<bool(const QString& method, const QVariantMap& arguments)>;

    explicit QmPlatformChannel(Invoke invoke) : m_invoke(std::move(invoke)) {}

    // "setWindowTheme" with {"themeName": "light" | "dark"}.
    bool changeSystemWindowTheme(SystemWindowTheme theme);
    // "terminate": the host application quits.
    bool terminate();

  private:
    Invoke m_invoke;
};

// Tells the host to terminate through `channel` at once and then every `intervalMs`, for as long
// as `host` (the host services' lifetime) lasts. The timer belongs to no window, as every window
// is gone by then, and is never cancelled: it ends with the process.
void terminateRepeatedly(QmPlatformChannel channel, std::weak_ptr<void> host, int intervalMs,
                         Timers& timers = Timers::process());

}  // namespace quillmar::utils

#pragma once

#include <QDBusConnection>
#include <QString>

#include <cstdint>
#include <memory>
#include <optional>

#include "platform/wake_lock/wake_lock.h"

namespace platform::wake_lock {

// Keeps the machine awake through the desktop's org.freedesktop.ScreenSaver service on a D-Bus
// bus: Inhibit when the lock's first switch goes on, UnInhibit of the cookie it answered when the
// last goes off. The calls block for at most a second each; a failed call is logged, and the
// machine may then sleep.
class ScreenSaverBackend final : public Backend {
  public:
    explicit ScreenSaverBackend(QDBusConnection bus);

    void inhibit() override;
    void release() override;

  private:
    QDBusConnection bus_;
    std::optional<uint32_t> cookie_;
};

inline constexpr const char* kScreenSaverService = "org.freedesktop.ScreenSaver";
inline constexpr const char* kScreenSaverPath = "/org/freedesktop/ScreenSaver";

// The screen-saver backend on the bus at `bus_address` (the session bus when none is given) when
// that bus offers the screen-saver service; else a no-op backend, and one log line says why.
std::shared_ptr<Backend> system_backend(const std::optional<QString>& bus_address = std::nullopt);

// The process's wake lock, over the system backend chosen on first use; every window's pages
// take their switches from it.
WakeLock& process_wake_lock();

}  // namespace platform::wake_lock

/*
 * Picks how the process keeps the machine awake and talks to the desktop's screen-saver service.
 * system_backend tests the bus once and hands out either a ScreenSaverBackend or a no-op one,
 * which process_wake_lock then keeps for good. The cookie from a successful Inhibit is the only
 * state carried over to the matching UnInhibit.
 */
#include "platform/wake_lock/screen_saver.h"

#include <QDBusConnectionInterface>
#include <QDBusMessage>
#include <QDBusReply>

#include "libs/vorn_common/src/log/log.h"

namespace platform::wake_lock {

namespace {

constexpr const char* kTarget = "platform::wake_lock";
constexpr const char* kInterface = "org.freedesktop.ScreenSaver";
// The lock calls the backend with its mutex held, so this also bounds how long one call keeps
// other switches waiting.
constexpr int kCallTimeoutMs = 1000;

QDBusMessage screen_saver_call(const char* method) {
    return QDBusMessage::createMethodCall(QLatin1String(kScreenSaverService), QLatin1String(kScreenSaverPath),
                                          QLatin1String(kInterface), QLatin1String(method));
}

std::shared_ptr<Backend> no_op_because(const std::string& reason) {
    VORN_INFO(kTarget, "The wake lock does nothing: {}", reason);
    return std::make_shared<NoopBackend>();
}

}  // namespace

ScreenSaverBackend::ScreenSaverBackend(QDBusConnection bus) : bus_(std::move(bus)) {}

void ScreenSaverBackend::inhibit() {
    QDBusMessage call = screen_saver_call("Inhibit");
    // The service takes the application name first, then the reason.
    call << QStringLiteral("quillmar") << QStringLiteral("A remote session is open");
    const QDBusReply<uint32_t> reply = bus_.call(call, QDBus::Block, kCallTimeoutMs);
    if (!reply.isValid()) {
        VORN_WARN(kTarget, "Inhibit failed: {}", reply.error().message().toStdString());
        // cookie_ stays empty here, so the release that follows sends nothing.
        return;
    }
    cookie_ = reply.value();
    VORN_DEBUG(kTarget, "Inhibited, cookie {}", *cookie_);
}

void ScreenSaverBackend::release() {
    if (!cookie_) return;
    QDBusMessage call = screen_saver_call("UnInhibit");
    // The cookie must stay a uint32_t, because the C++ type decides the D-Bus argument type that
    // is sent.
    call << *cookie_;
    const QDBusMessage reply = bus_.call(call, QDBus::Block, kCallTimeoutMs);
    if (reply.type() == QDBusMessage::ErrorMessage)
        VORN_WARN(kTarget, "UnInhibit of cookie {} failed: {}", *cookie_, reply.errorMessage().toStdString());
    else
        VORN_DEBUG(kTarget, "Released cookie {}", *cookie_);
    // Dropped even when the call failed: there is no retry, and a stale cookie must not be sent
    // after a later Inhibit.
    cookie_.reset();
}

std::shared_ptr<Backend> system_backend(const std::optional<QString>& bus_address) {
    const QDBusConnection bus = bus_address
                                    ? QDBusConnection::connectToBus(*bus_address, QStringLiteral("quillmar-wake-lock"))
                                    : QDBusConnection::sessionBus();
    if (!bus.isConnected()) return no_op_because("no session bus (" + bus.lastError().message().toStdString() + ")");
    // Asks only whether the service has an owner at this moment; one that starts later is not
    // picked up.
    const QDBusReply<bool> offered = bus.interface()->isServiceRegistered(QLatin1String(kScreenSaverService));
    if (!offered.isValid() || !offered.value())
        return no_op_because(std::string("the session bus has no ") + kScreenSaverService);
    return std::make_shared<ScreenSaverBackend>(bus);
}

WakeLock& process_wake_lock() {
    // Never deleted, so the lock stays usable while other static objects are destroyed at exit.
    static WakeLock* lock = new WakeLock(system_backend());
    return *lock;
}

}  // namespace platform::wake_lock

/*
 * Turns requests about the window theme and the end of the application into named calls through
 * the injected m_invoke.
 */
#include "ui/utils/platform_channel.h"

namespace quillmar::utils {

bool QmPlatformChannel::changeSystemWindowTheme(SystemWindowTheme theme) {
    const QString name = theme == SystemWindowTheme::light ? QStringLiteral("light") : QStringLiteral("dark");
    return m_invoke(QStringLiteral("setWindowTheme"), QVariantMap{{QStringLiteral("themeName"), name}});
}

bool QmPlatformChannel::terminate() { return m_invoke(QStringLiteral("terminate"), {}); }

void terminateRepeatedly(QmPlatformChannel channel, std::weak_ptr<void> host, int intervalMs, Timers& timers) {
    auto terminate = [channel = std::move(channel), host = std::move(host)]() mutable {
        if (host.lock()) {
            channel.terminate();
        }
    };
    // The periodic timer first fires after a full interval, so the first call is made here; the
    // timer then keeps its own copy of the lambda.
    terminate();
    timers.periodic(intervalMs, terminate);
}

}  // namespace quillmar::utils

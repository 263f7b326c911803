/*
 * Dispatches the App's calls by method name: a theme goes to the window service at once, while
 * "terminate" is queued on the application object. True means only that the call was accepted;
 * false means an unknown method or a theme other than "light" or "dark".
 */
#include "host/host_channel/host_channel.h"

#include <QCoreApplication>
#include <QMetaObject>

#include "host/window_service/window_service.h"
#include "libs/vorn_common/src/log/log.h"

namespace quillmar::host {

HostChannelImpl::HostChannelImpl(WindowServiceImpl& windows, std::function<void()> terminate)
    : m_windows(windows), m_terminate(std::move(terminate)) {}

bool HostChannelImpl::invokeMethod(const QString& method, const QVariantMap& arguments) {
    if (method == QLatin1String("setWindowTheme")) {
        // A missing "themeName" reads as an empty string, which the check below refuses.
        QString theme = arguments.value(QStringLiteral("themeName")).toString();
        if (theme != QLatin1String("light") && theme != QLatin1String("dark")) return false;
        m_windows.setTitleBarTheme(theme);
        return true;
    }
    if (method == QLatin1String("terminate")) {
        // The caller (a coroutine of a window) keeps running until it yields.
        QMetaObject::invokeMethod(QCoreApplication::instance(), m_terminate, Qt::QueuedConnection);
        return true;
    }
    VORN_DEBUG("quillmar::host::channel", "unknown host method {}", method.toStdString());
    return false;
}

}  // namespace quillmar::host

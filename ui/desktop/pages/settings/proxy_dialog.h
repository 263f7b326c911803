#pragma once

#include <QString>
#include <QStringList>

#include <qcoro/qcorotask.h>

namespace quillmar::widgets {
class OverlayDialogManager;
}

namespace quillmar::desktop_setting_page {

// The proxy through which the core connects: address, user name and password.
struct ProxySettings {
    QString server = {};
    QString username = {};
    QString password = {};
};

// The stored settings as the core lists them; any list that is not exactly three texts means that
// no proxy is set.
ProxySettings proxyFromStored(const QStringList& stored);

// The address the core tests for a proxy typed as `server`: the part after the first "://", or the
// whole text. The scheme is dropped only for the test; the proxy is stored as typed.
QString proxyTestAddress(const QString& server);

// Opens the proxy dialog on `dialogManager` with the stored settings; completes once it is shown.
// OK tests a non-empty server with the core and stores the three texts trimmed, keeping the dialog
// open with the core's error under the server field when the test fails. When the build fixes
// "proxy-url" the fields are disabled and there is no OK: the dialog then never writes.
QCoro::Task<> changeSocks5Proxy(widgets::OverlayDialogManager& dialogManager);

}  // namespace quillmar::desktop_setting_page

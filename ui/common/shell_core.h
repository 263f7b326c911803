#pragma once

#include <QString>
#include <QUuid>

#include <qcoro/qcorotask.h>

namespace quillmar::common {

// The operations of the native core that the app shell calls, named like the bridge's typed
// methods. Synchronous operations return their value; asynchronous ones are awaited. The window's
// bridge implements it (BridgeShellCore); tests implement it with an in-memory core.
class ShellCore {
  public:
    virtual ~ShellCore() = default;

    // Global options (the service's option map).
    virtual QString mainGetOptionSync(const QString& key) = 0;
    virtual QCoro::Task<QString> mainGetOption(const QString& key) = 0;
    virtual QCoro::Task<> mainSetOption(const QString& key, const QString& value) = 0;
    virtual bool mainIsOptionFixed(const QString& key) = 0;
    virtual QString mainGetBuildinOption(const QString& key) = 0;

    // Local options and local UI options of this user.
    virtual QString mainGetLocalOption(const QString& key) = 0;
    virtual QCoro::Task<> mainSetLocalOption(const QString& key, const QString& value) = 0;
    virtual QString getLocalUiOption(const QString& key) = 0;
    virtual QCoro::Task<> setLocalUiOption(const QString& key, const QString& value) = 0;

    // Stored peers.
    virtual QString mainGetPeerOptionSync(const QString& id, const QString& key) = 0;
    virtual QString mainGetPeerUiOptionSync(const QString& id, const QString& key) = 0;
    virtual void mainSetPeerUiOptionSync(const QString& id, const QString& key, const QString& value) = 0;
    virtual QString mainGetPeerSync(const QString& id) = 0;
    virtual QCoro::Task<QString> mainHandleRelayId(const QString& id) = 0;

    // Build profile and environment.
    virtual bool isCustomClient() = 0;
    virtual bool isIncomingOnly() = 0;
    virtual bool isOutgoingOnly() = 0;
    virtual QString mainGetAppNameSync() = 0;
    virtual QString mainGetEnv(const QString& key) = 0;
    virtual QString translate(const QString& name, const QString& locale) = 0;
    virtual QCoro::Task<bool> isPresetPassword() = 0;

    // Local machine.
    virtual QCoro::Task<> mainCheckMouseTime() = 0;
    virtual QCoro::Task<double> mainGetMouseTime() = 0;
    virtual bool mainIsInstalled() = 0;
    virtual QCoro::Task<bool> mainCheckSuperUserPermission() = 0;
    virtual QString mainGetPrinterNames() = 0;
    virtual QCoro::Task<> mainChangeTheme(const QString& dark) = 0;

    // Input source, links, screens and the settings switch of the build.
    virtual QString mainGetInputSource() = 0;
    virtual QCoro::Task<> mainSetInputSource(const QUuid& sessionId, const QString& value) = 0;
    virtual QString mainUriPrefixSync() = 0;
    // Hands a link to the core for the main window (from a window that does not take links).
    virtual QCoro::Task<> sendUrlScheme(const QString& url) = 0;
    virtual bool mainCurrentIsWayland() = 0;
    virtual QString mainGetDisplays() = 0;
    virtual bool isDisableSettings() = 0;

    // Security settings.
    virtual bool mainHasValid2FaSync() = 0;
    virtual QCoro::Task<QString> mainGenerate2Fa() = 0;
    virtual QCoro::Task<bool> mainVerify2Fa(const QString& code) = 0;
    virtual QCoro::Task<> mainClearTrustedDevices() = 0;
    virtual quint64 mainMaxEncryptLen() = 0;
    virtual QString mainSetUnlockPin(const QString& pin) = 0;

    // Session elevation.
    virtual QCoro::Task<> sessionElevateDirect(const QUuid& sessionId) = 0;
    virtual QCoro::Task<> sessionElevateWithLogon(const QUuid& sessionId, const QString& username,
                                                  const QString& password) = 0;
};

}  // namespace quillmar::common

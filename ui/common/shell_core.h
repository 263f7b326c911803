#pragma once

#include <QList>
#include <QString>
#include <QUuid>

#include <optional>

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
    // The system's double-click interval in milliseconds.
    virtual int getDoubleClickTime() = 0;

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

    // Servers, identity and trusted devices.
    virtual QCoro::Task<QString> mainGetOptions() = 0;
    virtual QCoro::Task<QString> mainTestIfValidServer(const QString& server, bool testWithProxy) = 0;
    virtual QCoro::Task<QString> mainGetApiServer() = 0;
    virtual QCoro::Task<bool> mainIsUsingPublicServer() = 0;
    virtual QCoro::Task<> mainChangeId(const QString& newId) = 0;
    virtual QCoro::Task<QString> mainGetAsyncStatus() = 0;
    virtual bool mainHasValidBotSync() = 0;
    virtual QCoro::Task<QString> mainVerifyBot(const QString& token) = 0;
    virtual QCoro::Task<QString> mainGetTrustedDevices() = 0;
    virtual QCoro::Task<> mainRemoveTrustedDevices(const QString& json) = 0;
    virtual qint64 versionToNumber(const QString& version) = 0;
    virtual QCoro::Task<> mainGetSoftwareUpdateUrl() = 0;

    // A session's login and its per-peer options.
    virtual QCoro::Task<std::optional<bool>> sessionGetRemember(const QUuid& sessionId) = 0;
    virtual QCoro::Task<> sessionLogin(const QUuid& sessionId, const QString& osUsername, const QString& osPassword,
                                       const QString& password, bool remember) = 0;
    virtual QCoro::Task<> sessionSend2Fa(const QUuid& sessionId, const QString& code, bool trustThisDevice) = 0;
    virtual bool sessionGetEnableTrustedDevices(const QUuid& sessionId) = 0;
    virtual QCoro::Task<> sessionSendSelectedSessionId(const QUuid& sessionId, const QString& sid) = 0;
    virtual QCoro::Task<std::optional<QString>> sessionGetOption(const QUuid& sessionId, const QString& arg) = 0;
    virtual QCoro::Task<> sessionPeerOption(const QUuid& sessionId, const QString& name, const QString& value) = 0;

    // A session's settings and requests to the peer.
    virtual QCoro::Task<> sessionRestartRemoteDevice(const QUuid& sessionId) = 0;
    virtual QCoro::Task<std::optional<QList<qint32>>> sessionGetCustomImageQuality(const QUuid& sessionId) = 0;
    virtual QCoro::Task<> sessionSetCustomImageQuality(const QUuid& sessionId, qint32 value) = 0;
    virtual QCoro::Task<> sessionSetCustomFps(const QUuid& sessionId, qint32 fps) = 0;
    virtual QCoro::Task<> sessionSwitchSides(const QUuid& sessionId) = 0;
    virtual QCoro::Task<> sessionSendNote(const QUuid& sessionId, const QString& note) = 0;
    virtual QCoro::Task<> sessionInputOsPassword(const QUuid& sessionId, const QString& value) = 0;
    virtual QCoro::Task<> sessionSetTrackpadSpeed(const QUuid& sessionId, qint32 value) = 0;
    virtual QCoro::Task<> sessionRefresh(const QUuid& sessionId, quint64 display) = 0;
};

}  // namespace quillmar::common

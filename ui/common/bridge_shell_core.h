/*
 * Puts the ShellCore interface on top of the bridge of one UiInstance, so that views can use the
 * core without knowing the bridge. Calls come in two shapes: plain return values, which the caller
 * has when the call returns, and QCoro tasks, which it awaits. The private bridge() leads from the
 * held instance to the bridge. Apart from two remembered answers the object keeps no state of its
 * own, so a call names its option, peer or session by argument.
 */
#pragma once

#include <optional>

#include "ui/common/shell_core.h"

namespace quillmar {
class UiInstance;
}

namespace quillmar::bridge {
// Named only as a reference in this header, so the declaration is enough and including files do
// not depend on the bridge's definition.
class QuillmarImpl;
}

namespace quillmar::common {

// The shell's core operations over a window's bridge. `is_custom_client` is asked once and the
// application name again while the answer is empty. A failing synchronous read (the core does
// not know the operation, or answers an error) is logged and reads as the empty value, as a
// missing option does; asynchronous operations and writes report their failure to the caller.
class BridgeShellCore final : public ShellCore {
  public:
    // Keeps a reference and takes no ownership, so the instance must outlive this object and any
    // of its unfinished tasks.
    explicit BridgeShellCore(UiInstance& instance);

    QString mainGetOptionSync(const QString& key) override;
    QCoro::Task<QString> mainGetOption(const QString& key) override;
    // The strings come in by reference, and a coroutine stores the reference rather than the text,
    // so callers should keep the arguments alive until the task has finished. A failure travels in
    // the task and surfaces when it is awaited; a dropped task loses it.
    QCoro::Task<> mainSetOption(const QString& key, const QString& value) override;
    bool mainIsOptionFixed(const QString& key) override;
    QString mainGetBuildinOption(const QString& key) override;
    QString mainGetLocalOption(const QString& key) override;
    QCoro::Task<> mainSetLocalOption(const QString& key, const QString& value) override;
    QString getLocalUiOption(const QString& key) override;
    QCoro::Task<> setLocalUiOption(const QString& key, const QString& value) override;
    QString mainGetPeerOptionSync(const QString& id, const QString& key) override;
    QString mainGetPeerUiOptionSync(const QString& id, const QString& key) override;
    // Returns no task, unlike mainSetOption, so there is nothing to await.
    void mainSetPeerUiOptionSync(const QString& id, const QString& key, const QString& value) override;
    QString mainGetPeerSync(const QString& id) override;
    // The answer carries two facts for connect(): it is the ID to go on with, and if it differs
    // from the ID passed in, a relay is forced.
    QCoro::Task<QString> mainHandleRelayId(const QString& id) override;
    bool isCustomClient() override;
    bool isIncomingOnly() override;
    bool isOutgoingOnly() override;
    QString mainGetAppNameSync() override;
    QString mainGetEnv(const QString& key) override;
    QString translate(const QString& name, const QString& locale) override;
    QCoro::Task<bool> isPresetPassword() override;
    QCoro::Task<> mainCheckMouseTime() override;
    QCoro::Task<double> mainGetMouseTime() override;
    bool mainIsInstalled() override;
    QCoro::Task<bool> mainCheckSuperUserPermission() override;
    QString mainGetPrinterNames() override;
    QCoro::Task<> mainChangeTheme(const QString& dark) override;
    int getDoubleClickTime() override;
    QString mainGetInputSource() override;
    QCoro::Task<> mainSetInputSource(const QUuid& sessionId, const QString& value) override;
    QString mainUriPrefixSync() override;
    QCoro::Task<> sendUrlScheme(const QString& url) override;
    bool mainCurrentIsWayland() override;
    QString mainGetDisplays() override;
    bool isDisableSettings() override;
    bool mainHasValid2FaSync() override;
    QCoro::Task<QString> mainGenerate2Fa() override;
    QCoro::Task<bool> mainVerify2Fa(const QString& code) override;
    QCoro::Task<> mainClearTrustedDevices() override;
    quint64 mainMaxEncryptLen() override;
    QString mainSetUnlockPin(const QString& pin) override;
    QCoro::Task<> sessionElevateDirect(const QUuid& sessionId) override;
    QCoro::Task<> sessionElevateWithLogon(const QUuid& sessionId, const QString& username,
                                          const QString& password) override;
    QCoro::Task<QString> mainGetOptions() override;
    QCoro::Task<QString> mainTestIfValidServer(const QString& server, bool testWithProxy) override;
    QCoro::Task<QString> mainGetApiServer() override;
    QCoro::Task<bool> mainIsUsingPublicServer() override;
    QCoro::Task<> mainChangeId(const QString& newId) override;
    QCoro::Task<QString> mainGetAsyncStatus() override;
    bool mainHasValidBotSync() override;
    QCoro::Task<QString> mainVerifyBot(const QString& token) override;
    QCoro::Task<QString> mainGetTrustedDevices() override;
    QCoro::Task<> mainRemoveTrustedDevices(const QString& json) override;
    // The result is signed because versionCmp subtracts two of them and reads the sign of the
    // difference.
    qint64 versionToNumber(const QString& version) override;
    QCoro::Task<> mainGetSoftwareUpdateUrl() override;
    // Check for a value before reading it: an optional that holds false still tests as true, and
    // an absent answer is not the same as false.
    QCoro::Task<std::optional<bool>> sessionGetRemember(const QUuid& sessionId) override;
    QCoro::Task<> sessionLogin(const QUuid& sessionId, const QString& osUsername, const QString& osPassword,
                               const QString& password, bool remember) override;
    QCoro::Task<> sessionSend2Fa(const QUuid& sessionId, const QString& code, bool trustThisDevice) override;
    bool sessionGetEnableTrustedDevices(const QUuid& sessionId) override;
    QCoro::Task<> sessionSendSelectedSessionId(const QUuid& sessionId, const QString& sid) override;
    // An absent option is nullopt here and stays distinct from an empty text, whereas
    // mainGetOptionSync folds both into the empty string.
    QCoro::Task<std::optional<QString>> sessionGetOption(const QUuid& sessionId, const QString& arg) override;
    QCoro::Task<> sessionPeerOption(const QUuid& sessionId, const QString& name, const QString& value) override;
    QCoro::Task<> sessionRestartRemoteDevice(const QUuid& sessionId) override;
    // No value and an empty list are different answers, so callers have to handle both.
    QCoro::Task<std::optional<QList<qint32>>> sessionGetCustomImageQuality(const QUuid& sessionId) override;
    QCoro::Task<> sessionSetCustomImageQuality(const QUuid& sessionId, qint32 value) override;
    QCoro::Task<> sessionSetCustomFps(const QUuid& sessionId, qint32 fps) override;
    QCoro::Task<> sessionSwitchSides(const QUuid& sessionId) override;
    QCoro::Task<> sessionSendNote(const QUuid& sessionId, const QString& note) override;
    QCoro::Task<> sessionInputOsPassword(const QUuid& sessionId, const QString& value) override;
    QCoro::Task<> sessionSetTrackpadSpeed(const QUuid& sessionId, qint32 value) override;
    QCoro::Task<> sessionRefresh(const QUuid& sessionId, quint64 display) override;

  private:
    bridge::QuillmarImpl& bridge();

    // A reference member cannot be rebound, so one object serves the same instance for its whole
    // life.
    UiInstance& m_instance;
    // Three states: no value means not asked yet, while true and false are both remembered
    // answers. A plain bool could not tell a remembered false from a question still to be asked.
    std::optional<bool> m_customClient;
    // Empty doubles as "not known yet", so no separate flag is needed.
    QString m_appName;
};

}  // namespace quillmar::common

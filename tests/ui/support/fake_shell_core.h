#pragma once

#include <QList>
#include <QMap>
#include <QPair>
#include <QSet>
#include <QString>
#include <QStringList>

#include <optional>

#include "tests/ui/support/qt_printers.h"
#include "ui/common/shell_core.h"

namespace quillmar::testing {

// An in-memory core for the shell's rules: options of every scope in maps, the build profile in
// flags, and a log of the writes and calls, in order. Asynchronous operations complete at once.
class FakeShellCore : public common::ShellCore {
  public:
    QMap<QString, QString> options;       // global
    QMap<QString, QString> localOptions;  // local options of the user
    QMap<QString, QString> localUiOptions;
    QMap<QPair<QString, QString>, QString> peerOptions;    // (peer id, key)
    QMap<QPair<QString, QString>, QString> peerUiOptions;  // (peer id, key)
    QMap<QString, QString> peers;                          // peer id -> stored peer JSON
    QMap<QString, QString> env;
    QMap<QString, QString> buildinOptions;
    QStringList fixedOptions;
    QMap<QString, QString> translations;  // key -> text; unknown keys translate to themselves
    QMap<QString, QString> relayIds;      // id -> id to use (a relay marker removed)

    bool customClient = false;
    bool incomingOnly = false;
    bool outgoingOnly = false;
    bool installed = false;
    bool superUserGranted = true;
    bool presetPassword = false;
    bool valid2Fa = false;
    bool verify2FaAnswer = false;
    QString appName = QStringLiteral("Quillmar");
    QString printerNames;
    QString generated2Fa;
    QString unlockPinAnswer;
    quint64 maxEncryptLen = 128;
    double mouseTime = 0;
    int doubleClickTime = 500;

    // Servers, identity, trusted devices. An unset options text is the JSON object of `options`.
    std::optional<QString> optionsText;
    QMap<QString, QString> serverTestAnswers;  // server -> error text; unknown servers are usable
    bool usingPublicServer = false;
    QStringList asyncStatuses;  // answered one after the other, then ""
    bool validBot = false;
    QString verifyBotAnswer;
    QString trustedDevices;
    // Sessions: the remembered flag, the trust offer, per-peer options by name, the custom quality.
    std::optional<bool> remember;
    bool enableTrustedDevices = false;
    QMap<QString, QString> sessionOptions;
    std::optional<QList<qint32>> customImageQuality;
    // Operations (by name) that fail with an error, and those that answer only after a delay of
    // virtual time.
    QSet<QString> failing;
    QMap<QString, int> delaysMs;

    // Every write and every call with an effect, as "operation(arguments)".
    QStringList calls;
    // Every translation asked for, the same way.
    QStringList translated;

    QString mainGetOptionSync(const QString& key) override { return options.value(key); }
    QCoro::Task<QString> mainGetOption(const QString& key) override;
    QCoro::Task<> mainSetOption(const QString& key, const QString& value) override;
    bool mainIsOptionFixed(const QString& key) override { return fixedOptions.contains(key); }
    QString mainGetBuildinOption(const QString& key) override { return buildinOptions.value(key); }

    QString mainGetLocalOption(const QString& key) override { return localOptions.value(key); }
    QCoro::Task<> mainSetLocalOption(const QString& key, const QString& value) override;
    QString getLocalUiOption(const QString& key) override { return localUiOptions.value(key); }
    QCoro::Task<> setLocalUiOption(const QString& key, const QString& value) override;

    QString mainGetPeerOptionSync(const QString& id, const QString& key) override {
        return peerOptions.value({id, key});
    }
    QString mainGetPeerUiOptionSync(const QString& id, const QString& key) override {
        return peerUiOptions.value({id, key});
    }
    void mainSetPeerUiOptionSync(const QString& id, const QString& key, const QString& value) override;
    QString mainGetPeerSync(const QString& id) override { return peers.value(id); }
    QCoro::Task<QString> mainHandleRelayId(const QString& id) override;

    bool isCustomClient() override { return customClient; }
    bool isIncomingOnly() override { return incomingOnly; }
    bool isOutgoingOnly() override { return outgoingOnly; }
    QString mainGetAppNameSync() override { return appName; }
    QString mainGetEnv(const QString& key) override { return env.value(key); }
    QString translate(const QString& name, const QString& locale) override;
    QCoro::Task<bool> isPresetPassword() override;

    QCoro::Task<> mainCheckMouseTime() override;
    QCoro::Task<double> mainGetMouseTime() override;
    bool mainIsInstalled() override { return installed; }
    QCoro::Task<bool> mainCheckSuperUserPermission() override;
    QString mainGetPrinterNames() override { return printerNames; }
    QCoro::Task<> mainChangeTheme(const QString& dark) override;
    int getDoubleClickTime() override { return doubleClickTime; }

    QString inputSource;
    QString uriPrefix = QStringLiteral("quillmar://");
    bool wayland = false;
    QString displays;
    bool disableSettings = false;
    QString mainGetInputSource() override { return inputSource; }
    QCoro::Task<> mainSetInputSource(const QUuid& sessionId, const QString& value) override;
    QString mainUriPrefixSync() override { return uriPrefix; }
    QCoro::Task<> sendUrlScheme(const QString& url) override;
    bool mainCurrentIsWayland() override { return wayland; }
    QString mainGetDisplays() override { return displays; }
    bool isDisableSettings() override { return disableSettings; }

    bool mainHasValid2FaSync() override { return valid2Fa; }
    QCoro::Task<QString> mainGenerate2Fa() override;
    QCoro::Task<bool> mainVerify2Fa(const QString& code) override;
    QCoro::Task<> mainClearTrustedDevices() override;
    quint64 mainMaxEncryptLen() override { return maxEncryptLen; }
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
    bool mainHasValidBotSync() override { return validBot; }
    QCoro::Task<QString> mainVerifyBot(const QString& token) override;
    QCoro::Task<QString> mainGetTrustedDevices() override;
    QCoro::Task<> mainRemoveTrustedDevices(const QString& json) override;
    // "a.b.c" as a * 10^6 + b * 10^3 + c.
    qint64 versionToNumber(const QString& version) override;
    QCoro::Task<> mainGetSoftwareUpdateUrl() override;
    QCoro::Task<std::optional<bool>> sessionGetRemember(const QUuid& sessionId) override;
    QCoro::Task<> sessionLogin(const QUuid& sessionId, const QString& osUsername, const QString& osPassword,
                               const QString& password, bool remember) override;
    QCoro::Task<> sessionSend2Fa(const QUuid& sessionId, const QString& code, bool trustThisDevice) override;
    bool sessionGetEnableTrustedDevices(const QUuid&) override { return enableTrustedDevices; }
    QCoro::Task<> sessionSendSelectedSessionId(const QUuid& sessionId, const QString& sid) override;
    QCoro::Task<std::optional<QString>> sessionGetOption(const QUuid& sessionId, const QString& arg) override;
    QCoro::Task<> sessionPeerOption(const QUuid& sessionId, const QString& name, const QString& value) override;
    QCoro::Task<> sessionRestartRemoteDevice(const QUuid& sessionId) override;
    QCoro::Task<std::optional<QList<qint32>>> sessionGetCustomImageQuality(const QUuid& sessionId) override;
    QCoro::Task<> sessionSetCustomImageQuality(const QUuid& sessionId, qint32 value) override;
    QCoro::Task<> sessionSetCustomFps(const QUuid& sessionId, qint32 fps) override;
    QCoro::Task<> sessionSwitchSides(const QUuid& sessionId) override;
    QCoro::Task<> sessionSendNote(const QUuid& sessionId, const QString& note) override;
    QCoro::Task<> sessionInputOsPassword(const QUuid& sessionId, const QString& value) override;
    QCoro::Task<> sessionSetTrackpadSpeed(const QUuid& sessionId, qint32 value) override;
    QCoro::Task<> sessionRefresh(const QUuid& sessionId, quint64 display) override;

  private:
    // Waits the operation's delay, then fails it when it is one of `failing`.
    QCoro::Task<> enter(QString operation);
};

}  // namespace quillmar::testing

#pragma once

#include <QList>
#include <QMap>
#include <QPair>
#include <QString>
#include <QStringList>

#include <cstdint>
#include <optional>

#include "tests/ui/support/generated/scripted_shell_core.h"
#include "tests/ui/support/qt_printers.h"

namespace quillmar::testing {

// An in-memory core for the shell's rules: options of every scope in maps, the build profile in
// flags, and the answers of the other reads in fields, each installed as its operation's answer.
// Recording, delays and failures follow the table (ScriptedShellCore); asynchronous operations
// complete at once unless delayed. An operation without a field here answers its type's default
// until a test sets its entry of `answers`.
class FakeShellCore : public ScriptedShellCore {
  public:
    FakeShellCore();
    FakeShellCore(const FakeShellCore&) = delete;
    FakeShellCore& operator=(const FakeShellCore&) = delete;

    QMap<QString, QString> options;       // global
    QMap<QString, QString> localOptions;  // local options of the user
    QMap<QString, QString> localUiOptions;
    QMap<QString, QString> userDefaultOptions;             // the values new sessions start from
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
    QString permanentPassword;
    QStringList socks;  // proxy, user name, password as stored
    uint64_t maxEncryptLen = 128;
    double mouseTime = 0;
    int32_t doubleClickTime = 500;

    QString inputSource;
    QString uriPrefix = QStringLiteral("quillmar://");
    bool wayland = false;
    QString displays;
    bool disableSettings = false;
    bool disableAccount = false;
    bool pluginFeature = false;
    QString unlockPin;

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
    // Display and printer settings: the hardware decoders and privacy modes offered, and the
    // common values (a set common key keeps its value).
    QString supportedHwdecodings = QStringLiteral("{}");
    QString supportedPrivacyModeImpls = QStringLiteral("[]");
    QString defaultPrivacyModeImpl;
    QMap<QString, QString> commonValues;

  private:
    void answerOptions();
    void answerProfileAndMachine();
    void answerSecurityAndServers();
    void answerSessions();
};

}  // namespace quillmar::testing

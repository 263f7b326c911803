/*
 * Answers the core operations the shell calls from plain fields, so a test can prepare a state,
 * run code against it and read back what was written. The constructor fills the inherited
 * `answers` table once with closures that look at the fields when they are called, so a field
 * changed later shows in the next answer. Setters write to the same fields the matching getters
 * read. The closures hold `this`, so the object has to outlive every use of the table.
 */
#include "tests/ui/support/fake_shell_core.h"

#include <QJsonDocument>
#include <QJsonObject>
#include <QUuid>

namespace quillmar::testing {

FakeShellCore::FakeShellCore() {
    answerOptions();
    answerProfileAndMachine();
    answerSecurityAndServers();
    answerSessions();
}

void FakeShellCore::answerOptions() {
    // QMap::value gives a default-constructed value for a missing key, so an option that was never
    // set reads as an empty string, the same as one set to "".
    answers.mainGetOptionSync = [this](const QString& key) { return options.value(key); };
    answers.mainGetOption = [this](const QString& key) { return options.value(key); };
    answers.mainSetOption = [this](const QString& key, const QString& value) { options.insert(key, value); };
    // Being fixed is only reported here: mainSetOption still stores a value for a key listed in
    // fixedOptions.
    answers.mainIsOptionFixed = [this](const QString& key) { return fixedOptions.contains(key); };
    answers.mainGetBuildinOption = [this](const QString& key) { return buildinOptions.value(key); };
    answers.mainGetLocalOption = [this](const QString& key) { return localOptions.value(key); };
    answers.mainSetLocalOption = [this](const QString& key, const QString& value) { localOptions.insert(key, value); };
    answers.getLocalUiOption = [this](const QString& key) { return localUiOptions.value(key); };
    answers.mainGetUserDefaultOption = [this](const QString& key) { return userDefaultOptions.value(key); };
    answers.mainSetUserDefaultOption = [this](const QString& key, const QString& value) {
        userDefaultOptions.insert(key, value);
    };
    answers.setLocalUiOption = [this](const QString& key, const QString& value) { localUiOptions.insert(key, value); };
    // Peer options are keyed by the pair, so the same key under two peer ids holds two values. No
    // entry installed here writes this map; a test fills it directly.
    answers.mainGetPeerOptionSync = [this](const QString& id, const QString& key) {
        return peerOptions.value({id, key});
    };
    answers.mainGetPeerUiOptionSync = [this](const QString& id, const QString& key) {
        return peerUiOptions.value({id, key});
    };
    answers.mainSetPeerUiOptionSync = [this](const QString& id, const QString& key, const QString& value) {
        peerUiOptions.insert({id, key}, value);
    };
    answers.mainGetPeerSync = [this](const QString& id) { return peers.value(id); };
    // The id is its own fallback: with "a" -> "b" stored, "a" gives "b" and "c" gives "c".
    answers.mainHandleRelayId = [this](const QString& id) { return relayIds.value(id, id); };
    answers.mainGetOptions = [this] {
        // A set text wins over the map even when it is empty, which lets a test answer with text
        // that is not the JSON of `options`.
        if (optionsText) return *optionsText;
        QJsonObject object;
        for (auto it = options.cbegin(); it != options.cend(); ++it) {
            // Values go in as JSON strings whatever they look like, so an option n set to 1 gives
            // {"n":"1"}, not a number.
            object.insert(it.key(), it.value());
        }
        return QString::fromUtf8(QJsonDocument(object).toJson(QJsonDocument::Compact));
    };
}

void FakeShellCore::answerProfileAndMachine() {
    answers.isCustomClient = [this] { return customClient; };
    answers.isIncomingOnly = [this] { return incomingOnly; };
    answers.isOutgoingOnly = [this] { return outgoingOnly; };
    answers.isDisableSettings = [this] { return disableSettings; };
    answers.isDisableAccount = [this] { return disableAccount; };
    answers.pluginFeatureIsEnabled = [this] { return pluginFeature; };
    answers.mainGetUnlockPin = [this] { return unlockPin; };
    answers.mainGetAppNameSync = [this] { return appName; };
    answers.mainGetEnv = [this](const QString& key) { return env.value(key); };
    // The second argument has no effect: one text per key is held.
    answers.translate = [this](const QString& name, const QString&) { return translations.value(name, name); };
    answers.isPresetPassword = [this] { return presetPassword; };
    answers.mainGetMouseTime = [this] { return mouseTime; };
    answers.mainIsInstalled = [this] { return installed; };
    answers.mainCheckSuperUserPermission = [this] { return superUserGranted; };
    answers.mainGetPrinterNames = [this] { return printerNames; };
    answers.getDoubleClickTime = [this] { return doubleClickTime; };
    answers.mainGetInputSource = [this] { return inputSource; };
    answers.mainSetInputSource = [this](const QUuid&, const QString& value) { inputSource = value; };
    answers.mainUriPrefixSync = [this] { return uriPrefix; };
    answers.mainCurrentIsWayland = [this] { return wayland; };
    answers.mainGetDisplays = [this] { return displays; };
    answers.mainSupportedHwdecodings = [this] { return supportedHwdecodings; };
    answers.mainSupportedPrivacyModeImpls = [this] { return supportedPrivacyModeImpls; };
    answers.mainDefaultPrivacyModeImpl = [this] { return defaultPrivacyModeImpl; };
    answers.mainGetCommonSync = [this](const QString& key) { return commonValues.value(key); };
    answers.mainSetCommon = [this](const QString& key, const QString& value) { commonValues.insert(key, value); };
    // "a.b.c" as a * 10^6 + b * 10^3 + c.
    answers.versionToNumber = [](const QString& version) {
        int64_t number = 0;
        const QStringList parts = version.split(u'.');
        for (int i = 0; i < 3; ++i) {
            // Missing parts count as 0 and parts after the third are ignored: "1.2.3" goes 1,
            // 1002, 1002003, while "1.2" ends at 1002000. toLongLong gives 0 for a part that is
            // not wholly a number, so "1.2.3-x" is also 1002000. Parts need to stay below 1000 for
            // the numbers to sort like the versions.
            number = number * 1000 + (i < parts.size() ? parts[i].toLongLong() : 0);
        }
        return number;
    };
}

void FakeShellCore::answerSecurityAndServers() {
    answers.mainHasValid2FaSync = [this] { return valid2Fa; };
    answers.mainGenerate2Fa = [this] { return generated2Fa; };
    answers.mainVerify2Fa = [this](const QString&) { return verify2FaAnswer; };
    answers.mainMaxEncryptLen = [this] { return maxEncryptLen; };
    // Gives the prepared answer without storing the pin; a test that expects mainGetUnlockPin to
    // return a new pin sets unlockPin itself.
    answers.mainSetUnlockPin = [this](const QString&) { return unlockPinAnswer; };
    answers.mainGetPermanentPassword = [this] { return permanentPassword; };
    answers.mainSetPermanentPassword = [this](const QString& password) { permanentPassword = password; };
    answers.mainGetSocks = [this] { return socks; };
    answers.mainSetSocks = [this](const QString& proxy, const QString& username, const QString& password) {
        // Replaces the whole list, so after a set it has three entries even if some are empty;
        // before the first set it has none.
        socks = QStringList({proxy, username, password});
    };
    answers.mainTestIfValidServer = [this](const QString& server, bool) { return serverTestAnswers.value(server); };
    // Reads the ordinary option, so a mainSetOption on "api-server" changes this answer too.
    answers.mainGetApiServer = [this] { return options.value(QStringLiteral("api-server")); };
    answers.mainIsUsingPublicServer = [this] { return usingPublicServer; };
    // Each call uses up one status, so polling code sees the listed sequence. The check comes
    // first because takeFirst requires a list that is not empty.
    answers.mainGetAsyncStatus = [this] { return asyncStatuses.isEmpty() ? QString() : asyncStatuses.takeFirst(); };
    answers.mainHasValidBotSync = [this] { return validBot; };
    answers.mainVerifyBot = [this](const QString&) { return verifyBotAnswer; };
    answers.mainGetTrustedDevices = [this] { return trustedDevices; };
}

void FakeShellCore::answerSessions() {
    answers.sessionGetRemember = [this](const QUuid&) { return remember; };
    answers.sessionGetEnableTrustedDevices = [this](const QUuid&) { return enableTrustedDevices; };
    // The session id is ignored, so all sessions of one fake share these options. A name never set
    // gives nullopt, while one set to "" gives an empty string; callers can tell the two apart.
    answers.sessionGetOption = [this](const QUuid&, const QString& arg) -> std::optional<QString> {
        if (!sessionOptions.contains(arg)) return std::nullopt;
        return sessionOptions.value(arg);
    };
    answers.sessionPeerOption = [this](const QUuid&, const QString& name, const QString& value) {
        sessionOptions.insert(name, value);
    };
    answers.sessionGetCustomImageQuality = [this](const QUuid&) { return customImageQuality; };
}

}  // namespace quillmar::testing

/*
 * Forwards the shell's questions and commands to the generated bridge of one UI instance.
 * Synchronous reads go through readOr, which logs an exception and gives a fallback, so they can
 * be used where nothing handles errors. Coroutines await the bridge and let its exceptions reach
 * their awaiter, as do the two synchronous setters. The only state kept besides the instance is
 * the cached custom-client flag and application name.
 */
#include "ui/common/bridge_shell_core.h"

#include <exception>

#include "libs/vorn_common/src/log/log.h"
#include "ui/models/native_model/platform_ffi.h"
#include "ui/utils/ui_instance.h"

namespace quillmar::common {

namespace {

// The log target of the warnings below, which are the only trace of a failed synchronous read.
constexpr const char* kLogTarget = "ui::shell_core";

// A synchronous read whose failure reads as the empty value.
template <class T, class Call>
T readOr(const char* operation, T fallback, Call&& call) {
    try {
        // T is deduced from `fallback` and the result must convert to it, which is why the numeric
        // callers pass a typed zero and cast.
        return call();
    } catch (const std::exception& e) {
        // Logs the operation's name and the error text, but not the arguments of the call.
        VORN_WARN(kLogTarget, "{} failed: {}", operation, e.what());
        // The caller can't tell this value from a real answer that happens to be equal.
        return fallback;
    }
}

}  // namespace

// Does not touch the bridge, which is looked up at each call; the instance has to outlive this
// object.
BridgeShellCore::BridgeShellCore(UiInstance& instance) : m_instance(instance) {}

// Called inside the lambdas given to readOr, not before them, so an exception from the lookup
// itself also ends in the fallback.
bridge::QuillmarImpl& BridgeShellCore::bridge() { return native_model::PlatformFFI::of(m_instance).ffiBind(); }

QString BridgeShellCore::mainGetOptionSync(const QString& key) {
    // An empty string means either that the bridge answered with one or that the read failed.
    return readOr("main_get_option_sync", QString(), [&] { return bridge().mainGetOptionSync(key); });
}

// The coroutine holds `key` by reference, as the others here do with their arguments, so the
// caller's string must stay alive until the task is done.
QCoro::Task<QString> BridgeShellCore::mainGetOption(const QString& key) {
    co_return co_await bridge().mainGetOption(key);
}

// Finishes when the bridge call has finished; a failure is thrown to the awaiter, so a lost write
// does not pass for a stored one.
QCoro::Task<> BridgeShellCore::mainSetOption(const QString& key, const QString& value) {
    co_await bridge().mainSetOption(key, value);
}

bool BridgeShellCore::mainIsOptionFixed(const QString& key) {
    // After a failed read the option counts as not fixed.
    return readOr("main_is_option_fixed", false, [&] { return bridge().mainIsOptionFixed(key); });
}

QString BridgeShellCore::mainGetBuildinOption(const QString& key) {
    return readOr("main_get_buildin_option", QString(), [&] { return bridge().mainGetBuildinOption(key); });
}

QString BridgeShellCore::mainGetLocalOption(const QString& key) {
    return readOr("main_get_local_option", QString(), [&] { return bridge().mainGetLocalOption(key); });
}

QCoro::Task<> BridgeShellCore::mainSetLocalOption(const QString& key, const QString& value) {
    co_await bridge().mainSetLocalOption(key, value);
}

QString BridgeShellCore::getLocalUiOption(const QString& key) {
    return readOr("get_local_ui_option", QString(), [&] { return bridge().getLocalUiOption(key); });
}

QCoro::Task<> BridgeShellCore::setLocalUiOption(const QString& key, const QString& value) {
    co_await bridge().setLocalUiOption(key, value);
}

QString BridgeShellCore::mainGetPeerOptionSync(const QString& id, const QString& key) {
    return readOr("main_get_peer_option_sync", QString(), [&] { return bridge().mainGetPeerOptionSync(id, key); });
}

QString BridgeShellCore::mainGetPeerUiOptionSync(const QString& id, const QString& key) {
    return readOr("main_get_peer_ui_option_sync", QString(), [&] { return bridge().mainGetPeerUiOptionSync(id, key); });
}

// Synchronous but without readOr: there is no result to replace, so an exception goes straight to
// the caller.
void BridgeShellCore::mainSetPeerUiOptionSync(const QString& id, const QString& key, const QString& value) {
    bridge().mainSetPeerUiOptionSync(id, key, value);
}

QString BridgeShellCore::mainGetPeerSync(const QString& id) {
    // Callers must cope with an empty text, which is what a failed read gives.
    return readOr("main_get_peer_sync", QString(), [&] { return bridge().mainGetPeerSync(id); });
}

QCoro::Task<QString> BridgeShellCore::mainHandleRelayId(const QString& id) {
    co_return co_await bridge().mainHandleRelayId(id);
}

bool BridgeShellCore::isCustomClient() {
    // Asked once and then kept for the life of this object, whatever readOr returned, the false of
    // a failed read included.
    if (!m_customClient) {
        m_customClient = readOr("is_custom_client", false, [&] { return bridge().isCustomClient(); });
    }
    return *m_customClient;
}

// Not cached, unlike isCustomClient: the bridge is asked each time. If this read and
// isOutgoingOnly both fail, neither restriction is reported.
bool BridgeShellCore::isIncomingOnly() {
    return readOr("is_incoming_only", false, [&] { return bridge().isIncomingOnly(); });
}

bool BridgeShellCore::isOutgoingOnly() {
    return readOr("is_outgoing_only", false, [&] { return bridge().isOutgoingOnly(); });
}

QString BridgeShellCore::mainGetAppNameSync() {
    // The empty string marks a name not read yet. A failed read leaves it empty, so the next call
    // asks the bridge again.
    if (m_appName.isEmpty()) {
        m_appName = readOr("main_get_app_name_sync", QString(), [&] { return bridge().mainGetAppNameSync(); });
    }
    return m_appName;
}

QString BridgeShellCore::mainGetEnv(const QString& key) {
    return readOr("main_get_env", QString(), [&] { return bridge().mainGetEnv(key); });
}

QString BridgeShellCore::translate(const QString& name, const QString& locale) {
    // Without a translation the key itself is shown.
    return readOr("translate", name, [&] { return bridge().translate(name, locale); });
}

QCoro::Task<bool> BridgeShellCore::isPresetPassword() { co_return co_await bridge().isPresetPassword(); }

QCoro::Task<> BridgeShellCore::mainCheckMouseTime() { co_await bridge().mainCheckMouseTime(); }

QCoro::Task<double> BridgeShellCore::mainGetMouseTime() { co_return co_await bridge().mainGetMouseTime(); }

bool BridgeShellCore::mainIsInstalled() {
    // A failed read counts as not installed.
    return readOr("main_is_installed", false, [&] { return bridge().mainIsInstalled(); });
}

QCoro::Task<bool> BridgeShellCore::mainCheckSuperUserPermission() {
    co_return co_await bridge().mainCheckSuperUserPermission();
}

QString BridgeShellCore::mainGetPrinterNames() {
    return readOr("main_get_printer_names", QString(), [&] { return bridge().mainGetPrinterNames(); });
}

QCoro::Task<> BridgeShellCore::mainChangeTheme(const QString& dark) { co_await bridge().mainChangeTheme(dark); }

int BridgeShellCore::getDoubleClickTime() {
    // Without an answer no two taps count as a double click.
    return readOr("get_double_click_time", 0, [&] { return static_cast<int>(bridge().getDoubleClickTime()); });
}

QString BridgeShellCore::mainGetInputSource() {
    return readOr("main_get_input_source", QString(), [&] { return bridge().mainGetInputSource(); });
}

QCoro::Task<> BridgeShellCore::mainSetInputSource(const QUuid& sessionId, const QString& value) {
    co_await bridge().mainSetInputSource(sessionId, value);
}

QString BridgeShellCore::mainUriPrefixSync() {
    return readOr("main_uri_prefix_sync", QString(), [&] { return bridge().mainUriPrefixSync(); });
}

QCoro::Task<> BridgeShellCore::sendUrlScheme(const QString& url) { co_await bridge().sendUrlScheme(url); }

bool BridgeShellCore::mainCurrentIsWayland() {
    // A failed read counts as not running under Wayland.
    return readOr("main_current_is_wayland", false, [&] { return bridge().mainCurrentIsWayland(); });
}

QString BridgeShellCore::mainGetDisplays() {
    return readOr("main_get_displays", QString(), [&] { return bridge().mainGetDisplays(); });
}

bool BridgeShellCore::isDisableSettings() {
    // After a failed read the settings count as not disabled.
    return readOr("is_disable_settings", false, [&] { return bridge().isDisableSettings(); });
}

bool BridgeShellCore::mainHasValid2FaSync() {
    // False covers both no valid two-factor setup and a failed read, so it is no proof that none
    // exists.
    return readOr("main_has_valid_2fa_sync", false, [&] { return bridge().mainHasValid2FaSync(); });
}

QCoro::Task<QString> BridgeShellCore::mainGenerate2Fa() { co_return co_await bridge().mainGenerate2Fa(); }

QCoro::Task<bool> BridgeShellCore::mainVerify2Fa(const QString& code) {
    co_return co_await bridge().mainVerify2Fa(code);
}

QCoro::Task<> BridgeShellCore::mainClearTrustedDevices() { co_await bridge().mainClearTrustedDevices(); }

quint64 BridgeShellCore::mainMaxEncryptLen() {
    // Gives 0 when the read fails, so a caller that uses this as a length limit has to expect 0.
    // The cast makes the result match the type of the fallback.
    return readOr("main_max_encrypt_len", quint64{0},
                  [&] { return static_cast<quint64>(bridge().mainMaxEncryptLen()); });
}

// A write that returns the bridge's text as it is. It does not use readOr, because an invented
// empty string would look like an answer from the bridge; an exception reaches the caller.
QString BridgeShellCore::mainSetUnlockPin(const QString& pin) { return bridge().mainSetUnlockPin(pin); }

QCoro::Task<> BridgeShellCore::sessionElevateDirect(const QUuid& sessionId) {
    co_await bridge().sessionElevateDirect(sessionId);
}

// The user name and password are only passed on; nothing here logs or stores them.
QCoro::Task<> BridgeShellCore::sessionElevateWithLogon(const QUuid& sessionId, const QString& username,
                                                       const QString& password) {
    co_await bridge().sessionElevateWithLogon(sessionId, username, password);
}

QCoro::Task<QString> BridgeShellCore::mainGetOptions() { co_return co_await bridge().mainGetOptions(); }

QCoro::Task<QString> BridgeShellCore::mainTestIfValidServer(const QString& server, bool testWithProxy) {
    co_return co_await bridge().mainTestIfValidServer(server, testWithProxy);
}

QCoro::Task<QString> BridgeShellCore::mainGetApiServer() { co_return co_await bridge().mainGetApiServer(); }

QCoro::Task<bool> BridgeShellCore::mainIsUsingPublicServer() { co_return co_await bridge().mainIsUsingPublicServer(); }

QCoro::Task<> BridgeShellCore::mainChangeId(const QString& newId) { co_await bridge().mainChangeId(newId); }

QCoro::Task<QString> BridgeShellCore::mainGetAsyncStatus() { co_return co_await bridge().mainGetAsyncStatus(); }

bool BridgeShellCore::mainHasValidBotSync() {
    return readOr("main_has_valid_bot_sync", false, [&] { return bridge().mainHasValidBotSync(); });
}

QCoro::Task<QString> BridgeShellCore::mainVerifyBot(const QString& token) {
    co_return co_await bridge().mainVerifyBot(token);
}

QCoro::Task<QString> BridgeShellCore::mainGetTrustedDevices() { co_return co_await bridge().mainGetTrustedDevices(); }

QCoro::Task<> BridgeShellCore::mainRemoveTrustedDevices(const QString& json) {
    co_await bridge().mainRemoveTrustedDevices(json);
}

qint64 BridgeShellCore::versionToNumber(const QString& version) {
    // A failed read gives 0, which compares below any positive version number.
    return readOr("version_to_number", qint64{0},
                  [&] { return static_cast<qint64>(bridge().versionToNumber(version)); });
}

QCoro::Task<> BridgeShellCore::mainGetSoftwareUpdateUrl() { co_await bridge().mainGetSoftwareUpdateUrl(); }

// Has three outcomes: true, false, or no value when the bridge has no answer to give; callers
// should not fold the last into false unawares.
QCoro::Task<std::optional<bool>> BridgeShellCore::sessionGetRemember(const QUuid& sessionId) {
    co_return co_await bridge().sessionGetRemember(sessionId);
}

QCoro::Task<> BridgeShellCore::sessionLogin(const QUuid& sessionId, const QString& osUsername,
                                            const QString& osPassword, const QString& password, bool remember) {
    co_await bridge().sessionLogin(sessionId, osUsername, osPassword, password, remember);
}

QCoro::Task<> BridgeShellCore::sessionSend2Fa(const QUuid& sessionId, const QString& code, bool trustThisDevice) {
    co_await bridge().sessionSend2Fa(sessionId, code, trustThisDevice);
}

bool BridgeShellCore::sessionGetEnableTrustedDevices(const QUuid& sessionId) {
    // A failed read counts as trusted devices not being enabled for the session.
    return readOr("session_get_enable_trusted_devices", false,
                  [&] { return bridge().sessionGetEnableTrustedDevices(sessionId); });
}

QCoro::Task<> BridgeShellCore::sessionSendSelectedSessionId(const QUuid& sessionId, const QString& sid) {
    co_await bridge().sessionSendSelectedSessionId(sessionId, sid);
}

// No value and an empty string are different answers here, unlike in the synchronous option
// getters, where both a failure and an empty option read as empty.
QCoro::Task<std::optional<QString>> BridgeShellCore::sessionGetOption(const QUuid& sessionId, const QString& arg) {
    co_return co_await bridge().sessionGetOption(sessionId, arg);
}

QCoro::Task<> BridgeShellCore::sessionPeerOption(const QUuid& sessionId, const QString& name, const QString& value) {
    co_await bridge().sessionPeerOption(sessionId, name, value);
}

QCoro::Task<> BridgeShellCore::sessionRestartRemoteDevice(const QUuid& sessionId) {
    co_await bridge().sessionRestartRemoteDevice(sessionId);
}

// The list is optional, so an absent setting stays distinct from an empty list, and a caller must
// test it before reading an element.
QCoro::Task<std::optional<QList<qint32>>> BridgeShellCore::sessionGetCustomImageQuality(const QUuid& sessionId) {
    co_return co_await bridge().sessionGetCustomImageQuality(sessionId);
}

// The number is passed on unchanged, as in sessionSetCustomFps and sessionSetTrackpadSpeed; no
// range is checked at this level.
QCoro::Task<> BridgeShellCore::sessionSetCustomImageQuality(const QUuid& sessionId, qint32 value) {
    co_await bridge().sessionSetCustomImageQuality(sessionId, value);
}

QCoro::Task<> BridgeShellCore::sessionSetCustomFps(const QUuid& sessionId, qint32 fps) {
    co_await bridge().sessionSetCustomFps(sessionId, fps);
}

QCoro::Task<> BridgeShellCore::sessionSwitchSides(const QUuid& sessionId) {
    co_await bridge().sessionSwitchSides(sessionId);
}

QCoro::Task<> BridgeShellCore::sessionSendNote(const QUuid& sessionId, const QString& note) {
    co_await bridge().sessionSendNote(sessionId, note);
}

// Passes the text on without logging it; a failure reaches the awaiter as an exception.
QCoro::Task<> BridgeShellCore::sessionInputOsPassword(const QUuid& sessionId, const QString& value) {
    co_await bridge().sessionInputOsPassword(sessionId, value);
}

QCoro::Task<> BridgeShellCore::sessionSetTrackpadSpeed(const QUuid& sessionId, qint32 value) {
    co_await bridge().sessionSetTrackpadSpeed(sessionId, value);
}

// The display index is unsigned, so -1 can't be used here to mean all displays: it would turn into
// 18446744073709551615.
QCoro::Task<> BridgeShellCore::sessionRefresh(const QUuid& sessionId, quint64 display) {
    co_await bridge().sessionRefresh(sessionId, display);
}

}  // namespace quillmar::common

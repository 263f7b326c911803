#include "tests/ui/support/fake_shell_core.h"

namespace quillmar::testing {

namespace {

QString record(const QString& operation, const QStringList& arguments) {
    return operation + u'(' + arguments.join(QStringLiteral(", ")) + u')';
}

}  // namespace

QCoro::Task<QString> FakeShellCore::mainGetOption(const QString& key) { co_return options.value(key); }

QCoro::Task<> FakeShellCore::mainSetOption(const QString& key, const QString& value) {
    calls.append(record(QStringLiteral("main_set_option"), {key, value}));
    options.insert(key, value);
    co_return;
}

QCoro::Task<> FakeShellCore::mainSetLocalOption(const QString& key, const QString& value) {
    calls.append(record(QStringLiteral("main_set_local_option"), {key, value}));
    localOptions.insert(key, value);
    co_return;
}

QCoro::Task<> FakeShellCore::setLocalUiOption(const QString& key, const QString& value) {
    calls.append(record(QStringLiteral("set_local_ui_option"), {key, value}));
    localUiOptions.insert(key, value);
    co_return;
}

void FakeShellCore::mainSetPeerUiOptionSync(const QString& id, const QString& key, const QString& value) {
    calls.append(record(QStringLiteral("main_set_peer_ui_option_sync"), {id, key, value}));
    peerUiOptions.insert({id, key}, value);
}

QCoro::Task<QString> FakeShellCore::mainHandleRelayId(const QString& id) {
    calls.append(record(QStringLiteral("main_handle_relay_id"), {id}));
    co_return relayIds.value(id, id);
}

QString FakeShellCore::translate(const QString& name, const QString& locale) {
    translated.append(record(QStringLiteral("translate"), {name, locale}));
    return translations.value(name, name);
}

QCoro::Task<bool> FakeShellCore::isPresetPassword() { co_return presetPassword; }

QCoro::Task<> FakeShellCore::mainCheckMouseTime() {
    calls.append(QStringLiteral("main_check_mouse_time()"));
    co_return;
}

QCoro::Task<double> FakeShellCore::mainGetMouseTime() {
    calls.append(QStringLiteral("main_get_mouse_time()"));
    co_return mouseTime;
}

QCoro::Task<bool> FakeShellCore::mainCheckSuperUserPermission() {
    calls.append(QStringLiteral("main_check_super_user_permission()"));
    co_return superUserGranted;
}

QCoro::Task<> FakeShellCore::mainChangeTheme(const QString& dark) {
    calls.append(record(QStringLiteral("main_change_theme"), {dark}));
    co_return;
}

QCoro::Task<> FakeShellCore::mainSetInputSource(const QUuid& sessionId, const QString& value) {
    calls.append(record(QStringLiteral("main_set_input_source"), {sessionId.toString(QUuid::WithoutBraces), value}));
    inputSource = value;
    co_return;
}

QCoro::Task<> FakeShellCore::sendUrlScheme(const QString& url) {
    calls.append(record(QStringLiteral("send_url_scheme"), {url}));
    co_return;
}

QCoro::Task<QString> FakeShellCore::mainGenerate2Fa() {
    calls.append(QStringLiteral("main_generate2fa()"));
    // A copy: GCC 12 moves from a member named in co_return.
    QString text = generated2Fa;
    co_return text;
}

QCoro::Task<bool> FakeShellCore::mainVerify2Fa(const QString& code) {
    calls.append(record(QStringLiteral("main_verify2fa"), {code}));
    co_return verify2FaAnswer;
}

QCoro::Task<> FakeShellCore::mainClearTrustedDevices() {
    calls.append(QStringLiteral("main_clear_trusted_devices()"));
    co_return;
}

QString FakeShellCore::mainSetUnlockPin(const QString& pin) {
    calls.append(record(QStringLiteral("main_set_unlock_pin"), {pin}));
    return unlockPinAnswer;
}

QCoro::Task<> FakeShellCore::sessionElevateDirect(const QUuid& sessionId) {
    calls.append(record(QStringLiteral("session_elevate_direct"), {sessionId.toString(QUuid::WithoutBraces)}));
    co_return;
}

QCoro::Task<> FakeShellCore::sessionElevateWithLogon(const QUuid& sessionId, const QString& username,
                                                     const QString& password) {
    calls.append(record(QStringLiteral("session_elevate_with_logon"),
                        {sessionId.toString(QUuid::WithoutBraces), username, password}));
    co_return;
}

}  // namespace quillmar::testing

#include "tests/ui/support/fake_shell_core.h"

#include <QJsonDocument>
#include <QJsonObject>

#include <stdexcept>

#include "ui/utils/timer.h"

namespace quillmar::testing {

namespace {

QString record(const QString& operation, const QStringList& arguments) {
    return operation + u'(' + arguments.join(QStringLiteral(", ")) + u')';
}

QString idText(const QUuid& sessionId) { return sessionId.toString(QUuid::WithoutBraces); }

QString flag(bool on) { return on ? QStringLiteral("true") : QStringLiteral("false"); }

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

QCoro::Task<> FakeShellCore::enter(QString operation) {
    if (const int ms = delaysMs.value(operation); ms > 0) {
        co_await utils::delay(ms);
    }
    if (failing.contains(operation)) {
        throw std::runtime_error(operation.toStdString() + ": failed");
    }
}

QCoro::Task<QString> FakeShellCore::mainGetOptions() {
    co_await enter(QStringLiteral("main_get_options"));
    if (optionsText) {
        QString text = *optionsText;
        co_return text;
    }
    QJsonObject object;
    for (auto it = options.cbegin(); it != options.cend(); ++it) {
        object.insert(it.key(), it.value());
    }
    co_return QString::fromUtf8(QJsonDocument(object).toJson(QJsonDocument::Compact));
}

QCoro::Task<QString> FakeShellCore::mainTestIfValidServer(const QString& server, bool testWithProxy) {
    calls.append(record(QStringLiteral("main_test_if_valid_server"), {server, flag(testWithProxy)}));
    co_await enter(QStringLiteral("main_test_if_valid_server"));
    co_return serverTestAnswers.value(server);
}

QCoro::Task<QString> FakeShellCore::mainGetApiServer() {
    co_await enter(QStringLiteral("main_get_api_server"));
    co_return options.value(QStringLiteral("api-server"));
}

QCoro::Task<bool> FakeShellCore::mainIsUsingPublicServer() {
    co_await enter(QStringLiteral("main_is_using_public_server"));
    co_return usingPublicServer;
}

QCoro::Task<> FakeShellCore::mainChangeId(const QString& newId) {
    calls.append(record(QStringLiteral("main_change_id"), {newId}));
    co_await enter(QStringLiteral("main_change_id"));
}

QCoro::Task<QString> FakeShellCore::mainGetAsyncStatus() {
    calls.append(QStringLiteral("main_get_async_status()"));
    co_await enter(QStringLiteral("main_get_async_status"));
    co_return asyncStatuses.isEmpty() ? QString() : asyncStatuses.takeFirst();
}

QCoro::Task<QString> FakeShellCore::mainVerifyBot(const QString& token) {
    calls.append(record(QStringLiteral("main_verify_bot"), {token}));
    co_await enter(QStringLiteral("main_verify_bot"));
    QString answer = verifyBotAnswer;
    co_return answer;
}

QCoro::Task<QString> FakeShellCore::mainGetTrustedDevices() {
    calls.append(QStringLiteral("main_get_trusted_devices()"));
    co_await enter(QStringLiteral("main_get_trusted_devices"));
    QString text = trustedDevices;
    co_return text;
}

QCoro::Task<> FakeShellCore::mainRemoveTrustedDevices(const QString& json) {
    calls.append(record(QStringLiteral("main_remove_trusted_devices"), {json}));
    co_await enter(QStringLiteral("main_remove_trusted_devices"));
}

qint64 FakeShellCore::versionToNumber(const QString& version) {
    qint64 number = 0;
    const QStringList parts = version.split(u'.');
    for (int i = 0; i < 3; ++i) {
        number = number * 1000 + (i < parts.size() ? parts[i].toLongLong() : 0);
    }
    return number;
}

QCoro::Task<> FakeShellCore::mainGetSoftwareUpdateUrl() {
    calls.append(QStringLiteral("main_get_software_update_url()"));
    co_await enter(QStringLiteral("main_get_software_update_url"));
}

QCoro::Task<std::optional<bool>> FakeShellCore::sessionGetRemember(const QUuid&) {
    co_await enter(QStringLiteral("session_get_remember"));
    co_return remember;
}

QCoro::Task<> FakeShellCore::sessionLogin(const QUuid& sessionId, const QString& osUsername, const QString& osPassword,
                                          const QString& password, bool rememberPassword) {
    calls.append(record(QStringLiteral("session_login"),
                        {idText(sessionId), osUsername, osPassword, password, flag(rememberPassword)}));
    co_await enter(QStringLiteral("session_login"));
}

QCoro::Task<> FakeShellCore::sessionSend2Fa(const QUuid& sessionId, const QString& code, bool trustThisDevice) {
    calls.append(record(QStringLiteral("session_send2fa"), {idText(sessionId), code, flag(trustThisDevice)}));
    co_await enter(QStringLiteral("session_send2fa"));
}

QCoro::Task<> FakeShellCore::sessionSendSelectedSessionId(const QUuid& sessionId, const QString& sid) {
    calls.append(record(QStringLiteral("session_send_selected_session_id"), {idText(sessionId), sid}));
    co_await enter(QStringLiteral("session_send_selected_session_id"));
}

QCoro::Task<std::optional<QString>> FakeShellCore::sessionGetOption(const QUuid&, const QString& arg) {
    co_await enter(QStringLiteral("session_get_option"));
    if (!sessionOptions.contains(arg)) {
        co_return std::nullopt;
    }
    co_return sessionOptions.value(arg);
}

QCoro::Task<> FakeShellCore::sessionPeerOption(const QUuid& sessionId, const QString& name, const QString& value) {
    calls.append(record(QStringLiteral("session_peer_option"), {idText(sessionId), name, value}));
    co_await enter(QStringLiteral("session_peer_option"));
    sessionOptions.insert(name, value);
}

QCoro::Task<> FakeShellCore::sessionRestartRemoteDevice(const QUuid& sessionId) {
    calls.append(record(QStringLiteral("session_restart_remote_device"), {idText(sessionId)}));
    co_await enter(QStringLiteral("session_restart_remote_device"));
}

QCoro::Task<std::optional<QList<qint32>>> FakeShellCore::sessionGetCustomImageQuality(const QUuid&) {
    co_await enter(QStringLiteral("session_get_custom_image_quality"));
    std::optional<QList<qint32>> quality = customImageQuality;
    co_return quality;
}

QCoro::Task<> FakeShellCore::sessionSetCustomImageQuality(const QUuid& sessionId, qint32 value) {
    calls.append(
        record(QStringLiteral("session_set_custom_image_quality"), {idText(sessionId), QString::number(value)}));
    co_await enter(QStringLiteral("session_set_custom_image_quality"));
}

QCoro::Task<> FakeShellCore::sessionSetCustomFps(const QUuid& sessionId, qint32 fps) {
    calls.append(record(QStringLiteral("session_set_custom_fps"), {idText(sessionId), QString::number(fps)}));
    co_await enter(QStringLiteral("session_set_custom_fps"));
}

QCoro::Task<> FakeShellCore::sessionSwitchSides(const QUuid& sessionId) {
    calls.append(record(QStringLiteral("session_switch_sides"), {idText(sessionId)}));
    co_await enter(QStringLiteral("session_switch_sides"));
}

QCoro::Task<> FakeShellCore::sessionSendNote(const QUuid& sessionId, const QString& note) {
    calls.append(record(QStringLiteral("session_send_note"), {idText(sessionId), note}));
    co_await enter(QStringLiteral("session_send_note"));
}

QCoro::Task<> FakeShellCore::sessionInputOsPassword(const QUuid& sessionId, const QString& value) {
    calls.append(record(QStringLiteral("session_input_os_password"), {idText(sessionId), value}));
    co_await enter(QStringLiteral("session_input_os_password"));
}

QCoro::Task<> FakeShellCore::sessionSetTrackpadSpeed(const QUuid& sessionId, qint32 value) {
    calls.append(record(QStringLiteral("session_set_trackpad_speed"), {idText(sessionId), QString::number(value)}));
    co_await enter(QStringLiteral("session_set_trackpad_speed"));
}

QCoro::Task<> FakeShellCore::sessionRefresh(const QUuid& sessionId, quint64 display) {
    calls.append(record(QStringLiteral("session_refresh"), {idText(sessionId), QString::number(display)}));
    co_await enter(QStringLiteral("session_refresh"));
}

}  // namespace quillmar::testing

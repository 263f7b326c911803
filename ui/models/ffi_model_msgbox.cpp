// Message boxes and reconnection: the dialogs that the core's "msgbox" events open, and the
// retry back-off of the boxes that offer a reconnect.

#include "ui/models/ffi_model.h"

#include <climits>

#include "libs/vorn_common/src/log/log.h"
#include "ui/common/shell_window.h"
#include "ui/common/widgets/dialog.h"
#include "ui/common/widgets/elevation_dialogs.h"
#include "ui/common/widgets/login_dialogs.h"
#include "ui/common/widgets/overlay.h"
#include "ui/generated_bridge/quillmar_impl.h"
#include "ui/models/ffi.h"
#include "ui/utils/spawn.h"

namespace quillmar::model {

namespace {

constexpr int64_t kMaxIntervalMs = INT_MAX;
constexpr int kPrivacyBoxDelayMs = 3000;
constexpr int kWaitForImageMs = 1500;

QString textOf(const QJsonObject& evt, const char* key) { return evt.value(QLatin1String(key)).toString(); }

QString sessionTag(const QUuid& sessionId, const QString& suffix) {
    return sessionId.toString(QUuid::WithoutBraces) + u'-' + suffix;
}

}  // namespace

int FfiModel::retryIntervalMs() const { return static_cast<int>(std::min(reconnects * 1000, kMaxIntervalMs)); }

void FfiModel::handleMsgBox(const QJsonObject& evt, const QUuid& session) {
    auto ffi = lockParent();
    if (!ffi) return;
    widgets::OverlayDialogManager& dialogs = ffi->dialogManager();
    const QString type = textOf(evt, "type");
    const QString title = textOf(evt, "title");
    const QString text = textOf(evt, "text");
    const QString link = textOf(evt, "link");
    const bool hasRetry = textOf(evt, "hasRetry") == QLatin1String("true");
    if (type == QLatin1String("re-input-password")) {
        dialog::wrongPasswordDialog(session, dialogs, type, title, text);
    } else if (type == QLatin1String("input-2fa")) {
        dialog::enter2FaDialog(session, dialogs);
    } else if (type == QLatin1String("input-password")) {
        utils::spawn(dialog::enterPasswordDialog(session, dialogs), "enterPasswordDialog");
    } else if (type == QLatin1String("session-login") || type == QLatin1String("session-re-login")) {
        utils::spawn(dialog::enterUserLoginDialog(session, dialogs), "enterUserLoginDialog");
    } else if (type == QLatin1String("session-login-password")) {
        utils::spawn(dialog::enterUserLoginAndPasswordDialog(session, dialogs), "enterUserLoginAndPasswordDialog");
    } else if (type == QLatin1String("restarting")) {
        showMsgBox(session, type, title, text, link, false, dialogs, false);
    } else if (type == QLatin1String("wait-remote-accept-nook")) {
        dialog::showWaitAcceptDialog(type, title, text, dialogs);
    } else if (type == QLatin1String("on-uac") || type == QLatin1String("on-foreground-elevated")) {
        dialog::showOnBlockDialog(session, type, title, text, dialogs);
    } else if (type == QLatin1String("wait-uac")) {
        dialog::showWaitUacDialog(session, dialogs, type);
    } else if (type == QLatin1String("elevation-error")) {
        dialog::showElevationError(session, type, title, text, dialogs);
    } else if (type == QLatin1String("relay-hint") || type == QLatin1String("relay-hint2")) {
        showRelayHintDialog(session, type, title, text, dialogs);
    } else if (text == QLatin1String("Connected, waiting for image...")) {
        showConnectedWaitingForImage(dialogs, session, type, title, text);
    } else if (title == QLatin1String("Privacy mode")) {
        showPrivacyFailedDialog(session, type, title, text, link, hasRetry, dialogs);
    } else {
        showMsgBox(session, type, title, text, link, hasRetry, dialogs);
    }
}

void FfiModel::showMsgBox(const QUuid& session, const QString& type, const QString& title, const QString& text,
                          const QString& link, bool hasRetry, widgets::OverlayDialogManager& dialogManager,
                          std::optional<bool> hasCancel) {
    widgets::MsgBoxActions actions;
    actions.hasCancel = hasCancel;
    if (hasRetry) {
        Alive alive(m_parent);
        actions.reconnect = [alive, this](widgets::OverlayDialogManager& dialogs, const QUuid& id, bool forceRelay) {
            if (alive) reconnect(dialogs, id, forceRelay);
        };
        actions.reconnectTimeout = retryIntervalMs() / 1000;
    }
    widgets::msgBox(session, type, title, text, link, dialogManager, actions);
    retryTimer.stop();
    if (!hasRetry) {
        reconnects = 1;
        return;
    }
    widgets::OverlayDialogManager* dialogs = &dialogManager;
    retryTimer.startOnce(retryIntervalMs(), [this, dialogs, session] { reconnect(*dialogs, session, false); });
    // Doubles while the interval stays below the longest one the timers take.
    if (reconnects * 1000 < kMaxIntervalMs) reconnects *= 2;
}

void FfiModel::reconnect(widgets::OverlayDialogManager& dialogManager, const QUuid& session, bool forceRelay) {
    // A retry still pending would otherwise reconnect the session again once it works.
    retryTimer.stop();
    auto ffi = lockParent();
    if (!ffi) return;
    (void)ffi->bridge().sessionReconnect(session, forceRelay);
    clearPermissions();
    dialogManager.dismissAll();
    common::ShellContext* context = &dialogManager.context();
    dialogManager.showLoading(QStringLiteral("Connecting..."), [context] { widgets::closeConnection(*context); });
}

void FfiModel::showRelayHintDialog(const QUuid& session, const QString& type, const QString& title, const QString& text,
                                   widgets::OverlayDialogManager& dialogManager) {
    common::ShellContext* context = &dialogManager.context();
    const bool noTip = text.contains(QLatin1String("10054")) || text.contains(QLatin1String("104"));
    const QString tip =
        noTip ? QString() : QStringLiteral("\n\n") + context->translate(QStringLiteral("relay_hint_tip"));
    const QString body = context->translate(text) + tip;
    Alive alive(m_parent);
    widgets::OverlayDialogManager* dialogs = &dialogManager;
    (void)dialogManager.show<bool>(
        [=, this](widgets::DialogScope<bool>& scope) -> QWidget* {
            auto closeDialog = [close = scope.close] { close(std::nullopt); };
            auto closeSession = [context, closeDialog] {
                widgets::closeConnection(*context);
                closeDialog();
            };
            auto reconnectWith = [alive, this, dialogs, session](bool forceRelay) {
                if (alive) reconnect(*dialogs, session, forceRelay);
            };
            auto greenRelay = [&](bool outlined) {
                QPushButton* button = widgets::dialogButton(
                    *context, QStringLiteral("Connect via relay"), [reconnectWith] { reconnectWith(true); },
                    std::nullopt, outlined);
                button->setObjectName(QStringLiteral("connectViaRelay"));
                button->setStyleSheet(outlined ? QStringLiteral("color: #4CAF50; border-color: #4CAF50;")
                                               : QStringLiteral("background: #4CAF50; color: white;"));
                return button;
            };
            std::vector<QWidget*> buttons{
                widgets::dialogButton(*context, QStringLiteral("Close"), closeSession, std::nullopt, true)};
            if (type == QLatin1String("relay-hint")) buttons.push_back(greenRelay(true));
            buttons.push_back(
                widgets::dialogButton(*context, QStringLiteral("Retry"), [reconnectWith] { reconnectWith(false); }));
            if (type == QLatin1String("relay-hint2")) buttons.push_back(greenRelay(false));
            return new widgets::CustomAlertDialog(
                *context, nullptr, widgets::msgboxContent(*context, type, title, body), buttons, {}, closeSession);
        },
        sessionTag(session, type));
}

void FfiModel::showPrivacyFailedDialog(const QUuid& session, const QString& type, const QString& title,
                                       const QString& text, const QString& link, bool hasRetry,
                                       widgets::OverlayDialogManager& dialogManager) {
    if (text != QLatin1String("no_need_privacy_mode_no_physical_displays_tip") &&
        text != QLatin1String("Enter privacy mode")) {
        showMsgBox(session, type, title, text, link, hasRetry, dialogManager);
        return;
    }
    Alive alive(m_parent);
    widgets::OverlayDialogManager* dialogs = &dialogManager;
    utils::Timers::process().singleShot(kPrivacyBoxDelayMs, [=, this] {
        if (alive) showMsgBox(session, type, title, text, link, hasRetry, *dialogs);
    });
}

void FfiModel::showConnectedWaitingForImage(widgets::OverlayDialogManager& dialogManager, const QUuid& session,
                                            const QString& type, const QString& title, const QString& text) {
    if (!waitForFirstImage.value()) return;
    common::ShellContext* context = &dialogManager.context();
    (void)dialogManager.show<bool>(
        [=](widgets::DialogScope<bool>&) -> QWidget* {
            auto cancel = [context] { widgets::closeConnection(*context); };
            QPushButton* button = widgets::dialogButton(*context, QStringLiteral("Cancel"), cancel, std::nullopt, true);
            return new widgets::CustomAlertDialog(
                *context, nullptr, widgets::msgboxContent(*context, type, title, text), {button}, {}, cancel);
        },
        sessionTag(session, QStringLiteral("waiting-for-image")));
    waitForImageDialogShow.set(true);
    // One timer at a time: a second box within the delay must not type the OS password twice.
    Alive alive(m_parent);
    waitForImageTimer.startOnce(kWaitForImageMs, [alive, this, session] {
        if (!waitForFirstImage.value() || rendererSwitched) return;
        if (auto ffi = alive.lock()) (void)ffi->bridge().sessionInputOsPassword(session, QString());
    });
    if (auto ffi = lockParent()) (void)ffi->bridge().sessionOnWaitingForImageDialogShow(session);
}

}  // namespace quillmar::model

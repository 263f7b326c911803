// Message boxes and reconnection: the dialogs that the core's "msgbox" events open, and the
// retry back-off of the boxes that offer a reconnect.

#include "ui/models/ffi_model.h"

#include <climits>

#include "libs/vorn_common/src/log/log.h"
#include "ui/generated_bridge/quillmar_impl.h"
#include "ui/models/ffi.h"
#include "ui/models/session_shell.h"

namespace quillmar::model {

namespace {

// The cap is INT_MAX because the timer interval is handed on as an int of milliseconds. It is held
// as int64_t so that the comparison with reconnects * 1000 happens in 64 bits, before the
// narrowing cast.
constexpr int64_t kMaxIntervalMs = INT_MAX;
constexpr int kPrivacyBoxDelayMs = 3000;
constexpr int kWaitForImageMs = 1500;

// A missing key, or one whose value is not a string, gives an empty string.
QString textOf(const QJsonObject& evt, const char* key) { return evt.value(QLatin1String(key)).toString(); }

}  // namespace

// The back-off counts in seconds: reconnects at 8 gives 8000 ms. At 2097152 the result is
// 2097152000 ms, still under the cap; one more doubling would give 4194304000, which is cut to
// INT_MAX.
int FfiModel::retryIntervalMs() const { return static_cast<int>(std::min(reconnects * 1000, kMaxIntervalMs)); }

// Picks the dialog by type first, then by text, then by title. The order matters: an event with
// one of the listed types never reaches the text and title tests, and whatever matches nothing
// becomes a plain message box.
void FfiModel::handleMsgBox(const QJsonObject& evt, const QUuid& session) {
    auto ffi = lockParent();
    if (!ffi) return;
    SessionShell& shell = ffi->shell();
    const QString type = textOf(evt, "type");
    const QString title = textOf(evt, "title");
    const QString text = textOf(evt, "text");
    const QString link = textOf(evt, "link");
    const bool hasRetry = textOf(evt, "hasRetry") == QLatin1String("true");
    if (type == QLatin1String("re-input-password")) {
        shell.wrongPasswordDialog(session, type, title, text);
    } else if (type == QLatin1String("input-2fa")) {
        shell.enter2FaDialog(session);
    } else if (type == QLatin1String("input-password")) {
        shell.enterPasswordDialog(session);
    } else if (type == QLatin1String("session-login") || type == QLatin1String("session-re-login")) {
        shell.enterUserLoginDialog(session);
    } else if (type == QLatin1String("session-login-password")) {
        shell.enterUserLoginAndPasswordDialog(session);
    } else if (type == QLatin1String("restarting")) {
        // The event's own hasRetry is ignored here. Passing false makes showMsgBox stop a pending
        // retry and reset the back-off, and the explicit false for hasCancel replaces the default.
        showMsgBox(session, type, title, text, link, false, false);
    } else if (type == QLatin1String("wait-remote-accept-nook")) {
        shell.showWaitAcceptDialog(type, title, text);
    } else if (type == QLatin1String("on-uac") || type == QLatin1String("on-foreground-elevated")) {
        shell.showOnBlockDialog(session, type, title, text);
    } else if (type == QLatin1String("wait-uac")) {
        shell.showWaitUacDialog(session, type);
    } else if (type == QLatin1String("elevation-error")) {
        shell.showElevationError(session, type, title, text);
    } else if (type == QLatin1String("relay-hint") || type == QLatin1String("relay-hint2")) {
        showRelayHintDialog(session, type, title, text);
    } else if (text == QLatin1String("Connected, waiting for image...")) {
        showConnectedWaitingForImage(session, type, title, text);
    } else if (title == QLatin1String("Privacy mode")) {
        showPrivacyFailedDialog(session, type, title, text, link, hasRetry);
    } else {
        showMsgBox(session, type, title, text, link, hasRetry);
    }
}

// Shows the box and decides what happens to the automatic retry. With hasRetry the box gets a
// reconnect callback and a timer is started as well, so the session reconnects by whichever comes
// first.
void FfiModel::showMsgBox(const QUuid& session, const QString& type, const QString& title, const QString& text,
                          const QString& link, bool hasRetry, std::optional<bool> hasCancel) {
    auto ffi = lockParent();
    if (!ffi) return;
    SessionShell::MsgBox box{
        .sessionId = session, .type = type, .title = title, .text = text, .link = link, .hasCancel = hasCancel};
    if (hasRetry) {
        // The box may still be open when the model is gone, so its callback tests this guard
        // before it touches the model.
        Alive alive(m_parent);
        box.reconnect = [alive, this, session] {
            if (alive) reconnect(session, false);
        };
        // Read before reconnects is doubled below, so the seconds given to the box match the delay
        // of the timer started in this same call.
        box.reconnectTimeout = retryIntervalMs() / 1000;
    }
    ffi->shell().msgBox(box);
    // A box replaces the retry of the one before it, even when it offers none itself.
    retryTimer.stop();
    if (!hasRetry) {
        reconnects = 1;
        return;
    }
    // Successive boxes with a retry wait 1 s, 2 s, 4 s and so on. A box without one, or peer info
    // that brings displays, sets the count back to 1.
    retryTimer.startOnce(retryIntervalMs(), [this, session] { reconnect(session, false); });
    // Doubles while the interval stays below the longest one the timers take.
    if (reconnects * 1000 < kMaxIntervalMs) reconnects *= 2;
}

void FfiModel::reconnect(const QUuid& session, bool forceRelay) {
    // A retry still pending would otherwise reconnect the session again once it works.
    retryTimer.stop();
    auto ffi = lockParent();
    if (!ffi) return;
    (void)ffi->bridge().sessionReconnect(session, forceRelay);
    clearPermissions();
    SessionShell& shell = ffi->shell();
    // Old boxes are dismissed before the loading box opens; the other way round it would be closed
    // with them.
    shell.dismissAll();
    shell.showLoading(QStringLiteral("Connecting..."), [&shell] { shell.closeConnection(std::nullopt); });
}

// The user's choice arrives as forceRelay and goes straight to reconnect, the one caller here that
// can pass true.
void FfiModel::showRelayHintDialog(const QUuid& session, const QString& type, const QString& title,
                                   const QString& text) {
    auto ffi = lockParent();
    if (!ffi) return;
    Alive alive(m_parent);
    ffi->shell().showRelayHintDialog(session, type, title, text, [alive, this, session](bool forceRelay) {
        if (alive) reconnect(session, forceRelay);
    });
}

void FfiModel::showPrivacyFailedDialog(const QUuid& session, const QString& type, const QString& title,
                                       const QString& text, const QString& link, bool hasRetry) {
    // Just these two texts are held back; other privacy messages are shown at once.
    if (text != QLatin1String("no_need_privacy_mode_no_physical_displays_tip") &&
        text != QLatin1String("Enter privacy mode")) {
        showMsgBox(session, type, title, text, link, hasRetry);
        return;
    }
    auto ffi = lockParent();
    if (!ffi) return;
    Alive alive(m_parent);
    // The capture by value copies the strings, which matters because the parameters are references
    // that may be dead three seconds later.
    ffi->shell().timers().singleShot(kPrivacyBoxDelayMs, [=, this] {
        if (alive) showMsgBox(session, type, title, text, link, hasRetry);
    });
}

void FfiModel::showConnectedWaitingForImage(const QUuid& session, const QString& type, const QString& title,
                                            const QString& text) {
    // Once the first image has arrived there is nothing to wait for, so a late event opens no
    // dialog.
    if (!waitForFirstImage.value()) return;
    auto ffi = lockParent();
    if (!ffi) return;
    ffi->shell().showWaitingForImageDialog(session, type, title, text);
    waitForImageDialogShow.set(true);
    // One timer at a time: a second box within the delay must not type the OS password twice.
    Alive alive(m_parent);
    waitForImageTimer.startOnce(kWaitForImageMs, [alive, this, session] {
        // Both conditions are read when the timer fires, not when it starts: an image or a
        // renderer switch within the 1500 ms means that nothing is typed.
        if (!waitForFirstImage.value() || rendererSwitched) return;
        if (auto owner = alive.lock()) (void)owner->bridge().sessionInputOsPassword(session, QString());
    });
    (void)ffi->bridge().sessionOnWaitingForImageDialogShow(session);
}

}  // namespace quillmar::model

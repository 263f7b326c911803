/*
 * Keeps one session's connection state current and turns other session events into toasts, dialogs
 * and window actions. Events arrive through startEventListener, which picks the method to run; a
 * method that needs the parent locks it and drops that part of the work when the session object is
 * gone. Connection flags, permissions and cursor events are also recorded in cachedPeerData, and
 * handleCachedPeerData replays such a record through the same methods that serve live events.
 * Across a wait the code does not hold the parent, and it tests Alive before it touches the
 * session again.
 */
#include "ui/models/ffi_model.h"

#include <QCoreApplication>
#include <QJsonDocument>
#include <QMetaObject>

#include "libs/vorn_common/src/log/log.h"
#include "ui/common/shared_state.h"
#include "ui/generated_bridge/quillmar_impl.h"
#include "ui/models/cursor_model.h"
#include "ui/models/ffi.h"
#include "ui/models/image_model.h"
#include "ui/models/input_model.h"
#include "ui/models/native_model/platform_ffi.h"
#include "ui/models/session_shell.h"
#include "ui/models/unbuilt.h"
#include "ui/utils/spawn.h"
#include "ui/utils/timer.h"
#include "ui/utils/ui_instance.h"

namespace quillmar::model {

namespace {

constexpr const char* kTarget = "ui::models";

// Runs the dispatcher of a model whose session object may be gone by the time a global event
// comes.
QCoro::Task<> dispatchIfAlive(Alive alive, FfiModel* model, QJsonObject evt, QUuid sessionId, QString peerId) {
    // The test must come before the model pointer is used, since the pointer is raw and does not
    // keep the model alive. It covers the start of the dispatch only; a handler that suspends has
    // to test again by itself.
    if (!alive) co_return;
    co_await model->startEventListener(std::move(evt), sessionId, std::move(peerId));
}

}  // namespace

// The parent must already be lockable here, because its session id is read without a null test.
// The permissions pointer is taken from cachedPeerData, which works because that member is
// declared first and so is constructed first.
FfiModel::FfiModel(std::weak_ptr<FFI> parent) : permissions(cachedPeerData.permissions), m_parent(std::move(parent)) {
    clear();
    sessionId = lockParent()->sessionId;
}

FfiModel::~FfiModel() = default;

// Returns the model to its state before a peer is known. Replacing pi invalidates references into
// the old PeerInfo, and emptying the permissions also empties the cached ones, as both are one
// map. The session id, the view-only flag, the retry back-off and the cached cursor events stay as
// they are.
void FfiModel::clear() {
    pi = std::make_unique<PeerInfo>();
    secure.reset();
    direct.reset();
    retryTimer.stop();
    permissions->clear();
    waitForImageTimer.stop();
    timerScreenshot.stop();
}

// Refills the existing map instead of replacing the pointer, so cachedPeerData keeps seeing the
// same permissions. The argument must not be the model's own map, which is emptied before the copy
// starts.
void FfiModel::setPermissions(const Permissions& map) {
    permissions->clear();
    for (auto it = map.cbegin(); it != map.cend(); ++it) permissions->insert(it.key(), it.value());
}

void FfiModel::updateEventListener(QUuid session, QString peerId) {
    auto ffi = lockParent();
    if (!ffi) return;
    Alive alive(m_parent);
    FfiModel* model = this;
    // The callback stays registered after this method returns, so it captures a liveness test with
    // the raw model pointer, and the session and peer by value. It holds no shared pointer, which
    // would keep the session object alive for as long as the binding exists.
    native_model::PlatformFFI::of(ffi->instance())
        .setEventCallback([alive, model, session, peerId](const QJsonObject& evt) {
            return dispatchIfAlive(alive, model, evt, session, peerId);
        });
}

// Writes the flags to the cache for a later replay and to the live fields before it looks for the
// parent, so both are set even when the shared state cannot be reached. A peer without a
// registered state is skipped quietly.
void FfiModel::setConnectionType(const QString& peerId, bool isSecure, bool isDirect) {
    cachedPeerData.secure = isSecure;
    cachedPeerData.direct = isDirect;
    secure = isSecure;
    direct = isDirect;
    auto ffi = lockParent();
    if (!ffi) return;
    try {
        shared_state::ConnectionType& state = shared_state::ConnectionTypeState::find(ffi->instance(), peerId);
        state.setSecure(isSecure);
        state.setDirect(isDirect);
    } catch (const utils::InstanceNotFound&) {
    }
}

// Sets the id directly on the cursor model and tells no listener. An event without a textual id
// sets an empty one.
void FfiModel::updateLastCursorId(const QJsonObject& evt) {
    if (auto ffi = lockParent()) ffi->cursorModel->id = evt.value(QStringLiteral("id")).toString();
}

// Records the event before handing it on, so a replay has the cursors in the order they came. The
// parent is released before the wait, so that a pending cursor update does not prolong the session
// object's life.
QCoro::Task<> FfiModel::handleCursorData(QJsonObject evt) {
    cachedPeerData.cursorDataList.append(evt);
    auto ffi = lockParent();
    if (!ffi) co_return;
    CursorModel* cursor = ffi->cursorModel.get();
    ffi.reset();
    co_await cursor->updateCursorData(std::move(evt));
}

// Passes no id to the cursor model, so callers run updateLastCursorId first; both the dispatcher
// row and the replay keep that order.
void FfiModel::handleCursorId(const QJsonObject& evt) {
    cachedPeerData.lastCursorId = evt;
    if (auto ffi = lockParent()) ffi->cursorModel->updateCursorId();
}

void FfiModel::updatePermission(const QJsonObject& evt, const QString& peerId) {
    for (auto it = evt.begin(); it != evt.end(); ++it) {
        // The "name" entry is the event's own name, not a permission; every other non-empty key is
        // taken as one.
        if (it.key() == QLatin1String("name") || it.key().isEmpty()) continue;
        // Just the text "true" grants; a JSON true or any other value is stored as false. Keys the
        // event leaves out keep their earlier value, so {"name":"permission","keyboard":"false"}
        // changes the keyboard entry alone.
        permissions->insert(it.key(), it.value() == QJsonValue(QStringLiteral("true")));
    }
    // The shared keyboard state is written for default connections alone, and after the loop, so
    // that keyboard() already sees the new map.
    if (auto ffi = lockParent(); ffi && ffi->connType == ConnType::defaultConn) {
        try {
            shared_state::KeyboardEnabledState::find(ffi->instance(), peerId).set(keyboard());
        } catch (const utils::InstanceNotFound&) {
        }
    }
    VORN_DEBUG(kTarget, "updatePermission: {}", QJsonDocument(evt).toJson(QJsonDocument::Compact).toStdString());
    notifyListeners();
}

void FfiModel::updateBlockInputState(const QJsonObject& evt, const QString& peerId) {
    notifyListeners();
    auto ffi = lockParent();
    if (!ffi) return;
    try {
        // The text "on" sets the state to true; any other value, or a missing key, sets it to
        // false.
        shared_state::BlockInputState::find(ffi->instance(), peerId)
            .set(evt.value(QStringLiteral("input_state")) == QJsonValue(QStringLiteral("on")));
    } catch (const utils::InstanceNotFound&) {
    }
}

// The event's content is ignored: it just signals a change, and the current mode is read back from
// the session's options. The mode stays empty while the toggle is off; otherwise it is the stored
// implementation key, or the fallback below when none is stored.
QCoro::Task<> FfiModel::updatePrivacyMode(QJsonObject, QUuid session, QString peerId) {
    notifyListeners();
    Alive alive(m_parent);
    auto ffi = alive.lock();
    if (!ffi) co_return;
    try {
        QString mode;
        if (ffi->bridge().sessionGetToggleOptionSync(session, QStringLiteral("privacy-mode"))) {
            auto implKey = ffi->bridge().sessionGetOption(session, QStringLiteral("privacy-mode-impl-key"));
            // The parent is let go during the wait and locked again afterwards, because the
            // session may end while the option is being fetched.
            ffi.reset();
            const std::optional<QString> key = co_await implKey;
            ffi = alive.lock();
            if (!ffi) co_return;
            mode = key.value_or(QStringLiteral("privacy_mode_impl_mag"));
        }
        shared_state::PrivacyModeState::find(ffi->instance(), peerId).set(mode);
    } catch (const std::exception& e) {
        // A failed option request lands here before the shared state is written, so the previous
        // mode stays in place.
        VORN_DEBUG(kTarget, "updatePrivacyMode: {}", e.what());
    }
}

void FfiModel::cancelMsgBox(const QJsonObject& evt, const QUuid& session) {
    auto ffi = lockParent();
    if (!ffi) return;
    // The dialog tag joins the 36-character session id, a dash and the event's tag, so equal tags
    // of two sessions do not dismiss each other's dialogs.
    ffi->shell().dismissByTag(session.toString(QUuid::WithoutBraces) + u'-' +
                              evt.value(QStringLiteral("tag")).toString());
}

void FfiModel::handleToast(const QJsonObject& evt) {
    auto ffi = lockParent();
    if (!ffi) return;
    SessionShell& shell = ffi->shell();
    const QString type = evt.value(QStringLiteral("type")).toString(QStringLiteral("info"));
    const QString message = evt.value(QStringLiteral("text")).toString();
    const QJsonValue duration = evt.value(QStringLiteral("dur_msec"));
    // The duration must be a whole JSON number: 1500 is used as it is, while 1500.5, the text
    // "1500" or a missing key gives 2000.
    const int durationMs = duration.isDouble() ? duration.toInt(2000) : 2000;
    // An event without text asks for the loading toast, which takes no message, so the type plays
    // no part in it.
    if (message.isEmpty()) {
        shell.showLoadingToast(durationMs);
        return;
    }
    shell.showToast(shell.translate(message), durationMs, type.contains(QLatin1String("error")));
}

void FfiModel::handleSyncPeerOption(const QJsonObject& evt, const QString& peerId) {
    const QString key = evt.value(QStringLiteral("k")).toString();
    const QJsonValue value = evt.value(QStringLiteral("v"));
    if (key == QLatin1String("view-only")) {
        // Needs a JSON boolean, since toBool gives false for anything else, the text "true"
        // included.
        setViewOnly(peerId, value.toBool());
    } else if (key == QLatin1String("keyboard_mode")) {
        // The update is a task and this method cannot wait, so it is spawned to run on by itself.
        if (auto ffi = lockParent()) utils::spawn(ffi->inputModel->updateKeyboardMode(), "updateKeyboardMode");
    } else if (key == QLatin1String("input_source")) {
        if (auto ffi = lockParent()) ffi->shell().getInputSource(true);
    }
}

void FfiModel::setViewOnly(const QString& peerId, bool value) {
    auto ffi = lockParent();
    if (!ffi) return;
    // For a peer older than 1.2.0 the request is dropped whole, leaving both the cursor state and
    // viewOnly untouched. The comparison reads pi, so it depends on the peer information held at
    // the time of the call.
    if (ffi->shell().versionCmp(pi->version, QStringLiteral("1.2.0")) < 0) return;
    try {
        utils::Observable<bool>& show = shared_state::ShowRemoteCursorState::find(ffi->instance(), peerId);
        // View-only forces the remote cursor to be shown; leaving it goes back to the session's
        // stored option instead of simply hiding the cursor. This is set even when viewOnly itself
        // does not change.
        show.set(value ? true
                       : ffi->bridge().sessionGetToggleOptionSync(sessionId, QStringLiteral("show-remote-cursor")));
    } catch (const utils::InstanceNotFound&) {
    }
    if (value != viewOnly) {
        viewOnly = value;
        notifyListeners();
    }
}

void FfiModel::handleUseTextureRender(const QJsonObject& evt, const QUuid& session) {
    auto ffi = lockParent();
    if (!ffi) return;
    ffi->imageModel->setUseTextureRender(evt.value(QStringLiteral("v")) == QJsonValue(QStringLiteral("Y")));
    // The new renderer has shown no image yet, so the wait for a first image starts again. The
    // flags are set before the waiting dialog is shown.
    waitForFirstImage.set(true);
    rendererSwitched = true;
    showConnectedWaitingForImage(session, QStringLiteral("success"), QStringLiteral("Successful"),
                                 QStringLiteral("Connected, waiting for image..."));
}

// Takes the record by value, which matters in the loop below: handleCursorData appends to this
// model's own cursor list, and the loop must not walk a list that grows under it.
QCoro::Task<> FfiModel::handleCachedPeerData(CachedPeerData data, QString peerId) {
    Alive alive(m_parent);
    handleMsgBox(QJsonObject{{QStringLiteral("type"), QStringLiteral("success")},
                             {QStringLiteral("title"), QStringLiteral("Successful")},
                             {QStringLiteral("text"), QStringLiteral("Connected, waiting for image...")},
                             {QStringLiteral("link"), QString()}},
                 sessionId);
    // Spawned, so the replay of the peer information does not wait for the privacy option to be
    // fetched.
    utils::spawn(updatePrivacyMode(data.updatePrivacyMode, sessionId, peerId), "updatePrivacyMode");
    setConnectionType(peerId, data.secure, data.direct);
    co_await handlePeerInfo(data.peerInfo, peerId, true);
    // The session may have ended during the wait, and this model with it, so no member may be
    // touched before the test. The loop repeats it for the same reason.
    if (!alive) co_return;
    for (const QJsonObject& cursor : data.cursorDataList) {
        // The id goes in before the data, in the same order as for a live cursor_data event.
        if (auto ffi = lockParent()) ffi->cursorModel->id = cursor.value(QStringLiteral("id")).toString();
        co_await handleCursorData(cursor);
        if (!alive) co_return;
    }
    // Comes after the cursor data, so the last selected cursor wins over the ids set in the loop.
    // An empty object means that no cursor_id event was recorded.
    if (!data.lastCursorId.isEmpty()) {
        updateLastCursorId(data.lastCursorId);
        handleCursorId(data.lastCursorId);
    }
}

void FfiModel::handleMultipleWindowsSession(const QJsonObject& evt, const QUuid& session) {
    auto ffi = lockParent();
    if (!ffi) return;
    SessionShell& shell = ffi->shell();
    shell.showWindowsSessionsDialog(shell.translate(QStringLiteral("Multiple Windows sessions found")),
                                    shell.translate(QStringLiteral("Please select the session you want to connect to")),
                                    session, evt.value(QStringLiteral("windows_sessions")).toString());
}

void FfiModel::onUrlSchemeReceived(const QJsonObject& evt) {
    auto ffi = lockParent();
    if (!ffi) return;
    const QString url = evt.value(QStringLiteral("url")).toString().trimmed();
    SessionShell& shell = ffi->shell();
    // A link counts as done once the shell accepts it. One with the right prefix that the shell
    // refuses falls through and ends in bringing the window to the front.
    if (url.startsWith(ffi->bridge().mainUriPrefixSync()) && shell.handleUriLink(url)) return;
    if (url == QLatin1String("close")) {
        VORN_DEBUG(kTarget, "closing all instances");
        shell.closeAllWindows();
        return;
    }
    shell.bringToFront();
}

// A non-empty "msg" is shown as the outcome and ends the handling; without one the user is asked
// what to do with the picture. The answer goes back as "0:" and a path to save, "1" to copy or "2"
// to cancel.
void FfiModel::handleScreenshot(const QJsonObject& evt, const QUuid& session) {
    // Stopped before the parent test, so the timer ends with any reply, a failed one included.
    timerScreenshot.stop();
    auto ffi = lockParent();
    if (!ffi) return;
    SessionShell& shell = ffi->shell();
    const QString type = QStringLiteral("custom-nook-nocancel-hasclose");
    const QString title = QStringLiteral("Take screenshot");
    const QString message = evt.value(QStringLiteral("msg")).toString();
    if (!message.isEmpty()) {
        shell.msgBox({.sessionId = session, .type = type, .title = title, .text = message});
        return;
    }
    shell.dismissAll();
    Alive alive(m_parent);
    // The dialog's actions run after this method has returned, so they capture the liveness test
    // and a copy of the session id, not the model. With the session gone the answer is an already
    // finished empty text.
    auto handle = [alive, session](const QString& action) {
        if (auto owner = alive.lock()) return owner->bridge().sessionHandleScreenshot(session, action);
        return async::ready(QString());
    };
    const auto dismissAll = [alive] {
        if (auto owner = alive.lock()) owner->shell().dismissAll();
    };
    auto saveAs = [=] {
        dismissAll();
        // Queued, so the file dialog opens from the event loop after the dismissed dialog's
        // callback has returned, not inside it.
        QMetaObject::invokeMethod(
            QCoreApplication::instance(),
            [=] {
                auto owner = alive.lock();
                if (!owner) return;
                SessionShell& window = owner->shell();
                const QString fileName = QStringLiteral("screenshot_%1.png").arg(window.timers().nowMs() / 1000);
                const std::optional<QString> path =
                    window.askSaveFile(window.translate(QStringLiteral("Save as")), fileName, QStringLiteral("*.png"));
                // The parent is held while the file dialog is open and released here, so window
                // must not be used below this line.
                owner.reset();
                // Closing the file dialog without a choice is reported as a cancel, the same
                // answer as the cancel action gives.
                if (!path) {
                    (void)handle(QStringLiteral("2"));
                    return;
                }
                auto saved = handle(QStringLiteral("0:") + *path);
                // The callback keeps its own handle on the result to read it once settled. A
                // non-empty result is the failure text to show; an empty one means success, and an
                // error shows nothing.
                saved.onSettled([alive, saved, session] {
                    auto owner = alive.lock();
                    if (!owner || saved.error()) return;
                    const QString failure = saved.result();
                    if (!failure.isEmpty())
                        owner->shell().msgBox({.sessionId = session,
                                               .type = QStringLiteral("custom-nook-nocancel-hasclose-error"),
                                               .title = QStringLiteral("Take screenshot"),
                                               .text = failure});
                });
            },
            Qt::QueuedConnection);
    };
    auto copy = [=] {
        (void)handle(QStringLiteral("1"));
        dismissAll();
    };
    auto cancel = [=] {
        (void)handle(QStringLiteral("2"));
        dismissAll();
    };
    shell.showScreenshotDialog(type, title, {.saveAs = saveAs, .copy = copy, .cancel = cancel});
}

}  // namespace quillmar::model

// The session event dispatcher: the table of event names and their handlers.

#include "ui/models/ffi_model.h"

#include <QClipboard>
#include <QGuiApplication>
#include <QJsonArray>
#include <QJsonDocument>

#include "libs/vorn_common/src/log/log.h"
#include "ui/common/shared_state.h"
#include "ui/generated_bridge/quillmar_impl.h"
#include "ui/models/ab_model.h"
#include "ui/models/chat_model.h"
#include "ui/models/cm_file_model.h"
#include "ui/models/cursor_model.h"
#include "ui/models/ffi.h"
#include "ui/models/file_model.h"
#include "ui/models/printer_model.h"
#include "ui/models/quality_monitor_model.h"
#include "ui/models/server_model.h"
#include "ui/models/session_shell.h"
#include "ui/plugin/desc_ui.h"
#include "ui/plugin/event.h"
#include "ui/plugin/manager.h"
#include "ui/utils/spawn.h"
#include "ui/utils/ui_instance.h"

namespace quillmar::model {

namespace {

// Lets a change of the address books run to its end; its answer is not needed here.
QCoro::Task<> ignoreAnswer(QCoro::Task<bool> change) { co_await std::move(change); }

constexpr const char* kTarget = "ui::models";

// A missing key or a value that is not a text gives an empty string, so {"id": 5} reads as empty
// here; valueText is the one that would give "5".
QString textOf(const QJsonObject& evt, const char* key) { return evt.value(QLatin1String(key)).toString(); }

// A value compared with a text: only the same text matches (a JSON true is not "true").
bool isText(const QJsonObject& evt, const char* key, const char* expected) {
    // A missing key reads as undefined, which equals no text, so the answer is false for it even
    // when the expected text is empty.
    return evt.value(QLatin1String(key)) == QJsonValue(QLatin1String(expected));
}

// The value as a text: a text as it is, anything else in its JSON form (true -> "true").
QString valueText(const QJsonValue& value) {
    if (value.isString()) return value.toString();
    if (value.isBool()) return value.toBool() ? QStringLiteral("true") : QStringLiteral("false");
    // Seventeen significant digits are enough to tell any two doubles apart, and whole numbers of
    // ordinary size come out plain: 123456789 becomes "123456789", without a fraction or exponent.
    if (value.isDouble()) return QString::number(value.toDouble(), 'g', 17);
    // A missing key becomes the word "null", not an empty text, so a caller that must tell the two
    // apart has to test for the key first.
    if (value.isNull() || value.isUndefined()) return QStringLiteral("null");
    const QJsonDocument document = value.isArray() ? QJsonDocument(value.toArray()) : QJsonDocument(value.toObject());
    return QString::fromUtf8(document.toJson(QJsonDocument::Compact));
}

using Handler = std::function<QCoro::Task<>(FfiModel&, const QJsonObject&, const QUuid&, const QString&)>;

// Wraps a handler that completes at once.
template <class F>
Handler now(F f) {
    // The wrapped function runs before the task could suspend, so it may use its reference
    // arguments freely. If it throws, the exception ends up in the returned task and reaches
    // whoever awaits or spawned it.
    return [f](FfiModel& m, const QJsonObject& evt, const QUuid& sid, const QString& peer) -> QCoro::Task<> {
        f(m, evt, sid, peer);
        co_return;
    };
}

// Gives a row that must return a task something to return when there is nothing to wait for.
QCoro::Task<> completed() { co_return; }

bool isMainWindow(FFI& ffi) { return ffi.shell().isMainWindow(); }

// Tells the two window kinds that show a peer's screen or camera from the others; record_status
// uses it to skip the rest.
bool isSessionViewWindow(FFI& ffi) {
    const common::DesktopType type = ffi.shell().desktopType();
    return type == common::DesktopType::remote || type == common::DesktopType::viewCamera;
}

}  // namespace

// Builds the table on the first call and shares it among all models, so a row must take the model
// from its arguments and never capture one. Lookup goes from top to bottom and stops at the first
// equal name, so a second row with the same name would not be reached. Await::yes makes the
// dispatcher wait for the handler, while Await::no lets it run on alone. The header refers to the
// awaited rows by position, so inserting a row above them changes those numbers.
const std::vector<FfiModel::Row>& FfiModel::dispatchTable() {
    // Runs `f` with the parent session object, when there is one.
    const auto withParent = [](auto f) -> Handler {
        // The lock lasts for the whole call, so the reference is good inside the function but must
        // not be kept for later work. Without a parent the event is dropped.
        return now([f](FfiModel& m, const QJsonObject& evt, const QUuid& sid, const QString& peer) {
            if (auto ffi = m.lockParent()) f(*ffi, evt, sid, peer);
        });
    };
    using evt_t = const QJsonObject&;
    using sid_t = const QUuid&;
    using peer_t = const QString&;
    // clang-format off
    static const std::vector<Row> table{
        {"msgbox", Await::no, now([](FfiModel& m, evt_t e, sid_t s, peer_t) { m.handleMsgBox(e, s); })},
        {"toast", Await::no, now([](FfiModel& m, evt_t e, sid_t, peer_t) { m.handleToast(e); })},
        {"set_multiple_windows_session", Await::no,
         now([](FfiModel& m, evt_t e, sid_t s, peer_t) { m.handleMultipleWindowsSession(e, s); })},
        {"peer_info", Await::no,
         [](FfiModel& m, evt_t e, sid_t, peer_t p) { return m.handlePeerInfo(e, p, false); }},
        {"sync_peer_info", Await::no,
         [](FfiModel& m, evt_t e, sid_t s, peer_t p) { return m.handleSyncPeerInfo(e, s, p); }},
        {"sync_platform_additions", Await::no,
         now([](FfiModel& m, evt_t e, sid_t, peer_t) { m.handlePlatformAdditions(e); })},
        {"connection_ready", Await::no, now([](FfiModel& m, evt_t e, sid_t, peer_t p) {
             // Both flags travel as texts, so "true" sets one and everything else, a JSON true
             // included, clears it.
             m.setConnectionType(p, isText(e, "secure", "true"), isText(e, "direct", "true"));
         })},
        {"switch_display", Await::no,
         now([](FfiModel& m, evt_t e, sid_t s, peer_t p) { m.handleSwitchDisplay(e, s, p); })},
        {"cursor_data", Await::yes, [](FfiModel& m, evt_t e, sid_t, peer_t) {
             // The id is set before the task for the image data is created, so the cursor model
             // already carries the new id when it handles the data.
             m.updateLastCursorId(e);
             return m.handleCursorData(e);
         }},
        {"cursor_id", Await::no, now([](FfiModel& m, evt_t e, sid_t, peer_t) {
             // Must come first, as handleCursorId gives the cursor model no id of its own.
             m.updateLastCursorId(e);
             m.handleCursorId(e);
         })},
        {"cursor_position", Await::yes, [](FfiModel& m, evt_t e, sid_t, peer_t p) {
             auto ffi = m.lockParent();
             // Both branches have to give a task because the dispatcher awaits this row; without a
             // parent it is one that is already finished.
             return ffi ? ffi->cursorModel->updateCursorPosition(e, p) : completed();
         }},
        {"clipboard", Await::no, now([](FfiModel&, evt_t e, sid_t, peer_t) {
             // Needs no session object, so it works even when the parent is gone. Like other
             // clipboard access in Qt it belongs on the GUI thread.
             QGuiApplication::clipboard()->setText(textOf(e, "content"));
         })},
        {"permission", Await::no, now([](FfiModel& m, evt_t e, sid_t, peer_t p) { m.updatePermission(e, p); })},
        {"chat_client_mode", Await::no, withParent([](FFI& f, evt_t e, sid_t, peer_t) {
             // The chat model's task is spawned because withParent wraps functions that finish at
             // once.
             utils::spawn(f.chatModel->receive(f.chatModel->clientModeID(), textOf(e, "text")), "chat receive");
         })},
        {"chat_server_mode", Await::no, withParent([](FFI& f, evt_t e, sid_t, peer_t) {
             bool ok = false;
             // The id must be a text holding an integer: "12" is accepted, while "abc", an empty
             // text or the JSON number 12, which textOf turns into an empty text, just logs a line
             // and drops the message.
             const int id = textOf(e, "id").toInt(&ok);
             if (ok) utils::spawn(f.chatModel->receive(id, textOf(e, "text")), "chat receive");
             else VORN_DEBUG(kTarget, "chat_server_mode: the id is not an integer");
         })},
        {"file_dir", Await::no, withParent([](FFI& f, evt_t e, sid_t, peer_t) { f.fileModel->receiveFileDir(e); })},
        {"empty_dirs", Await::no,
         withParent([](FFI& f, evt_t e, sid_t, peer_t) { f.fileModel->receiveEmptyDirs(e); })},
        {"job_progress", Await::no, withParent([](FFI& f, evt_t e, sid_t, peer_t) {
             f.fileModel->jobController.tryUpdateJobProgress(e);
         })},
        {"job_done", Await::yes, [](FfiModel& m, QJsonObject e, QUuid, QString) -> QCoro::Task<> {
             // This lambda is a coroutine that outlasts its first suspension, so it takes the
             // event by value, unlike the rows that finish at once. After the wait it uses the
             // liveness test and the file model pointer, not the model reference.
             Alive alive(m.m_parent);
             auto ffi = alive.lock();
             if (!ffi) co_return;
             FileModel* files = ffi->fileModel.get();
             // Released so that a job waiting to finish does not keep the session object alive.
             ffi.reset();
             const bool done = co_await files->jobController.jobDone(std::move(e));
             // The file model belongs to the session object, so its raw pointer may be used again
             // only after the test. The refresh is skipped when jobDone answers false.
             if (done && alive) files->refreshAll();
         }},
        {"job_error", Await::no,
         withParent([](FFI& f, evt_t e, sid_t, peer_t) { f.fileModel->jobController.jobError(e); })},
        {"override_file_confirm", Await::no,
         withParent([](FFI& f, evt_t e, sid_t, peer_t) { f.fileModel->postOverrideFileConfirm(e); })},
        {"load_last_job", Await::no,
         withParent([](FFI& f, evt_t e, sid_t, peer_t) { f.fileModel->jobController.loadLastJob(e); })},
        {"update_folder_files", Await::no,
         withParent([](FFI& f, evt_t e, sid_t, peer_t) { f.fileModel->jobController.updateFolderFiles(e); })},
        {"add_connection", Await::no,
         withParent([](FFI& f, evt_t e, sid_t, peer_t) { f.serverModel->addConnection(e); })},
        {"on_client_remove", Await::no,
         withParent([](FFI& f, evt_t e, sid_t, peer_t) { f.serverModel->onClientRemove(e); })},
        {"update_quality_status", Await::no,
         withParent([](FFI& f, evt_t e, sid_t, peer_t) { f.qualityMonitorModel->updateQualityStatus(e); })},
        {"update_block_input_state", Await::no,
         now([](FfiModel& m, evt_t e, sid_t, peer_t p) { m.updateBlockInputState(e, p); })},
        {"update_privacy_mode", Await::no,
         [](FfiModel& m, evt_t e, sid_t s, peer_t p) { return m.updatePrivacyMode(e, s, p); }},
        {"show_elevation", Await::no, withParent([](FFI& f, evt_t e, sid_t, peer_t) {
             // Going through valueText accepts both a JSON true and the text "true", where isText
             // would take just the latter.
             f.serverModel->setShowElevation(valueText(e.value(QStringLiteral("show"))) == QLatin1String("true"));
         })},
        {"cancel_msgbox", Await::no, now([](FfiModel& m, evt_t e, sid_t s, peer_t) { m.cancelMsgBox(e, s); })},
        {"switch_back", Await::yes, [](FfiModel& m, QJsonObject e, QUuid s, QString) -> QCoro::Task<> {
             Alive alive(m.m_parent);
             auto ffi = alive.lock();
             if (!ffi) co_return;
             // The peer id may come as a number or a text; valueText gives the same digits for
             // both.
             const QString peerIdText = valueText(e.value(QStringLiteral("peer_id")));
             // The request is started while the parent is locked, then awaited without it, so the
             // wait does not prolong the session object's life.
             auto switched = ffi->bridge().sessionSwitchSides(s);
             ffi.reset();
             co_await switched;
             // The session may have closed while the sides were being switched, and then there is
             // no connection left to close here.
             ffi = alive.lock();
             if (!ffi) co_return;
             // Comes after the switch has completed. If the wait throws, this step is skipped and
             // the dispatcher logs the failure.
             ffi->shell().closeConnection(peerIdText);
         }},
        {"portable_service_running", Await::no, withParent([](FFI& f, evt_t e, sid_t, peer_t) {
             // A plain assignment that takes the text "true" alone as running.
             f.elevationModel->running = isText(e, "running", "true");
         })},
        {"on_url_scheme_received", Await::no,
         now([](FfiModel& m, evt_t e, sid_t, peer_t) { m.onUrlSchemeReceived(e); })},
        {"on_voice_call_waiting", Await::no,
         withParent([](FFI& f, evt_t, sid_t, peer_t) { f.chatModel->onVoiceCallWaiting(); })},
        {"on_voice_call_started", Await::no,
         withParent([](FFI& f, evt_t, sid_t, peer_t) { f.chatModel->onVoiceCallStarted(); })},
        {"on_voice_call_closed", Await::no,
         withParent([](FFI& f, evt_t e, sid_t, peer_t) { f.chatModel->onVoiceCallClosed(textOf(e, "reason")); })},
        {"on_voice_call_incoming", Await::no,
         withParent([](FFI& f, evt_t, sid_t, peer_t) { f.chatModel->onVoiceCallIncoming(); })},
        {"update_voice_call_state", Await::no,
         withParent([](FFI& f, evt_t e, sid_t, peer_t) { f.serverModel->updateVoiceCallState(e); })},
        {"fingerprint", Await::no, withParent([](FFI& f, evt_t e, sid_t, peer_t p) {
             try {
                 // The state is looked up per peer and throws when none is registered; the
                 // fingerprint is then dropped without a log line.
                 shared_state::FingerprintState::find(f.instance(), p).set(textOf(e, "fingerprint"));
             } catch (const utils::InstanceNotFound&) {
             }
         })},
        {"plugin_manager", Await::no, withParent([](FFI& f, evt_t e, sid_t, peer_t) {
             plugin::PluginManager::of(f.instance()).handleEvent(e);
         })},
        {"plugin_event", Await::no, now([](FfiModel& m, evt_t e, sid_t s, peer_t) {
             // The callback lets a plugin raise a message box through the same path as a msgbox
             // event. It holds the model by reference, so it must not be called after the model is
             // gone; the session id is a copy.
             plugin::event::handlePluginEvent(e, [&m, s](const QJsonObject& box) { m.handleMsgBox(box, s); });
         })},
        {"plugin_reload", Await::no,
         withParent([](FFI& f, evt_t e, sid_t, peer_t) { plugin::desc_ui::handleReloading(f.instance(), e); })},
        {"plugin_option", Await::no,
         withParent([](FFI& f, evt_t e, sid_t, peer_t) { plugin::desc_ui::handleOption(f.instance(), e); })},
        {"sync_peer_hash_password_to_personal_ab", Await::no, withParent([](FFI& f, evt_t e, sid_t, peer_t) {
             // Handled in the main window alone. The two key tests matter because valueText would
             // turn a missing id or hash into the text "null", which would then be stored as if it
             // were real.
             if (!isMainWindow(f) || !e.contains(QStringLiteral("id")) || !e.contains(QStringLiteral("hash"))) return;
             // The address books are reached through the global object, not the session that
             // received the event. The change runs on after this row has returned, and
             // ignoreAnswer drops its boolean.
             if (auto global = findGlobalFFI(f.instance()))
                 utils::spawn(ignoreAnswer(global->abModel->changePersonalHashPassword(valueText(e.value("id")),
                                                                                        valueText(e.value("hash")))),
                              "sync_peer_hash_password_to_personal_ab");
         })},
        {"cm_file_transfer_log", Await::no, withParent([](FFI& f, evt_t e, sid_t, peer_t) {
             // The log goes to the global object's file model instead of this session's, and is
             // dropped when there is no global object.
             if (auto global = findGlobalFFI(f.instance())) global->cmFileModel->onFileTransferLog(e);
         })},
        {"sync_peer_option", Await::no,
         now([](FfiModel& m, evt_t e, sid_t, peer_t p) { m.handleSyncPeerOption(e, p); })},
        {"follow_current_display", Await::no,
         now([](FfiModel& m, evt_t e, sid_t s, peer_t p) { m.handleFollowCurrentDisplay(e, s, p); })},
        {"use_texture_render", Await::no,
         now([](FfiModel& m, evt_t e, sid_t s, peer_t) { m.handleUseTextureRender(e, s); })},
        {"selected_files", Await::no, now([](FfiModel&, evt_t, sid_t, peer_t) {})},
        {"send_emptry_dirs", Await::no, now([](FfiModel&, evt_t, sid_t, peer_t) {})},
        {"record_status", Await::no, withParent([](FFI& f, evt_t e, sid_t, peer_t) {
             // Other window kinds ignore the status, so their recording model is left untouched.
             if (isSessionViewWindow(f)) f.recordingModel->updateStatus(isText(e, "start", "true"));
         })},
        {"printer_request", Await::no,
         withParent([](FFI& f, evt_t e, sid_t s, peer_t) { handlePrinterRequest(f, s, e); })},
        {"screenshot", Await::no, now([](FfiModel& m, evt_t e, sid_t s, peer_t) { m.handleScreenshot(e, s); })},
    };
    // clang-format on
    return table;
}

// Takes its arguments by value because an awaited handler receives references to them: the copies
// live in this coroutine until the handler is done, whatever the sender does with its own.
QCoro::Task<> FfiModel::startEventListener(QJsonObject evt, QUuid session, QString peerId) {
    const QString name = evt.value(QStringLiteral("name")).toString();
    for (const Row& row : dispatchTable()) {
        // Names are compared exactly, with upper and lower case told apart.
        if (name != QLatin1String(row.name)) continue;
        if (row.await == Await::no) {
            // This coroutine ends right after spawning, and its copies of the arguments end with
            // it. A handler in such a row that suspends must therefore own what it needs, as
            // updatePrivacyMode, handlePeerInfo and handleSyncPeerInfo do by taking their
            // parameters by value.
            utils::spawn(row.handler(*this, evt, session, peerId), std::string("handler of ") + row.name);
            co_return;
        }
        // A failing handler is turned into a warning, so the sender of the event sees a normal
        // completion and later events are still dispatched.
        try {
            co_await row.handler(*this, evt, session, peerId);
        } catch (const std::exception& e) {
            // The row is part of the static table, so its name can be read here even if the model
            // went away during the wait. No member may be used after the wait for that reason.
            VORN_WARN(kTarget, "handler of {}: {}", row.name, e.what());
        }
        co_return;
    }
    // An unknown name, or an event without a textual one, is logged for debugging and otherwise
    // ignored.
    VORN_DEBUG(kTarget, "Event is not handled in the fixed branch: {}", name.toStdString());
}

}  // namespace quillmar::model

// The session event dispatcher: every event name reaches its handler, in the fixed order, with
// text values compared as texts.

#include "ui/models/ffi_model.h"

#include <gtest/gtest.h>

#include <QClipboard>
#include <QGuiApplication>
#include <QJsonDocument>

#include <functional>
#include <string>

#include "tests/ui/models/support/session_fixture.h"
#include "tests/ui/support/run_task.h"
#include "ui/common/shared_state.h"
#include "ui/models/chat_model.h"
#include "ui/models/cm_file_model.h"
#include "ui/models/cursor_model.h"
#include "ui/models/ffi.h"
#include "ui/models/file_model.h"
#include "ui/models/image_model.h"
#include "ui/models/input_model.h"
#include "ui/models/quality_monitor_model.h"
#include "ui/models/server_model.h"
#include "ui/plugin/manager.h"
#include "ui/plugin/model.h"
#include "ui/utils/instance_registry.h"
#include "ui/utils/ui_instance.h"

namespace {

using namespace quillmar;
using quillmar::testing::SessionTest;

// The values are texts even where they hold numbers, flags or whole structures: "displays" and
// "features" are JSON inside a JSON text, so a handler has to decode them a second time. The two
// displays stand side by side, the second starting at x 1920 where the first ends. The version
// matters to the view-only test, which needs a peer that is not older than 1.2.0.
const char* const kPeerInfo =
    R"({"name":"peer_info","version":"1.3.0","username":"ann","hostname":"box","platform":"Linux",)"
    R"("sas_enabled":"false","current_display":"0","displays":"[{\"x\":0,\"y\":0,\"width\":1920,\"height\":1080},)"
    R"({\"x\":1920,\"y\":0,\"width\":1280,\"height\":720}]","features":"{\"privacy_mode\":true}",)"
    R"("resolutions":"[]","platform_additions":""})";

// One event and what must be true after it. The checks are lambdas outside the fixture class, so
// they get the running test as an argument and can use only its public members.
struct Row {
    std::string label;
    std::string event;
    std::function<void(SessionTest&)> check;
};

// GoogleTest finds this by argument-dependent lookup, so it has to stay in the namespace of Row.
// Without it a failing row would be printed as raw bytes instead of by its label.
void PrintTo(const Row& row, std::ostream* os) { *os << row.label; }

class DispatchRow : public SessionTest, public ::testing::WithParamInterface<Row> {};

// Each row gets a fresh session, one event, and then settle(), because some handlers finish later
// than the call that started them. The check runs after that, so it sees the final state. A row
// whose handler has no visible effect here, such as "selected_files", has an empty check and rests
// on the log assertion at the end.
TEST_P(DispatchRow, ReachesItsHandler) {
    start();
    event(GetParam().event);
    settle();
    GetParam().check(*this);
    // AnUnknownNameIsLogged expects this same wording to appear. Keep the two in step: if the
    // message changed and only that test were updated, this line would pass for every name,
    // handled or not.
    EXPECT_FALSE(loggedPart("Event is not handled in the fixed branch"));
}

// The texts of the last request of a kind that the session made of its window; none without one.
QStringList requested(SessionTest& t, const std::string& kind) {
    // A missing request gives a one-element list such as "no showToast" instead of a null pointer,
    // so the comparison in the row fails with a readable difference.
    const auto* request = t.window.last(kind);
    return request != nullptr ? request->args : QStringList{"no " + QString::fromStdString(kind)};
}

// clang-format off
INSTANTIATE_TEST_SUITE_P(Rows, DispatchRow, ::testing::Values(
    Row{"msgbox", R"({"name":"msgbox","type":"error","title":"T","text":"X","link":"","hasRetry":"false"})",
        [](SessionTest& t) { EXPECT_EQ(requested(t, "msgBox"), (QStringList{"error", "T", "X", ""})); }},
    Row{"toast", R"({"name":"toast","type":"info","text":"Hello"})", [](SessionTest& t) {
        EXPECT_EQ(requested(t, "showToast"), QStringList{"Hello"});
        // The event carries no "dur_msec", so this is the default duration.
        EXPECT_EQ(t.window.last("showToast")->durationMs, 2000);
    }},
    Row{"set_multiple_windows_session",
        R"({"name":"set_multiple_windows_session","windows_sessions":"[{\"sid\":\"1\",\"name\":\"Console\"}]"})",
        [](SessionTest& t) {
        // The title and the prompt come from the handler, while the session list is handed on as
        // text. Decoding the event once removes the backslashes, and the list itself is not parsed
        // on the way to the window.
        EXPECT_EQ(requested(t, "showWindowsSessionsDialog"),
                  (QStringList{"Multiple Windows sessions found", "Please select the session you want to connect to",
                               R"([{"sid":"1","name":"Console"}])"}));
    }},
    Row{"peer_info", kPeerInfo, [](SessionTest& t) {
        // This holds only because the row settled first: OnlyTheAwaitedRowsHoldTheDispatcher shows
        // the flag still unset right after the event.
        EXPECT_TRUE(t.ffi->ffiModel->pi->isSet.value());
        EXPECT_EQ(t.ffi->ffiModel->pi->hostname, "box");
    }},
    Row{"sync_peer_info", R"({"name":"sync_peer_info","displays":"[{\"x\":0,\"y\":0,\"width\":800,\"height\":600}]"})",
        [](SessionTest& t) { EXPECT_EQ(t.ffi->ffiModel->pi->displays.value().at(0).width, 800); }},
    Row{"sync_platform_additions", R"({"name":"sync_platform_additions","platform_additions":"{\"headless\":true}"})",
        [](SessionTest& t) { EXPECT_TRUE(t.ffi->ffiModel->pi->isHeadless()); }},
    Row{"connection_ready", R"({"name":"connection_ready","secure":"true","direct":"false"})", [](SessionTest& t) {
        // The state is kept per peer and holds words, not flags: the text "true" for "secure"
        // becomes "secure", and the text "false" for "direct" becomes "_relay".
        auto& type = shared_state::ConnectionTypeState::find(*t.instance, t.peerId);
        EXPECT_EQ(type.secure.value(), "secure");
        EXPECT_EQ(type.direct.value(), "_relay");
    }},
    Row{"connection_ready with JSON bools", R"({"name":"connection_ready","secure":true,"direct":true})",
        [](SessionTest& t) {
        // A JSON true is not equal to the text "true", so both fields count as not set: "secure"
        // ends as "insecure" and "direct" as false. Converting the values to bool before comparing
        // would break this row.
        EXPECT_EQ(shared_state::ConnectionTypeState::find(*t.instance, t.peerId).secure.value(), "insecure");
        EXPECT_FALSE(t.ffi->ffiModel->cachedPeerData.direct);
    }},
    Row{"switch_display", R"({"name":"switch_display","display":"0","x":"0","y":"0","width":"1","height":"1"})",
        [](SessionTest& t) { EXPECT_TRUE(t.loggedPart("switch_display: no display 0")); }},
    Row{"cursor_data", R"({"name":"cursor_data","id":"7","hotx":"1","hoty":"2","width":"1","height":"1","colors":"[1,2,3,4]"})",
        [](SessionTest& t) {
        // One event has three effects: the cursor becomes the current one, its image is cached
        // under the id as a text key, and the event data joins the list kept with the cached peer
        // data.
        EXPECT_EQ(t.ffi->cursorModel->id, "7");
        EXPECT_TRUE(t.ffi->cursorModel->cacheMap.count("7"));
        EXPECT_EQ(t.ffi->ffiModel->cachedPeerData.cursorDataList.size(), 1);
    }},
    Row{"cursor_id", R"({"name":"cursor_id","id":"5"})", [](SessionTest& t) {
        // No image for "5" was sent before, yet the id is still taken over. The cached peer data
        // keeps an object with the "id" field, not the bare id.
        EXPECT_EQ(t.ffi->cursorModel->id, "5");
        EXPECT_EQ(t.ffi->ffiModel->cachedPeerData.lastCursorId.value("id").toString(), "5");
    }},
    Row{"cursor_position", R"({"name":"cursor_position","x":"10","y":"20"})", [](SessionTest& t) {
        // The coordinates arrive as texts and are stored as numbers. The same event also raises
        // the per-peer flag that the remote cursor has moved.
        EXPECT_EQ(t.ffi->cursorModel->x, 10);
        EXPECT_TRUE(shared_state::RemoteCursorMovedState::find(*t.instance, t.peerId).value());
    }},
    Row{"clipboard", R"({"name":"clipboard","content":"copied there"})",
        [](SessionTest&) { EXPECT_EQ(QGuiApplication::clipboard()->text(), "copied there"); }},
    Row{"permission", R"({"name":"permission","keyboard":"false","":"true"})", [](SessionTest& t) {
        // The handler walks over the fields of the event, so it has to skip "name", which is the
        // event's own name, and the field with the empty key. The keyboard permission must reach
        // both the model and the shared state of the peer, which are separate copies.
        EXPECT_FALSE(t.ffi->ffiModel->keyboard());
        EXPECT_FALSE(t.ffi->ffiModel->permissions->contains("name"));
        EXPECT_FALSE(t.ffi->ffiModel->permissions->contains(""));
        EXPECT_FALSE(shared_state::KeyboardEnabledState::find(*t.instance, t.peerId).value());
    }},
    Row{"chat_client_mode", R"({"name":"chat_client_mode","text":"hi"})", [](SessionTest& t) {
        // Messages from this event are filed under the peer's id with connection id -1, so a
        // lookup with another connection id would not find them.
        const model::MessageBody* body = t.ffi->chatModel->messages.find({.peerId = t.peerId, .connId = -1});
        // A failed ASSERT leaves this lambda, not the test, so the log assertion after the check
        // still runs. It also keeps the next line from reading through a null pointer.
        ASSERT_NE(body, nullptr);
        EXPECT_EQ(body->messageList.at(0).text, "hi");
    }},
    Row{"chat_server_mode", R"({"name":"chat_server_mode","id":"3","text":"hi"})",
        [](SessionTest& t) { EXPECT_TRUE(t.logged("Failed to receive msg, peerId is null")); }},
    Row{"file_dir", R"({"name":"file_dir","is_local":"false","value":"{\"id\":0,\"path\":\"/h\",\"entries\":[]}"})",
        [](SessionTest& t) { EXPECT_EQ(t.ffi->fileModel->remoteController.homePath(), "/h"); }},
    Row{"empty_dirs", R"({"name":"empty_dirs","is_local":"false","value":"x"})",
        [](SessionTest& t) { EXPECT_TRUE(t.loggedPart("tryCompleteJob err: ")); }},
    Row{"job_progress", R"({"name":"job_progress"})",
        [](SessionTest& t) { EXPECT_TRUE(t.loggedPart("Failed to tryUpdateJobProgress, evt: ")); }},
    Row{"job_done", R"({"name":"job_done","id":"9"})",
        [](SessionTest& t) { EXPECT_EQ(t.script.count("session_read_local_dir_sync"), 1) << "both panes refresh"; }},
    Row{"job_error", R"({"name":"job_error","id":"9","err":"x"})",
        [](SessionTest& t) { EXPECT_TRUE(t.loggedPart("jobError {")); }},
    Row{"override_file_confirm", R"({"name":"override_file_confirm","id":"1"})",
        [](SessionTest& t) { EXPECT_EQ(t.ffi->fileModel->evtLoop.queue().size(), 1u); }},
    Row{"load_last_job", R"({"name":"load_last_job"})",
        [](SessionTest& t) { EXPECT_TRUE(t.loggedPart("load last job: ")); }},
    Row{"update_folder_files", R"({"name":"update_folder_files"})",
        [](SessionTest& t) { EXPECT_TRUE(t.loggedPart("update folder files: ")); }},
    Row{"add_connection", R"({"name":"add_connection"})",
        [](SessionTest& t) { EXPECT_TRUE(t.loggedPart("Failed to call loginRequest,error:")); }},
    Row{"on_client_remove", R"({"name":"on_client_remove"})",
        [](SessionTest& t) { EXPECT_TRUE(t.loggedPart("onClientRemove failed,error:")); }},
    Row{"update_quality_status", R"({"name":"update_quality_status","speed":"12kb/s"})",
        [](SessionTest& t) { EXPECT_EQ(t.ffi->qualityMonitorModel->data.speed, "12kb/s"); }},
    Row{"update_block_input_state", R"({"name":"update_block_input_state","input_state":"on"})",
        [](SessionTest& t) { EXPECT_TRUE(shared_state::BlockInputState::find(*t.instance, t.peerId).value()); }},
    Row{"update_privacy_mode", R"({"name":"update_privacy_mode"})", [](SessionTest& t) {
        EXPECT_EQ(shared_state::PrivacyModeState::find(*t.instance, t.peerId).value(), "");
    }},
    Row{"show_elevation", R"({"name":"show_elevation","show":"true"})",
        [](SessionTest& t) { EXPECT_TRUE(t.ffi->serverModel->showElevation()); }},
    Row{"show_elevation with a JSON true", R"({"name":"show_elevation","show":true})",
        [](SessionTest& t) { EXPECT_TRUE(t.ffi->serverModel->showElevation()); }},
    Row{"switch_back", R"({"name":"switch_back","peer_id":"123"})",
        [](SessionTest& t) { EXPECT_EQ(t.script.count("session_switch_sides"), 1); }},
    Row{"portable_service_running", R"({"name":"portable_service_running","running":"true"})",
        [](SessionTest& t) { EXPECT_TRUE(t.ffi->elevationModel->running); }},
    Row{"on_voice_call_waiting", R"({"name":"on_voice_call_waiting"})", [](SessionTest& t) {
        // The three call rows below start from a fresh session, so each status is the result of
        // its one event and not of a sequence.
        EXPECT_EQ(t.ffi->chatModel->voiceCallStatus.value(), model::VoiceCallStatus::waitingForResponse);
    }},
    Row{"on_voice_call_started", R"({"name":"on_voice_call_started"})", [](SessionTest& t) {
        EXPECT_EQ(t.ffi->chatModel->voiceCallStatus.value(), model::VoiceCallStatus::connected);
    }},
    Row{"on_voice_call_incoming in a session window", R"({"name":"on_voice_call_incoming"})", [](SessionTest& t) {
        // The event counts as handled but must leave the status as it was in a new session.
        // Compare the two rows above, which do move it.
        EXPECT_EQ(t.ffi->chatModel->voiceCallStatus.value(), model::VoiceCallStatus::notStarted);
    }},
    Row{"update_voice_call_state", R"({"name":"update_voice_call_state"})",
        [](SessionTest& t) { EXPECT_TRUE(t.loggedPart("updateVoiceCallState failed: ")); }},
    Row{"fingerprint", R"({"name":"fingerprint","fingerprint":"ab:cd"})", [](SessionTest& t) {
        EXPECT_EQ(shared_state::FingerprintState::find(*t.instance, t.peerId).value(), "ab:cd");
    }},
    Row{"plugin_manager", R"({"name":"plugin_manager","plugin_list":"[{\"source\":{\"name\":\"s\"},\"meta\":{\"id\":\"p\",\"name\":\"P\",\"version\":\"1\",\"author\":\"a\"},\"installed_version\":\"\"}]"})",
        [](SessionTest& t) { EXPECT_NE(plugin::PluginManager::of(*t.instance).getPlugin("p"), nullptr); }},
    Row{"plugin_event", R"({"name":"plugin_event","content":"{\"t\":\"MsgBox\",\"c\":{\"type\":\"info\",\"title\":\"P\",\"text\":\"Q\",\"link\":\"\"}}"})",
        [](SessionTest& t) { EXPECT_EQ(requested(t, "msgBox"), (QStringList{"info", "P", "Q", ""})); }},
    Row{"plugin_reload", R"({"name":"plugin_reload","id":"p","location":"host|main|settings|plugin","ui":"[{\"t\":\"Button\",\"c\":{\"key\":\"k\"}}]"})",
        [](SessionTest& t) { EXPECT_NE(plugin::model::getPluginModel(*t.instance, "p"), nullptr); }},
    Row{"plugin_option", R"({"name":"plugin_option","id":"p","location":"l","key":"k"})",
        [](SessionTest& t) { EXPECT_TRUE(t.loggedPart("Failed handleOption, \"value\" is missing or not a text")); }},
    Row{"sync_peer_hash_password_to_personal_ab outside the main window",
        R"({"name":"sync_peer_hash_password_to_personal_ab","id":"1","hash":"h"})",
        [](SessionTest& t) { EXPECT_FALSE(t.loggedPart("changePersonalHashPassword")); }},
    Row{"sync_peer_option", R"({"name":"sync_peer_option","k":"keyboard_mode","v":"map"})",
        [](SessionTest& t) { EXPECT_EQ(t.ffi->inputModel->keyboardMode, "map"); }},
    Row{"follow_current_display", R"({"name":"follow_current_display","display_idx":"1"})", [](SessionTest& t) {
        // The index text "1" becomes the number 1 in the peer info, and the core is told as well.
        // The core's argument is a list, so a single display is sent as "[1]".
        EXPECT_EQ(t.ffi->ffiModel->pi->currentDisplay, 1);
        EXPECT_EQ(t.script.callsOf("session_switch_display").at(0).args[2], "[1]");
    }},
    Row{"use_texture_render", R"({"name":"use_texture_render","v":"Y"})", [](SessionTest& t) {
        // Switching the renderer does more than store the option: it marks the switch and asks for
        // the waiting box again, with the same texts that a "success" message box event uses.
        EXPECT_TRUE(t.ffi->imageModel->useTextureRender);
        EXPECT_TRUE(t.ffi->ffiModel->rendererSwitched);
        EXPECT_EQ(requested(t, "showWaitingForImageDialog"),
                  (QStringList{"success", "Successful", "Connected, waiting for image..."}));
    }},
    Row{"selected_files", R"({"name":"selected_files"})", [](SessionTest&) {}},
    Row{"send_emptry_dirs", R"({"name":"send_emptry_dirs"})", [](SessionTest&) {}},
    Row{"record_status", R"({"name":"record_status","start":"true"})",
        [](SessionTest& t) { EXPECT_TRUE(t.ffi->recordingModel->start); }},
    Row{"printer_request", R"({"name":"printer_request","id":1,"path":"/tmp/x"})",
        [](SessionTest& t) { EXPECT_NE(t.window.last("showPrinterRequestDialog"), nullptr); }},
    Row{"screenshot", R"({"name":"screenshot"})", [](SessionTest& t) {
        // Without a "msg" field the event offers the screenshot dialog. With one it asks for a
        // plain message box, which the message box tests cover.
        EXPECT_EQ(requested(t, "showScreenshotDialog"),
                  (QStringList{"custom-nook-nocancel-hasclose", "Take screenshot"}));
    }}),
    quillmar::testing::ByLabel());
// clang-format on

class DispatcherTest : public SessionTest {};

// The message ends with the unknown name itself, so the exact text is compared here, while the
// rows above look for its fixed part.
TEST_F(DispatcherTest, AnUnknownNameIsLogged) {
    start();
    event(R"({"name":"no_such_event"})");
    EXPECT_TRUE(logged("Event is not handled in the fixed branch: no_such_event"));
}

// The parts of the tag are the type, title, text and empty link of the "msgbox" row, joined by
// dashes. No box was opened before, so the session passes the request on without checking that one
// exists.
TEST_F(DispatcherTest, ACancelledBoxIsClosedByItsTag) {
    start();
    event(R"({"name":"cancel_msgbox","tag":"error-T-X-"})");
    EXPECT_EQ(requested(*this, "dismissByTag"), QStringList{tagOf("error-T-X-")});
}

// The listener is called directly here, because its returned task shows what the event helper
// hides: whether the dispatcher has finished or is still held by a handler.
TEST_F(DispatcherTest, OnlyTheAwaitedRowsHoldTheDispatcher) {
    start();
    // peer_info waits for the core's "touch-mode" answer, but the dispatcher does not wait for it.
    auto notAwaited = quillmar::testing::start(
        ffi->ffiModel->startEventListener(QJsonDocument::fromJson(kPeerInfo).object(), ffi->sessionId, peerId));
    EXPECT_TRUE(notAwaited->done);
    // The task is done while the peer info is still unset, so its handler goes on by itself after
    // the dispatcher has returned. Code that runs after this event cannot rely on the peer info
    // being there.
    EXPECT_FALSE(ffi->ffiModel->pi->isSet.value());
    auto awaited = quillmar::testing::start(ffi->ffiModel->startEventListener(
        QJsonObject{{"name", "switch_back"}, {"peer_id", "123"}}, ffi->sessionId, peerId));
    // "switch_back" is awaited, so its task stays open until the handler has finished.
    EXPECT_FALSE(awaited->done);
    // One settle() completes both: the awaited task and the peer info handling that was left
    // running.
    settle();
    EXPECT_TRUE(awaited->done);
    EXPECT_TRUE(ffi->ffiModel->pi->isSet.value());
}

// The same event is sent twice and only the peer info between them differs. The first is ignored
// because no version is known, and the second is accepted because 1.3.0 is not older than 1.2.0.
TEST_F(DispatcherTest, ViewOnlyFollowsThePeerFromVersion120On) {
    start();
    event(R"({"name":"sync_peer_option","k":"view-only","v":true})");
    EXPECT_FALSE(ffi->ffiModel->viewOnly);  // no version yet: older than 1.2.0
    event(kPeerInfo);
    event(R"({"name":"sync_peer_option","k":"view-only","v":true})");
    EXPECT_TRUE(ffi->ffiModel->viewOnly);
    // Turning view-only on also turns on the display of the remote cursor for this peer, in the
    // shared state and not in the model.
    EXPECT_TRUE(shared_state::ShowRemoteCursorState::find(*instance, peerId).value());
}

// The window kind is set in the constructor, so it is already in force when a test body calls
// start().
class FileTransferWindow : public SessionTest {
  protected:
    FileTransferWindow() : SessionTest(QStringLiteral(R"({"type":2,"id":"123"})")) {
        window.desktopType = common::DesktopType::fileTransfer;
    }
};

// This is the event of the "record_status" row, which sets the flag in an ordinary session. Here
// the window kind makes the handler leave it alone.
TEST_F(FileTransferWindow, RecordStatusChangesNothing) {
    start({.isFileTransfer = true});
    event(R"({"name":"record_status","start":"true"})");
    EXPECT_FALSE(ffi->recordingModel->start);
}

// Two separate FFI objects exist in these tests: the session's own "ffi", and "globalFFI", which
// is registered under the global tag where handlers look it up. Keeping them apart lets a test
// tell which of the two received the data.
class MainWindow : public SessionTest {
  protected:
    MainWindow() : SessionTest(QString(), true) {
        globalFFI = model::FFI::create(*instance, makeShell());
        instance->component<utils::InstanceRegistry>().put(model::kGlobalFfiTag, globalFFI);
    }
    // As a member of the derived class it is released before the members of the base fixture,
    // whose instance it was created with.
    std::shared_ptr<model::FFI> globalFFI;
};

// The save call is the visible sign that the address book was reached. Outside the main window the
// same event must leave no trace of the change in the log, as its row above checks.
TEST_F(MainWindow, APersonalPasswordHashGoesToTheGlobalAddressBook) {
    start();
    event(R"({"name":"sync_peer_hash_password_to_personal_ab","id":"1","hash":"h"})");
    // Without a personal book the change answers false and still writes the cache.
    EXPECT_EQ(script.count("main_save_ab"), 1);
}

// Only the "hash" field is missing compared with the test before, so the count of 0 shows that the
// handler stops before it writes anything.
TEST_F(MainWindow, APasswordHashWithoutTheHashChangesNothing) {
    start();
    event(R"({"name":"sync_peer_hash_password_to_personal_ab","id":"1"})");
    EXPECT_EQ(script.count("main_save_ab"), 0);
}

// The blanks are trimmed before the comparison, so " close " acts as "close". The whole list of
// requests is compared, so nothing else may be asked of the window.
TEST_F(MainWindow, ALinkCloseWithBlanksAroundItClosesEveryWindow) {
    start();
    event(R"({"name":"on_url_scheme_received","url":" close "})");
    EXPECT_TRUE(logged("closing all instances"));
    EXPECT_EQ(window.kinds(), (std::vector<std::string>{"closeAllWindows"}));
}

// The "transfer" field is JSON inside a text, and its connId picks the job table. The job must
// appear under connection 4 of the global object and leave the session's own tables untouched.
TEST_F(MainWindow, TheFileTransferLogGoesToTheGlobalObject) {
    start();
    event(R"({"name":"cm_file_transfer_log","transfer":"{\"connId\":4,\"id\":1}"})");
    // This has to stop the test on failure, because the next line reads the entry for connection
    // 4.
    ASSERT_TRUE(globalFFI->cmFileModel->jobTablesByConn.contains(4));
    EXPECT_EQ(globalFFI->cmFileModel->jobTablesByConn.at(4)->value().size(), 1);
    EXPECT_FALSE(ffi->cmFileModel->jobTablesByConn.contains(4));
}

// The call is started first because a new session is already in the notStarted state. With the
// close event alone the test would pass even if its handler did nothing, which is why this is not
// one of the rows.
TEST_F(DispatcherTest, TheVoiceCallEndsWithItsCloseEvent) {
    start();
    event(R"({"name":"on_voice_call_started"})");
    event(R"({"name":"on_voice_call_closed","reason":"x"})");
    EXPECT_EQ(ffi->chatModel->voiceCallStatus.value(), model::VoiceCallStatus::notStarted);
}

}  // namespace

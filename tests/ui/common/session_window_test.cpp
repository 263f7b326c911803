// What a session's events bring up in the App's real window, where the session models ask their
// window for it: the dialogs, toasts and window actions as the user meets them.

#include "ui/common/window_session_shell.h"

#include <gtest/gtest.h>

#include <QJsonDocument>
#include <QLabel>

#include <functional>
#include <string>
#include <vector>

#include "tests/ui/models/support/peer_events.h"
#include "tests/ui/support/session_window_fixture.h"
#include "ui/common/widgets/mobile_actions_entry.h"
#include "ui/models/canvas_model.h"
#include "ui/models/ffi.h"
#include "ui/models/ffi_model.h"
#include "ui/models/image_model.h"
#include "ui/utils/instance_registry.h"

namespace {

using namespace quillmar;
using quillmar::testing::kTwoDisplays;
using quillmar::testing::peerInfo;
using quillmar::testing::SessionWindowTest;

// One event and what it must bring up. The check gets the fixture by reference because it is a
// plain function, not a member of the test.
struct Row {
    std::string label;
    std::string event;
    std::function<void(SessionWindowTest&)> check;
};

// GoogleTest finds this through the argument's namespace, so it has to stay beside Row. It prints
// the label of a failing row in place of raw bytes.
void PrintTo(const Row& row, std::ostream* os) { *os << row.label; }

class DispatchRow : public SessionWindowTest, public ::testing::WithParamInterface<Row> {};

TEST_P(DispatchRow, ReachesItsHandler) {
    start();
    event(GetParam().event);
    settle();
    GetParam().check(*this);
    // The check alone could miss an event that went down the wrong path; the absence of this log
    // line shows that the name was recognised.
    EXPECT_FALSE(loggedPart("Event is not handled in the fixed branch"));
}

// clang-format off
INSTANTIATE_TEST_SUITE_P(Rows, DispatchRow, ::testing::Values(
    Row{"msgbox", R"({"name":"msgbox","type":"error","title":"T","text":"X","link":"","hasRetry":"false"})",
        [](SessionWindowTest& t) { EXPECT_EQ(t.dialogTags(), QStringList{t.tagOf("error-T-X-")}); }},
    Row{"toast", R"({"name":"toast","type":"info","text":"Hello"})", [](SessionWindowTest& t) {
        auto* text = t.root.findChild<QLabel*>("sessionToastText");
        // Inside the lambda this returns from the lambda alone, and the log check of the test
        // still runs.
        ASSERT_NE(text, nullptr);
        EXPECT_EQ(text->text(), "Hello");
    }},
    Row{"set_multiple_windows_session",
        R"({"name":"set_multiple_windows_session","windows_sessions":"[{\"sid\":\"1\",\"name\":\"Console\"}]"})",
        [](SessionWindowTest& t) {
        EXPECT_EQ(t.dialogTags().size(), 1);
        EXPECT_EQ(t.buttons("dialogButton:Connect").size(), 1);
    }},
    Row{"plugin_event", R"({"name":"plugin_event","content":"{\"t\":\"MsgBox\",\"c\":{\"type\":\"info\",\"title\":\"P\",\"text\":\"Q\",\"link\":\"\"}}"})",
        [](SessionWindowTest& t) { EXPECT_EQ(t.dialogTags(), QStringList{t.tagOf("info-P-Q-")}); }},
    Row{"use_texture_render", R"({"name":"use_texture_render","v":"Y"})", [](SessionWindowTest& t) {
        // One event does three things: it turns texture rendering on, marks the renderer as
        // switched and opens the waiting box.
        EXPECT_TRUE(t.ffi->imageModel->useTextureRender);
        EXPECT_TRUE(t.ffi->ffiModel->rendererSwitched);
        EXPECT_EQ(t.dialogTags(), QStringList{t.tagOf("waiting-for-image")});
    }},
    Row{"printer_request", R"({"name":"printer_request","id":1,"path":"/tmp/x"})",
        [](SessionWindowTest& t) { EXPECT_EQ(t.dialogTags(), QStringList{"0"}); }},
    Row{"screenshot", R"({"name":"screenshot"})", [](SessionWindowTest& t) {
        // Compared as it stands, without tagOf(), and without the closing hyphen that a message
        // box's tag has.
        EXPECT_EQ(t.dialogTags(), QStringList{"custom-nook-nocancel-hasclose-Take screenshot-Take screenshot"});
    }}),
    quillmar::testing::ByLabel());
// clang-format on

class DispatcherTest : public SessionWindowTest {};

TEST_F(DispatcherTest, ACancelledBoxIsClosedByItsTag) {
    start();
    event(R"({"name":"msgbox","type":"error","title":"T","text":"X","link":"","hasRetry":"false"})");
    // The event names the tag without its session part, whereas the open dialog carries it, so the
    // handler has to complete the tag before it can find the box.
    event(R"({"name":"cancel_msgbox","tag":"error-T-X-"})");
    EXPECT_TRUE(dialogTags().isEmpty());
}
class MainWindow : public SessionWindowTest {
  protected:
    MainWindow() : SessionWindowTest(QString(), true) {
        // Needs the instance that the base constructor has made. The model is then registered
        // under the global tag, where code looking for the application-wide one can find it.
        globalFFI = model::FFI::create(*instance, makeShell());
        instance->component<utils::InstanceRegistry>().put(model::kGlobalFfiTag, globalFFI);
    }
    // Being a member of the derived class, this reference is released before the members of the
    // base fixture are destroyed.
    std::shared_ptr<model::FFI> globalFFI;
};

TEST_F(MainWindow, ALinkCloseWithBlanksAroundItClosesEveryWindow) {
    start();
    // The blanks around the word test that the link is trimmed before it is compared with "close".
    event(R"({"name":"on_url_scheme_received","url":" close "})");
    settle();
    EXPECT_TRUE(logged("closing all instances"));
    EXPECT_EQ(host.closed, std::vector<host_api::WindowId>{0});
}

class FfiTest : public SessionWindowTest {};

TEST_F(FfiTest, AFailedAddIsShownAndNothingStarts) {
    // Has to be set before start(), which adds the session. A text in the answer means failure and
    // ends the start before session_start is called.
    script.addResult = "Invalid ID";
    start();
    EXPECT_EQ(script.count("session_start"), 0);
    EXPECT_TRUE(logged("session_add_sync failed: Invalid ID"));
    // Spells out what a tag looks like: the session id without braces, then type, title, text and
    // link joined by hyphens.
    const QString tag = ffi->sessionId.toString(QUuid::WithoutBraces) + "-error-Connection Error-Invalid ID-";
    EXPECT_EQ(dialogTags(), QStringList{tag});
}

TEST_F(FfiTest, ASessionObjectThatOutlivesItsWindowLetsGoOfItsDialogs) {
    start();
    event(R"({"name":"msgbox","type":"error","title":"T","text":"X","link":"","hasRetry":"false"})");
    ASSERT_EQ(dialogTags().size(), 1);
    // Holds a second reference, so that resetting ffi below does not destroy the model while its
    // dialog is open. The instance then goes first, the reverse of the usual order.
    std::shared_ptr<model::FFI> kept = ffi;
    ffi.reset();
    instance.reset();
    EXPECT_FALSE(kept->instanceAlive());
    // No expectation follows: the point is that the model can be released, with a box once open,
    // after its instance is gone.
    kept.reset();
}

// A display of 2 by 2 pixels needs 2 * 2 * 4 = 16 bytes for an RGBA frame, which keeps the frames
// of these tests tiny.
const char* const kPeerInfo =
    R"({"name":"peer_info","version":"1.3.0","platform":"Linux","current_display":"0",)"
    R"("displays":"[{\"x\":10,\"y\":20,\"width\":2,\"height\":2}]","features":"{}","resolutions":"[]"})";

class ImageModelTest : public SessionWindowTest {
  protected:
    void SetUp() override {
        // The peer info must come after the start and before a frame, since it tells the size of
        // display 0.
        start();
        event(kPeerInfo);
    }
    void frame(size_t bytes, int display = 0) {
        // The bytes are stored first because the posted item names only the display; whoever
        // handles it has to fetch them from the script.
        script.frames[display] = std::vector<uint8_t>(bytes, 0x40);
        script.post(core::SessionStreamItem::rgba(display));
        settle();
    }
};

TEST_F(ImageModelTest, TheFirstFrameClosesTheWaitingBox) {
    event(
        R"({"name":"msgbox","type":"success","title":"Successful","text":"Connected, waiting for image...","link":"","hasRetry":"false"})");
    ASSERT_EQ(dialogTags(), QStringList{tagOf("waiting-for-image")});
    frame(16);
    EXPECT_TRUE(dialogTags().isEmpty());
    // Runs past the 1500 ms delay of the password, so the count of zero shows that the frame
    // stopped the timer and did not merely close the box.
    timers.advance(5000);
    settle();
    EXPECT_EQ(script.count("session_input_os_password"), 0);
}

class PeerInfoTest : public SessionWindowTest {};

TEST_F(PeerInfoTest, AnUnpluggedDisplayFallsBackToThePrimaryDisplay) {
    start();
    // Three displays with number 2 as the current one; the next event leaves two, so that index no
    // longer exists.
    event(peerInfo(R"([{"width":800},{"width":800},{"width":800}])", "2"));
    event(R"({"name":"sync_peer_info","displays":"[{\"width\":800},{\"width\":640}]"})");
    EXPECT_EQ(dialogTags(),
              QStringList{tagOf("custom-nook-nocancel-hasclose-info-Prompt-display_is_plugged_out_msg-")});
    // The primary display (2) is gone too: display 0.
    EXPECT_EQ(script.callsOf("session_switch_display").back().args[2], "[0]");
    // The cached peer info must follow the shorter list too, or a later reader of it would still
    // see three displays.
    EXPECT_EQ(ffi->ffiModel->cachedPeerData.peerInfo.value("displays").toString(), R"([{"width":800},{"width":640}])");
}

TEST_F(PeerInfoTest, NoDisplaysLeft) {
    start();
    event(peerInfo(kTwoDisplays));
    // An empty list is an error without a Cancel button, not a fall back to display 0.
    event(R"({"name":"sync_peer_info","displays":"[]"})");
    EXPECT_EQ(dialogTags(), QStringList{tagOf("nocancel-error-Prompt-No Displays-")});
}

TEST_F(PeerInfoTest, AllMyDisplaysSpreadThePeersDisplaysOverTheLocalScreens) {
    // The answers of the core are prepared before start(), so they hold from the first query on.
    script.useAllMyDisplays = "Y";
    script.multiUiSession = true;
    script.displays = R"([{"x":0,"y":0,"w":1920,"h":1080},{"x":1920,"y":0,"w":1280,"h":1024}])";
    start();
    event(peerInfo(kTwoDisplays, "1"));
    // The peer names display 1 as current, yet this window takes display 0, and display 1 is
    // handed to a new window on the other local screen.
    EXPECT_EQ(script.callsOf("session_switch_display").at(0).args[2], "[0]");
    EXPECT_EQ(ffi->ffiModel->pi->currentDisplay, 0);
    std::vector<QString> opened;
    // The host records other calls as well, so the requests to open a window are picked out by
    // name.
    for (const auto& call : host.calls)
        if (call.method == "open_monitor_session") opened.push_back(call.argument.toString());
    ASSERT_EQ(opened.size(), 1u);
    const QJsonObject request = QJsonDocument::fromJson(opened[0].toUtf8()).object();
    EXPECT_EQ(request.value("display").toInt(), 1);
    EXPECT_EQ(request.value("peer_id").toString(), "123");
    EXPECT_TRUE(request.contains("screen_rect"));
}

// The mobile-actions bar of a session: its buttons are the phone's back, home and recent apps.
class MobileActions : public SessionWindowTest {};

TEST_F(MobileActions, TheBarsButtonsAreThePhonesBackHomeAndRecentApps) {
    start();
    // No peer info event is sent in this test, so the platform and version that the bar depends on
    // are set by hand.
    ffi->ffiModel->pi->platform = "Android";
    ffi->ffiModel->pi->version = "1.3.8";
    const common::MobileActionsSession bar = common::mobileActionsSessionOf(ffi);
    bar.onBack();
    settle();
    bar.onHome();
    settle();
    bar.onApps();
    settle();
    // Gives a release that waits on a timer the time to go out before the list is read. Home and
    // recent apps both appear as a press and release of the wheel button.
    timers.advance(500);
    settle();
    std::vector<std::string> sent;
    for (const auto& call : script.callsOf("session_send_mouse")) sent.push_back(call.args[1]);
    EXPECT_EQ(sent,
              (std::vector<std::string>{R"({"type":"down","buttons":"back"})", R"({"type":"up","buttons":"back"})",
                                        R"({"type":"down","buttons":"wheel"})", R"({"type":"up","buttons":"wheel"})",
                                        R"({"type":"down","buttons":"wheel"})", R"({"type":"up","buttons":"wheel"})"}));
    // Changed after the bar was made: the bar has to read the scale at each call, not keep the
    // value it started with.
    ffi->canvasModel->scale = 1.5;
    EXPECT_EQ(bar.canvasScale(), 1.5);
}

}  // namespace

// The session object: adding and starting a session, the items of its stream, the replay of a
// moved tab, closing.

#include "ui/models/ffi.h"

#include <gtest/gtest.h>

#include <QJsonDocument>
#include <QJsonObject>

#include "tests/ui/models/support/session_fixture.h"
#include "tests/ui/support/run_task.h"
#include "ui/common/shared_state.h"
#include "ui/models/cursor_model.h"
#include "ui/models/desktop_render_texture.h"
#include "ui/models/ffi_model.h"
#include "ui/models/image_model.h"

namespace {

using namespace quillmar;
using quillmar::testing::runTask;
using quillmar::testing::SessionTest;
using vorn_common::log::Level;

// The tests drive one session object, ffi, from both ends: start() opens it with options, and
// script plays the core, recording each call with its arguments and posting the stream items that
// come back. window records the dialogs the session raises, and host records and answers the calls
// to other windows. Posted items are handled only once settle() has run, so a test posts, settles
// and then checks. What script, host.answer or the cached data should return has to be set before
// the step that asks for it.
class FfiTest : public SessionTest {};

// Values that differ from their defaults make a shifted argument visible: the forced relay arrives
// at index 7, the password at 8 and the connection token at 10. No event has come from the peer
// yet, so the ids of the canvas and cursor models must have been set by the start itself.
TEST_F(FfiTest, ANewSessionIsAddedWithItsOptionsAndStarted) {
    start({.password = QStringLiteral("pw"), .forceRelay = true, .connToken = QStringLiteral("tok")});
    const auto added = script.callsOf("session_add_sync");
    ASSERT_EQ(added.size(), 1u);
    EXPECT_EQ(added[0].args, (std::vector<std::string>{sid(), "123", "false", "false", "false", "false", "", "true",
                                                       "pw", "false", "tok"}));
    EXPECT_EQ(script.count("session_start"), 1);
    EXPECT_EQ(ffi->id, peerId);
    EXPECT_EQ(ffi->connType, model::ConnType::defaultConn);
    EXPECT_EQ(ffi->canvasModel->id, peerId);
    EXPECT_EQ(ffi->cursorModel->peerId, peerId);
}

// A display and a display list alone are not enough to attach to a running connection. Without
// tabWindowId the session is added as a new one and started by the plain call.
TEST_F(FfiTest, WithoutAWindowItMovedFromDisplaysDoNotSelectTheStream) {
    start({.display = 1, .displays = QList<int>{1}});
    EXPECT_EQ(script.count("session_add_sync"), 1);
    EXPECT_EQ(script.count("session_start"), 1);
    EXPECT_EQ(script.count("session_start_with_displays"), 0);
}

// A non-empty text from the add call is its error. The session then stops before session_start and
// passes that text on to the message box.
TEST_F(FfiTest, AFailedAddIsShownAndNothingStarts) {
    script.addResult = "Invalid ID";
    start();
    EXPECT_EQ(script.count("session_start"), 0);
    EXPECT_TRUE(logged("session_add_sync failed: Invalid ID"));
    ASSERT_EQ(window.kinds(), std::vector<std::string>{"msgBox"});
    EXPECT_EQ(window.requests[0].sessionId, ffi->sessionId);
    EXPECT_EQ(window.requests[0].args, (QStringList{"error", "Connection Error", "Invalid ID", ""}));
    // No reconnect is offered, because the session was never added.
    EXPECT_FALSE(window.requests[0].reconnect);
}

// With a source window and a display but no list, the session has nothing to attach with. It must
// stop before any call to the core, not fall back to adding a new session under the same peer.
TEST_F(FfiTest, OneDisplayFromAnotherWindowNeedsItsDisplayList) {
    start({.tabWindowId = 2, .display = 1});
    EXPECT_EQ(script.count("session_add_sync"), 0);
    EXPECT_EQ(script.count("session_add_existed_sync"), 0);
    EXPECT_EQ(script.count("session_start"), 0);
    EXPECT_TRUE(logged("Unreachable, failed to add existed session to 123, the displays is null while display is 1"));
}

// Here the window, the display and its list are all given, so the session joins the existing
// connection instead of adding its own.
TEST_F(FfiTest, OneDisplayFromAnotherWindowIsAttachedToTheConnection) {
    start({.tabWindowId = 2, .display = 1, .displays = QList<int>{1}});
    const auto attached = script.callsOf("session_add_existed_sync");
    ASSERT_EQ(attached.size(), 1u);
    // The peer id comes before the session id here, the reverse of session_add_sync. The displays
    // travel as JSON text, so the list holding 1 becomes "[1]".
    EXPECT_EQ(attached[0].args, (std::vector<std::string>{"123", sid(), "[1]", "false"}));
    EXPECT_EQ(script.callsOf("session_start_with_displays").at(0).args[2], "[1]");
    // No peer information has been posted, so the current display can only come from the start
    // options.
    EXPECT_EQ(ffi->ffiModel->pi->currentDisplay, 1);
}

// As with the plain add, a non-empty result is an error. The start call must not follow, since it
// would name a session the core did not attach.
TEST_F(FfiTest, AFailedAttachStopsTheStart) {
    script.addExistedResult = "no connection";
    start({.tabWindowId = 2, .display = 1, .displays = QList<int>{1}});
    EXPECT_EQ(script.count("session_start_with_displays"), 0);
    EXPECT_TRUE(logged("Unreachable, failed to add existed session to 123, no connection"));
}

// A source window without a display means the whole tab moves. The session is not added again,
// only started, and its state is fetched from the old window.
TEST_F(FfiTest, AMovedTabAsksItsOldWindowOnceAndClosesItsTabThere) {
    host.answer = [](const auto&) { return host_api::CallResult{QJsonValue(), QString()}; };
    start({.tabWindowId = 2});
    EXPECT_EQ(script.count("session_add_sync"), 0);
    EXPECT_EQ(script.count("session_start"), 1);
    // Two events show that the fetch is tied to the session and not to each event: one host call
    // must come out of both.
    script.postEvent(R"({"name":"unknown_a"})");
    script.postEvent(R"({"name":"unknown_b"})");
    settle();
    ASSERT_EQ(host.calls.size(), 1u);
    EXPECT_EQ(host.calls[0].target, 2);
    EXPECT_EQ(host.calls[0].method, "get_cached_session_data");
    // The argument is compared as text. That works because QJsonObject keeps its keys sorted, so
    // "close" is written before "id".
    EXPECT_EQ(host.calls[0].argument.toString(), R"({"close":true,"id":"123"})");
    EXPECT_TRUE(logged("Unreachable, the cached data is empty."));
}

// When only a display moves, the old window may still show others, so its tab must not be closed.
// The answer is a string that is no cached data, which is logged differently from the null answer
// of a moved tab.
TEST_F(FfiTest, AMovedDisplayKeepsTheOldWindowsTab) {
    host.answer = [](const auto&) { return host_api::CallResult{QJsonValue("not cached data"), QString()}; };
    start({.tabWindowId = 2, .display = 0, .displays = QList<int>{0}});
    script.postEvent(R"({"name":"unknown"})");
    settle();
    ASSERT_EQ(host.calls.size(), 1u);
    // The fallback of toBool is true, so a missing "close" key fails the check just as a true one
    // does.
    EXPECT_EQ(QJsonDocument::fromJson(host.calls[0].argument.toString().toUtf8())["close"].toBool(true), false);
    EXPECT_TRUE(logged("Unreachable, the cached data cannot be decoded."));
}

// The cached text is built by the same class that later decodes it, so the test covers the round
// trip as well as the replay. The chosen values differ from a fresh session: keyboard off, second
// display current, secure connection, cursor "9".
TEST_F(FfiTest, TheReplayRestoresTheSessionAndAsksForFreshPictures) {
    model::CachedPeerData cached;
    // The values are text, as in an event from the peer: current_display is "1", and the display
    // list is JSON inside a string.
    cached.peerInfo = QJsonObject{
        {"version", "1.3.0"},
        {"platform", "Linux"},
        {"current_display", "1"},
        {"displays", R"([{"x":0,"y":0,"width":800,"height":600},{"x":800,"y":0,"width":640,"height":480}])"},
        {"features", "{}"}};
    cached.permissions->insert("keyboard", false);
    cached.secure = true;
    cached.direct = true;
    cached.lastCursorId = QJsonObject{{"id", "9"}};
    const QString text = cached.toString();
    host.answer = [text](const auto&) { return host_api::CallResult{QJsonValue(text), QString()}; };
    start({.tabWindowId = 2});
    // The event's name does not matter. An unknown one is enough to have the cached data fetched
    // and replayed.
    script.postEvent(R"({"name":"unknown"})");
    settle();
    EXPECT_FALSE(ffi->ffiModel->keyboard());
    EXPECT_EQ(ffi->ffiModel->pi->displays.value().size(), 2);
    EXPECT_EQ(ffi->ffiModel->pi->currentDisplay, 1);
    EXPECT_TRUE(ffi->ffiModel->cachedPeerData.secure);
    // The security of the connection also has to reach the state shared under the peer id, which
    // is separate from the session's own cached copy.
    EXPECT_EQ(shared_state::ConnectionTypeState::find(*instance, peerId).secure.value(), "secure");
    EXPECT_EQ(ffi->cursorModel->id, "9");
    EXPECT_EQ(ffi->ffiModel->cachedPeerData.lastCursorId.value("id").toString(), "9");
    // Both requests must name display 1, the current one of the cached data, and not display 0.
    // Using at(0) makes a missing call throw and fail the test instead of reading past the end.
    EXPECT_EQ(script.callsOf("session_refresh").at(0).args[1], "1");
    EXPECT_EQ(script.callsOf("session_request_new_display_init_msgs").at(0).args[1], "1");
    // The waiting box was raised (the peer information then closes the session's dialogs).
    EXPECT_EQ(script.count("session_on_waiting_for_image_dialog_show"), 1);
}

// The refresh and the display's init messages are separate requests, and an error from the first
// must not keep the second from being sent.
TEST_F(FfiTest, TheReplayStillAsksForTheDisplaysInitWhenThePeerRefusesTheRefresh) {
    script.failRefresh = true;
    model::CachedPeerData cached;
    cached.peerInfo = QJsonObject{
        {"version", "1.3.0"},
        {"platform", "Linux"},
        {"current_display", "1"},
        {"displays", R"([{"x":0,"y":0,"width":800,"height":600},{"x":800,"y":0,"width":640,"height":480}])"},
        {"features", "{}"}};
    const QString text = cached.toString();
    host.answer = [text](const auto&) { return host_api::CallResult{QJsonValue(text), QString()}; };
    start({.tabWindowId = 2});
    script.postEvent(R"({"name":"unknown"})");
    settle();
    // Other calls to the core are filtered out, so only the order of these two counts. The refused
    // refresh is still recorded, because the call was made.
    std::vector<std::string> order;
    for (const auto& call : script.calls)
        if (call.op == "session_refresh" || call.op == "session_request_new_display_init_msgs")
            order.push_back(call.op + " " + call.args[1]);
    EXPECT_EQ(order, (std::vector<std::string>{"session_refresh 1", "session_request_new_display_init_msgs 1"}));
}

// Three frames for the same display are queued before any is handled. Each must lead to its own
// session_next_rgba, even though they share one slot.
TEST_F(FfiTest, EveryFrameIsReleasedOnce) {
    start();
    script.frames[0] = std::vector<uint8_t>(16, 1);
    for (int i = 0; i < 3; ++i) script.post(core::SessionStreamItem::rgba(0));
    settle();
    EXPECT_EQ(script.count("session_next_rgba"), 3);
}

// Two ways to have no picture: a reported size of 0, and a size of 8 with no bytes behind it. In
// both the slot must still be released, and no image may be made.
TEST_F(FfiTest, AnEmptySlotOrAMissingFrameIsReleasedAtOnce) {
    start();
    script.frameSize = 0;
    script.post(core::SessionStreamItem::rgba(1));
    settle();
    script.frameSize = 8;  // reported, but the reader finds none
    script.post(core::SessionStreamItem::rgba(1));
    settle();
    const auto released = script.callsOf("session_next_rgba");
    ASSERT_EQ(released.size(), 2u);
    EXPECT_EQ(released[1].args[1], "1");
    EXPECT_FALSE(ffi->imageModel->image());
}

// The word "close" is posted bare, not as JSON, and ends the event loop. For a frame that comes
// afterwards not even the size may be asked, so the count stays 0.
TEST_F(FfiTest, AfterCloseLaterItemsAreDroppedUnread) {
    start();
    script.postEvent("close");
    settle();
    EXPECT_TRUE(ffi->closed);
    EXPECT_TRUE(logged("Exit session event loop"));
    script.frames[0] = std::vector<uint8_t>(16, 1);
    script.post(core::SessionStreamItem::rgba(0));
    settle();
    EXPECT_EQ(script.count("session_get_rgba_size"), 0);
}

// A broken event must cost only itself. The permission event behind it shows that the loop is
// still reading, since it turns the keyboard off.
TEST_F(FfiTest, AnEventThatIsNotJsonIsLoggedAndTheStreamGoesOn) {
    start();
    script.postEvent("{not json");
    script.postEvent(R"({"name":"permission","keyboard":"false"})");
    settle();
    bool decodeLogged = false;
    // Only the two ends of the log line are compared. The end carries the rejected text, so a log
    // reader can see which event it was.
    for (const auto& line : logs.lines("ui::models"))
        decodeLogged |= line.starts_with("json.decode fail1(): ") && line.ends_with(", {not json");
    EXPECT_TRUE(decodeLogged);
    EXPECT_FALSE(ffi->ffiModel->keyboard());
}

// The item asks for a kind of texture that is not supported here, so it must not switch the
// display's control to it.
TEST_F(FfiTest, AGpuTextureWithoutGpuRenderingOnlyLogs) {
    start();
    script.post(core::SessionStreamItem::texture(0, true));
    settle();
    EXPECT_TRUE(logged("EventToUI_Texture display:0, gpuTexture:true"));
    EXPECT_TRUE(logged("the gpuTexture is not supported."));
    // A control for display 0 need not exist. The count is checked first because looking up a
    // missing key with [] would insert an empty entry and then dereference it.
    EXPECT_EQ(ffi->textureModel->controls.count(0) ? ffi->textureModel->controls[0]->isGpuTexture : false, false);
}

// A texture frame brings no pixels through the rgba path, yet it counts as the first image and has
// to end the waiting state.
TEST_F(FfiTest, APixelBufferTextureFrameSetsTheTypeAndRunsTheFirstFrameStep) {
    start();
    script.post(core::SessionStreamItem::texture(0, false));
    settle();
    ASSERT_TRUE(ffi->textureModel->controls.count(0));
    EXPECT_FALSE(ffi->textureModel->controls[0]->isGpuTexture);
    EXPECT_FALSE(ffi->ffiModel->waitForFirstImage.value());
}

// Without an image there is no canvas position worth keeping, so no option is written. The id is
// empty after closing, while the log line still names 123 and so must get the id before it is
// cleared.
TEST_F(FfiTest, ClosingWithoutAnImageSavesNoCanvasAndClosesTheSession) {
    start();
    runTask(ffi->close());
    EXPECT_EQ(script.count("session_set_ui_option"), 0);
    EXPECT_EQ(script.count("session_close"), 1);
    EXPECT_TRUE(ffi->id.isEmpty());
    EXPECT_TRUE(logged("model 123 closed"));
}

// With false the object closes on its own side only. The core's session stays open.
TEST_F(FfiTest, ClosingAMovedTabKeepsTheCoreSession) {
    start();
    runTask(ffi->close(false));
    EXPECT_EQ(script.count("session_close"), 0);
    EXPECT_TRUE(ffi->closed);
}

TEST_F(FfiTest, ClosingAfterAnImageSavesTheCanvasFirst) {
    start();
    event(R"({"name":"peer_info","version":"1.3.0","platform":"Linux","current_display":"0",)"
          R"("displays":"[{\"x\":0,\"y\":0,\"width\":2,\"height\":2}]","features":"{}"})");
    // The frame fits the 2 by 2 display of the peer information: 2 * 2 pixels of 4 bytes are 16
    // bytes.
    script.frames[0] = std::vector<uint8_t>(16, 200);
    script.post(core::SessionStreamItem::rgba(0));
    settle();
    ASSERT_TRUE(ffi->imageModel->image());
    ASSERT_EQ(ffi->ffiModel->rect, QRectF(0, 0, 2, 2));
    runTask(ffi->close());
    // The peer's description goes; the display rectangle stays for the view until the next one.
    EXPECT_TRUE(ffi->ffiModel->pi->displays.value().isEmpty());
    EXPECT_EQ(ffi->ffiModel->rect, QRectF(0, 0, 2, 2));
    const auto saved = script.callsOf("session_set_ui_option");
    ASSERT_EQ(saved.size(), 1u);
    EXPECT_EQ(saved[0].args[1], "canvas");
    const QJsonObject canvas = QJsonDocument::fromJson(QByteArray::fromStdString(saved[0].args[2])).object();
    // QJsonObject returns its keys sorted, so the expected list is alphabetical whatever order
    // they were written in.
    EXPECT_EQ(canvas.keys(), (QStringList{"currentDisplay", "scale", "xCanvas", "xCursor", "yCanvas", "yCursor"}));
    EXPECT_FALSE(ffi->imageModel->image());
    EXPECT_EQ(script.count("session_close"), 1);
}

// The test drops its own reference while close() is still under way. The running close has to keep
// the session alive until the core's session is closed.
TEST_F(FfiTest, CloseFinishesAlthoughThePageLetsGo) {
    start();
    // The name is qualified because the fixture's own start(), which opens a session, would be
    // found first.
    auto closing = quillmar::testing::start(ffi->close());
    ffi.reset();
    settle();
    EXPECT_TRUE(closing->done);
    EXPECT_EQ(script.count("session_close"), 1);
}

}  // namespace

namespace {

// The session must not keep its window alive. Once the window is gone, asking for its shell throws
// instead of returning a dangling reference.
TEST_F(FfiTest, ASessionObjectThatOutlivesItsWindowLetsGoOfItsShell) {
    start();
    std::shared_ptr<model::FFI> kept = ffi;
    ffi.reset();
    instance.reset();
    EXPECT_FALSE(kept->instanceAlive());
    EXPECT_THROW(kept->shell(), std::logic_error);
    // Letting go here, inside the test, runs the destructor while the window is already gone.
    kept.reset();
}

}  // namespace

// Sessions' input reaching the simulated peers: the record of every row as sent, the peer's
// cursor, buttons and typed text while it grants the keyboard, the current session, and print
// jobs with the user's answer.

#include <gtest/gtest.h>

#include <QFile>

#include <filesystem>
#include <functional>
#include <ostream>
#include <string>
#include <vector>

#include "tests/host/core/session/session_harness.h"

namespace quillmar::core::testing {
namespace {

using nlohmann::json;
namespace harness = quillmar::testing;

constexpr const char* kPeer = "123456789";
// Display 0 is 64 x 48 in the peer's blue; display 1 beside it 32 x 24 in green.
const char* kTwoDisplays = R"({"fps": 10, "displays": [{"width": 64, "height": 48},
    {"x": 64, "width": 32, "height": 24, "colour": "#00ff00"}]})";

std::string textOf(const QUuid& session) { return session.toString(QUuid::WithoutBraces).toStdString(); }

// The pixel (x, y) of a BGRA frame `width` wide, as 0xRRGGBB.
uint32_t pixelOf(const std::vector<uint8_t>& frame, int64_t width, int64_t x, int64_t y) {
    // Rows are taken as packed without padding. In a frame 64 wide, pixel (30, 20) starts at byte
    // (20 * 64 + 30) * 4 = 5240, with blue first and red third.
    size_t at = (size_t(y) * size_t(width) + size_t(x)) * 4;
    // A short frame, including the empty one `readFrame` gives when there is nothing to read,
    // yields a value above 0xffffff. It cannot equal a real colour, so the comparison fails
    // instead of reading past the end.
    if (frame.size() < at + 4) return 0xdeadbeef;
    return uint32_t(frame[at + 2]) << 16 | uint32_t(frame[at + 1]) << 8 | frame[at];
}

// The helpers act on the `session` member at the time of the call, so a test that assigns a new id
// redirects them all. `connect` has to run first, as it creates `impl`.
class InputTest : public SessionTest {
  protected:
    // Builds a whole new core, so calling it a second time would also replace the simulated peer
    // and its state.
    Heard& connect(const std::string& peer) {
        make(onePeer(kPeer, peer));
        add(session, kPeer);
        return start(session, kPeer);
    }
    // Expects the message to be accepted, which says nothing about whether the peer acted on it.
    // Tests of refused messages call `errorOf` themselves. The settling inside `errorOf` lets the
    // peer handle the message before its state is read.
    void mouse(const std::string& msg) {
        EXPECT_EQ(errorOf(impl->sessionSendMouse(session, QString::fromStdString(msg))), "");
    }
    void key(const char* character, int32_t usbHid, bool down) {
        await(impl->sessionHandleUiKeyEvent(session, QString::fromUtf8(character), usbHid, 0, down));
    }
    json peerState() { return control.state(kPeer); }
    std::vector<harness::PeerCall> input() { return control.input(kPeer, textOf(session)); }

    QUuid session = QUuid::createUuid();
};

// The texts have irregular spacing on purpose of the comparison: `msg` is compared as a string, so
// parsing and writing it out again on the way would show as a difference.
TEST_F(InputTest, ThePeerRecordsEveryInputRowInOrderWithItsTextsUnchanged) {
    connect("{}");
    const std::string move = R"({"buttons":"" ,"type":"","x":"12","y":"7", "shift":"true"})";
    const std::string pinch = R"({"k":"touch","v":{"t":"scale","v":-3}})";
    impl->sessionEnterOrLeave(session, true);
    await(impl->setCurSessionId(session));
    mouse(move);
    await(impl->sessionSendPointer(session, QString::fromStdString(pinch)));
    key("a", 4, true);
    await(impl->sessionHandleUiRawKeyEvent(session, QStringLiteral("b"), 'b', 56, 2, false));
    // The flags after the name are down, press, alt, ctrl, shift and command, so this is a key
    // going down with ctrl.
    await(impl->sessionInputKey(session, QStringLiteral("VK_A"), true, false, false, true, false, false));
    await(impl->sessionInputString(session, QStringLiteral("hé")));
    impl->sessionEnterOrLeave(session, false);
    // The enter-or-leave call returns no future to await, so the last row needs a settle before
    // the record is read.
    settle();

    const std::vector<std::pair<std::string, json>> expected = {
        {"session_enter_or_leave", {{"enter", true}}},
        {"set_cur_session_id", json::object()},
        {"session_send_mouse", {{"msg", move}}},
        {"session_send_pointer", {{"msg", pinch}}},
        {"session_handle_ui_key_event", {{"character", "a"}, {"usbHid", 4}, {"lockModes", 0}, {"downOrUp", true}}},
        {"session_handle_ui_raw_key_event",
         {{"name", "b"}, {"platformCode", 98}, {"positionCode", 56}, {"lockModes", 2}, {"downOrUp", false}}},
        {"session_input_key",
         {{"name", "VK_A"},
          {"down", true},
          {"press", false},
          {"alt", false},
          {"ctrl", true},
          {"shift", false},
          {"command", false}}},
        {"session_input_string", {{"value", "hé"}}},
        {"session_enter_or_leave", {{"enter", false}}},
    };
    auto rows = input();
    // Has to stop the test on a mismatch, since the loop indexes both lists by the same position.
    ASSERT_EQ(rows.size(), expected.size());
    for (size_t i = 0; i < rows.size(); ++i) {
        EXPECT_EQ(rows[i].op, expected[i].first) << i;
        EXPECT_EQ(rows[i].args, expected[i].second) << i;
        EXPECT_EQ(rows[i].session, textOf(session));
    }
    // The input is kept apart from the other calls, and can be cleared.
    for (const auto& call : control.calls(kPeer)) EXPECT_NE(call.op, "session_send_mouse");
    // The third argument clears the record along with reading it.
    control.input(kPeer, textOf(session), true);
    EXPECT_TRUE(input().empty());
}

// At 10 frames a second a new picture is due every 100 ms, which is why the test advances by that
// much before it looks. A frame has to be handed back through `readFrame` before the display's
// next one is delivered.
TEST_F(InputTest, AMoveThenAClickMovesThePeersCursorAndTheNextFrameShowsItThere) {
    auto& heard = connect(kTwoDisplays);
    ASSERT_EQ(heard.frames(0), 1);
    readFrame(session, 0);
    mouse(R"({"buttons":"","type":"","x":"30","y":"20"})");
    // Button messages carry 0, 0 as their position, and the peer does not take that as a move: the
    // cursor is still at (30, 20) afterwards.
    mouse(R"({"buttons":"left","type":"down","x":"0","y":"0"})");
    EXPECT_EQ(peerState()["buttons"], json::array({"left"}));
    mouse(R"({"buttons":"left","type":"up","x":"0","y":"0"})");
    auto state = peerState();
    EXPECT_EQ(state["cursor"]["x"], 30);
    EXPECT_EQ(state["cursor"]["y"], 20);
    EXPECT_EQ(state["buttons"], json::array());

    advance(std::chrono::milliseconds(100));
    ASSERT_EQ(heard.frames(0), 2);
    auto frame = readFrame(session, 0);
    // White on the peer's dark blue, its top-left corner at the cursor.
    EXPECT_EQ(pixelOf(frame, 64, 30, 20), 0xffffffu);
    // The cursor is a square of `kCursorSide` pixels, so its last pixel lies at side - 1 from the
    // corner. The pixel to the left of the corner, checked next, keeps the background.
    EXPECT_EQ(pixelOf(frame, 64, 30 + peer::kCursorSide - 1, 20 + peer::kCursorSide - 1), 0xffffffu);
    EXPECT_EQ(pixelOf(frame, 64, 29, 20), 0x3366ccu);

    // Onto the second display: its frames show the cursor at its own coordinates, the first's no more.
    await(impl->sessionSwitchDisplay(true, session, {0, 1}));
    // Coordinates in messages span the whole desktop. The second display starts at x = 64, so 70
    // becomes column 6 of its own frame, while column 5 is still background.
    mouse(R"({"x":"70","y":"10"})");
    // The frames out were drawn before the move: handed back, the next ones come.
    readFrame(session, 0);
    readFrame(session, 1);
    advance(std::chrono::milliseconds(100));
    auto second = readFrame(session, 1);
    EXPECT_EQ(pixelOf(second, 32, 6, 10), 0x000000u);  // black on green
    EXPECT_EQ(pixelOf(second, 32, 5, 10), 0x00ff00u);
    // The first display is read again to show that the cursor was removed from where it had been,
    // not merely drawn a second time.
    auto first = readFrame(session, 0);
    EXPECT_EQ(pixelOf(first, 64, 30, 20), 0x3366ccu);
}

// The peer outlives the session, so a button or key whose release was not sent would otherwise
// remain pressed for whoever connects next.
TEST_F(InputTest, AButtonAndAKeyHeldWhenASessionClosesAreUpAtThePeerInTheNextSession) {
    connect(kTwoDisplays);
    mouse(R"({"buttons":"left","type":"down","x":"0","y":"0"})");
    key("a", 4, true);
    auto held = peerState();
    EXPECT_EQ(held["buttons"], json::array({"left"}));
    EXPECT_EQ(held["keys"], json::array({"hid:4"}));
    await(impl->sessionClose(session));

    // The second session is added and started by hand. `connect` would build a new core, and the
    // test would then look at a fresh peer that had nothing pressed.
    session = QUuid::createUuid();
    add(session, kPeer);
    start(session, kPeer);
    auto next = peerState();
    EXPECT_EQ(next["buttons"], json::array());
    EXPECT_EQ(next["keys"], json::array());
    // The next session's own presses are held as before.
    key("b", 5, true);
    EXPECT_EQ(peerState()["keys"], json::array({"hid:5"}));
}

TEST_F(InputTest, MovesStayOnThePeersDisplaysAndPansMoveTheCursorToo) {
    connect(kTwoDisplays);
    // The displays together are 64 + 32 = 96 wide, so x = 500 is limited to 95. That column
    // belongs to the second display, which is 24 high, so y = 40 becomes 23, although 40 would fit
    // on the first.
    mouse(R"({"x":"500","y":"40"})");
    EXPECT_EQ(peerState()["cursor"]["x"], 95);
    EXPECT_EQ(peerState()["cursor"]["y"], 23);
    // The x value does not fit in 32 bits; it has to end at the left edge and not wrap round to
    // some other position.
    mouse(R"({"x":"-99999999999","y":"-5"})");
    EXPECT_EQ(peerState()["cursor"]["x"], 0);
    EXPECT_EQ(peerState()["cursor"]["y"], 0);
    // `pan_start` gives a position and `pan_update` a distance from there: (10, 10) and then (4,
    // 5) end at (14, 15).
    await(impl->sessionSendPointer(session,
                                   QStringLiteral(R"({"k":"touch","v":{"t":"pan_start","v":{"x":10,"y":10}}})")));
    await(
        impl->sessionSendPointer(session, QStringLiteral(R"({"k":"touch","v":{"t":"pan_update","v":{"x":4,"y":5}}})")));
    EXPECT_EQ(peerState()["cursor"]["x"], 14);
    EXPECT_EQ(peerState()["cursor"]["y"], 15);
}

// The text grows step by step: "h", "hi", "hii", back to "hi" by the backspace, then the line
// break, "A" because shift is set, a space, "wörld" and "!". The release of "h" adds nothing.
// Backspace and return come with an empty character, so the peer has to know them by their key
// code.
TEST_F(InputTest, KeysAndTextsBecomeThePeersTypedText) {
    connect("{}");
    key("h", 0x0b, true);
    key("h", 0x0b, false);
    key("i", 0x0c, true);
    key("i", 0x0c, true);  // a repeat comes down again
    key("", 0x2a, true);   // backspace
    key("", 0x28, true);   // return
    await(impl->sessionInputKey(session, QStringLiteral("VK_A"), false, true, false, false, true, false));
    await(impl->sessionInputKey(session, QStringLiteral("VK_SPACE"), false, true, false, false, false, false));
    await(impl->sessionInputString(session, QStringLiteral("wörld")));
    await(impl->sessionHandleUiRawKeyEvent(session, QStringLiteral("!"), '!', 10, 0, true));
    EXPECT_EQ(peerState()["typed"], "hi\nA wörld!");
}

// The permission decides what the peer does with input, not whether the input arrives. The two
// mouse messages, the key and the text make the four recorded rows, although cursor, buttons and
// typed text are untouched.
TEST_F(InputTest, WithoutTheKeyboardPermissionThePeerRecordsInputButDoesNotActOnIt) {
    connect(R"({"permissions": {"keyboard": false}, "fps": 10})");
    mouse(R"({"x":"40","y":"30"})");
    mouse(R"({"type":"down","buttons":"left"})");
    key("a", 4, true);
    await(impl->sessionInputString(session, QStringLiteral("text")));
    auto state = peerState();
    EXPECT_EQ(state["cursor"]["x"], 0);
    EXPECT_EQ(state["buttons"], json::array());
    EXPECT_EQ(state["typed"], "");
    EXPECT_EQ(input().size(), 4u);
    // Granted again, the next input acts; taken away, it stops.
    control.setPermissions(kPeer, {{"keyboard", true}});
    // Repeats the move that was ignored above. Nothing is made up for when the permission comes
    // back; the cursor moves because of this new message.
    mouse(R"({"x":"40","y":"30"})");
    EXPECT_EQ(peerState()["cursor"]["x"], 40);
    control.setPermissions(kPeer, {{"keyboard", false}});
    mouse(R"({"x":"5","y":"5"})");
    EXPECT_EQ(peerState()["cursor"]["x"], 40);
}

// The second flag after the peer makes this a camera session, so it is added by hand instead of
// through `connect`. Its input is recorded like that of other sessions but not applied.
TEST_F(InputTest, ACameraSessionsInputDoesNotReachThePeersDesktop) {
    make(onePeer(kPeer, "{}"));
    ASSERT_EQ(impl->sessionAddSync(session, QString::fromLatin1(kPeer), false, true, false, false, QString(), false,
                                   QString(), false, std::nullopt),
              QString());
    start(session, kPeer);
    mouse(R"({"x":"40","y":"30"})");
    key("a", 4, true);
    EXPECT_EQ(peerState()["cursor"]["x"], 0);
    EXPECT_EQ(peerState()["typed"], "");
    EXPECT_EQ(input().size(), 2u);
}

TEST_F(InputTest, OurMovesAreNeverEchoedOnlyThePeerUsersOwnAre) {
    auto& heard = connect("{}");
    mouse(R"({"x":"40","y":"30"})");
    mouse(R"({"buttons":"","type":"","x":"41","y":"31"})");
    await(
        impl->sessionSendPointer(session, QStringLiteral(R"({"k":"touch","v":{"t":"pan_start","v":{"x":1,"y":2}}})")));
    // Leaves time for an echo that would come late, so that the empty list means more than "not
    // yet".
    advance(std::chrono::seconds(1));
    EXPECT_TRUE(heard.named("cursor_position").empty());
    control.act(kPeer, {{"cursor_position", {{"x", 7}, {"y", 8}}}});
    settle();
    ASSERT_EQ(heard.named("cursor_position").size(), 1u);
    // The event carries the coordinates as strings, although the action was given numbers.
    EXPECT_EQ(heard.named("cursor_position")[0], json::parse(R"({"name":"cursor_position","x":"7","y":"8"})"));
    EXPECT_EQ(peerState()["cursor"]["x"], 7);
}

// There are two kinds of bad input. Text that is no JSON object is answered with an error and
// leaves no record. An object whose contents make no sense to the peer is accepted and recorded,
// and the peer ignores it.
TEST_F(InputTest, MalformedInputIsAnsweredAndChangesNothing) {
    connect("{}");
    mouse(R"({"x":"40","y":"30"})");
    // "[1,2]" is valid JSON but no object, so it is refused like the broken texts.
    for (const char* text : {"not json", "", "[1,2]", "{\"x\":"}) {
        EXPECT_NE(errorOf(impl->sessionSendMouse(session, QString::fromLatin1(text))).find("no JSON object"),
                  std::string::npos)
            << text;
        EXPECT_NE(errorOf(impl->sessionSendPointer(session, QString::fromLatin1(text))).find("no JSON object"),
                  std::string::npos)
            << text;
    }
    // JSON the peer cannot read: recorded as it came, and ignored.
    for (const char* text : {R"({"x":"1e400","y":"1"})", R"({"x":"99999999999999999999","y":"1"})",
                             R"({"type":"down"})", R"({})", R"({"x":null,"y":"1"})", R"({"type":"","x":"3"})"})
        mouse(text);
    EXPECT_EQ(errorOf(impl->sessionSendPointer(session, QStringLiteral(R"({"k":"touch","v":{"t":"pan_start"}})"))), "");
    auto state = peerState();
    EXPECT_EQ(state["cursor"]["x"], 40);
    EXPECT_EQ(state["cursor"]["y"], 30);
    EXPECT_EQ(state["buttons"], json::array());
    // One good move, six unreadable mouse messages and one pan without a position make 8. The
    // refused texts are not among them, so index 1 is the first unreadable message.
    EXPECT_EQ(input().size(), 8u);
    EXPECT_EQ(input()[1].args["msg"], R"({"x":"1e400","y":"1"})");
}

// Each row pairs the name of a call with a function that makes it, so the loop can check that the
// error starts from the right name. The calls are made one by one inside the loop.
TEST_F(InputTest, EveryInputRowOfAnUnknownSessionAnswersThatThereIsNoSuchSession) {
    connect("{}");
    QUuid unknown = QUuid::createUuid();
    const std::vector<std::pair<std::string, std::function<bridge::Future<void>()>>> rows = {
        {"session_handle_ui_key_event",
         [&] { return impl->sessionHandleUiKeyEvent(unknown, QStringLiteral("a"), 4, 0, true); }},
        {"session_handle_ui_raw_key_event",
         [&] { return impl->sessionHandleUiRawKeyEvent(unknown, QStringLiteral("a"), 'a', 38, 0, true); }},
        {"session_input_key",
         [&] {
             return impl->sessionInputKey(unknown, QStringLiteral("VK_A"), false, true, false, false, false, false);
         }},
        {"session_input_string", [&] { return impl->sessionInputString(unknown, QStringLiteral("a")); }},
        {"session_send_mouse", [&] { return impl->sessionSendMouse(unknown, QStringLiteral(R"({"x":"1","y":"1"})")); }},
        {"session_send_pointer", [&] { return impl->sessionSendPointer(unknown, QStringLiteral(R"({"k":"touch"})")); }},
        {"set_cur_session_id", [&] { return impl->setCurSessionId(unknown); }},
        {"session_printer_response",
         [&] { return impl->sessionPrinterResponse(unknown, 1, QStringLiteral("/tmp/x"), QString()); }},
    };
    for (const auto& [op, call] : rows)
        EXPECT_NE(errorOf(call()).find(op + ": no such session"), std::string::npos) << op;
    // This call answers directly and has no future to carry an error, so the refusal arrives as an
    // exception.
    EXPECT_THROW(impl->sessionEnterOrLeave(unknown, true), bridge::BridgeError);
    EXPECT_EQ(control.input(kPeer).size(), 0u);
}

TEST_F(InputTest, TheCurrentSessionIsTheOneMadeCurrentLast) {
    connect("{}");
    // Being added and started does not make a session current; that takes an explicit call.
    EXPECT_EQ(control.currentSession(), "");
    QUuid other = QUuid::createUuid();
    add(other, kPeer);
    start(other, kPeer);
    await(impl->setCurSessionId(session));
    EXPECT_EQ(control.currentSession(), textOf(session));
    await(impl->setCurSessionId(other));
    EXPECT_EQ(control.currentSession(), textOf(other));
    // Making a session current is recorded as input of that session, so the other one has a single
    // row of its own.
    ASSERT_EQ(control.input(kPeer, textOf(other)).size(), 1u);
    // A session without a peer becomes current all the same.
    QUuid lonely = QUuid::createUuid();
    // The fixture has no peer of this number and the session is not started, yet it can become
    // current and be entered without an error.
    add(lonely, "987654321");
    await(impl->setCurSessionId(lonely));
    EXPECT_EQ(control.currentSession(), textOf(lonely));
    impl->sessionEnterOrLeave(lonely, true);
}

TEST_F(InputTest, APrintJobIsAPrivateFileAndTheAnswerToItIsRecordedOnce) {
    auto& heard = connect(R"({"steps": [{"printer_request": {"id": 7, "data": "%PDF-1.4 job"}}]})");
    ASSERT_EQ(heard.named("printer_request").size(), 1u);
    auto request = heard.named("printer_request")[0];
    EXPECT_EQ(request["id"], 7);
    ASSERT_TRUE(request["path"].is_string());
    std::filesystem::path path = request["path"].get<std::string>();
    QFile file(QString::fromStdString(path.string()));
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    EXPECT_EQ(file.readAll(), QByteArray("%PDF-1.4 job"));
    // The directory is open to its owner alone, and the file can be read and written by the owner
    // alone. Masking with `all` drops special bits that have no part in the comparison.
    auto perms = std::filesystem::status(path.parent_path()).permissions();
    EXPECT_EQ(perms & std::filesystem::perms::all, std::filesystem::perms::owner_all);
    EXPECT_EQ(std::filesystem::status(path).permissions() & std::filesystem::perms::all,
              std::filesystem::perms::owner_read | std::filesystem::perms::owner_write);

    // Another job numbered by the peer, in a file of its own.
    control.act(kPeer, {{"printer_request", json::object()}});
    settle();
    ASSERT_EQ(heard.named("printer_request").size(), 2u);
    auto second = heard.named("printer_request")[1];
    // A request without an id gets its number from the peer, here 1, independent of the 7 chosen
    // by the fixture.
    EXPECT_EQ(second["id"], 1);
    EXPECT_NE(second["path"], request["path"]);

    const QString where = QString::fromStdString(path.string());
    const QString office = QStringLiteral("Office");
    // An answer has to match a waiting job in both id and path: first the id is wrong, then the
    // path. The right pair is accepted once, and repeating it finds no job any more. Just the
    // accepted answer reaches the peer's record.
    EXPECT_NE(errorOf(impl->sessionPrinterResponse(session, 8, where, office)).find("no print job"), std::string::npos);
    EXPECT_NE(
        errorOf(impl->sessionPrinterResponse(session, 7, QStringLiteral("/etc/passwd"), office)).find("no print job"),
        std::string::npos);
    EXPECT_EQ(errorOf(impl->sessionPrinterResponse(session, 7, where, office)), "");
    EXPECT_NE(errorOf(impl->sessionPrinterResponse(session, 7, where, office)).find("no print job"), std::string::npos);
    auto rows = input();
    ASSERT_EQ(rows.size(), 1u);
    EXPECT_EQ(rows[0].op, "session_printer_response");
    EXPECT_EQ(rows[0].args, json({{"id", 7}, {"path", path.string()}, {"printerName", "Office"}}));

    await(impl->sessionClose(session));
    // Closing the session removes the job's file together with its directory, also for a job that
    // has been answered.
    EXPECT_FALSE(std::filesystem::exists(path));
    EXPECT_FALSE(std::filesystem::exists(path.parent_path()));
}

TEST_F(InputTest, APrintJobStepOfTheWrongShapeIsRefused) {
    connect("{}");
    // The cases are a job that is no object, an id given as text, an id of 2^40, which is too
    // large for 32 bits, and data that is a number. Each has to come back as an error from the
    // control command.
    for (const json& job : {json(true), json{{"id", "7"}}, json{{"id", int64_t(1) << 40}}, json{{"data", 3}}})
        EXPECT_TRUE(control.command({{"cmd", "act"}, {"peer", kPeer}, {"actions", {{"printer_request", job}}}})
                        .contains("error"))
            << job.dump();
}

}  // namespace
}  // namespace quillmar::core::testing

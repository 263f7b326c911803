// The connection manager's clients in its core: fixture clients dial in once cm_init has run and
// are approved or refused, get their permissions switched, chat, call, click, ask for elevation
// and hang up, as the window's operations and events see it.

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "host/core/ops/core_support.h"
#include "tests/host/core/session/cm_test_support.h"

namespace quillmar::core::testing {
namespace {

using nlohmann::json;

// "ann" dials in at once and waits for approval; "bo" dials in 10 ms later, admitted by its
// password.
constexpr const char* kTwoClients = R"({"peer_time": "manual", "clients": {
    "111": {"name": "ann", "steps": [{"dial_in": {}}]},
    "222": {"name": "bo", "steps": [{"after_ms": 10, "dial_in": {"authorized": true, "name": "Bo B."}}]}}})";

// Tests pick their own fixture through makeCm, or start from bothIn. Two views are then compared:
// clients() and entry() give the connection manager's list, while client() from the base gives
// what the simulated client knows of its own connection.
class CmClientsTest : public CmTest {
  protected:
    // Both clients in: ann as connection 1, bo as connection 2.
    void bothIn() {
        // makeCm opens the "cm" stream before cmInit lets anyone dial in, so the add_connection
        // events of both clients are collected. In the other order ann's event could be gone
        // before anyone listens.
        makeCm(kTwoClients);
        cmInit();
        // Peer time is manual, so bo's 10 ms pass only through this call. Without it ann alone
        // would be listed.
        advance(std::chrono::milliseconds(10));
        // The ASSERT macros need a function returning void. A failure here leaves this helper, not
        // the test that called it.
        ASSERT_EQ(clients().size(), 2u);
    }
    // Fetches the list anew on each call, so the result shows the state at that moment. An id that
    // is not listed gives JSON null, which tests compare with nullptr. Reading a flag of such a
    // null as a bool throws, so check for null first where the entry may be gone.
    json entry(int32_t id) {
        for (const auto& c : clients())
            if (c["id"] == id) return c;
        return nullptr;
    }
};

TEST_F(CmClientsTest, ClientsDialInAtTheStartOfTheConnectionManagerWithTheirRecords) {
    makeCm(kTwoClients);
    // 50 ms is well past bo's 10 ms, so the empty list below is due to the missing cm_init and not
    // to a delay still running.
    advance(std::chrono::milliseconds(50));
    EXPECT_EQ(clients(), json::array()) << "nobody dials in before cm_init";
    cmInit();
    advance(std::chrono::milliseconds(10));
    // The whole records are compared, so a field added, dropped or changed in its default fails
    // here. Ids follow the order of dialling in. Bo's name comes from his dial_in step, "Bo B.",
    // which wins over the "bo" of the client itself; ann's step has none, so hers is the client's.
    EXPECT_EQ(clients(), json::parse(R"([
        {"id": 1, "authorized": false, "is_file_transfer": false, "is_view_camera": false, "port_forward": "",
         "name": "ann", "peer_id": "111", "keyboard": true, "clipboard": true, "audio": true, "file": true,
         "restart": true, "recording": true, "block_input": false, "disconnected": false, "from_switch": false,
         "in_voice_call": false, "incoming_voice_call": false},
        {"id": 2, "authorized": true, "is_file_transfer": false, "is_view_camera": false, "port_forward": "",
         "name": "Bo B.", "peer_id": "222", "keyboard": true, "clipboard": true, "audio": true, "file": true,
         "restart": true, "recording": true, "block_input": false, "disconnected": false, "from_switch": false,
         "in_voice_call": false, "incoming_voice_call": false}])"));
    auto added = events("add_connection");
    ASSERT_EQ(added.size(), 2u);
    // Nothing has changed since the clients came in, so the record inside each event must still
    // equal the listed one.
    EXPECT_EQ(clientOf(added[0]), clients()[0]);
    EXPECT_EQ(clientOf(added[1]), clients()[1]);
    // The keys in the order of the window's reader.
    const auto ordered = nlohmann::ordered_json::parse(added[0]["client"].get<std::string>());
    // Plain json sorts its keys, so the comparisons above cannot notice a changed order.
    // ordered_json keeps the order of the text it parsed.
    std::vector<std::string> keys;
    for (const auto& [key, value] : ordered.items()) keys.push_back(key);
    EXPECT_EQ(keys, (std::vector<std::string>{"id", "authorized", "is_file_transfer", "is_view_camera", "port_forward",
                                              "name", "peer_id", "keyboard", "clipboard", "audio", "file", "restart",
                                              "recording", "block_input", "disconnected", "from_switch",
                                              "in_voice_call", "incoming_voice_call"}));
    // The clients' own side must agree with the list about who is admitted.
    EXPECT_FALSE(client("111")["authorized"]) << "ann waits for approval";
    EXPECT_TRUE(client("222")["authorized"]);
}

TEST_F(CmClientsTest, ApprovalAdmitsAndRefusalEndsTheConnection) {
    bothIn();
    EXPECT_EQ(errorOf(impl->cmLoginRes(1, true)), "");
    EXPECT_TRUE(entry(1)["authorized"]);
    auto added = events("add_connection");
    // Two events came from dialling in. The third comes from the approval, which announces ann
    // again under her old id, now authorized, so a reader has to update the entry it holds rather
    // than add another.
    ASSERT_EQ(added.size(), 3u);
    EXPECT_TRUE(clientOf(added[2])["authorized"]);
    EXPECT_EQ(clientOf(added[2])["id"], 1);
    auto ann = client("111");
    EXPECT_TRUE(ann["authorized"]);
    EXPECT_TRUE(ann["connected"]);
    // The comparison covers all that ann heard: one login without an error, and nothing while she
    // was waiting.
    EXPECT_EQ(ann["heard"], json::parse(R"([{"event": "login", "error": ""}])"));

    // bo is refused: its connection ends and it is gone from the list.
    EXPECT_EQ(errorOf(impl->cmLoginRes(2, false)), "");
    // A refused client leaves the list at once. It is not kept as disconnected, as one that hangs
    // up without "close" is.
    EXPECT_EQ(entry(2), nullptr);
    auto bo = client("222");
    EXPECT_FALSE(bo["connected"]);
    // "acceptor" marks an end made on this side; a client that hangs up by itself has "client"
    // here.
    EXPECT_EQ(bo["ended_by"], "acceptor");
    // back() on an empty array is undefined, so this has to stop the test first.
    ASSERT_FALSE(bo["heard"].empty());
    EXPECT_EQ(bo["heard"].back()["error"], "this machine's user refused the connection");
}

TEST_F(CmClientsTest, TheLengthCheckAnswersNullExactlyAtTheCount) {
    bothIn();
    // The values lie below, at and above the true count of 2. A caller that shows too many
    // clients, as with 3, gets the list just like one that shows too few.
    for (uint64_t shown : {0u, 1u, 2u, 3u}) {
        auto answer = await(impl->cmCheckClientsLength(shown));
        if (shown == 2) {
            EXPECT_FALSE(answer) << shown;
        } else {
            ASSERT_TRUE(answer) << shown;
            // The answer carries the full list, not the difference from what the caller shows, so
            // the caller can replace its own copy with it.
            EXPECT_EQ(json::parse(answer->toStdString()), clients()) << shown;
        }
    }
    EXPECT_EQ(await(impl->cmGetClientsLength()), 2u);
}

TEST_F(CmClientsTest, AnUnknownConnectionIsAnErrorNamingIt) {
    // Ids 1 and 2 are taken, so 7 names no connection in any of the calls below.
    bothIn();
    // clang-format off
    const std::vector<std::pair<std::string, std::string>> answers = {
        {"cm_login_res", errorOf(impl->cmLoginRes(7, true))},
        {"cm_switch_permission", errorOf(impl->cmSwitchPermission(7, QStringLiteral("audio"), false))},
        {"cm_close_connection", errorOf(impl->cmCloseConnection(7))},
        {"cm_remove_disconnected_connection", errorOf(impl->cmRemoveDisconnectedConnection(7))},
        {"cm_send_chat", errorOf(impl->cmSendChat(7, QStringLiteral("hi")))},
        {"cm_handle_incoming_voice_call", errorOf(impl->cmHandleIncomingVoiceCall(7, true))},
        {"cm_close_voice_call", errorOf(impl->cmCloseVoiceCall(7))},
        {"cm_elevate_portable", errorOf(impl->cmElevatePortable(7))},
        {"cm_switch_back", errorOf(impl->cmSwitchBack(7))},
        {"cm_check_click_time", errorOf(impl->cmCheckClickTime(7))},
    };
    // clang-format on
    for (const auto& [op, error] : answers) {
        // Each message must hold both the operation's name and the id, so that it can be
        // understood without knowing the call it came from.
        EXPECT_NE(error.find(op), std::string::npos) << op << ": " << error;
        EXPECT_NE(error.find("no connection 7"), std::string::npos) << op << ": " << error;
    }
    // Failed operations must leave the list as it was.
    EXPECT_EQ(clients().size(), 2u);
}

TEST_F(CmClientsTest, APermissionSwitchReachesTheClientAndWithoutTheKeyboardItsClicksCountNot) {
    bothIn();
    // Bo starts with the clipboard allowed, so switching it off is a real change. It has to show
    // in three places: the list, the client's own permissions and the last event it heard.
    EXPECT_EQ(errorOf(impl->cmSwitchPermission(2, QStringLiteral("clipboard"), false)), "");
    EXPECT_FALSE(entry(2)["clipboard"]);
    EXPECT_EQ(client("222")["permissions"]["clipboard"], false);
    EXPECT_EQ(lastHeard("222"), json::parse(R"({"event": "permission", "name": "clipboard",
        "enabled": false})"));
    // The record has a block_input field, yet switching it is answered with an error here, unlike
    // clipboard and keyboard.
    EXPECT_NE(errorOf(impl->cmSwitchPermission(2, QStringLiteral("block_input"), true)).find("no permission"),
              std::string::npos);

    // Reading a click time takes two calls in this order: the check names the connection, and the
    // getter, which takes no id, then returns the time. Calling the getter alone would not say
    // whose click it is.
    auto clickTime = [&](int32_t id) {
        EXPECT_EQ(errorOf(impl->cmCheckClickTime(id)), "");
        return await(impl->cmGetClickTime());
    };
    EXPECT_EQ(clickTime(2), 0.0) << "no click yet";
    // The exact moment of the click is not known, so it is enclosed between two clock readings,
    // both ends allowed.
    const int64_t before = nowMs();
    ASSERT_EQ(act("222", {{"click", json::object()}, {"move", json::object()}}), "");
    const int64_t after = nowMs();
    const double clicked = clickTime(2);
    EXPECT_GE(clicked, double(before));
    EXPECT_LE(clicked, double(after));
    // The mouse time works in the same two steps, check and then get, but without a connection id.
    EXPECT_EQ(errorOf(impl->mainCheckMouseTime()), "");
    EXPECT_GE(await(impl->mainGetMouseTime()), double(before));

    // Without the keyboard the client's clicks act on nothing here; a waiting client's neither.
    EXPECT_EQ(errorOf(impl->cmSwitchPermission(2, QStringLiteral("keyboard"), false)), "");
    // act reports no error for these clicks: the client may send them, they just have no effect.
    // Ann still has the keyboard permission, so it is her missing approval that stops hers.
    ASSERT_EQ(act("222", {{"click", json::object()}}), "");
    ASSERT_EQ(act("111", {{"click", json::object()}}), "");
    // Exact equality is meant here: the time of the earlier click must stand, neither renewed nor
    // reset by losing the keyboard. Ann's stays at 0.0, the value for no click at all.
    EXPECT_EQ(clickTime(2), clicked);
    EXPECT_EQ(clickTime(1), 0.0);
}

TEST_F(CmClientsTest, ChatGoesBothWaysOnceAClientIsAdmitted) {
    bothIn();
    // The empty error says that the client could send the text. That it is held back shows only in
    // the missing event.
    ASSERT_EQ(act("111", {{"chat", {{"text", "not yet"}}}}), "");
    EXPECT_TRUE(events("chat_server_mode").empty()) << "a waiting client's chat is not shown";
    ASSERT_EQ(act("222", {{"chat", {{"text", "hello <b>there</b>"}}}}), "");
    // The text arrives with its markup unchanged, so whoever displays it has to treat it as plain
    // text. The id is a string in this event, while the client records carry it as a number.
    EXPECT_EQ(
        events("chat_server_mode"),
        std::vector<json>{json::parse(R"({"name": "chat_server_mode", "id": "2", "text": "hello <b>there</b>"})")});
    EXPECT_EQ(errorOf(impl->cmSendChat(2, QStringLiteral("hi bo"))), "");
    EXPECT_EQ(lastHeard("222"), json::parse(R"({"event": "chat", "text": "hi bo"})"));
}

TEST_F(CmClientsTest, AnIncomingVoiceCallIsAnsweredAndEnded) {
    bothIn();
    ASSERT_EQ(act("222", {{"voice_call", json::object()}}), "");
    EXPECT_TRUE(entry(2)["incoming_voice_call"]);
    // events() returns all that came since the stream was opened, so the counts in this test add
    // up: one update for the request, a second for the answer and a third for the end.
    ASSERT_EQ(events("update_voice_call_state").size(), 1u);
    EXPECT_TRUE(clientOf(events("update_voice_call_state")[0])["incoming_voice_call"]);
    EXPECT_EQ(events("on_voice_call_incoming").size(), 1u);

    EXPECT_EQ(errorOf(impl->cmHandleIncomingVoiceCall(2, true)), "");
    EXPECT_TRUE(entry(2)["in_voice_call"]);
    EXPECT_FALSE(entry(2)["incoming_voice_call"]);
    EXPECT_EQ(client("222")["voice_call"], "running");
    EXPECT_EQ(events("on_voice_call_started").size(), 1u);
    // The first answer cleared incoming_voice_call, so there is no request left to answer. The
    // running call is not disturbed, and the three updates counted below show that this attempt
    // sent none.
    EXPECT_NE(errorOf(impl->cmHandleIncomingVoiceCall(2, true)).find("asks for no voice call"), std::string::npos);

    EXPECT_EQ(errorOf(impl->cmCloseVoiceCall(2)), "");
    EXPECT_FALSE(entry(2)["in_voice_call"]);
    EXPECT_EQ(client("222")["voice_call"], "none");
    EXPECT_EQ(lastHeard("222")["event"], "voice_call_ended");
    auto updates = events("update_voice_call_state");
    ASSERT_EQ(updates.size(), 3u);
    // Index 2 is the update sent by closing the call; the two before it belong to the request and
    // the acceptance.
    EXPECT_FALSE(clientOf(updates[2])["in_voice_call"]);

    // A call refused here ends at the client too.
    ASSERT_EQ(act("222", {{"voice_call", json::object()}}), "");
    // Refusing goes through the same operation as accepting, with false. The client hears a
    // "voice_call" answer with accepted false and not "voice_call_ended", since no call was
    // running.
    EXPECT_EQ(errorOf(impl->cmHandleIncomingVoiceCall(2, false)), "");
    EXPECT_FALSE(entry(2)["incoming_voice_call"]);
    EXPECT_FALSE(entry(2)["in_voice_call"]);
    EXPECT_EQ(lastHeard("222"), json::parse(R"({"event": "voice_call", "accepted": false})"));
}

// One way of hanging up, with what has to follow from it. `close` is text because the event
// carries the flag as the string "true" or "false".
struct HangUpCase {
    const char* label;
    json actions;
    const char* close;  // the "close" of "on_client_remove"
    bool kept;          // listed as disconnected afterwards
};

class CmHangUp : public CmClientsTest, public ::testing::WithParamInterface<HangUpCase> {};

// Both cases share the first half, the event and who ended the connection. They part at `kept`: a
// closed client is gone at once, the other stays listed until it is removed by hand.
TEST_P(CmHangUp, IsRemovedOrKeptAsDisconnectedAsTheClientSaid) {
    bothIn();
    // An unanswered call is left ringing on purpose, so that the kept record can show below that
    // hanging up clears it.
    ASSERT_EQ(act("222", {{"voice_call", json::object()}}), "");
    ASSERT_EQ(act("222", GetParam().actions), "");
    auto removed = events("on_client_remove");
    ASSERT_EQ(removed.size(), 1u);
    EXPECT_EQ(removed[0], json({{"name", "on_client_remove"}, {"id", "2"}, {"close", GetParam().close}}));
    EXPECT_EQ(client("222")["ended_by"], "client");
    if (!GetParam().kept) {
        EXPECT_EQ(entry(2), nullptr);
        return;
    }
    // entry gives null for a missing record, so this must hold before its flags are read.
    ASSERT_NE(entry(2), nullptr);
    EXPECT_TRUE(entry(2)["disconnected"]);
    EXPECT_FALSE(entry(2)["incoming_voice_call"]) << "the call went with the connection";
    // The record is still found, so the error is "has ended" and not the "no connection" that an
    // unknown id gets.
    EXPECT_NE(errorOf(impl->cmSendChat(2, QStringLiteral("x"))).find("has ended"), std::string::npos);
    EXPECT_EQ(errorOf(impl->cmRemoveDisconnectedConnection(2)), "");
    EXPECT_EQ(entry(2), nullptr);
    // Ann is the one left; removing bo's record must not touch her.
    EXPECT_EQ(await(impl->cmGetClientsLength()), 1u);
}

// clang-format off
INSTANTIATE_TEST_SUITE_P(Table, CmHangUp, ::testing::Values(
    HangUpCase{"WithClose", {{"hang_up", {{"close", true}}}}, "true", false},
    HangUpCase{"WithoutClose", {{"hang_up", {{"close", false}}}}, "false", true}),
    [](const ::testing::TestParamInfo<HangUpCase>& info) { return std::string(info.param.label); });
// clang-format on

TEST_F(CmClientsTest, ALiveConnectionIsNotRemovedAsDisconnectedButClosedHere) {
    bothIn();
    // Ann still waits for approval, and that already counts as a live connection, so removing it
    // is refused and it has to be closed instead.
    EXPECT_NE(errorOf(impl->cmRemoveDisconnectedConnection(1)).find("has not ended"), std::string::npos);
    EXPECT_EQ(errorOf(impl->cmCloseConnection(1)), "");
    // Closing on this side reports close as "true", so the entry is dropped and not kept as
    // disconnected.
    EXPECT_EQ(events("on_client_remove"),
              std::vector<json>{json({{"name", "on_client_remove"}, {"id", "1"}, {"close", "true"}})});
    EXPECT_EQ(entry(1), nullptr);
    EXPECT_EQ(client("111")["ended_by"], "acceptor");
    EXPECT_FALSE(client("111")["connected"]);
}

TEST_F(CmClientsTest, ANewConnectionOfAPeerReplacesItsDisconnectedOne) {
    bothIn();
    ASSERT_EQ(act("222", {{"hang_up", {{"close", false}}}}), "");
    ASSERT_TRUE(entry(2)["disconnected"]);
    // The peer id decides the replacement, not the connection id: the list goes from 1 and 2 to 1
    // and 3. The old id is not given out again, so an operation still holding 2 cannot reach the
    // new connection.
    ASSERT_EQ(act("222", {{"dial_in", {{"authorized", true}}}}), "");
    auto list = clients();
    ASSERT_EQ(list.size(), 2u);
    EXPECT_EQ(list[1]["id"], 3);
    EXPECT_EQ(list[1]["peer_id"], "222");
    EXPECT_FALSE(list[1]["disconnected"]);
}

TEST_F(CmClientsTest, ElevationIsAskedForAndCarriedOutAndSidesSwitchBack) {
    bothIn();
    EXPECT_FALSE(impl->cmCanElevate());
    // The client reports that it can be elevated and offers it in one action: the first changes
    // the answer of cmCanElevate, the second shows as the show_elevation event.
    ASSERT_EQ(act("222", {{"elevation", {{"can", true}, {"offer", true}}}}), "");
    EXPECT_TRUE(impl->cmCanElevate());
    EXPECT_EQ(events("show_elevation"), std::vector<json>{json({{"name", "show_elevation"}, {"show", "true"}})});
    EXPECT_EQ(errorOf(impl->cmElevatePortable(2)), "");
    EXPECT_EQ(lastHeard("222")["event"], "elevated");
    EXPECT_EQ(errorOf(impl->cmSwitchBack(2)), "");
    EXPECT_EQ(lastHeard("222")["event"], "switch_back");
}

TEST_F(CmClientsTest, AClientsStepsFireOnTheOperationsThatReachIt) {
    // A step without "on" runs at the start; the others wait for the named operation to reach the
    // client. The last one answers 100 ms after each of the two chats sent below, as "times" 0
    // does not use it up after the first.
    makeCm(R"({"peer_time": "manual", "clients": {"5": {"steps": [
        {"dial_in": {"kind": "camera"}},
        {"on": "cm_login_res", "chat": {"text": "thanks"}},
        {"on": "cm_send_chat", "after_ms": 100, "times": 0, "chat": {"text": "got it"}}]}}})");
    cmInit();
    EXPECT_TRUE(clients()[0]["is_view_camera"]);
    EXPECT_EQ(errorOf(impl->cmLoginRes(1, true)), "");
    ASSERT_EQ(events("chat_server_mode").size(), 1u);
    EXPECT_EQ(events("chat_server_mode")[0]["text"], "thanks");
    EXPECT_EQ(errorOf(impl->cmSendChat(1, QStringLiteral("a"))), "");
    // 90 ms are short of the 100 ms delay, so the count stays at 1; the next 10 ms complete it.
    advance(std::chrono::milliseconds(90));
    EXPECT_EQ(events("chat_server_mode").size(), 1u);
    advance(std::chrono::milliseconds(10));
    EXPECT_EQ(events("chat_server_mode").size(), 2u);
    EXPECT_EQ(errorOf(impl->cmSendChat(1, QStringLiteral("b"))), "");
    // The second chat starts a delay of its own, so the full 100 ms are needed again.
    advance(std::chrono::milliseconds(100));
    EXPECT_EQ(events("chat_server_mode").size(), 3u);
}

TEST_F(CmClientsTest, AMainProcessReadingTheSameFixtureHasNoClient) {
    // The main window's core: the same fixture, but nothing calls cm_init.
    make(kTwoClients);
    // Long enough for both clients of the fixture, had anything here been accepting them.
    advance(std::chrono::milliseconds(50));
    EXPECT_EQ(await(impl->cmGetClientsLength()), 0u);
    EXPECT_FALSE(client("111")["connected"]);
    // The dial-in is a valid action, so act returns no error; the refusal is something the client
    // hears. The control's client_connect command below instead returns the same text as its own
    // error.
    EXPECT_EQ(act("111", {{"dial_in", json::object()}}), "");
    EXPECT_EQ(lastHeard("111")["error"], "nothing here accepts incoming clients");
    EXPECT_EQ(control.command({{"cmd", "client_connect"}, {"client", "111"}})["error"],
              "nothing here accepts incoming clients");
    EXPECT_EQ(await(impl->cmGetClientsLength()), 0u);
}

TEST_F(CmClientsTest, TheDemoClientWaitsForApprovalInAConnectionManagerOnly) {
    auto demo = quillmar::testing::read_file(QUILLMAR_DEMO_FIXTURE);
    // The fixture is read from disk and dereferenced below, so a missing file has to stop the test
    // here.
    ASSERT_TRUE(demo);
    make(*demo);
    settle();
    EXPECT_EQ(await(impl->cmGetClientsLength()), 0u);
    // The second core is built from the same text, so the difference in the outcome comes from
    // cm_init alone.
    makeCm(*demo);
    cmInit();
    auto list = clients();
    ASSERT_EQ(list.size(), 1u);
    EXPECT_EQ(list[0]["name"], "Demo visitor");
    EXPECT_FALSE(list[0]["authorized"]);
    EXPECT_EQ(errorOf(impl->cmLoginRes(1, true)), "");
    // The demo client sends one chat after its approval, which shows that its later steps run as
    // well.
    EXPECT_EQ(events("chat_server_mode").size(), 1u);
}

TEST_F(CmClientsTest, SoundInputsAndLoopbackAreTheFixturesOrNone) {
    make(R"({"sound_inputs": ["Mic"], "audio_loopback": true})");
    EXPECT_EQ(await(impl->mainGetSoundInputs()), QStringList{QStringLiteral("Mic")});
    EXPECT_TRUE(impl->mainAudioSupportLoopback());
    // A new core replaces the first, and an empty fixture must give no inputs and no loopback
    // rather than those of the machine running the test.
    make("{}");
    EXPECT_TRUE(await(impl->mainGetSoundInputs()).isEmpty());
    EXPECT_FALSE(impl->mainAudioSupportLoopback());
}

}  // namespace
}  // namespace quillmar::core::testing

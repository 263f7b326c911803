// The controlled side's server model: the poll of the connection-manager window, the client list
// and its tabs kept in step, the core's events about clients, the password fields and the minimise.

#include "ui/models/server_model.h"

#include <gtest/gtest.h>

#include "tests/ui/models/support/cm_session.h"
#include "tests/ui/support/bridge_harness.h"

namespace {

using namespace quillmar;
using quillmar::testing::clientList;
using quillmar::testing::ClientSpec;
using quillmar::testing::CmSessionTest;

// Tests feed the model in two ways: script holds what the core answers when asked, and the helpers
// deliver the core's events about clients. The effects are read back from the client list, the
// tabs and the requests recorded by window.
class ServerModel : public CmSessionTest {
  protected:
    // The rule behind most client tests: one tab for each listed client, with the same keys in the
    // same order.
    void expectInStep() { EXPECT_EQ(tabKeys(), clientKeys()); }
};

TEST_F(ServerModel, APollThatFindsAnotherCountReloadsTheList) {
    // The core reports two clients while the model still lists none, so the poll sees a different
    // count and reloads.
    script.clientsState = clientList({{.id = 4}, {.id = 9, .peerId = "777"}});
    poll();
    EXPECT_TRUE(logged("clients not match!"));
    EXPECT_EQ(clientKeys(), (std::vector<QString>{"4", "9"}));
    expectInStep();
    // A poll that finds clients does not count as idle.
    EXPECT_EQ(server().idlePolls(), 0);
}

// Each empty poll hides the window, and only the thirteenth in a row asks to close it. The count
// goes on to 14 afterwards, but the close is not asked for again.
TEST_F(ServerModel, TheThirteenthEmptyPollClosesTheWindowOnceAndLaterOnesNot) {
    for (int i = 0; i < 12; ++i) poll();
    EXPECT_EQ(requests("closeWindow"), 0);
    EXPECT_EQ(requests("hideCmWindow"), 12);
    poll();
    EXPECT_EQ(requests("closeWindow"), 1);
    poll();
    EXPECT_EQ(requests("closeWindow"), 1);
    EXPECT_EQ(server().idlePolls(), 14);
}

TEST_F(ServerModel, AClientBeforeTheThirteenthPollResetsTheCount) {
    for (int i = 0; i < 12; ++i) poll();
    addConnection({.id = 1});
    // The core's list must agree with the client just added, or the next poll would see a mismatch
    // and reload an empty list.
    script.clientsState = clientList({{.id = 1}});
    poll();
    // The thirteenth poll found a client, so the count starts again from zero and twelve more
    // empty polls still do not close the window.
    EXPECT_EQ(server().idlePolls(), 0);
    EXPECT_GE(requests("showCmWindow"), 1);
    // The event carries both its id and its close flag as text, not as a number and a boolean.
    server().onClientRemove(QJsonObject{{"id", "1"}, {"close", "true"}});
    script.clientsState = "[]";
    for (int i = 0; i < 12; ++i) poll();
    EXPECT_EQ(requests("closeWindow"), 0);
    poll();
    EXPECT_EQ(requests("closeWindow"), 1);
}

// In the main window the poll still asks for the connection status but stops before the check of
// the clients, so the client waiting in the core's list is not picked up.
TEST_F(ServerModel, OutsideTheConnectionManagerThePollLeavesClientsAndWindowAlone) {
    window.desktopType = common::DesktopType::main;
    script.clientsState = clientList({{.id = 4}});
    poll();
    EXPECT_EQ(script.count("cm_check_clients_length"), 0);
    EXPECT_EQ(script.count("main_get_connect_status"), 1);
    EXPECT_TRUE(server().clients().empty());
    EXPECT_EQ(requests("hideCmWindow"), 0);
}

TEST_F(ServerModel, TicksDoNotWaitForEachOther) {
    script.connectStatus = R"({"status_num":3})";
    // Two intervals pass before anything settles, so the second tick starts while the first still
    // waits for its answer. Both must ask the core.
    timers.advance(model::ServerModel::kPollMs);
    timers.advance(model::ServerModel::kPollMs);
    settle();
    EXPECT_EQ(script.count("main_get_connect_status"), 2);
    EXPECT_EQ(server().connectStatus(), 3);
}

TEST_F(ServerModel, ACoreThatAnswersNoTickIsNotFloodedWithMore) {
    // No turn of the event loop between the ticks: no answer of the core arrives.
    timers.advance(10 * model::ServerModel::kPollMs);
    // Ten intervals have passed, but ticks beyond the limit are skipped and not queued. Once the
    // answers have arrived, the next poll adds exactly one question, which shows that the slots
    // are given back.
    EXPECT_EQ(script.count("main_get_connect_status"), model::ServerModel::kMaxTicksInFlight);
    settle();
    poll();
    EXPECT_EQ(script.count("main_get_connect_status"), model::ServerModel::kMaxTicksInFlight + 1);
}

TEST_F(ServerModel, AStatusWithoutAnIntegerEndsTheTickThere) {
    // The number is written as text, which is not accepted as an integer. The status is read
    // before the clients are checked, so the failure also leaves that check out.
    script.connectStatus = R"({"status_num":"1"})";
    poll();
    EXPECT_EQ(script.count("cm_check_clients_length"), 0);
    EXPECT_TRUE(loggedPart("ServerModel poll failed"));
}

TEST_F(ServerModel, AnAuthorizedArrivalOfAListedIdKeepsOneEntryAndTab) {
    addConnection({.id = 5});
    // Keeps hold of the entry itself, so that the comparison below can tell an update in place
    // from a replacement.
    const auto entry = server().clients().at(0);
    addConnection({.id = 5, .name = "other", .authorized = true});
    ASSERT_EQ(server().clients().size(), 1u);
    EXPECT_EQ(server().clients()[0], entry) << "the entry keeps its object";
    EXPECT_TRUE(entry->authorized);
    // Only the authorization is taken over from the second arrival; its name "other" is not.
    EXPECT_EQ(entry->name, "ann");
    expectInStep();
    // Guards the dereference below. The login dialog of a client is found by the tag LOGIN
    // followed by the id, here LOGIN5.
    ASSERT_NE(window.last("dismissByTag"), nullptr);
    EXPECT_EQ(window.last("dismissByTag")->args, QStringList{"LOGIN5"});
}

TEST_F(ServerModel, ASecondWaitingArrivalIsIgnored) {
    addConnection({.id = 5});
    // Taken after the first arrival, so that an unchanged number shows the second one notified
    // nobody.
    const int notified = server().notifications();
    addConnection({.id = 5, .name = "again"});
    EXPECT_EQ(server().notifications(), notified);
    EXPECT_EQ(server().clients().size(), 1u);
    expectInStep();
}

TEST_F(ServerModel, AReconnectOfADisconnectedPeerReplacesItsEntryAndTab) {
    addConnection({.id = 1, .peerId = "555", .authorized = true});
    addConnection({.id = 2, .peerId = "666", .authorized = true});
    // With close "false" the entry stays in the list, marked as disconnected, and that is what the
    // reconnect then replaces.
    removeClient(1, "false");
    addConnection({.id = 3, .peerId = "555", .authorized = true});
    // Client 3 has the peer id of client 1 and takes over from it, but is added at the end of the
    // list. Client 2 belongs to another peer and is left alone.
    EXPECT_EQ(clientKeys(), (std::vector<QString>{"2", "3"}));
    expectInStep();
}

struct RemoveRow {
    std::string label;
    int id;
    // Text, because the core's event carries the flag as "true" or "false".
    const char* close;
    std::vector<QString> keys;
    // Expected of the first entry left in the list, which is not always the client removed: when
    // client 1 is dropped, this describes client 2.
    bool disconnected;
};

// GoogleTest finds this through the row's namespace and prints the label instead of the raw bytes
// of the row.
void PrintTo(const RemoveRow& row, std::ostream* os) { *os << row.label; }

// The parameter comes through WithParamInterface because ServerModel is already a test fixture;
// TestWithParam would bring in a second testing::Test base.
class ServerModelRemove : public ServerModel, public ::testing::WithParamInterface<RemoveRow> {};

TEST_P(ServerModelRemove, KeepsOrDropsTheEntryAndAlwaysNotifies) {
    addConnection({.id = 1, .authorized = true});
    addConnection({.id = 2, .peerId = "666"});
    const int notified = server().notifications();
    removeClient(GetParam().id, GetParam().close);
    EXPECT_EQ(clientKeys(), GetParam().keys);
    expectInStep();
    EXPECT_EQ(server().clients()[0]->disconnected, GetParam().disconnected);
    // Exactly one notification in each row, even when the id is not listed and nothing has
    // changed.
    EXPECT_EQ(server().notifications(), notified + 1);
}

// clang-format off
INSTANTIATE_TEST_SUITE_P(Rows, ServerModelRemove, ::testing::Values(
    RemoveRow{"close false keeps it disconnected", 1, "false", {"1", "2"}, true},
    RemoveRow{"close true removes it",             1, "true",  {"2"},      false},
    RemoveRow{"an unlisted id changes nothing",    9, "true",  {"1", "2"}, false}),
    quillmar::testing::ByLabel());
// clang-format on

TEST_F(ServerModel, RemovingTheLastClientHidesTheWindow) {
    addConnection({.id = 1});
    // Drops what the arrival itself asked of the window, so that the count below belongs to the
    // removal alone.
    window.clear();
    removeClient(1, "true");
    EXPECT_EQ(requests("hideCmWindow"), 1);
}

TEST_F(ServerModel, AListThatIsNoArrayKeepsTheOldList) {
    addConnection({.id = 1});
    // This is valid JSON, but an object instead of an array. The failure must leave the known
    // clients in place rather than empty the list.
    script.clientsState = R"({"id":1})";
    quillmar::testing::runTask(server().updateClientState());
    settle();
    EXPECT_EQ(clientKeys(), std::vector<QString>{"1"});
    EXPECT_TRUE(loggedPart("Failed to decode clientsJson: '{\"id\":1}', error"));
}

TEST_F(ServerModel, AReloadSkipsAnElementThatFails) {
    // The first element fails because its id is text. The failure is logged for that element
    // alone, and reading goes on to client 2.
    script.clientsState = R"([{"id":"1"},)" + quillmar::testing::clientRecord({.id = 2}).dump() + "]";
    quillmar::testing::runTask(server().updateClientState());
    settle();
    EXPECT_EQ(clientKeys(), std::vector<QString>{"2"});
    expectInStep();
    EXPECT_TRUE(loggedPart("Failed to decode clientJson '{\"id\":\"1\"}', error"));
}

struct PasswordRow {
    std::string label;
    // The options the core has stored; an empty map means that none is set.
    std::map<std::string, std::string> options;
    QString shown;
};

void PrintTo(const PasswordRow& row, std::ostream* os) { *os << row.label; }

class ServerModelPassword : public ServerModel, public ::testing::WithParamInterface<PasswordRow> {};

// A permanent password, approval by click or a stopped service is each enough for the dash. Only
// the exact value "Y" counts as stopped, so "yes" still shows the password.
TEST_P(ServerModelPassword, ShowsTheTemporaryPasswordOrADash) {
    script.temporaryPassword = "abc123";
    script.mainOptions = GetParam().options;
    quillmar::testing::runTask(server().updatePasswordModel());
    EXPECT_EQ(server().passwordText, GetParam().shown);
}

// clang-format off
INSTANTIATE_TEST_SUITE_P(Rows, ServerModelPassword, ::testing::Values(
    PasswordRow{"temporary",            {},                                                "abc123"},
    PasswordRow{"permanent password",   {{"verification-method", "use-permanent-password"}}, "-"},
    PasswordRow{"approve by click",     {{"approve-mode", "click"}},                       "-"},
    PasswordRow{"stop service",         {{"stop-service", "Y"}},                           "-"},
    PasswordRow{"stop service not Y",   {{"stop-service", "yes"}},                         "abc123"}),
    quillmar::testing::ByLabel());
// clang-format on

TEST_F(ServerModel, AnEmptyTemporaryPasswordLeavesTheShownText) {
    // The script has no temporary password set here, so the core's answer is empty and must not
    // overwrite the text shown while waiting.
    quillmar::testing::runTask(server().updatePasswordModel());
    EXPECT_EQ(server().passwordText, "Generating ...");
}

TEST_F(ServerModel, StoredValuesOutsideTheirSetsReadAsTheFallbacks) {
    // Neither value is one the model knows, so both are replaced on reading: the method by
    // "use-both-passwords" and the length 7 by 6. The second half shows that known values pass
    // unchanged.
    script.mainOptions = {{"verification-method", "use-nothing"}, {"temporary-password-length", "7"}};
    quillmar::testing::runTask(server().updatePasswordModel());
    EXPECT_EQ(server().verificationMethod(), "use-both-passwords");
    EXPECT_EQ(server().temporaryPasswordLength(), "6");
    script.mainOptions = {{"verification-method", "use-temporary-password"}, {"temporary-password-length", "10"}};
    quillmar::testing::runTask(server().updatePasswordModel());
    EXPECT_EQ(server().verificationMethod(), "use-temporary-password");
    EXPECT_EQ(server().temporaryPasswordLength(), "10");
}

// The first read only learns the stored length, even though it differs from the fallback. The
// second finds 8 again and stays quiet, and the third goes from 8 to 10 and asks once.
TEST_F(ServerModel, ALengthChangeAfterTheFirstReadAsksForANewPassword) {
    script.mainOptions = {{"temporary-password-length", "8"}};
    quillmar::testing::runTask(server().updatePasswordModel());
    EXPECT_EQ(script.count("main_update_temporary_password"), 0) << "the first read never asks";
    quillmar::testing::runTask(server().updatePasswordModel());
    EXPECT_EQ(script.count("main_update_temporary_password"), 0);
    script.mainOptions = {{"temporary-password-length", "10"}};
    quillmar::testing::runTask(server().updatePasswordModel());
    EXPECT_EQ(script.count("main_update_temporary_password"), 1);
}

TEST_F(ServerModel, KeepCmHiddenNeverShowsButStillHidesAndCloses) {
    // Must be set before the client arrives, since the arrival is one of the moments that would
    // bring the window up.
    server().keepCmHidden = true;
    addConnection({.id = 1, .authorized = true});
    script.clientsState = clientList({{.id = 1}});
    poll();
    // Lets the whole minimise delay pass, so that a timer armed despite the flag would show up as
    // a request.
    timers.advance(model::ServerModel::kMinimiseMs);
    settle();
    EXPECT_EQ(requests("showCmWindow"), 0);
    EXPECT_EQ(requests("bringToFront"), 0);
    EXPECT_EQ(requests("minimizeWindow"), 0);
    removeClient(1, "true");
    script.clientsState = "[]";
    // Thirteen empty polls are what it takes to close the window, and the flag does not change
    // that.
    for (int i = 0; i < 13; ++i) poll();
    EXPECT_GE(requests("hideCmWindow"), 1);
    EXPECT_EQ(requests("closeWindow"), 1);
}

TEST_F(ServerModel, TwoAuthorizedClientsASecondApartMinimiseOnce) {
    addConnection({.id = 1, .authorized = true});
    // The second client arrives while the minimise of the first may still be waiting. The two must
    // end in a single request and not one each.
    timers.advance(1000);
    addConnection({.id = 2, .peerId = "666", .authorized = true});
    timers.advance(5000);
    settle();
    EXPECT_EQ(requests("minimizeWindow"), 1);
}

TEST_F(ServerModel, PointerActivityAfterTheSecondClientCancelsTheMinimise) {
    addConnection({.id = 1, .authorized = true});
    timers.advance(1000);
    addConnection({.id = 2, .peerId = "666", .authorized = true});
    // The result tells whether a minimise was pending: true here, and false at the end of the test
    // when none is left to cancel.
    EXPECT_TRUE(server().cancelMinimiseTimer());
    EXPECT_TRUE(logged("CM hidden timer has been canceled"));
    timers.advance(5000);
    settle();
    EXPECT_EQ(requests("minimizeWindow"), 0);
    EXPECT_FALSE(server().cancelMinimiseTimer());
}

TEST_F(ServerModel, AWaitingClientArmsNoMinimise) {
    addConnection({.id = 1});
    // Only an authorized client starts the minimise delay. One that still waits for an answer
    // needs the window in view.
    EXPECT_FALSE(server().minimiseTimerPending());
    EXPECT_EQ(requests("bringToFront"), 1) << "its tab's arrival brings the window to the front";
}

TEST_F(ServerModel, AcceptingAuthorizesAndRefusingRemovesEntryAndTab) {
    addConnection({.id = 1});
    addConnection({.id = 2, .peerId = "666"});
    server().sendLoginResponse(server().clients()[0], true);
    EXPECT_TRUE(server().clients()[0]->authorized);
    // Accepting client 1 left it in the list, so client 2 is still at index 1.
    server().sendLoginResponse(server().clients()[1], false);
    settle();
    EXPECT_EQ(clientKeys(), std::vector<QString>{"1"});
    expectInStep();
    // Both answers must reach the core, in the order given, with the id and the decision as text.
    const auto calls = script.callsOf("cm_login_res");
    ASSERT_EQ(calls.size(), 2u);
    EXPECT_EQ(calls[0].args, (std::vector<std::string>{"1", "true"}));
    EXPECT_EQ(calls[1].args, (std::vector<std::string>{"2", "false"}));
}

TEST_F(ServerModel, CloseAllClosesEveryConnectionThenEmptiesTheList) {
    addConnection({.id = 1});
    addConnection({.id = 2, .peerId = "666"});
    quillmar::testing::runTask(server().closeAll());
    // One close for each of the two connections. Emptying the list alone would leave them open in
    // the core.
    EXPECT_EQ(script.count("cm_close_connection"), 2);
    EXPECT_TRUE(server().clients().empty());
    EXPECT_EQ(server().tabController.length(), 0);
}

TEST_F(ServerModel, JumpToSelectsTheClientsTabAndReportsIt) {
    addConnection({.id = 1});
    addConnection({.id = 2, .peerId = "666"});
    QStringList selected;
    // Attached after both clients were added, so that only the selections made by jumpTo are
    // recorded.
    server().tabController.onSelected = [&](const QString& key) { selected << key; };
    server().jumpTo(1);
    // No client has this id, so nothing is reported and the selected tab stays at index 0.
    server().jumpTo(42);
    EXPECT_EQ(selected, QStringList{"1"});
    EXPECT_EQ(server().tabController.state.value().selected, 0);
}

TEST_F(ServerModel, AVoiceCallStateCopiesTheCallFlagsOfItsClient) {
    addConnection({.id = 1, .authorized = true});
    // The arrival can bring the window to the front by itself, so the earlier requests are dropped
    // before counting.
    window.clear();
    // The client is a JSON text inside the event, not a nested object, and has to be parsed a
    // second time. Its different name, "zed", shows that fields other than the call flags are not
    // copied.
    server().updateVoiceCallState(QJsonObject{
        {"client", QString::fromStdString(
                       quillmar::testing::clientRecord({.id = 1, .name = "zed", .incomingVoiceCall = true}).dump())}});
    settle();
    EXPECT_TRUE(server().clients()[0]->callIncoming);
    EXPECT_EQ(server().clients()[0]->name, "ann");
    EXPECT_EQ(requests("bringToFront"), 1);
}

TEST_F(ServerModel, StartServiceStartsItAndReadsTheList) {
    script.clientsState = clientList({{.id = 3}});
    quillmar::testing::runTask(server().startService());
    settle();
    EXPECT_TRUE(server().serviceRunning());
    EXPECT_EQ(script.count("main_start_service"), 1);
    // The client was never announced by an event, so it can only have come from reading the core's
    // list.
    EXPECT_EQ(clientKeys(), std::vector<QString>{"3"});
}

TEST_F(ServerModel, AClientsTabMovesItsPeersConversationToTheNewConnection) {
    // The conversation is stored under connection 1, before the same peer returns as connection 8.
    chat().insertMessage({.peerId = "555", .connId = 1}, {.text = "old", .user = {}, .createdAt = {}});
    addConnection({.id = 8, .peerId = "555"});
    ASSERT_NE(chat().messages.storedKey({.peerId = "555", .connId = 8}), nullptr);
    // The stored key itself must carry the new connection id. Finding the conversation through the
    // peer would not be enough to show that it moved.
    EXPECT_EQ(chat().messages.storedKey({.peerId = "555", .connId = 8})->connId, 8);
}

}  // namespace

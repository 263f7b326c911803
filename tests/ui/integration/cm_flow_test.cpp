// The connection manager as `quillmar --cm` runs it: window 0 of the App harness started with
// "--cm" in a process of its own, on the real core with its trace and a real service; its clients
// come from the core fixture and dial in when the fixture's steps or the test say so (the peers'
// test control), and a main `quillmar` of the same installation runs beside it where a test needs
// one. The tests press the window's buttons and type into its chat as a user does, and read what
// reached the client from the client's own state.

#include <gtest/gtest.h>

#include <chrono>
#include <cstdint>
#include <algorithm>
#include <set>
#include <string>
#include <vector>

#include <QAbstractItemView>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QTest>

#include <nlohmann/json.hpp>

#include "tests/ui/support/app_harness.h"
#include "tests/ui/support/core_fixture_file.h"
#include "tests/ui/support/peer_control.h"

namespace quillmar {
namespace {

using namespace std::chrono_literals;
using nlohmann::json;
using testing::AppHarness;
using testing::eventually;

const std::string kClient = "ann";
// The core numbers its incoming connections from 1.
constexpr int32_t kFirstConnection = 1;
const QString kCard = QStringLiteral("cmCard:1");

// A client that dials in as soon as the connection manager's core starts (cm_init) and waits for
// this machine's approval, without the clipboard; `steps` follow.
json waitingClient(const std::string& name, const json& steps = json::array()) {
    json all = json::array();
    all.push_back({{"on", "cm_init"}, {"dial_in", {{"kind", "remote"}, {"permissions", {{"clipboard", false}}}}}});
    for (const json& step : steps) all.push_back(step);
    return {{"name", name}, {"steps", std::move(all)}};
}

class CmFlow : public ::testing::Test {
  protected:
    explicit CmFlow(json clients = {{kClient, {{"name", "Ann"}}}})
        : fixture(json{{"clients", std::move(clients)}}), app({.arguments = {"--cm"}}) {}

    // The connection manager's core takes incoming clients once the window's start called cm_init.
    void waitForCmInit() {
        ASSERT_TRUE(eventually([&] { return !app.trace.callsOf("cm_init").empty(); }))
            << app.objectNames(0).join(",").toStdString();
    }
    void dialIn(bool authorized) {
        peers.clientAct(kClient, {{"dial_in", {{"kind", "remote"}, {"authorized", authorized}}}});
    }
    // The number of clients the window's last poll held (-1 before the first poll).
    int polledLength() const {
        const std::vector<json> polls = app.trace.callsOf("cm_check_clients_length");
        return polls.empty() ? -1 : polls.back()["args"].value("length", -1);
    }
    bool pollsHold(int length, std::chrono::milliseconds limit = 5s) {
        return eventually([&] { return polledLength() == length; }, limit);
    }
    std::vector<json> calls(const std::string& op) const { return app.trace.callsOf(op); }
    // Presses a button of the window as a user does, once it is there and in view.
    void press(const QString& objectName) {
        ASSERT_TRUE(eventually([&] {
            QWidget* widget = app.find(0, objectName);
            return widget != nullptr && widget->isVisible();
        })) << objectName.toStdString()
            << " not shown among " << app.objectNames(0).join(",").toStdString();
        ASSERT_TRUE(app.click(0, objectName));
    }
    // Presses "Accept" on the waiting client's card: the client is let in.
    void accept() {
        ASSERT_TRUE(app.waitForVisible(0));
        ASSERT_NO_FATAL_FAILURE(press(QStringLiteral("cmButton:Accept")));
        ASSERT_TRUE(eventually([&] { return peers.clientState(kClient)["authorized"] == true; }))
            << peers.clientState(kClient).dump() << cmCalls();
    }
    // The connection-manager operations the window called, in order (for a failing test's message).
    std::string cmCalls() const {
        std::string text;
        for (const std::string& op : app.trace.ops())
            if (op.starts_with("cm_") && op != "cm_check_clients_length") text += " " + op;
        return text;
    }
    // The texts of the chat panel's messages, oldest first.
    QStringList chatTexts() const {
        QStringList texts;
        auto* list = app.find<QAbstractItemView>(0, QStringLiteral("chatMessageList"));
        if (list == nullptr || list->model() == nullptr) return texts;
        for (int row = 0; row < list->model()->rowCount(); ++row)
            texts << list->model()->index(row, 0).data(Qt::DisplayRole).toString();
        return texts;
    }
    // What the client heard of this machine of one kind ("login", "permission", "chat", ...).
    std::vector<json> heard(const std::string& client, const std::string& event) {
        std::vector<json> found;
        const json state = peers.clientState(client);
        for (const json& record : state["heard"])
            if (record.value("event", "") == event) found.push_back(record);
        return found;
    }

    testing::CoreFixtureFile fixture;
    AppHarness app;
    testing::PeerControl peers{app.coreSymbols()};
};

class ScriptedClient : public CmFlow {
  protected:
    ScriptedClient() : CmFlow({{kClient, waitingClient("Ann")}}) {}
};

TEST_F(CmFlow, AWaitingClientShowsTheWindowThatHidWhileNoneWasThere) {
    ASSERT_NO_FATAL_FAILURE(waitForCmInit());
    ASSERT_TRUE(pollsHold(0));
    ASSERT_TRUE(app.waitForHidden(0));

    dialIn(false);
    ASSERT_TRUE(app.waitForVisible(0));
    EXPECT_EQ(app.windows().opacity(0), 1.0);
    ASSERT_TRUE(pollsHold(1));
    const json client = peers.clientState(kClient);
    EXPECT_EQ(client["connected"], true) << client.dump();
    EXPECT_EQ(client["authorized"], false) << client.dump();
    // It stays in view while the client waits for approval: the polls keep finding it.
    AppHarness::settle(1200ms);
    EXPECT_TRUE(app.windows().isVisible(0));
    EXPECT_EQ(polledLength(), 1);
    EXPECT_FALSE(app.mainWindowClosed());
}

TEST_F(CmFlow, CloseOnAnEndedClientsCardLeavesNoneAndEndsTheProcessWhileTheMainOneRunsOn) {
    std::unique_ptr<testing::AppProcess> main = app.startProcess({}, "main");
    ASSERT_NO_FATAL_FAILURE(waitForCmInit());
    dialIn(true);
    ASSERT_TRUE(app.waitForVisible(0));
    ASSERT_TRUE(pollsHold(1));

    // The peer ends its side without closing: the entry stays, disconnected, and so does the window.
    peers.clientAct(kClient, {{"hang_up", {{"close", false}}}});
    ASSERT_TRUE(eventually([&] { return peers.clientState(kClient)["connected"] == false; }));
    AppHarness::settle(1200ms);
    EXPECT_EQ(polledLength(), 1);
    EXPECT_TRUE(app.windows().isVisible(0));
    EXPECT_TRUE(app.terminateTimes().empty());

    // "Close" on the ended client's card drops the entry; with none left the window closes, and
    // with it this process, while the main one runs on.
    ASSERT_NO_FATAL_FAILURE(press(QStringLiteral("cmButton:Close")));
    // At once, not after the thirteen empty polls (6.5 s) that close a window left without clients.
    ASSERT_TRUE(eventually([&] { return !app.terminateTimes().empty(); }, 2s)) << cmCalls();
    const std::vector<json> removed = calls("cm_remove_disconnected_connection");
    ASSERT_EQ(removed.size(), 1u);
    EXPECT_EQ(removed[0]["args"]["connId"], kFirstConnection);
    const std::vector<std::string> ops = app.trace.ops();
    const std::vector<std::string> before(ops.begin(), ops.begin() + app.terminateTraced().front());
    const auto removal = std::find(before.begin(), before.end(), "cm_remove_disconnected_connection");
    ASSERT_NE(removal, before.end()) << "the entry was dropped only after the end was asked for";
    EXPECT_NE(std::find(removal, before.end(), "cm_get_clients_length"), before.end())
        << "the window closed without asking how many clients were left";
    ASSERT_TRUE(eventually([&] { return app.mainWindowClosed(); }));
    EXPECT_EQ(app.window(0), nullptr);
    AppHarness::settle(300ms);
    EXPECT_TRUE(main->running()) << main->standardError();
}

TEST_F(ScriptedClient, AcceptLetsTheWaitingClientIn) {
    ASSERT_TRUE(app.waitForVisible(0)) << peers.clientState(kClient).dump();
    ASSERT_TRUE(app.waitForWidget(0, kCard))
        << app.objectNames(0).join(",").toStdString() << peers.clientState(kClient).dump();
    EXPECT_EQ(peers.clientState(kClient)["authorized"], false);
    EXPECT_TRUE(calls("cm_login_res").empty());

    ASSERT_NO_FATAL_FAILURE(accept());
    const std::vector<json> answers = calls("cm_login_res");
    ASSERT_EQ(answers.size(), 1u);
    EXPECT_EQ(answers[0]["args"]["connId"], kFirstConnection);
    EXPECT_EQ(answers[0]["args"]["res"], true);
    const std::vector<json> logins = heard(kClient, "login");
    ASSERT_EQ(logins.size(), 1u);
    EXPECT_EQ(logins[0]["error"], "");
    // The connection goes on: the card turns to the admitted client's, and the poll keeps it.
    ASSERT_TRUE(app.waitForWidget(0, QStringLiteral("cmButton:Disconnect")));
    AppHarness::settle(700ms);
    EXPECT_EQ(peers.clientState(kClient)["connected"], true);
    EXPECT_EQ(polledLength(), 1);
    EXPECT_TRUE(app.windows().isVisible(0));
}

TEST_F(ScriptedClient, TheClipboardTileSwitchesThePermissionAtTheClient) {
    ASSERT_NO_FATAL_FAILURE(accept());
    EXPECT_EQ(peers.clientState(kClient)["permissions"]["clipboard"], false);

    ASSERT_NO_FATAL_FAILURE(press(QStringLiteral("cmPermission:clipboard")));
    ASSERT_TRUE(eventually([&] { return !calls("cm_switch_permission").empty(); }));
    const json call = calls("cm_switch_permission")[0]["args"];
    EXPECT_EQ(call["connId"], kFirstConnection);
    EXPECT_EQ(call["name"], "clipboard");
    EXPECT_EQ(call["enabled"], true);
    EXPECT_TRUE(eventually([&] { return peers.clientState(kClient)["permissions"]["clipboard"] == true; }))
        << peers.clientState(kClient).dump();
    EXPECT_TRUE(eventually([&] { return app.find<QAbstractButton>(0, "cmPermission:clipboard")->isChecked(); }));
}

// A press so soon after the client's own click that the click could have caused it does nothing;
// one well after it acts.
TEST_F(ScriptedClient, APressJustAfterTheClientsClickDoesNothingOneWellAfterActs) {
    ASSERT_NO_FATAL_FAILURE(accept());
    AppHarness::settle(200ms);

    // The core has the click once the client's own work is done; the press comes 50 ms after it.
    peers.clientAct(kClient, {{"click", json::object()}});
    peers.drain();
    AppHarness::settle(50ms);
    ASSERT_NO_FATAL_FAILURE(press(QStringLiteral("cmPermission:clipboard")));
    ASSERT_TRUE(eventually([&] { return !calls("cm_get_click_time").empty(); }));
    AppHarness::settle(400ms);
    EXPECT_TRUE(calls("cm_switch_permission").empty());
    EXPECT_EQ(peers.clientState(kClient)["permissions"]["clipboard"], false);
    EXPECT_FALSE(app.find<QAbstractButton>(0, "cmPermission:clipboard")->isChecked());

    ASSERT_NO_FATAL_FAILURE(press(QStringLiteral("cmPermission:clipboard")));
    ASSERT_TRUE(eventually([&] { return !calls("cm_switch_permission").empty(); }));
    EXPECT_EQ(calls("cm_switch_permission")[0]["args"]["enabled"], true);
    EXPECT_TRUE(eventually([&] { return peers.clientState(kClient)["permissions"]["clipboard"] == true; }));
}

const std::string kQuestion = "Could you look at the printer settings?";

class ScriptedChat : public CmFlow {
  protected:
    // The client's user writes as soon as it is let in.
    ScriptedChat()
        : CmFlow({{kClient,
                   waitingClient("Ann", json::array({{{"on", "cm_login_res"}, {"chat", {{"text", kQuestion}}}}}))}}) {}
};

TEST_F(ScriptedChat, TheClientsMessageOpensTheSidePageAndATypedReplyReachesIt) {
    ASSERT_NO_FATAL_FAILURE(accept());
    ASSERT_TRUE(eventually([&] {
        QWidget* side = app.find(0, QStringLiteral("cmChatSidePage"));
        return side != nullptr && side->isVisible();
    })) << app.objectNames(0).join(",").toStdString();
    EXPECT_TRUE(eventually([&] { return chatTexts().contains(QString::fromStdString(kQuestion)); }))
        << chatTexts().join("|").toStdString();

    auto* input = app.find<QPlainTextEdit>(0, QStringLiteral("chatInput"));
    ASSERT_NE(input, nullptr);
    input->setFocus();
    QTest::keyClicks(input, QStringLiteral("On my way"));
    QTest::keyClick(input, Qt::Key_Return);
    ASSERT_TRUE(eventually([&] { return !heard(kClient, "chat").empty(); })) << peers.clientState(kClient).dump();
    EXPECT_EQ(heard(kClient, "chat")[0]["text"], "On my way");
    const std::vector<json> sent = calls("cm_send_chat");
    ASSERT_EQ(sent.size(), 1u);
    EXPECT_EQ(sent[0]["args"]["connId"], kFirstConnection);
    EXPECT_EQ(sent[0]["args"]["msg"], "On my way");
    EXPECT_TRUE(eventually([&] { return chatTexts().contains(QStringLiteral("On my way")); }));
    EXPECT_EQ(input->toPlainText(), QString());
}

TEST_F(ScriptedClient, AnIncomingVoiceCallIsAcceptedAndEnded) {
    ASSERT_NO_FATAL_FAILURE(accept());
    ASSERT_TRUE(app.waitForWidget(0, QStringLiteral("cmButton:Disconnect")));
    peers.clientAct(kClient, {{"voice_call", json::object()}});
    ASSERT_TRUE(app.waitForWidget(0, QStringLiteral("cmButton:Dismiss")));
    EXPECT_EQ(peers.clientState(kClient)["voice_call"], "waiting");

    ASSERT_NO_FATAL_FAILURE(press(QStringLiteral("cmButton:Accept")));
    ASSERT_TRUE(eventually([&] { return peers.clientState(kClient)["voice_call"] == "running"; }))
        << peers.clientState(kClient).dump();
    const std::vector<json> answers = calls("cm_handle_incoming_voice_call");
    ASSERT_EQ(answers.size(), 1u);
    EXPECT_EQ(answers[0]["args"]["id"], kFirstConnection);
    EXPECT_EQ(answers[0]["args"]["accept"], true);

    ASSERT_NO_FATAL_FAILURE(press(QStringLiteral("cmButton:Stop voice call")));
    ASSERT_TRUE(eventually([&] { return peers.clientState(kClient)["voice_call"] == "none"; }))
        << peers.clientState(kClient).dump();
    const std::vector<json> ends = calls("cm_close_voice_call");
    ASSERT_EQ(ends.size(), 1u);
    EXPECT_EQ(ends[0]["args"]["id"], kFirstConnection);
    EXPECT_TRUE(eventually([&] { return app.find(0, QStringLiteral("cmButton:Stop voice call")) == nullptr; }));
    EXPECT_EQ(peers.clientState(kClient)["connected"], true);
}

// Every way of closing the window ends the connection of every listed client before it asks the
// host to end.
struct ClosePath {
    const char* name;
    const char* button;
    bool asks;  // the question whether to close every tab comes, and is answered
};

// clang-format off
const ClosePath kClosePaths[] = {
    {"TitleBar", "windowControl:close", false},
    {"TabStrip", "cmWindowCloseButton", true},
};
// clang-format on

class ClosingWithTwoClients : public CmFlow, public ::testing::WithParamInterface<ClosePath> {
  protected:
    ClosingWithTwoClients() : CmFlow({{"ann", waitingClient("Ann")}, {"bob", waitingClient("Bob")}}) {}
};

TEST_P(ClosingWithTwoClients, EndsEveryClientBeforeTheProcess) {
    ASSERT_TRUE(app.waitForVisible(0));
    ASSERT_TRUE(app.waitForWidget(0, QStringLiteral("cmTab:2")));
    ASSERT_TRUE(pollsHold(2));

    ASSERT_NO_FATAL_FAILURE(press(QString::fromLatin1(GetParam().button)));
    if (GetParam().asks) {
        QPushButton* ok = nullptr;
        ASSERT_TRUE(eventually([&] {
            for (QPushButton* b : app.window(0)->findChildren<QPushButton*>("dialogButton:OK"))
                if (b->isVisible()) ok = b;
            return ok != nullptr;
        })) << app.objectNames(0).join(",").toStdString();
        AppHarness::settle(300ms);
        EXPECT_TRUE(calls("cm_close_connection").empty()) << "closed before the question was answered";
        EXPECT_TRUE(app.terminateTimes().empty());
        QTest::mouseClick(ok, Qt::LeftButton);
    }
    ASSERT_TRUE(eventually([&] { return !app.terminateTimes().empty(); })) << app.trace.text();
    const std::vector<json> traced = app.trace.calls();
    std::set<int> closedBefore;
    for (std::size_t i = 0; i < app.terminateTraced().front(); ++i)
        if (traced[i]["op"] == "cm_close_connection") closedBefore.insert(traced[i]["args"]["connId"].get<int>());
    EXPECT_EQ(closedBefore, (std::set<int>{1, 2}));
    for (const char* client : {"ann", "bob"})
        EXPECT_TRUE(eventually([&] { return peers.clientState(client)["connected"] == false; }))
            << client << " " << peers.clientState(client).dump();
    AppHarness::settle(300ms);
    EXPECT_EQ(app.terminateTimes().size(), 1u);
}

INSTANTIATE_TEST_SUITE_P(Paths, ClosingWithTwoClients, ::testing::ValuesIn(kClosePaths),
                         [](const auto& info) { return std::string(info.param.name); });

// Only a main window takes the links of a second start: the connection manager leaves the link
// socket to the main process beside it.
TEST_F(CmFlow, ALinkOfASecondStartGoesToTheMainProcessBesideIt) {
    std::unique_ptr<testing::AppProcess> main = app.startProcess({}, "main");
    const testing::LogFile hostLog(app.installation.hostLog());
    ASSERT_TRUE(hostLog.waitFor("window 0 shown")) << main->standardError();
    ASSERT_NO_FATAL_FAILURE(waitForCmInit());
    ASSERT_TRUE(app.handOverLink(app.linkPrefix() + QStringLiteral("connect/123456789")));
    EXPECT_TRUE(hostLog.waitFor("window 1 created, type 1")) << hostLog.text();
    EXPECT_FALSE(app.log.any_contains("A uri was received"));
    EXPECT_EQ(app.startedWindows(), std::vector<host_api::WindowId>{0});
    EXPECT_TRUE(main->running());
}

}  // namespace
}  // namespace quillmar

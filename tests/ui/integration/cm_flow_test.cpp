// The connection manager as `quillmar --cm` runs it: window 0 of the App harness started with
// "--cm" in a process of its own, on the real core with its trace and a real service; its client
// comes from the core fixture and dials in when the test says so (the peers' test control), and
// a main `quillmar` of the same installation runs beside it where a test needs one. Where a
// client card's button would be pressed, the test calls the core's operation that the button
// calls, as the window would.

#include <gtest/gtest.h>

#include <chrono>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "tests/ui/support/app_harness.h"
#include "tests/ui/support/core_fixture_file.h"
#include "tests/ui/support/peer_control.h"
#include "ui/generated_bridge/port_registry.h"

namespace quillmar {
namespace {

using namespace std::chrono_literals;
using nlohmann::json;
using testing::AppHarness;
using testing::eventually;

const std::string kClient = "ann";
// The core numbers its incoming connections from 1.
constexpr int32_t kFirstConnection = 1;

class CmFlow : public ::testing::Test {
  protected:
    CmFlow() : fixture(json{{"clients", {{kClient, {{"name", "Ann"}}}}}}), app({.arguments = {"--cm"}}) {}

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
    // Calls a connection-manager operation of the core for a connection as a button of the
    // client's card does; the core's answer goes to a port of window 0 that is never open.
    void callCore(const char* symbol, int32_t connId) {
        auto* operation = reinterpret_cast<void (*)(int64_t, int32_t)>(app.coreSymbols()(symbol));
        ASSERT_NE(operation, nullptr) << symbol;
        operation(bridge::PortRegistry::unreachablePort(0), connId);
    }

    testing::CoreFixtureFile fixture;
    AppHarness app;
    testing::PeerControl peers{app.coreSymbols()};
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

TEST_F(CmFlow, AClientThatEndedAndWasRemovedLeavesNoneAndTheWindowClosesWhileTheMainProcessRunsOn) {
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

    // "Close" on the disconnected entry: the core's list is empty, the window's follows it.
    ASSERT_NO_FATAL_FAILURE(callCore("wire_cm_remove_disconnected_connection", kFirstConnection));
    ASSERT_TRUE(pollsHold(0)) << "the window's list still holds " << polledLength();
    EXPECT_TRUE(app.waitForHidden(0, 1s));
    const std::vector<json> removed = app.trace.callsOf("cm_remove_disconnected_connection");
    ASSERT_EQ(removed.size(), 1u);
    EXPECT_EQ(removed[0]["args"]["connId"], kFirstConnection);

    // Thirteen empty polls close the window, and with it this process; the main one runs on.
    ASSERT_TRUE(eventually([&] { return app.mainWindowClosed(); }, 10s));
    EXPECT_EQ(app.window(0), nullptr);
    AppHarness::settle(300ms);
    EXPECT_TRUE(main->running()) << main->standardError();
    EXPECT_TRUE(app.log.any_contains("window 0 hidden"));
}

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

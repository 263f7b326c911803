// The stand-in core: what it implements (version, global streams per window) and the honest
// error of everything else.

#include "host/core/stand_in_core.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "host/version.h"
#include "tests/ui/support/bridge_harness.h"
#include "ui/generated_bridge/port_registry.h"
#include "ui/generated_bridge/quillmar_impl.h"

namespace {

using namespace quillmar;
namespace harness = quillmar::testing;

// Tests of the core are driven from two sides: calls go in through `QuillmarImpl` bridges made on
// the in-process core, while events are posted straight on the core through a raw pointer. Each
// test gets a fresh core, installed by `SetUp` before a bridge is made. Answers come back later
// through futures and stream callbacks, so the tests wait for them before they compare.
class StandInCoreTest : public ::testing::Test {
  protected:
    // The raw pointer has to be taken before the move, because `created` is null afterwards.
    void SetUp() override {
        harness::ensureQtApp();
        auto created = std::make_unique<core::StandInCore>();
        core = created.get();
        installation.emplace(std::move(created));
    }

    // Borrowed, not owned: the `unique_ptr` itself is moved into `installation`.
    core::StandInCore* core = nullptr;
    // Optional so that it can be filled in `SetUp`, once the Qt application exists.
    std::optional<harness::CoreInstallation> installation;
};

struct Heard {
    std::vector<QString> items;
    bool done = false;
};

// The callbacks keep a reference to `heard`, so it must outlive the subscription. The caller
// declares its `Heard` objects first, and they are therefore destroyed last.
bridge::StreamSubscription listenTo(bridge::QuillmarImpl& impl, const QString& appType, Heard& heard) {
    return impl.startGlobalEventStream(appType).listen([&](const QString& item) { heard.items.push_back(item); }, {},
                                                       [&] { heard.done = true; });
}

TEST_F(StandInCoreTest, GlobalEventsReachTheStreamsOfTheirAppTypeAndClosedOnesAreDropped) {
    bridge::QuillmarImpl main(harness::inProcessCore(), 0);
    bridge::QuillmarImpl remote(harness::inProcessCore(), 1);
    Heard heardByMain, heardByRemote;
    auto a = listenTo(main, QStringLiteral("main"), heardByMain);
    auto b = listenTo(remote, QStringLiteral("remote,1"), heardByRemote);
    // The return value counts the streams reached. The target "remote" matches the stream opened
    // as "remote,1" but not "main", which gives 1; the next post names no target and reaches both,
    // which gives 2.
    EXPECT_EQ(core->postGlobalEvent(R"({"name":"theme"})", "remote"), 1);
    EXPECT_EQ(core->postGlobalEvent(R"({"name":"load_recent_peers"})"), 2);
    ASSERT_TRUE(harness::waitUntil([&] { return heardByRemote.items.size() == 2 && heardByMain.items.size() == 1; }));
    EXPECT_EQ(heardByMain.items, std::vector<QString>{QStringLiteral(R"({"name":"load_recent_peers"})")});
    // The remote window closes: its stream's port answers false and the core drops the stream.
    bridge::PortRegistry::process().closeWindow(1);
    EXPECT_TRUE(heardByRemote.done);
    // Only main's stream is left to count. The second post checks that the number stays at 1 after
    // the first one has run past the closed port.
    EXPECT_EQ(core->postGlobalEvent(R"({"name":"x"})"), 1);
    EXPECT_EQ(core->postGlobalEvent(R"({"name":"y"})"), 1);
}

TEST_F(StandInCoreTest, TheVersionIsTheBuildsVersion) {
    bridge::QuillmarImpl impl(harness::inProcessCore(), 0);
    EXPECT_EQ(harness::await(impl.mainGetVersion()), QStringLiteral(QUILLMAR_VERSION));
}

TEST_F(StandInCoreTest, EverythingElseAnswersAnErrorNamingTheOperation) {
    bridge::QuillmarImpl impl(harness::inProcessCore(), 0);
    // The text must hold the core's own name of the operation, such as `main_get_option`, not the
    // bridge's `mainGetOption`.
    auto expectNamed = [](const std::exception_ptr& error, const char* operation) {
        std::string text = harness::errorText(error);
        EXPECT_NE(text.find(operation), std::string::npos) << text;
    };
    auto future = impl.mainGetOption(QStringLiteral("key"));
    harness::waitUntil([&] { return future.isReady(); });
    expectNamed(future.error(), "main_get_option");
    try {
        // A synchronous call has no future to carry its error, so it throws; a normal return runs
        // into `FAIL`.
        impl.mainGetLocalOption(QStringLiteral("key"));
        FAIL() << "no error";
    } catch (...) {
        expectNamed(std::current_exception(), "main_get_local_option");
    }
    // Declared before `sub` because the error callback writes to it by reference.
    std::exception_ptr streamError;
    auto sub = impl.sessionStart(QUuid::createUuid(), QStringLiteral("1"))
                   .listen([](const bridge::EventToUI&) {}, [&](std::exception_ptr e) { streamError = e; });
    ASSERT_TRUE(harness::waitUntil([&] { return streamError != nullptr; }));
    expectNamed(streamError, "session_start");
    // The frame reader has no frame.
    EXPECT_EQ(core->sessionGetRgba("00000000-0000-0000-0000-000000000000", 0), nullptr);
}

}  // namespace

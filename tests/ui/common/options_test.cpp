/*
 * Checks how option strings turn into booleans and back, and how the helpers built on that mapping
 * behave. The table-driven tests mostly call plain functions with a key, a value and a build flag.
 * The others fill the maps of a fake core, start a coroutine on it and then read the recorded
 * calls or the changed options. The shouldBeBlocked tests add a manual clock: the mouse time is
 * set before the check starts, the clock is advanced, and then the flag is read.
 */
#include "ui/common/options.h"

#include <gtest/gtest.h>

#include "tests/ui/support/fake_shell_core.h"
#include "tests/ui/support/manual_timers.h"
#include "tests/ui/support/run_task.h"

namespace quillmar::common {
namespace {

using testing::FakeShellCore;

struct ReadCase {
    const char* key;
    const char* value;
    bool expected;
};

class Option2BoolTest : public ::testing::TestWithParam<ReadCase> {};

TEST_P(Option2BoolTest, ReadsByFamily) {
    EXPECT_EQ(option2bool(QString::fromUtf8(GetParam().key), QString::fromUtf8(GetParam().value)), GetParam().expected);
}

// An "enable-" key reads false for "N" alone, so even "x" turns it on. An "allow-" key needs the
// exact "Y", so a lower-case "y" leaves it off. An empty value therefore means on for the first
// family and off for the second; "stop-service", "direct-server" and "force-always-relay" side
// with the second.
INSTANTIATE_TEST_SUITE_P(
    Families, Option2BoolTest,
    ::testing::Values(ReadCase{"enable-keyboard", "", true}, ReadCase{"enable-keyboard", "Y", true},
                      ReadCase{"enable-keyboard", "N", false}, ReadCase{"enable-keyboard", "x", true},
                      ReadCase{"allow-websocket", "", false}, ReadCase{"allow-websocket", "Y", true},
                      ReadCase{"allow-websocket", "N", false}, ReadCase{"allow-websocket", "y", false},
                      ReadCase{"stop-service", "", false}, ReadCase{"stop-service", "Y", true},
                      ReadCase{"direct-server", "", false}, ReadCase{"force-always-relay", "", false},
                      ReadCase{"view-only", "", true}, ReadCase{"view-only", "N", false},
                      // The prefix alone decides: "enable" without the dash is another key.
                      ReadCase{"enablex", "", true}, ReadCase{"allowx", "", true}));

// One key and switch position with the two strings it must produce: ordinary when the last
// argument of bool2option is false, customised when it is true.
struct WriteCase {
    const char* key;
    bool on;
    const char* ordinary;
    const char* customised;
};

class Bool2OptionTest : public ::testing::TestWithParam<WriteCase> {};

TEST_P(Bool2OptionTest, WritesByFamilyAndBuild) {
    const WriteCase& c = GetParam();
    EXPECT_EQ(bool2option(QString::fromUtf8(c.key), c.on, false), QString::fromUtf8(c.ordinary));
    EXPECT_EQ(bool2option(QString::fromUtf8(c.key), c.on, true), QString::fromUtf8(c.customised));
}

// An ordinary build writes an empty string where empty already reads back as the wanted state:
// "enable-keyboard" on and "allow-websocket" off both give "". A customised build spells the same
// states out as "Y" and "N". "view-only" gets "Y" in both builds, although its empty value also
// reads as true.
INSTANTIATE_TEST_SUITE_P(
    FamiliesAndBuilds, Bool2OptionTest,
    ::testing::Values(WriteCase{"enable-keyboard", true, "", "Y"}, WriteCase{"enable-keyboard", false, "N", "N"},
                      WriteCase{"allow-websocket", true, "Y", "Y"}, WriteCase{"allow-websocket", false, "", "N"},
                      WriteCase{"stop-service", false, "", "N"}, WriteCase{"force-always-relay", true, "Y", "Y"},
                      WriteCase{"view-only", true, "Y", "Y"}, WriteCase{"view-only", false, "N", "N"}));

TEST(OptionDefaults, CustomisedBuildsWriteExplicitValues) {
    EXPECT_EQ(defaultOptionYes(true), QStringLiteral("Y"));
    EXPECT_EQ(defaultOptionNo(true), QStringLiteral("N"));
    EXPECT_EQ(defaultOptionTheme(true), QStringLiteral("system"));
    EXPECT_EQ(defaultOptionLang(true), QStringLiteral("default"));
    // The lone comma is an explicit value that still means no entries; whitelistNotEmpty has to
    // treat it like an empty string.
    EXPECT_EQ(defaultOptionWhitelist(true), QStringLiteral(","));
    EXPECT_EQ(defaultOptionApproveMode(true), QStringLiteral("password-click"));
    EXPECT_EQ(defaultOptionAccessMode(true), QStringLiteral("custom"));
    for (const QString& value :
         {defaultOptionYes(false), defaultOptionNo(false), defaultOptionTheme(false), defaultOptionLang(false),
          defaultOptionWhitelist(false), defaultOptionApproveMode(false), defaultOptionAccessMode(false)}) {
        EXPECT_TRUE(value.isEmpty());
    }
}

TEST(OptionHelpers, ReadAndWriteThroughTheCoreScopes) {
    FakeShellCore core;
    core.options.insert("allow-websocket", "Y");
    core.localOptions.insert("enable-open-new-connections-in-tabs", "N");
    EXPECT_TRUE(mainGetBoolOptionSync(core, "allow-websocket"));
    // Nothing is stored under this key, so the true comes from the reading rule for "enable-" keys
    // and not from a value.
    EXPECT_TRUE(mainGetBoolOptionSync(core, "enable-keyboard"));
    EXPECT_FALSE(mainGetLocalBoolOptionSync(core, "enable-open-new-connections-in-tabs"));
    // The result is dereferenced at once, which needs a coroutine that finishes inside start;
    // against this fake the read never suspends.
    EXPECT_EQ(*testing::start(mainGetBoolOption(core, "allow-websocket"))->value, true);

    ASSERT_TRUE(testing::start(mainSetBoolOption(core, "enable-keyboard", true))->done);
    ASSERT_TRUE(testing::start(mainSetLocalBoolOption(core, "allow-x", false))->done);
    // The next write repeats the first one's arguments, so the change from "" to "Y" in the
    // recorded calls comes from this flag alone.
    core.customClient = true;
    ASSERT_TRUE(testing::start(mainSetBoolOption(core, "enable-keyboard", true))->done);
    // The reads above leave no trace in this list, so it shows just the three writes, in order and
    // with the exact text that was stored.
    EXPECT_EQ(core.calls, QStringList({"main_set_option(enable-keyboard, )", "main_set_local_option(allow-x, )",
                                       "main_set_option(enable-keyboard, Y)"}));
}

TEST(OptionHelpers, WhitelistIsEmptyForNothingAndForALoneComma) {
    FakeShellCore core;
    EXPECT_FALSE(whitelistNotEmpty(core));
    core.options.insert("whitelist", ",");
    EXPECT_FALSE(whitelistNotEmpty(core));
    // One address after the comma is enough: only the text that is exactly "," counts as empty.
    core.options.insert("whitelist", ",1.2.3.4");
    EXPECT_TRUE(whitelistNotEmpty(core));
}

TEST(OptionHelpers, HttpHeadersCarryTheAccessToken) {
    FakeShellCore core;
    core.localOptions.insert("access_token", "tok");
    EXPECT_EQ(getHttpHeaders(core), (QMap<QString, QString>{{"Authorization", "Bearer tok"}}));
}

struct BlockCase {
    const char* accessMode;
    const char* remoteConfig;
    bool canBlock;
};

class CanBeBlockedTest : public ::testing::TestWithParam<BlockCase> {};

TEST_P(CanBeBlockedTest, FollowsTheAccessMode) {
    FakeShellCore core;
    core.options.insert("access-mode", GetParam().accessMode);
    core.options.insert("allow-remote-config-modification", GetParam().remoteConfig);
    EXPECT_EQ(*testing::start(canBeBlocked(core))->value, GetParam().canBlock);
}

// "view" blocks even when remote configuration is set to "Y", while "full" and "custom" do not
// block with that option empty. With no access mode the second option decides: "Y" lifts the
// block, and both "" and "N" keep it.
INSTANTIATE_TEST_SUITE_P(Modes, CanBeBlockedTest,
                         ::testing::Values(BlockCase{"view", "Y", true}, BlockCase{"full", "", false},
                                           BlockCase{"custom", "", false}, BlockCase{"", "", true},
                                           BlockCase{"", "Y", false}, BlockCase{"", "N", true}));

// The age of the last movement counts from the moment the check starts: 119 ms sets the flag, 120
// ms clears it. Measured after the wait, the ages would be 239 and 240.
TEST(ShouldBeBlocked, BlocksWhenThePointerMovedRemotelyWithinTheWindow) {
    testing::ManualTimers timers;
    FakeShellCore core;
    auto window = std::make_shared<const int>(0);
    auto block = std::make_shared<utils::Observable<bool>>(false);

    core.mouseTime = static_cast<double>(timers.nowMs()) - 119;
    auto first = testing::start(shouldBeBlocked(core, window, block, {}, timers));
    EXPECT_EQ(core.calls, QStringList{"main_check_mouse_time()"});
    // The check waits 120 ms after asking for the mouse time: it is still pending at 119 and
    // complete one millisecond later.
    timers.advance(119);
    EXPECT_FALSE(first->done);
    timers.advance(1);
    ASSERT_TRUE(first->done);
    EXPECT_TRUE(block->value());

    // The flag is still true from the first check, so the false below shows that an old movement
    // actively clears it.
    core.mouseTime = static_cast<double>(timers.nowMs()) - 120;
    auto second = testing::start(shouldBeBlocked(core, window, block, {}, timers));
    timers.advance(120);
    ASSERT_TRUE(second->done);
    EXPECT_FALSE(block->value());
}

QCoro::Task<bool> refuse() { co_return false; }

TEST(ShouldBeBlocked, ARefusingPredicateClearsTheFlagWithoutAsking) {
    testing::ManualTimers timers;
    FakeShellCore core;
    auto window = std::make_shared<const int>(0);
    // Starts as true so that the clearing can be seen.
    auto block = std::make_shared<utils::Observable<bool>>(true);
    // The task is done without the clock moving, so the predicate is asked before the wait begins.
    ASSERT_TRUE(testing::start(shouldBeBlocked(core, window, block, refuse, timers))->done);
    EXPECT_FALSE(block->value());
    EXPECT_TRUE(core.calls.isEmpty());
}

// A window closed while the check waits: the check ends without asking the window's core again
// and leaves the flag as it was.
TEST(ShouldBeBlocked, AWindowClosedDuringTheWaitEndsTheCheck) {
    testing::ManualTimers timers;
    FakeShellCore core;
    auto window = std::make_shared<const int>(0);
    auto block = std::make_shared<utils::Observable<bool>>(false);
    // A movement of age 0 would set the flag if the check ran to its end, which makes the false at
    // the end meaningful.
    core.mouseTime = static_cast<double>(timers.nowMs());
    auto check = testing::start(shouldBeBlocked(core, window, block, {}, timers));
    timers.advance(60);
    // Releasing the token stands for closing the window. If the check held an owning copy across
    // the wait, the token would stay alive and the closing would go unnoticed.
    window.reset();
    timers.advance(60);
    ASSERT_TRUE(check->done);
    EXPECT_EQ(core.calls, QStringList{"main_check_mouse_time()"});
    EXPECT_FALSE(block->value());
}

// The same when the window goes while its predicate asks the core.
TEST(ShouldBeBlocked, AWindowClosedWhileThePredicateAsksEndsTheCheck) {
    testing::ManualTimers timers;
    FakeShellCore core;
    auto window = std::make_shared<const int>(0);
    auto block = std::make_shared<utils::Observable<bool>>(true);
    // It answers true after dropping the window, so the early end is due to the closing and not to
    // a refusal. A refusal would have cleared the flag, which has to stay true here.
    auto closeWindow = [&window]() -> QCoro::Task<bool> {
        window.reset();
        co_return true;
    };
    ASSERT_TRUE(testing::start(shouldBeBlocked(core, window, block, closeWindow, timers))->done);
    // Moves well past the 120 ms wait to show that no later step is still pending.
    timers.advance(200);
    EXPECT_TRUE(core.calls.isEmpty());
    EXPECT_TRUE(block->value());
}

TEST(StartService, AnInstalledAppNeedsAdministratorRights) {
    FakeShellCore core;
    core.installed = true;
    core.superUserGranted = false;
    int shown = 0;
    // False asks for the service to stop. Without the rights the callback runs once and nothing is
    // stored.
    ASSERT_TRUE(testing::start(startService(core, false, [&] { ++shown; }))->done);
    EXPECT_EQ(shown, 1);
    EXPECT_FALSE(core.options.contains("stop-service"));

    core.superUserGranted = true;
    ASSERT_TRUE(testing::start(startService(core, false, [&] { ++shown; }))->done);
    EXPECT_EQ(core.options.value("stop-service"), QStringLiteral("Y"));
    // The stored option is the inverse of the argument: starting turns "stop-service" off, which
    // an ordinary build writes as an empty string.
    ASSERT_TRUE(testing::start(startService(core, true, [&] { ++shown; }))->done);
    EXPECT_EQ(core.options.value("stop-service"), QString());
}

TEST(StartService, ACustomisedBuildWritesNWhenStarting) {
    FakeShellCore core;
    core.customClient = true;
    ASSERT_TRUE(testing::start(startService(core, true, {}))->done);
    // Off is spelled "N" in a customised build, as in the "stop-service" row of the write table.
    EXPECT_EQ(core.calls, QStringList{"main_set_option(stop-service, N)"});
}

TEST(MatchPeer, TestsIdHostnameUsernameAndANonEmptyAlias) {
    // The alias is empty, so the matches below come from the other three fields: "345" lies inside
    // the id, and "office" finds "Office-PC" because case is ignored. An empty search text matches
    // too.
    const PeerSearchFields peer{"123456", "Office-PC", "alice", ""};
    EXPECT_TRUE(matchPeer("", peer));
    EXPECT_TRUE(matchPeer("345", peer));
    EXPECT_TRUE(matchPeer("office", peer));
    EXPECT_TRUE(matchPeer("ali", peer));
    EXPECT_FALSE(matchPeer("bob", peer));
    EXPECT_TRUE(matchPeer("desk", PeerSearchFields{"1", "", "", "My Desk"}));
}

TEST(PrinterNames, DropsTheOwnPrinterAndSurvivesBadJson) {
    FakeShellCore core;
    EXPECT_TRUE(getPrinterNames(core, "Quillmar").isEmpty());
    // The own printer is the application name followed by " Printer". The number 3 is kept as the
    // text "3" and not dropped.
    core.printerNames = R"(["Laser", "Quillmar Printer", 3])";
    EXPECT_EQ(getPrinterNames(core, "Quillmar"), QStringList({"Laser", "3"}));
    core.printerNames = "not json";
    EXPECT_TRUE(getPrinterNames(core, "Quillmar").isEmpty());
}

}  // namespace
}  // namespace quillmar::common

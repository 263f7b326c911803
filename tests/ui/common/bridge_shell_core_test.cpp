// The shell's core operations over a window's bridge, reached through the generated wire_*
// functions of the core linked into this program: each row's shell rule.

#include "ui/common/generated/bridge_shell_core.h"

#include <gtest/gtest.h>

#include <QVariant>

#include <deque>
#include <functional>
#include <memory>
#include <ostream>
#include <stdexcept>
#include <string>

#include "tests/support/log_capture.h"
#include "tests/ui/support/bridge_harness.h"
#include "tests/ui/support/qt_printers.h"
#include "ui/generated_bridge/quillmar_impl.h"

namespace {

using namespace quillmar;
namespace harness = quillmar::testing;
using vorn_common::Error;
using vorn_common::ErrorKind;

// What the core was asked and what it answers.
struct Script {
    // The fixture owns this and the core holds a reference, so a test can change an answer or read
    // a counter after the core has been installed.
    int customClientReads = 0;
    bool customClient = true;
    int appNameReads = 0;
    // Must hold at least one name before the app name is asked for, since the core takes the front
    // without checking.
    std::deque<std::string> appNames;  // answered in turn; the last one again and again
    std::string unlockPinError;
};

// Operations the core does not override answer "not implemented".
class ShellTestCore : public core::UnimplementedCore {
  public:
    // Keeps a reference, so the script has to outlive the core.
    explicit ShellTestCore(Script& script) : s(script) {}

    core::SyncResult<bool> isCustomClient() override {
        ++s.customClientReads;
        return s.customClient;
    }
    core::SyncResult<std::string> mainGetAppNameSync() override {
        ++s.appNameReads;
        std::string name = s.appNames.front();
        // Stops at the last name, so further questions repeat it and never find the queue empty.
        if (s.appNames.size() > 1) s.appNames.pop_front();
        return name;
    }
    core::SyncResult<std::string> translate(std::string name, std::string locale) override {
        // The locale "xx" stands for a translation the core can't give; other locales get an
        // answer that shows both arguments arrived.
        if (locale == "xx") return Error{ErrorKind::Other, "no such locale"};
        return name + " in " + locale;
    }
    core::SyncResult<std::string> mainGetLocalOption(std::string key) override {
        if (key == "broken") return Error{ErrorKind::Other, "store unreadable"};
        return "v:" + key;
    }
    core::SyncResult<std::string> mainSetUnlockPin(std::string) override {
        // Refuses whatever PIN it is given; the text is read at the time of the call, so a test
        // can set it just before.
        return Error{ErrorKind::Other, s.unlockPinError};
    }
    void mainGetOption(core::Reply<std::string> reply, std::string key) override {
        // This operation answers through a reply object, not a return value, so its error takes
        // the asynchronous way back to the caller.
        reply.error("OPTION", "no option " + key);
    }

    Script& s;
};

// Member order matters. The script comes first because the installed core refers to it, and impl
// precedes the shell core whose function returns it; destruction runs the other way round, so
// neither reference is left dangling.
class BridgeShellCoreTest : public ::testing::Test {
  protected:
    void SetUp() override { harness::ensureQtApp(); }

    Script script;
    harness::CoreInstallation installation{std::make_unique<ShellTestCore>(script)};
    bridge::QuillmarImpl impl{harness::inProcessCore(), 0};
    // The shell core gets its bridge through a function and not a plain reference, which lets
    // another test hand it one that throws.
    common::BridgeShellCore core{[this]() -> bridge::QuillmarImpl& { return impl; }};
};

// The text of a failure of an awaited operation, or "no failure".
template <class T>
std::string failureOf(QCoro::Task<T> task) {
    // Still "unfinished" on return if the task never completed, which sets a hanging operation
    // apart from one that succeeded.
    std::string outcome = "unfinished";
    // The closure needs a name and must outlive the run: a coroutine lambda keeps its captures in
    // the closure object, not in the coroutine's own frame.
    auto run = [&]() -> QCoro::Task<> {
        try {
            // Awaiting rethrows the task's exception here, inside the try block.
            co_await std::move(task);
            outcome = "no failure";
        } catch (const std::exception& e) {
            outcome = e.what();
        }
    };
    harness::runTask(run());
    return outcome;
}

// Each read turns its result into a QString, so flags, counts and texts fit in one table and
// compare with one fallback type.
struct ReadCase {
    const char* label;
    const char* operation;
    std::function<QString(common::ShellCore&)> read;
    QString fallback;
};

void PrintTo(const ReadCase& c, std::ostream* os) { *os << c.label; }

class FailingReads : public BridgeShellCoreTest, public ::testing::WithParamInterface<ReadCase> {};

// A failing read doesn't throw: the caller gets false, 0 or an empty string, and the only trace of
// the failure is one warning that starts with the operation's name.
TEST_P(FailingReads, AreLoggedAndReadAsTheTypesDefault) {
    // Has to exist before the read, or the warning would be missed.
    harness::LogCapture log;
    EXPECT_EQ(GetParam().read(core), GetParam().fallback);
    const auto lines = log.lines("ui::shell_core", vorn_common::log::Level::Warn);
    // An assertion and not an expectation, because the next line indexes the first entry.
    ASSERT_EQ(lines.size(), 1u);
    EXPECT_TRUE(lines[0].starts_with(std::string(GetParam().operation) + " failed: ")) << lines[0];
}

// clang-format off
INSTANTIATE_TEST_SUITE_P(BridgeShellCore, FailingReads, ::testing::Values(
    ReadCase{.label = "an error answer", .operation = "main_get_local_option",
             .read = [](common::ShellCore& c) { return c.mainGetLocalOption(QStringLiteral("broken")); },
             .fallback = QString()},
    ReadCase{.label = "a flag the core lacks", .operation = "is_incoming_only",
             .read = [](common::ShellCore& c) { return QVariant(c.isIncomingOnly()).toString(); },
             .fallback = QStringLiteral("false")},
    ReadCase{.label = "a count the core lacks", .operation = "main_max_encrypt_len",
             .read = [](common::ShellCore& c) { return QString::number(c.mainMaxEncryptLen()); },
             .fallback = QStringLiteral("0")},
    ReadCase{.label = "a version the core lacks", .operation = "version_to_number",
             .read = [](common::ShellCore& c) { return QString::number(c.versionToNumber(QStringLiteral("1.2.3"))); },
             .fallback = QStringLiteral("0")},
    ReadCase{.label = "a session flag the core lacks", .operation = "session_get_enable_trusted_devices",
             .read = [](common::ShellCore& c) {
                 // A random session id will do, since the core doesn't implement the operation for
                 // any session.
                 return QVariant(c.sessionGetEnableTrustedDevices(QUuid::createUuid())).toString();
             },
             .fallback = QStringLiteral("false")}),
    harness::ByLabel());
// clang-format on

TEST_F(BridgeShellCoreTest, AReadThatWorksAnswersTheCore) {
    EXPECT_EQ(core.mainGetLocalOption(QStringLiteral("theme")), QStringLiteral("v:theme"));
}

// Unlike other failed reads, which give an empty text, a failed translation gives back the key, so
// the user still sees a readable label.
TEST_F(BridgeShellCoreTest, ATranslationThatFailsShowsItsKey) {
    EXPECT_EQ(core.translate(QStringLiteral("Connect"), QStringLiteral("de")), QStringLiteral("Connect in de"));
    EXPECT_EQ(core.translate(QStringLiteral("Connect"), QStringLiteral("xx")), QStringLiteral("Connect"));
}

TEST_F(BridgeShellCoreTest, TheCustomClientFlagIsAskedOnce) {
    EXPECT_TRUE(core.isCustomClient());
    // The changed answer would show if the core were asked again; the shell keeps the first one,
    // and the counter confirms a single read.
    script.customClient = false;
    EXPECT_TRUE(core.isCustomClient());
    EXPECT_EQ(script.customClientReads, 1);
}

// Only a name that isn't empty is kept. The first call gets "" and stores nothing, the second asks
// again and keeps "Quillmar", and the third answers from that, so "Other" is never reached and the
// count stays at 2.
TEST_F(BridgeShellCoreTest, TheAppNameIsAskedAgainWhileItIsEmpty) {
    script.appNames = {"", "Quillmar", "Other"};
    EXPECT_EQ(core.mainGetAppNameSync(), QString());
    EXPECT_EQ(core.mainGetAppNameSync(), QStringLiteral("Quillmar"));
    EXPECT_EQ(core.mainGetAppNameSync(), QStringLiteral("Quillmar"));
    EXPECT_EQ(script.appNameReads, 2);
}

// A refused write is thrown, in contrast to a failed read, so that the caller can show the reason.
TEST_F(BridgeShellCoreTest, SettingTheUnlockPinThrowsTheCoresRefusal) {
    script.unlockPinError = "the PIN is too short";
    try {
        core.mainSetUnlockPin(QStringLiteral("12"));
        FAIL() << "no error";
    } catch (const std::exception& e) {
        // Looks for the core's text within the message, leaving the words around it free.
        EXPECT_NE(std::string(e.what()).find("the PIN is too short"), std::string::npos) << e.what();
    }
}

TEST_F(BridgeShellCoreTest, ASynchronousWriteTheCoreLacksThrows) {
    // The test core doesn't override this operation and so answers "not implemented"; that has to
    // reach the caller as an exception, not vanish in a log line.
    EXPECT_THROW(core.mainSetPeerUiOptionSync(QStringLiteral("1"), QStringLiteral("k"), QStringLiteral("v")),
                 std::exception);
}

TEST_F(BridgeShellCoreTest, AnAsynchronousFailureReachesTheAwaitingCaller) {
    // The core's reply.error becomes an exception thrown where the task is awaited, and failureOf
    // gives back its text.
    const std::string failure = failureOf(core.mainGetOption(QStringLiteral("k")));
    EXPECT_NE(failure.find("no option k"), std::string::npos) << failure;
}

// Here the function that should give the bridge throws. Reads treat that like any failed answer:
// an empty option, and the key itself for a translation.
TEST(BridgeShellCoreWithoutABridge, ReadsFallBackAndOperationsFailThroughTheirTask) {
    harness::ensureQtApp();
    common::BridgeShellCore core([]() -> bridge::QuillmarImpl& { throw std::logic_error("no bridge yet"); });
    EXPECT_EQ(core.mainGetOptionSync(QStringLiteral("k")), QString());
    EXPECT_EQ(core.translate(QStringLiteral("Connect"), QStringLiteral("de")), QStringLiteral("Connect"));
    // The argument is evaluated before failureOf starts, so an exception thrown by the call itself
    // would escape the test. The failure must wait inside the task until it is awaited.
    EXPECT_EQ(failureOf(core.mainSetOption(QStringLiteral("k"), QStringLiteral("v"))), "no bridge yet");
}

}  // namespace

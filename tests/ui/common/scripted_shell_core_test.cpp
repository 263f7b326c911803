// The scripted ShellCore that the shell's tests build on: each row's recording, failure and
// answer rules as the table gives them.

#include "tests/ui/support/generated/scripted_shell_core.h"

#include <gtest/gtest.h>

#include <stdexcept>
#include <string>

#include "tests/ui/support/manual_timers.h"
#include "tests/ui/support/qt_printers.h"
#include "tests/ui/support/run_task.h"

namespace {

using quillmar::testing::ManualTimers;
using quillmar::testing::ScriptedShellCore;
using quillmar::testing::start;

// An exception pointer can be read only by rethrowing it. The pointer must not be null, so callers
// check it first.
std::string textOf(const std::exception_ptr& error) {
    try {
        std::rethrow_exception(error);
    } catch (const std::exception& e) {
        return e.what();
    }
}

TEST(ScriptedShellCore, RecordsTheRowsTheTableMarksWithTheirArgumentsInText) {
    ScriptedShellCore core;
    const QUuid session = QUuid::fromString(QStringLiteral("00112233-4455-6677-8899-aabbccddeeff"));
    (void)core.sessionLogin(session, QStringLiteral("me"), QStringLiteral("os"), QStringLiteral("pw"), true);
    (void)core.sessionRefresh(session, 3);
    (void)core.mainGetOption(QStringLiteral("not recorded"));
    (void)core.mainGetOptionSync(QStringLiteral("not recorded"));
    (void)core.translate(QStringLiteral("Connect"), QStringLiteral("de"));
    // The identifier is written without braces, and the flag and the number as plain text. The two
    // option reads are missing because their rows are not marked for recording.
    EXPECT_EQ(core.calls, QStringList({"session_login(00112233-4455-6677-8899-aabbccddeeff, me, os, pw, true)",
                                       "session_refresh(00112233-4455-6677-8899-aabbccddeeff, 3)"}));
    // Translations go to a list of their own, so they do not disturb checks of the other calls.
    EXPECT_EQ(core.translated, QStringList({"translate(Connect, de)"}));
}

TEST(ScriptedShellCore, AnUnscriptedOperationAnswersItsTypesDefaultAndAScriptedOneItsScript) {
    ScriptedShellCore core;
    EXPECT_EQ(core.mainGetEnv(QStringLiteral("HOME")), QString());
    EXPECT_EQ(core.getDoubleClickTime(), 0);
    // The script is looked up at each call, so it takes effect on a core that has already given
    // default answers.
    core.answers.mainGetEnv = [](const QString& key) { return key + QStringLiteral("=/home/me"); };
    EXPECT_EQ(core.mainGetEnv(QStringLiteral("HOME")), QStringLiteral("HOME=/home/me"));
}

TEST(ScriptedShellCore, AFailingReadAnswersItsFallbackAndAnyOtherOperationFails) {
    ScriptedShellCore core;
    core.answers.mainGetEnv = [](const QString&) { return QStringLiteral("set"); };
    core.answers.translate = [](const QString&, const QString&) { return QStringLiteral("Verbinden"); };
    // Failures are keyed by the operation's snake-case name and win over a script: both scripted
    // reads below return their fallback, an empty string for the variable and the untranslated key
    // for "translate".
    core.failing = {"main_get_env", "translate", "main_set_unlock_pin", "main_set_option"};
    EXPECT_EQ(core.mainGetEnv(QStringLiteral("HOME")), QString());
    EXPECT_EQ(core.translate(QStringLiteral("Connect"), QStringLiteral("de")), QStringLiteral("Connect"));
    // A synchronous operation throws straight at its caller, while the asynchronous one below ends
    // its task and leaves the exception there.
    EXPECT_THROW(core.mainSetUnlockPin(QStringLiteral("1234")), std::runtime_error);
    const auto write = start(core.mainSetOption(QStringLiteral("k"), QStringLiteral("v")));
    ASSERT_TRUE(write->done);
    ASSERT_TRUE(write->error);
    EXPECT_EQ(textOf(write->error), "main_set_option: failed");
    // A failing call is still recorded: the test sees what was attempted.
    EXPECT_EQ(core.calls, QStringList({"main_set_unlock_pin(1234)", "main_set_option(k, v)"}));
}

TEST(ScriptedShellCore, ADelayedOperationAnswersAfterItsDelayWithTheScriptOfThatMoment) {
    ManualTimers timers;
    ScriptedShellCore core;
    core.delaysMs["main_get_api_server"] = 20;
    const auto server = start(core.mainGetApiServer());
    // Set after the call has started and still used, so the script is read when the delay ends.
    // Read at the start, the answer would have been the empty default.
    core.answers.mainGetApiServer = [] { return QStringLiteral("https://api.example"); };
    // With a delay of 20 ms the task is still open at 19 and done at 20.
    timers.advance(19);
    EXPECT_FALSE(server->done);
    timers.advance(1);
    ASSERT_TRUE(server->done);
    EXPECT_EQ(server->value.value_or(QString()), QStringLiteral("https://api.example"));
}

}  // namespace

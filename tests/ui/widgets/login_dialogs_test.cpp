/*
 * Runs the login, two-factor, block and session-choice dialogs in a test window and checks three
 * results: the widgets shown, the calls recorded by the test core and the number of tabs left. The
 * dialogs live in the window's dialog manager, and cancelling or closing a session reaches the tab
 * through the controller placed in the window's context. Timers move only when a test advances
 * them, and settle() follows the steps that open or answer a dialog so that pending work runs
 * before the checks.
 */
#include "ui/common/widgets/login_dialogs.h"

#include <gtest/gtest.h>

#include <QCheckBox>
#include <QLabel>
#include <QTest>

#include "tests/ui/support/widget_lookup.h"
#include "tests/ui/support/widget_test_window.h"
#include "ui/common/widgets/combo_box.h"
#include "ui/common/widgets/dialog.h"
#include "ui/common/widgets/dialog_fields.h"
#include "ui/desktop/widgets/desktop_tab_controller.h"
#include "ui/utils/spawn.h"

namespace quillmar::dialog {
namespace {

using quillmar::testing::WidgetTestWindow;

const QUuid kSession = QUuid::fromString(QStringLiteral("{3a4c6e80-1b2d-4f5a-8c9e-0a1b2c3d4e5f}"));
// The recorded calls and dialog tags carry the id without braces. This constant has to stay below
// kSession, because namespace-scope objects in one file are initialized in order of definition.
const QString kSessionText = kSession.toString(QUuid::WithoutBraces);

// Each test begins with one open tab, so a tabCount() of 1 later means the session was kept and 0
// that it was closed.
class LoginDialogsTest : public ::testing::Test {
  protected:
    LoginDialogsTest() {
        tabs.add(desktop::TabInfo{"peer-1", "peer-1", {}, {}, true, {}, {}, {}});
        // The context holds a plain pointer to a member of this fixture, so the controller has to
        // be in place before a dialog opens and must not be replaced during a test.
        window.context->tabController = &tabs;
    }

    template <class T>
    T* find(const QString& name) const {
        return testing::widgetNamed<T>(window.root.get(), name);
    }
    QCheckBox* check(const QString& key) const { return find<QCheckBox>("check:" + key); }
    // Both field types wrap a QLineEdit, so the name is tried as a password field first and then
    // as a text field. The result is null when neither exists, which tests use to show that a
    // dialog leaves a field out.
    QLineEdit* edit(const QString& name) const {
        if (auto* password = find<widgets::PasswordWidget>(name)) {
            return password->edit();
        }
        auto* field = find<widgets::DialogTextField>(name);
        return field != nullptr ? field->edit() : nullptr;
    }
    // Takes the dialog function itself, since the dialogs used with it share one signature and
    // return a coroutine. The task is spawned without being awaited, and settling lets it get past
    // its questions to the core and show the dialog.
    void open(QCoro::Task<> (*dialog)(QUuid, widgets::OverlayDialogManager&)) {
        utils::spawn(dialog(kSession, *window.dialogs), "login dialog");
        WidgetTestWindow::settle();
    }
    void press(int key) {
        QTest::keyClick(window.keyTarget(), static_cast<Qt::Key>(key));
        WidgetTestWindow::settle();
    }
    int tabCount() const { return tabs.length(); }
    // Builds the text the test core records for a login. For example, loginCall("", "", "s3cret",
    // true) gives "session_login(", the session id and then ", , , s3cret, true)". Empty values
    // keep their commas, so the position of each argument is checked too.
    QString loginCall(const QString& osUser, const QString& osPassword, const QString& password, bool remember) const {
        return QStringLiteral("session_login(%1, %2, %3, %4, %5)")
            .arg(kSessionText, osUser, osPassword, password, remember ? "true" : "false");
    }

    WidgetTestWindow window{common::DesktopType::remote};
    // Declared after window because it is constructed with window.timers; members are destroyed in
    // reverse order, so the controller also goes first.
    desktop::DesktopTabController tabs{desktop::DesktopTabType::remoteScreen, false, window.timers};
};

TEST_F(LoginDialogsTest, ReLoginWithEmptyFieldsSendsEmptyTextsAndNoRemember) {
    // The flag is on, yet the expected login ends in false: that argument belongs to the
    // connection password, and this dialog has no box for it.
    window.core.remember = true;
    open(enterUserLoginDialog);
    ASSERT_NE(edit("osUsername"), nullptr);
    EXPECT_EQ(edit("password"), nullptr);
    EXPECT_EQ(check("Remember password"), nullptr);
    EXPECT_EQ(find<QLabel>("tip:verify_quillmar_password_tip"), nullptr);
    // The account box starts from the remembered flag; the connection password was never asked.
    EXPECT_TRUE(check("remember_account_tip")->isChecked());
    // A ticked box can put session_peer_option calls ahead of the login, as the account test
    // further down shows. Unticked, the login has to be the sole call.
    check("remember_account_tip")->setChecked(false);
    window.button("OK")->click();
    WidgetTestWindow::settle();
    EXPECT_EQ(window.core.calls, QStringList{loginCall("", "", "", false)});
    // The login dialog gave way to the progress box.
    EXPECT_EQ(window.dialogs->tags().size(), 1);
    EXPECT_NE(find<QLabel>("loadingText"), nullptr);
    EXPECT_EQ(find<QLabel>("loadingText")->text(), QStringLiteral("Logging in..."));
}

TEST_F(LoginDialogsTest, BothBlocksLeaveTheFocusOnTheUserName) {
    open(enterUserLoginAndPasswordDialog);
    ASSERT_NE(edit("password"), nullptr);
    ASSERT_NE(edit("osUsername"), nullptr);
    EXPECT_NE(find<QLabel>("tip:login_linux_tip"), nullptr);
    // hasFocus() is true only inside the active window, so the window is activated before the
    // focus is judged.
    window.root->activateWindow();
    // Goes well past the 50 ms after which a lone password field takes the focus, so a late move
    // to the password would be seen here.
    window.timers.advance(100);
    WidgetTestWindow::settle();
    EXPECT_TRUE(edit("osUsername")->hasFocus());
    EXPECT_FALSE(edit("password")->hasFocus());
}

TEST_F(LoginDialogsTest, APasswordAloneTakesTheFocusFiftyMillisecondsLater) {
    open(enterPasswordDialog);
    window.root->activateWindow();
    window.timers.advance(50);
    WidgetTestWindow::settle();
    EXPECT_TRUE(edit("password")->hasFocus());
}

TEST_F(LoginDialogsTest, TheRememberedFlagTicksBothBoxes) {
    window.core.remember = true;
    open(enterUserLoginAndPasswordDialog);
    EXPECT_TRUE(check("remember_account_tip")->isChecked());
    EXPECT_TRUE(check("Remember password")->isChecked());
}

TEST_F(LoginDialogsTest, AnEmptyPasswordKeepsTheDialogAndSendsNothing) {
    open(enterPasswordDialog);
    // Blanks are trimmed before the check, so three spaces count as no password: Enter sends
    // nothing and the same dialog stays open to be filled in again. The next attempt types "
    // s3cret " and sends "s3cret".
    edit("password")->setText("   ");
    press(Qt::Key_Return);
    EXPECT_TRUE(window.core.calls.isEmpty());
    EXPECT_NE(edit("password"), nullptr);
    edit("password")->setText(" s3cret ");
    check("Remember password")->setChecked(true);
    press(Qt::Key_Return);
    EXPECT_EQ(window.core.calls, QStringList{loginCall("", "", "s3cret", true)});
}

TEST_F(LoginDialogsTest, TheAccountIsStoredOnlyWhileItsBoxIsTicked) {
    // Old values are stored beforehand so that the first login, made with the box unticked, can be
    // seen to leave them untouched.
    window.core.sessionOptions = {{"os-username", "old"}, {"os-password", "older"}};
    open(enterUserLoginAndPasswordDialog);
    edit("osUsername")->setText(" admin ");
    edit("osPassword")->setText("pw");
    edit("password")->setText("s3cret");
    window.button("OK")->click();
    WidgetTestWindow::settle();
    EXPECT_EQ(window.core.calls, QStringList{loginCall("admin", "pw", "s3cret", false)});
    EXPECT_EQ(window.core.sessionOptions.value("os-username"), QStringLiteral("old"));

    // Drops the first login from the record, so the second comparison covers just the calls of the
    // second round.
    window.core.calls.clear();
    open(enterUserLoginAndPasswordDialog);
    check("remember_account_tip")->setChecked(true);
    edit("osUsername")->setText("admin");
    edit("password")->setText("s3cret");
    window.button("OK")->click();
    WidgetTestWindow::settle();
    // Both options are written before the login. The account password was left untouched and goes
    // out empty in the option and in the login alike, so the stored "older" was not filled into
    // the field.
    EXPECT_EQ(window.core.calls, QStringList({"session_peer_option(" + kSessionText + ", os-username, admin)",
                                              "session_peer_option(" + kSessionText + ", os-password, )",
                                              loginCall("admin", "", "s3cret", false)}));
}

TEST_F(LoginDialogsTest, CancelAndTheProgressBoxCloseTheTab) {
    open(enterPasswordDialog);
    press(Qt::Key_Escape);
    EXPECT_EQ(tabCount(), 0);
    EXPECT_TRUE(window.dialogs->tags().isEmpty());

    // The first half closed the only tab, so a new one is needed before the progress box can be
    // seen to close it.
    tabs.add(desktop::TabInfo{"peer-2", "peer-2", {}, {}, true, {}, {}, {}});
    open(enterPasswordDialog);
    edit("password")->setText("s3cret");
    press(Qt::Key_Return);
    // This Cancel belongs to the progress box: press() has already settled, and the password
    // dialog has given way to it.
    window.button("Cancel")->click();
    WidgetTestWindow::settle();
    EXPECT_EQ(tabCount(), 0);
}

TEST_F(LoginDialogsTest, TheDialogIsNotShownWhenItsManagerWentDuringTheQuestion) {
    // Holds back the answer to the remember question for 20 ms of test time, which stops the
    // dialog's coroutine before anything is shown. The manager is destroyed in that gap, and
    // advancing the timer then resumes the coroutine with its manager gone.
    window.core.delaysMs["session_get_remember"] = 20;
    open(enterPasswordDialog);
    EXPECT_TRUE(window.dialogs->tags().isEmpty());
    window.dialogs.reset();
    window.timers.advance(20);
    WidgetTestWindow::settle();
    EXPECT_EQ(window.root->findChildren<widgets::CustomAlertDialog*>().size(), 0);
}

// The six-digit limit governs the OK button alone. It is off at "12345", on at "123456" and off
// again at "123", yet Enter still sends those three digits. The final false in the call is the
// trust choice, for which no box was offered.
TEST_F(LoginDialogsTest, TwoFactorOkWaitsForSixDigitsButEnterSendsEarlier) {
    enter2FaDialog(kSession, *window.dialogs);
    WidgetTestWindow::settle();
    EXPECT_EQ(check("Trust this device"), nullptr);
    QPushButton* ok = window.button("OK");
    auto* code = find<widgets::Dialog2FaField>("dialog2FaField")->edit();
    EXPECT_FALSE(ok->isEnabled());
    QTest::keyClicks(code, "12345");
    EXPECT_FALSE(ok->isEnabled());
    QTest::keyClicks(code, "6");
    EXPECT_TRUE(ok->isEnabled());
    code->setText("123");
    EXPECT_FALSE(ok->isEnabled());
    press(Qt::Key_Return);
    EXPECT_EQ(window.core.calls, QStringList{"session_send2fa(" + kSessionText + ", 123, false)"});
    EXPECT_NE(find<QLabel>("loadingText"), nullptr);
}

TEST_F(LoginDialogsTest, TheTrustBoxIsOfferedOnlyWhenThePeerOffersIt) {
    // Set before the dialog is opened, since the box is either built with the dialog or left out.
    window.core.enableTrustedDevices = true;
    enter2FaDialog(kSession, *window.dialogs);
    WidgetTestWindow::settle();
    ASSERT_NE(check("Trust this device"), nullptr);
    check("Trust this device")->setChecked(true);
    find<widgets::Dialog2FaField>("dialog2FaField")->edit()->setText("654321");
    window.button("OK")->click();
    WidgetTestWindow::settle();
    EXPECT_EQ(window.core.calls, QStringList{"session_send2fa(" + kSessionText + ", 654321, true)"});
}

// Retry replaces the message with a password dialog, so one dialog remains and the session keeps
// its tab.
TEST_F(LoginDialogsTest, WrongPasswordRetriesWithAFreshPasswordDialog) {
    wrongPasswordDialog(kSession, *window.dialogs, "re-input-password", "Wrong Password",
                        "Do you want to enter again?");
    WidgetTestWindow::settle();
    EXPECT_EQ(window.visibleButtons(), QStringList({"Cancel", "Retry"}));
    press(Qt::Key_Return);
    EXPECT_EQ(window.dialogs->tags().size(), 1);
    EXPECT_NE(edit("password"), nullptr);
    EXPECT_EQ(tabCount(), 1);
}

TEST_F(LoginDialogsTest, WaitingForAcceptanceOffersOnlyCancel) {
    showWaitAcceptDialog("wait-remote-accept-nook", "Prompt", "Please wait for the remote side to accept.",
                         *window.dialogs);
    WidgetTestWindow::settle();
    EXPECT_EQ(window.visibleButtons(), QStringList{"Cancel"});
    // Enter has no button to stand for here and leaves the tab open, while Escape acts as Cancel
    // and closes it.
    press(Qt::Key_Return);
    EXPECT_EQ(tabCount(), 1);
    press(Qt::Key_Escape);
    EXPECT_EQ(tabCount(), 0);
}

// The separator depends on the block type: "on-uac" puts one line break between text and tip,
// "on-foreground-elevated" puts two and so leaves a blank line.
struct BlockCase {
    const char* type;
    const char* separator;
};

class OnBlockTest : public LoginDialogsTest, public ::testing::WithParamInterface<BlockCase> {};

TEST_P(OnBlockTest, TextAndTipAreJoinedAfterTheType) {
    showOnBlockDialog(kSession, GetParam().type, "Prompt", "blocked", *window.dialogs);
    WidgetTestWindow::settle();
    // The tag joins session id and type with a dash, which lets later code find the dialog of one
    // particular block.
    EXPECT_EQ(window.dialogs->tags(), QStringList{kSessionText + "-" + GetParam().type});
    // The test core translates every key to itself.
    EXPECT_EQ(find<QLabel>("dialogContent")->text(),
              QStringLiteral("blocked") + GetParam().separator + "request_elevation_tip");
    EXPECT_EQ(window.visibleButtons(), QStringList({"Wait", "Request Elevation"}));
}

INSTANTIATE_TEST_SUITE_P(Types, OnBlockTest,
                         ::testing::Values(BlockCase{"on-uac", "\n"}, BlockCase{"on-foreground-elevated", "\n\n"}));

TEST_F(LoginDialogsTest, OnBlockRequestsElevationOnEnterAndIsIgnoredWhileItIsOpen) {
    showOnBlockDialog(kSession, "on-uac", "Prompt", "blocked", *window.dialogs);
    WidgetTestWindow::settle();
    press(Qt::Key_Return);
    EXPECT_EQ(window.dialogs->tags(), QStringList{kSessionText + "-request-elevation"});
    // The block type differs from the first one, so this is not held back as a duplicate of the
    // same tag: the open elevation request for the session is what keeps it away.
    showOnBlockDialog(kSession, "on-foreground-elevated", "Prompt", "blocked", *window.dialogs);
    EXPECT_EQ(window.dialogs->tags(), QStringList{kSessionText + "-request-elevation"});
}

TEST_F(LoginDialogsTest, TheSecondWindowsSessionIsSentWhenChosen) {
    // The two raw literals are joined by the compiler into one JSON array of three sessions. Their
    // sids are strings, and the chooser shows just the names.
    showWindowsSessionsDialog("Multiple Windows sessions found", "Please select the session you want to connect to",
                              *window.dialogs, kSession,
                              R"([{"sid":"1","name":"Console"},{"sid":"7","name":"RDP alice"},)"
                              R"({"sid":"9","name":"RDP bob"}])");
    WidgetTestWindow::settle();
    auto* chooser = find<widgets::ComboBox>("comboBox");
    ASSERT_NE(chooser, nullptr);
    ASSERT_EQ(chooser->count(), 3);
    EXPECT_EQ(chooser->itemText(0), QStringLiteral("Console"));
    EXPECT_EQ(chooser->itemText(2), QStringLiteral("RDP bob"));
    EXPECT_EQ(chooser->currentText(), QStringLiteral("Console"));
    // Enter and Escape have no role here.
    press(Qt::Key_Escape);
    EXPECT_EQ(window.dialogs->tags().size(), 1);
    chooser->setCurrentIndex(1);
    // setCurrentIndex() does not emit activated(), which Qt reserves for a choice made by the
    // user, so the signal is sent by hand. Index 1 is "RDP alice", hence the 7 in the expected
    // call.
    emit chooser->activated(1);
    window.button("Connect")->click();
    WidgetTestWindow::settle();
    EXPECT_EQ(window.core.calls, QStringList{"session_send_selected_session_id(" + kSessionText + ", 7)"});
    EXPECT_TRUE(window.dialogs->tags().isEmpty());
}

// The inputs are empty text, an object instead of an array, an empty array, a numeric sid and an
// entry without a name. Each is rejected before the open dialogs are touched, so the two-factor
// dialog, tagged "0", remains the only one.
TEST_F(LoginDialogsTest, AnUnusableSessionListShowsNothingAndKeepsTheOpenDialogs) {
    enter2FaDialog(kSession, *window.dialogs);
    for (const char* json : {"", "{}", "[]", R"([{"sid":1,"name":"Console"}])", R"([{"sid":"1"}])"}) {
        showWindowsSessionsDialog("t", "x", *window.dialogs, kSession, json);
        EXPECT_EQ(window.dialogs->tags(), QStringList{"0"}) << json;
    }
}

TEST_F(LoginDialogsTest, ClosingAsksFirstAndOkClosesTheTab) {
    clientClose(kSession, *window.dialogs);
    WidgetTestWindow::settle();
    EXPECT_EQ(window.visibleButtons(), QStringList({"Cancel", "OK"}));
    window.button("Cancel")->click();
    WidgetTestWindow::settle();
    EXPECT_EQ(tabCount(), 1);
    // Asking again after Cancel has to bring up a working dialog, and this time OK removes the tab
    // that Cancel had kept.
    clientClose(kSession, *window.dialogs);
    WidgetTestWindow::settle();
    window.button("OK")->click();
    WidgetTestWindow::settle();
    EXPECT_EQ(tabCount(), 0);
}

}  // namespace
}  // namespace quillmar::dialog

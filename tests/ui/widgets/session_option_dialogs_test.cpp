/*
 * Runs the dialogs of a remote session one after another: restart, image quality, rename,
 * switching sides, note, OS login and trackpad speed. `run()` spawns a dialog's task and settles
 * it, `press()` and `click()` act as the user, and `call()` builds the expected text of a core
 * call. Quality and trackpad changes are reported only after a second of fake time, so those tests
 * move `window.timers` by hand. The fixture also registers a tab controller with one tab, which
 * switching sides closes.
 */
#include "ui/common/widgets/session_option_dialogs.h"

#include <gtest/gtest.h>

#include <QCheckBox>
#include <QLabel>
#include <QRegularExpression>
#include <QPlainTextEdit>
#include <QSlider>
#include <QTest>

#include "tests/ui/support/widget_lookup.h"
#include "tests/ui/support/widget_test_window.h"
#include "ui/common/widgets/dialog_fields.h"
#include "ui/common/widgets/setting_widgets.h"
#include "ui/desktop/widgets/desktop_tab_controller.h"
#include "ui/utils/spawn.h"

namespace quillmar::dialog {
namespace {

using quillmar::testing::WidgetTestWindow;

// A fixed ID, so that the expected calls can be written out in full.
const QUuid kSession = QUuid::fromString(QStringLiteral("{9c8b7a6d-5e4f-4a3b-9c2d-1e0f2a3b4c5d}"));
// Must stay below `kSession`, since it is computed from it at start-up. The core's calls are
// recorded with the ID in this form, without braces.
const QString kSessionText = kSession.toString(QUuid::WithoutBraces);

class SessionDialogsTest : public ::testing::Test {
  protected:
    // One tab with the key "123", the peer that the switch-sides test names. The context gets a
    // plain pointer to the controller.
    SessionDialogsTest() {
        tabs.add(desktop::TabInfo{"123", "123", {}, {}, true, {}, {}, {}});
        window.context->tabController = &tabs;
    }
    template <class T>
    T* find(const QString& name) const {
        return testing::widgetNamed<T>(window.root.get(), name);
    }
    void run(QCoro::Task<> task) {
        utils::spawn(std::move(task), "session dialog");
        WidgetTestWindow::settle();
    }
    void press(int key) {
        QTest::keyClick(window.keyTarget(), static_cast<Qt::Key>(key));
        WidgetTestWindow::settle();
    }
    void click(const QString& button) {
        // A missing button fails the test but leaves only this helper; the calling test goes on
        // with its next line.
        ASSERT_NE(window.button(button), nullptr) << button.toStdString();
        window.button(button)->click();
        WidgetTestWindow::settle();
    }
    bool open() const { return !window.dialogs->tags().isEmpty(); }
    // Puts the session ID before the other arguments: `session_set_custom_fps` with 70 gives
    // "session_set_custom_fps(9c8b7a6d-5e4f-4a3b-9c2d-1e0f2a3b4c5d, 70)".
    QString call(const QString& operation, const QStringList& arguments = {}) const {
        return operation + u'(' + (QStringList{kSessionText} + arguments).join(QStringLiteral(", ")) + u')';
    }

    WidgetTestWindow window{common::DesktopType::remote};
    // Declared after `window` because it takes the window's timers; this way it is built after
    // them and destroyed before them.
    desktop::DesktopTabController tabs{desktop::DesktopTabType::remoteScreen, false, window.timers};
};

TEST_F(SessionDialogsTest, OnlyOkOrEnterRestartsTheRemoteDevice) {
    // The two ways out without a restart: Escape, and 0 for a click on Cancel.
    for (const int key : {int(Qt::Key_Escape), 0}) {
        run(showRestartRemoteDevice("alice", "office-pc", "123456789", kSession, *window.dialogs));
        EXPECT_EQ(window.root->findChild<QLabel*>("restartText")->text(),
                  QStringLiteral("Are you sure you want to restart \nalice@office-pc(123456789) ?"));
        key != 0 ? press(key) : click("Cancel");
        EXPECT_FALSE(open());
    }
    // Covers both rounds of the loop, so neither way out may have sent anything.
    EXPECT_TRUE(window.core.calls.isEmpty());
    run(showRestartRemoteDevice("alice", "office-pc", "123456789", kSession, *window.dialogs));
    press(Qt::Key_Return);
    EXPECT_EQ(window.core.calls, QStringList{call("session_restart_remote_device")});
}

// Adds shortcuts for the quality dialog. The slider lookups give null when the dialog does not
// offer that slider, which several tests rely on.
class CustomQualityTest : public SessionDialogsTest {
  protected:
    void openWith(CustomQualityPeer peer) { run(customImageQualityDialog(kSession, peer, *window.dialogs)); }
    QSlider* quality() const { return window.root->findChild<QSlider*>("qualitySlider"); }
    QSlider* fps() const { return window.root->findChild<QSlider*>("fpsSlider"); }
    QString qualityText() const { return window.root->findChild<QLabel*>("qualityValue")->text(); }
    // The anchored pattern catches both the quality and the frame rate calls and keeps their
    // order, which the tests below depend on.
    QStringList sent() const { return window.core.calls.filter(QRegularExpression("^session_set_custom")); }
    QString sentQuality(int value) const { return call("session_set_custom_image_quality", {QString::number(value)}); }
    QString sentFps(int value) const { return call("session_set_custom_fps", {QString::number(value)}); }
};

TEST_F(CustomQualityTest, APeerBelowOneTwoHasNoFrameRateAndCloseSendsOnlyTheQuality) {
    window.core.customImageQuality = QList<qint32>{70};
    openWith({.version = "1.1.9", .direct = true});
    EXPECT_EQ(fps(), nullptr);
    EXPECT_EQ(window.root->findChild<QCheckBox*>("moreQuality"), nullptr);
    EXPECT_EQ(qualityText(), QStringLiteral("70%"));
    click("Close");
    // Closing sends the starting quality although nobody moved the slider. There is no frame rate
    // call because this peer version has none.
    EXPECT_EQ(sent(), QStringList{sentQuality(70)});
    EXPECT_FALSE(open());
}

TEST_F(CustomQualityTest, ThePublicServerOverARelayOffersNeitherFrameRateNorMore) {
    window.core.usingPublicServer = true;
    // Above 100 and without the "more" box this value is not allowed, so the dialog starts at 50
    // instead of cutting it to 100.
    window.core.customImageQuality = QList<qint32>{500};
    openWith({.version = "1.3.0", .direct = false});
    EXPECT_EQ(fps(), nullptr);
    EXPECT_EQ(window.root->findChild<QCheckBox*>("moreQuality"), nullptr);
    EXPECT_EQ(qualityText(), QStringLiteral("50%"));
    // A step is five percent, so 18 steps reach from 10 to 100.
    EXPECT_EQ(quality()->maximum(), 18);
}

TEST_F(CustomQualityTest, AnUnknownConnectionOnThePublicServerHidesTheFrameRate) {
    window.core.usingPublicServer = true;
    // Whether the connection is direct is not known yet; on the public server that is handled like
    // a relay.
    openWith({.version = "1.3.0", .direct = std::nullopt});
    EXPECT_EQ(fps(), nullptr);
}

TEST_F(CustomQualityTest, AFrameRateThatIsNotANumberOpensAtThirty) {
    window.core.sessionOptions = {{"custom-fps", "fast"}};
    openWith({.version = "1.3.0", .direct = true});
    ASSERT_NE(fps(), nullptr);
    EXPECT_EQ(window.root->findChild<QLabel*>("fpsValue")->text(), QStringLiteral("30"));
    window.core.sessionOptions = {{"custom-fps", "121"}};
    // Without this the first dialog's label would still be below the root, and the lookup could
    // find it instead of the new one. 121 is one above the highest accepted frame rate.
    window.dialogs->dismissAll();
    openWith({.version = "1.3.0", .direct = true});
    EXPECT_EQ(window.root->findChild<QLabel*>("fpsValue")->text(), QStringLiteral("30"));
}

TEST_F(CustomQualityTest, MovingTheFrameRateSendsItThenTheInitialQualityOnce) {
    window.core.sessionOptions = {{"custom-fps", "60"}};
    openWith({.version = "1.3.0", .direct = true});
    fps()->setValue(fps()->value() + 2);  // 70
    // The report is due a full second after the change, so at 999 ms nothing may have gone out.
    window.timers.advance(999);
    EXPECT_TRUE(sent().isEmpty());
    window.timers.advance(1);
    // The first report of one value also sends the other one's starting value, here the quality of
    // 50, even though it was not touched.
    EXPECT_EQ(sent(), QStringList({sentFps(70), sentQuality(50)}));
    fps()->setValue(fps()->value() - 1);
    window.timers.advance(1000);
    click("Close");
    // The second change sends the frame rate alone, one step down from 70 to 65. By then both
    // values have been sent, so Close adds nothing.
    EXPECT_EQ(sent(), QStringList({sentFps(70), sentQuality(50), sentFps(65)}));
}

TEST_F(CustomQualityTest, AQualityReportedAfterTheDialogClosedIsStillSent) {
    openWith({.version = "1.3.0", .direct = true});
    quality()->setValue(quality()->value() + 4);  // 50 -> 70
    click("Close");
    EXPECT_FALSE(open());
    // At this moment the slider's report is still waiting, so Close sends the starting values, 50
    // and not 70.
    EXPECT_EQ(sent(), QStringList({sentQuality(50), sentFps(30)}));
    // The waiting report outlives the dialog and arrives last, so the core ends up with the chosen
    // 70.
    window.timers.advance(1000);
    EXPECT_EQ(sent(), QStringList({sentQuality(50), sentFps(30), sentQuality(70)}));
}

TEST_F(CustomQualityTest, AQualityAboveAHundredTicksMoreAndUntickingLowersItToAHundred) {
    window.core.customImageQuality = QList<qint32>{1500};
    openWith({.version = "1.3.0", .direct = true});
    auto* more = window.root->findChild<QCheckBox*>("moreQuality");
    ASSERT_NE(more, nullptr);
    // A start above 100 ticks the box by itself; otherwise 1500 would not fit on the slider.
    EXPECT_TRUE(more->isChecked());
    EXPECT_EQ(qualityText(), QStringLiteral("1500%"));
    EXPECT_EQ(quality()->maximum(), 199);
    // Unticking brings the quality down to 100 and shrinks the slider from 199 to 18 steps. It
    // counts as a change, so it is reported after a second like a move of the slider.
    more->click();
    WidgetTestWindow::settle();
    EXPECT_EQ(qualityText(), QStringLiteral("100%"));
    EXPECT_EQ(quality()->maximum(), 18);
    window.timers.advance(999);
    EXPECT_TRUE(sent().isEmpty());
    window.timers.advance(1);
    // The changed value goes first and the untouched starting value follows, the reverse of the
    // order after a frame rate change.
    EXPECT_EQ(sent(), QStringList({sentQuality(100), sentFps(30)}));
}

// Builds the control without its dialog, so the values reach it unchecked. The rows sit on the
// limits: 120 and 5 frames are kept while 121 and 4 become 30, and a quality of 150 is kept only
// where more is allowed. A refused quality becomes 50, not the nearest limit.
TEST_F(SessionDialogsTest, TheQualityControlChecksItsStartValuesAgain) {
    struct Start {
        double quality;
        double fps;
        bool allowMore;
        double shownQuality;
        double shownFps;
    };
    // clang-format off
    const Start starts[] = {{.quality = 2500, .fps = 4, .allowMore = true, .shownQuality = 50, .shownFps = 30},
                            {.quality = 150, .fps = 121, .allowMore = false, .shownQuality = 50, .shownFps = 30},
                            {.quality = 150, .fps = 120, .allowMore = true, .shownQuality = 150, .shownFps = 120},
                            {.quality = 9.5, .fps = 5, .allowMore = true, .shownQuality = 50, .shownFps = 5}};
    // clang-format on
    for (const Start& start : starts) {
        setting_widgets::CustomImageQualityWidget::Options options;
        options.initQuality = start.quality;
        options.initFps = start.fps;
        options.allowMoreQuality = start.allowMore;
        // Created without a parent, so the unique_ptr is its only owner and deletes it at the end
        // of each round.
        std::unique_ptr<setting_widgets::CustomImageQualityWidget> control(
            setting_widgets::customImageQualityWidget(*window.context, options));
        EXPECT_EQ(control->quality(), start.shownQuality) << start.quality;
        EXPECT_EQ(control->fps(), start.shownFps) << start.fps;
    }
}

TEST_F(SessionDialogsTest, ARejectedNameKeepsTheRenameDialog) {
    QStringList submitted;
    int cancelled = 0;
    RenameOptions options;
    // A returned text is the error to show, and nullopt accepts the name.
    options.validator = [](const QString& name) -> std::optional<QString> {
        return name.contains(u'/') ? std::optional<QString>("No slashes") : std::nullopt;
    };
    options.onCancel = [&] { ++cancelled; };
    auto submit = [&submitted](QString name) -> QCoro::Task<> {
        submitted << name;
        co_return;
    };
    run(renameDialog(*window.dialogs, "old", submit, options));
    auto* field = find<widgets::DialogTextField>("renameField");
    EXPECT_EQ(field->text(), QStringLiteral("old"));
    field->edit()->setText("a/b");
    press(Qt::Key_Return);
    EXPECT_TRUE(open());
    EXPECT_EQ(field->errorText(), std::optional<QString>("No slashes"));
    // A refused name must not reach `submit`; the dialog stays open with the text, so it can be
    // corrected.
    EXPECT_TRUE(submitted.isEmpty());
    field->edit()->setText("  new name ");
    click("OK");
    // The name is trimmed before it is handed on, and the refused "a/b" is not in the list.
    EXPECT_EQ(submitted, QStringList{"new name"});
    EXPECT_FALSE(open());
    run(renameDialog(*window.dialogs, "old", submit, options));
    press(Qt::Key_Escape);
    // One in total, so the rename that succeeded before did not run `onCancel`.
    EXPECT_EQ(cancelled, 1);
    EXPECT_EQ(submitted.size(), 1);
}

TEST_F(SessionDialogsTest, SwitchingSidesAsksTheCoreThenClosesTheTab) {
    run(showConfirmSwitchSidesDialog(kSession, "123", *window.dialogs));
    // Escape must leave both sides alone: no call to the core, and the session's tab stays.
    press(Qt::Key_Escape);
    EXPECT_TRUE(window.core.calls.isEmpty());
    EXPECT_EQ(tabs.length(), 1);
    run(showConfirmSwitchSidesDialog(kSession, "123", *window.dialogs));
    press(Qt::Key_Return);
    EXPECT_EQ(window.core.calls, QStringList{call("session_switch_sides")});
    // The only tab was the session's own, so closing it leaves the controller empty.
    EXPECT_EQ(tabs.length(), 0);
    EXPECT_FALSE(open());
}

TEST_F(SessionDialogsTest, EnterBreaksTheNoteAndOkSendsItAsTyped) {
    QString stored = QStringLiteral("earlier");
    run(showAuditDialog(
        kSession, stored, [&](const QString& note) { stored = note; }, *window.dialogs));
    auto* note = window.root->findChild<QPlainTextEdit*>("auditNote");
    EXPECT_EQ(note->toPlainText(), QStringLiteral("earlier"));
    note->clear();
    note->setFocus();
    QTest::keyClicks(note, "  first");
    // In the multi-line edit Enter is a line break, so it must not submit the dialog as it does in
    // the others.
    QTest::keyClick(note, Qt::Key_Return);
    QTest::keyClicks(note, "second  ");
    QTest::keyClick(note, Qt::Key_Return);
    WidgetTestWindow::settle();
    EXPECT_TRUE(open());
    EXPECT_TRUE(window.core.calls.isEmpty());
    click("OK");
    // Unlike names and passwords, a note is not trimmed: the leading and trailing blanks and the
    // last line break are all sent.
    EXPECT_EQ(window.core.calls, QStringList{call("session_send_note", {"  first\nsecond  \n"})});
    EXPECT_EQ(stored, QStringLiteral("  first\nsecond  \n"));
    // An empty callback is allowed here, as the dialog is left without a change.
    run(showAuditDialog(kSession, stored, {}, *window.dialogs));
    EXPECT_EQ(window.root->findChild<QPlainTextEdit*>("auditNote")->toPlainText(), stored);
    // The key goes to the edit itself, which shows that Escape closes the dialog even while the
    // note has the focus.
    QTest::keyClick(window.root->findChild<QPlainTextEdit*>("auditNote"), Qt::Key_Escape);
    WidgetTestWindow::settle();
    EXPECT_FALSE(open());
}

TEST_F(SessionDialogsTest, ANoteKeepsAtMost256Characters) {
    run(showAuditDialog(kSession, QString(), {}, *window.dialogs));
    auto* note = window.root->findChild<QPlainTextEdit*>("auditNote");
    // Set in one go rather than typed, so the limit has to hold for pasted or assigned text as
    // well.
    note->setPlainText(QString(300, u'x'));
    EXPECT_EQ(note->toPlainText().size(), 256);
}

// One row: what is typed and which calls must follow. A call is written as operation and arguments
// with bars between them.
struct OsPasswordCase {
    const char* name;
    bool login;
    QString typed;
    QStringList calls;  // after the session ID
};

TEST_F(SessionDialogsTest, TheOsPasswordIsTypedOnlyWithLoginAndAPassword) {
    // clang-format off
    const OsPasswordCase cases[] = {
        {.name = "NoLogin", .login = false, .typed = " pw ",
         .calls = {"session_peer_option|os-password|pw", "session_peer_option|auto-login|Y"}},
        {.name = "LoginWithoutPassword", .login = true, .typed = "  ",
         .calls = {"session_peer_option|os-password|", "session_peer_option|auto-login|Y"}},
        {.name = "Login", .login = true, .typed = "pw",
         .calls = {"session_peer_option|os-password|pw", "session_peer_option|auto-login|Y",
                   "session_input_os_password|pw"}},
    };
    // clang-format on
    for (const OsPasswordCase& c : cases) {
        // The rows share one window, so the calls of the row before have to go first.
        window.core.calls.clear();
        int closed = 0;
        run(showSetOSPassword(kSession, c.login, *window.dialogs, QString(), [&] { ++closed; }));
        find<widgets::PasswordWidget>("osPassword")->edit()->setText(c.typed);
        press(Qt::Key_Return);
        QStringList expected;
        for (const QString& line : c.calls) {
            // Splitting keeps empty parts. "session_peer_option|os-password|" gives three, the
            // last one empty, so the expected call really ends with an empty password.
            const QStringList parts = line.split(u'|');
            expected << call(parts[0], parts.mid(1));
        }
        EXPECT_EQ(window.core.calls, expected) << c.name;
        // The callback runs once after OK too, not only after Cancel.
        EXPECT_EQ(closed, 1) << c.name;
        EXPECT_FALSE(open()) << c.name;
    }
}

TEST_F(SessionDialogsTest, TheOsPasswordStartsFromTheStoredOptionsAndCancelRunsTheCallback) {
    // An auto-login that is stored but empty opens unticked, whereas a missing one opens ticked,
    // so the two must not be treated as the same.
    window.core.sessionOptions = {{"os-password", "stored"}, {"auto-login", ""}};
    int closed = 0;
    // The nullopt makes the dialog read the password from the stored options.
    run(showSetOSPassword(kSession, true, *window.dialogs, std::nullopt, [&] { ++closed; }));
    EXPECT_EQ(find<widgets::PasswordWidget>("osPassword")->edit()->text(), QStringLiteral("stored"));
    EXPECT_FALSE(window.root->findChild<QCheckBox*>("autoLogin")->isChecked());
    press(Qt::Key_Escape);
    EXPECT_EQ(closed, 1);
    EXPECT_TRUE(window.core.calls.isEmpty());
    // Without a stored auto-login the box starts ticked.
    window.core.sessionOptions.remove("auto-login");
    run(showSetOSPassword(kSession, true, *window.dialogs, std::nullopt, [] {}));
    EXPECT_TRUE(window.root->findChild<QCheckBox*>("autoLogin")->isChecked());
}

TEST_F(SessionDialogsTest, TheOsAccountStoresBothFieldsTrimmed) {
    window.core.sessionOptions = {{"os-username", "old"}};
    run(showSetOSAccount(kSession, *window.dialogs));
    EXPECT_EQ(find<widgets::DialogTextField>("osUsername")->text(), QStringLiteral("old"));
    find<widgets::DialogTextField>("osUsername")->edit()->setText(" admin ");
    find<widgets::PasswordWidget>("osPassword")->edit()->setText(" secret ");
    click("OK");
    // The user name is written before the password, and auto-login is not touched here.
    EXPECT_EQ(window.core.calls, QStringList({call("session_peer_option", {"os-username", "admin"}),
                                              call("session_peer_option", {"os-password", "secret"})}));
    EXPECT_FALSE(open());
}

TEST_F(SessionDialogsTest, TheTrackpadSpeedIsStoredOnlyWhenItChanged) {
    int reloaded = 0;
    auto reload = [&reloaded]() -> QCoro::Task<> {
        ++reloaded;
        co_return;
    };
    run(trackpadSpeedDialog(kSession, 100, reload, *window.dialogs));
    // The speed is still the 100 it was opened with, so Close neither stores it nor reloads.
    click("Close");
    EXPECT_TRUE(window.core.calls.isEmpty());
    EXPECT_EQ(reloaded, 0);
    EXPECT_FALSE(open());

    run(trackpadSpeedDialog(kSession, 100, reload, *window.dialogs));
    auto* field = window.root->findChild<QLineEdit*>("trackpadSpeedField");
    field->setText("5000");
    // Setting the text by code does not send this signal, so it is sent by hand to have the entry
    // checked.
    emit field->editingFinished();
    EXPECT_EQ(field->text(), QStringLiteral("1000"));
    // A slider step is 10, starting at 10, so step 99 is 1000, the limit that 5000 was lowered to.
    EXPECT_EQ(window.root->findChild<QSlider*>("trackpadSpeedSlider")->value(), 99);
    click("Close");
    EXPECT_EQ(window.core.calls, QStringList{call("session_set_trackpad_speed", {"1000"})});
    EXPECT_EQ(reloaded, 1);

    // Escape closes without storing.
    window.core.calls.clear();
    run(trackpadSpeedDialog(kSession, 100, reload, *window.dialogs));
    // Moves the speed to 310, so there is a change that Escape has to drop.
    window.root->findChild<QSlider*>("trackpadSpeedSlider")->setValue(30);
    press(Qt::Key_Escape);
    EXPECT_FALSE(open());
    EXPECT_TRUE(window.core.calls.isEmpty());
}

TEST_F(SessionDialogsTest, TheTrackpadControlReportsASecondAfterTheLastChange) {
    // Shared between test and control: a change is written here at once, while the callback waits
    // for its second.
    auto value = std::make_shared<widgets::SimpleWrapper<int>>(widgets::SimpleWrapper<int>{100});
    QList<int> reported;
    auto* control = new setting_widgets::TrackpadSpeedWidget(
        *window.context, value, [&](int speed) { reported << speed; }, window.root.get());
    control->show();
    control->slider()->setValue(20);  // 210
    EXPECT_EQ(value->value, 210);
    // Half of the wait passes before the next change, which must start it anew. The first report
    // would have been due at 1000 ms; the check at 1499 ms finds nothing, and at 1500 ms only 250
    // arrives, never 210.
    window.timers.advance(500);
    control->slider()->setValue(24);  // 250
    window.timers.advance(999);
    EXPECT_TRUE(reported.isEmpty());
    window.timers.advance(1);
    EXPECT_EQ(reported, QList<int>{250});
    control->field()->setText("3");
    emit control->field()->editingFinished();
    // Entries that are too small are raised to the lowest speed, so 3 becomes 10.
    EXPECT_EQ(value->value, 10);
    // The report outlives the control, so it runs before `reported` goes.
    window.timers.advance(1000);
    EXPECT_EQ(reported, (QList<int>{250, 10}));
}

}  // namespace
}  // namespace quillmar::dialog

/*
 * Tests the server settings dialog as a user meets it: fields filled from the core's options, OK,
 * Cancel, export and import. `open()` spawns the dialog and `ok()` clicks and settles, but neither
 * moves the fake timers, so a delayed save is still running when they return. Results are read
 * from the field errors, the toasts, the progress bar and the core's recorded calls. Options and
 * core answers must be set before the step that reads them.
 */
#include "ui/common/widgets/server_settings_dialog.h"

#include <gtest/gtest.h>

#include <QClipboard>
#include <QGuiApplication>
#include <QLabel>
#include <QTest>
#include <QToolButton>

#include "tests/ui/support/widget_test_window.h"
#include "ui/common/widgets/dialog_fields.h"
#include "ui/utils/spawn.h"

namespace quillmar::dialog {
namespace {

using quillmar::testing::WidgetTestWindow;

class ServerSettingsTest : public ::testing::Test {
  protected:
    // The fields are filled while the dialog opens, so options set after this call would not show
    // in them.
    void open() {
        utils::spawn(showServerSettings(*window.dialogs), "server settings");
        WidgetTestWindow::settle();
    }
    // Looks at the widgets of that name one by one and returns the first that really is a
    // DialogTextField; widgets of another type with the same name are passed over. Null when there
    // is none, for instance once the dialog has closed.
    widgets::DialogTextField* field(const char* name) const {
        for (QWidget* widget : window.root->findChildren<QWidget*>(name)) {
            if (auto* typed = dynamic_cast<widgets::DialogTextField*>(widget)) {
                return typed;
            }
        }
        return nullptr;
    }
    // Needs an open dialog, as the field is used without a null check.
    QLineEdit* edit(const char* name) const { return field(name)->edit(); }
    // Returns as soon as pending events are handled. With a delay set on the core's server test,
    // the save has only started by then.
    void ok() {
        window.button("OK")->click();
        WidgetTestWindow::settle();
    }
    // True while a dialog tag is listed. A toast does not count: after a successful save the toast
    // is up and this is false.
    bool open_() const { return !window.dialogs->tags().isEmpty(); }
    QStringList toasts() const {
        QStringList texts;
        for (auto* label : window.root->findChildren<QLabel*>("toast")) {
            texts << label->text();
        }
        return texts;
    }
    QStringList optionWrites() const { return window.core.calls.filter("main_set_option"); }
    QStringList serverTests() const { return window.core.calls.filter("main_test_if_valid_server"); }
    // The progress bar stays in the dialog and is only shown or hidden, so this may be asked only
    // while the dialog is open.
    bool progressShown() const { return window.root->findChild<QWidget*>("serverSettingsProgress")->isVisible(); }

    WidgetTestWindow window;
};

TEST_F(ServerSettingsTest, TheFieldsStartFromTheOptionsAndTheIdServerHasTheFocus) {
    window.core.options = {{"custom-rendezvous-server", "id.example.com"},
                           {"relay-server", "relay.example.com"},
                           {"api-server", "https://api.example.com"},
                           {"key", "k="}};
    open();
    EXPECT_EQ(edit("idServer")->text(), QStringLiteral("id.example.com"));
    EXPECT_EQ(edit("relayServer")->text(), QStringLiteral("relay.example.com"));
    EXPECT_EQ(edit("apiServer")->text(), QStringLiteral("https://api.example.com"));
    EXPECT_EQ(edit("key")->text(), QStringLiteral("k="));
    EXPECT_TRUE(edit("idServer")->hasFocus());
    EXPECT_EQ(window.visibleButtons(), QStringList({"Cancel", "OK"}));
}

TEST_F(ServerSettingsTest, AllEmptyStoresFourEmptyOptionsAndCloses) {
    open();
    ok();
    EXPECT_TRUE(serverTests().isEmpty());
    EXPECT_EQ(optionWrites().size(), 4);
    EXPECT_FALSE(open_());
    EXPECT_EQ(toasts(), QStringList{"Successful"});
}

TEST_F(ServerSettingsTest, AnApiServerWithATrailingSlashIsStoredWithoutItAndTheFieldKeepsIt) {
    open();
    edit("apiServer")->setText(" https://api.example.com/ ");
    ok();
    EXPECT_EQ(window.core.options.value("api-server"), QStringLiteral("https://api.example.com"));
    EXPECT_FALSE(open_());
}

TEST_F(ServerSettingsTest, AnApiServerOfAnotherSchemeGetsAnErrorLineAndNothingIsWritten) {
    open();
    // An address without a scheme is refused like one of another scheme. Typing alone shows no
    // error; the check waits for OK.
    edit("apiServer")->setText("api.example.com");
    EXPECT_EQ(field("apiServer")->errorText(), std::nullopt);
    ok();
    // The fake core returns untranslated keys as they are, so the line is made of the label and
    // the key "invalid_http".
    EXPECT_EQ(field("apiServer")->errorText(), std::optional<QString>("API Server: invalid_http"));
    EXPECT_EQ(toasts(), QStringList{"Failed"});
    EXPECT_TRUE(optionWrites().isEmpty());
    EXPECT_TRUE(open_());
    EXPECT_FALSE(progressShown());
}

TEST_F(ServerSettingsTest, ARejectedIdServerShowsTheCoresAnswerAndTestsNothingElse) {
    window.core.serverTestAnswers = {{"bad.example.com", "Invalid server address"}};
    window.core.translations = {{"Invalid server address", "Ungültige Serveradresse"}};
    open();
    edit("idServer")->setText("bad.example.com");
    edit("relayServer")->setText("relay.example.com");
    ok();
    EXPECT_EQ(field("idServer")->errorText(), std::optional<QString>("Ungültige Serveradresse"));
    // The relay was never tested, so it has no error, although the save as a whole failed.
    EXPECT_EQ(field("relayServer")->errorText(), std::nullopt);
    EXPECT_EQ(serverTests().size(), 1);
    EXPECT_TRUE(optionWrites().isEmpty());
    // Accepted, its error line goes with the next test of that server.
    window.core.serverTestAnswers.clear();
    // The wrong scheme makes this save fail as well, which keeps the dialog open so that its error
    // lines can still be read.
    edit("apiServer")->setText("ftp://api.example.com");
    ok();
    EXPECT_EQ(field("idServer")->errorText(), std::nullopt);
    EXPECT_NE(field("apiServer")->errorText(), std::nullopt);
    EXPECT_TRUE(open_());
}

TEST_F(ServerSettingsTest, OptionsThatAreNotJsonOpenEmptyFieldsAndStoreNothing) {
    // Text that does not parse is treated as having no options: the fields open empty and the core
    // records no write.
    window.core.optionsText = "not json";
    open();
    EXPECT_EQ(edit("idServer")->text(), QString());
    EXPECT_EQ(edit("key")->text(), QString());
    EXPECT_TRUE(window.core.calls.isEmpty());
}

TEST_F(ServerSettingsTest, EnterAndEscapeDoNothingAndCancelCloses) {
    open();
    QTest::keyClick(window.keyTarget(), Qt::Key_Escape);
    QTest::keyClick(window.keyTarget(), Qt::Key_Return);
    WidgetTestWindow::settle();
    EXPECT_TRUE(open_());
    // The dialog staying open is not enough: an Enter that started a save would show up here as
    // calls.
    EXPECT_TRUE(window.core.calls.isEmpty());
    window.button("Cancel")->click();
    WidgetTestWindow::settle();
    EXPECT_FALSE(open_());
}

TEST_F(ServerSettingsTest, OkStaysEnabledDuringASaveAndEachSaveEndsOnItsOwn) {
    // Each server test now takes 50 ms of fake time, so two saves can overlap.
    window.core.delaysMs["main_test_if_valid_server"] = 50;
    window.core.serverTestAnswers = {{"bad.example.com", "Invalid server address"}};
    open();
    edit("idServer")->setText("bad.example.com");
    ok();
    EXPECT_TRUE(progressShown());
    EXPECT_TRUE(window.button("OK")->isEnabled());
    // The first save started at 0 and ends at 50 ms; the second starts at 25 and ends at 75. OK is
    // not locked in between, so the second click starts its own server test.
    window.timers.advance(25);
    ok();
    EXPECT_EQ(serverTests().size(), 2);
    // Now at 50 ms: the first save has failed, but the progress bar has to stay because the second
    // one is still running.
    window.timers.advance(25);
    WidgetTestWindow::settle();
    EXPECT_TRUE(progressShown());
    // Now at 75 ms: the last save ends and the bar goes. Each save has given its own toast.
    window.timers.advance(25);
    WidgetTestWindow::settle();
    EXPECT_FALSE(progressShown());
    EXPECT_EQ(toasts(), QStringList({"Failed", "Failed"}));
}

TEST_F(ServerSettingsTest, ExportPutsTheTrimmedFieldsOnTheClipboard) {
    open();
    edit("idServer")->setText("  abc ");
    window.root->findChild<QToolButton*>("exportServerConfig")->click();
    WidgetTestWindow::settle();
    // The same text is used in the import tests of the store, where it yields the host "abc", so
    // the two directions must keep agreeing on this form.
    EXPECT_EQ(QGuiApplication::clipboard()->text(),
              QStringLiteral("==QfiIiOikXZrJCLiIiOikGchJCLiIiOikXYsVmciwiIjJWYiojI0N3boJye"));
    EXPECT_EQ(toasts(), QStringList{"Export server configuration successfully"});
    EXPECT_TRUE(window.core.calls.isEmpty());
}

TEST_F(ServerSettingsTest, ImportFillsTheFieldsAndStoresAtOnceWhileTheDialogStays) {
    open();
    // Blanks around the JSON are allowed. The clipboard is shared by the whole process, so the
    // text is set right before the click that reads it.
    QGuiApplication::clipboard()->setText(
        R"( {"host":"id.example.com","relay":"relay.example.com","api":"https://api.example.com/","key":"k"} )");
    window.root->findChild<QToolButton*>("importServerConfig")->click();
    WidgetTestWindow::settle();
    EXPECT_EQ(edit("idServer")->text(), QStringLiteral("id.example.com"));
    // The field shows the cleaned address without the slash, the same text that is stored. The
    // four writes happen without a click on OK.
    EXPECT_EQ(edit("apiServer")->text(), QStringLiteral("https://api.example.com"));
    EXPECT_EQ(optionWrites().size(), 4);
    EXPECT_EQ(toasts(), QStringList{"Import server configuration successfully"});
    EXPECT_TRUE(open_());
}

TEST_F(ServerSettingsTest, AnImportWithoutAnIdServerLeavesTheFields) {
    open();
    // A marker: if the refused import touched the fields, the relay from the clipboard would
    // replace it.
    edit("relayServer")->setText("typed");
    QGuiApplication::clipboard()->setText(R"({"relay":"relay.example.com"})");
    window.root->findChild<QToolButton*>("importServerConfig")->click();
    WidgetTestWindow::settle();
    EXPECT_EQ(edit("relayServer")->text(), QStringLiteral("typed"));
    EXPECT_EQ(toasts(), QStringList{"Invalid server configuration"});
    EXPECT_TRUE(optionWrites().isEmpty());
}

}  // namespace
}  // namespace quillmar::dialog

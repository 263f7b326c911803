/*
 * Drives the two-factor, unlock PIN and whitelist dialogs through keys and clicks, with a fake
 * core behind one test window. A test sets the core's answers before the step that reads them,
 * opens a dialog and calls `settle()` before it looks up widgets by object name. What happened is
 * then read from the recorded core calls, the error texts, the number of callback runs and the
 * dialog tags. An empty tag list means that the dialog has closed.
 */
#include "ui/common/widgets/security_dialogs.h"

#include <gtest/gtest.h>

#include <QLabel>
#include <QPlainTextEdit>
#include <QRegularExpression>
#include <QTest>

#include "tests/ui/support/run_task.h"
#include "tests/ui/support/widget_test_window.h"
#include "ui/common/widgets/dialog_fields.h"
#include "ui/common/widgets/qr_code_view.h"

namespace quillmar::dialog {
namespace {

using quillmar::testing::WidgetTestWindow;

class SecurityDialogTest : public ::testing::Test {
  protected:
    WidgetTestWindow window;
    // Tells a finished dialog (1) from a refused or pending one (0); a callback that ran twice
    // would show as 2.
    int callbacks = 0;
    // The closure captures `this`, so it must not outlive the fixture. The dialogs it is handed to
    // belong to `window`, a member of the same fixture.
    std::function<void()> callback() {
        return [this] { ++callbacks; };
    }
    template <class T>
    T* find(const char* name) {
        // Searches the whole tree below the root and gives null when no widget of type T has that
        // name.
        return window.root->findChild<T*>(name);
    }
};

TEST_F(SecurityDialogTest, TwoFactorIsTurnedOffWithoutADialog) {
    // With two-factor already valid, change2fa takes the path that turns it off. The option is
    // emptied before the trusted devices are cleared, and the list comparison below checks that
    // order too.
    window.core.valid2Fa = true;
    ASSERT_TRUE(quillmar::testing::start(change2fa(*window.dialogs, callback()))->done);
    EXPECT_EQ(window.core.calls, QStringList({"main_set_option(2fa, )", "main_clear_trusted_devices()"}));
    EXPECT_EQ(callbacks, 1);
    EXPECT_TRUE(window.dialogs->tags().isEmpty());
}

TEST_F(SecurityDialogTest, TheQrCodeHoldsTheWholeTextAndTheSecretIsShown) {
    window.core.generated2Fa = "otpauth://totp/Quillmar:me?secret=ABCDEF234&issuer=Quillmar";
    ASSERT_TRUE(quillmar::testing::start(change2fa(*window.dialogs, callback()))->done);
    WidgetTestWindow::settle();
    auto* qr = find<widgets::QrCodeView>("qrCode");
    ASSERT_NE(qr, nullptr);
    EXPECT_EQ(qr->text(), window.core.generated2Fa);
    EXPECT_FALSE(qr->modules().isEmpty());
    EXPECT_EQ(qr->size(), QSize(160, 160));
    EXPECT_EQ(find<QLabel>("secret")->text(), QStringLiteral("ABCDEF234"));
    // An address without a `secret` parameter gives an empty text rather than a part of the
    // address.
    EXPECT_EQ(twoFactorSecret("otpauth://totp/x?issuer=y"), QString());
}

TEST_F(SecurityDialogTest, OkWaitsForSixDigitsAndTheSixthStartsTheCheck) {
    window.core.generated2Fa = "otpauth://totp/x?secret=S";
    ASSERT_TRUE(quillmar::testing::start(change2fa(*window.dialogs, callback()))->done);
    WidgetTestWindow::settle();
    auto* field = find<widgets::Dialog2FaField>("dialog2FaField");
    QPushButton* ok = window.button("OK");
    EXPECT_FALSE(ok->isEnabled());
    // Typed key by key, so the field sees each length. Five digits neither enable OK nor reach the
    // core; the sixth starts the check without a click.
    QTest::keyClicks(field->edit(), "12345");
    EXPECT_FALSE(ok->isEnabled());
    EXPECT_FALSE(window.core.calls.contains("main_verify2fa(12345)"));
    // A wrong code: the error shows under the field and the dialog stays.
    QTest::keyClicks(field->edit(), "6");
    EXPECT_TRUE(window.core.calls.contains("main_verify2fa(123456)"));
    EXPECT_EQ(field->shownError(), std::optional<QString>("wrong-2fa-code"));
    // The field still holds six digits after the refusal, so OK can send the same code again, as
    // the click below does.
    EXPECT_TRUE(ok->isEnabled());
    // Enter does nothing in this dialog; a right code closes it after the callback.
    window.core.verify2FaAnswer = true;
    QTest::keyClick(field->edit(), Qt::Key_Return);
    EXPECT_EQ(callbacks, 0);
    ok->click();
    EXPECT_EQ(callbacks, 1);
    EXPECT_TRUE(window.dialogs->tags().isEmpty());
}

TEST_F(SecurityDialogTest, ThePinDialogStartsFilledAndChecksTheConfirmation) {
    changeUnlockPinDialog(*window.dialogs, "4321", callback());
    WidgetTestWindow::settle();
    auto* pin = find<widgets::DialogTextField>("pinField");
    auto* confirm = find<widgets::DialogTextField>("confirmField");
    EXPECT_EQ(pin->text(), QStringLiteral("4321"));
    EXPECT_EQ(confirm->text(), QStringLiteral("4321"));
    EXPECT_EQ(pin->edit()->echoMode(), QLineEdit::Password);
    EXPECT_EQ(pin->edit()->maxLength(), 128);
    EXPECT_EQ(pin->findChild<QLabel*>("fieldTitle")->text(), QStringLiteral("PIN"));
    // The fake answers every key with itself, so only the calls show that "PIN" is never translated.
    const QStringList pinTranslations =
        window.core.translated.filter(QRegularExpression(QStringLiteral("^translate\\(PIN, ")));
    EXPECT_TRUE(pinTranslations.isEmpty()) << pinTranslations.join(u' ').toStdString();

    // Only the confirmation differs (4321 against 9999). The mismatch is found before the core is
    // asked, and Enter in the PIN field submits just as OK does.
    confirm->edit()->setText("9999");
    QTest::keyClick(pin->edit(), Qt::Key_Return);
    EXPECT_EQ(confirm->errorText(), std::optional<QString>("The confirmation is not identical."));
    EXPECT_FALSE(window.core.calls.join(' ').contains("main_set_unlock_pin"));

    window.core.unlockPinAnswer = "PIN too short";
    // Blanks are trimmed before the comparison, so " 4321 " matches "4321". The old mismatch error
    // goes, and the core's refusal appears under the PIN field instead.
    confirm->edit()->setText(" 4321 ");
    window.button("OK")->click();
    EXPECT_EQ(confirm->errorText(), std::nullopt);
    EXPECT_EQ(pin->errorText(), std::optional<QString>("PIN too short"));

    // An empty answer from the core means success. Two empty fields are identical, so they pass
    // the comparison and an empty PIN is sent.
    window.core.unlockPinAnswer.clear();
    pin->edit()->clear();
    confirm->edit()->clear();
    window.button("OK")->click();
    EXPECT_EQ(window.core.calls.last(), QStringLiteral("main_set_unlock_pin()"));
    EXPECT_EQ(callbacks, 1);
    EXPECT_TRUE(window.dialogs->tags().isEmpty());
}

TEST_F(SecurityDialogTest, TheWhitelistOpensOneAddressPerLineAndRefusesABadEntry) {
    window.core.options.insert("whitelist", "1.2.3.4,10.0.0.0/8");
    ASSERT_TRUE(quillmar::testing::start(changeWhiteList(*window.dialogs, callback()))->done);
    WidgetTestWindow::settle();
    auto* edit = find<QPlainTextEdit>("whitelistEdit");
    EXPECT_EQ(edit->toPlainText(), QStringLiteral("1.2.3.4\n10.0.0.0/8"));
    EXPECT_EQ(window.visibleButtons(), QStringList({"Cancel", "Clear", "OK"}));
    // An IPv6 group has at most four hex digits, so "12345::1" is refused. One bad entry blocks
    // the whole list, although the first line is valid.
    edit->setPlainText("1.2.3.4\n12345::1");
    window.button("OK")->click();
    auto* error = find<QLabel>("whitelistError");
    EXPECT_TRUE(error->isVisible());
    EXPECT_EQ(error->text(), QStringLiteral("Invalid IP 12345::1"));
    EXPECT_EQ(callbacks, 0);
    edit->setPlainText("1.2.3.4;  ::1\n");
    window.button("OK")->click();
    EXPECT_EQ(window.core.options.value("whitelist"), QStringLiteral("1.2.3.4,::1"));
    EXPECT_EQ(callbacks, 1);
    EXPECT_TRUE(window.dialogs->tags().isEmpty());
}

TEST_F(SecurityDialogTest, ClearStoresTheDefaultOfTheBuild) {
    window.core.customClient = true;
    // A lone comma is a list without entries, so the edit opens empty.
    window.core.options.insert("whitelist", ",");
    ASSERT_TRUE(quillmar::testing::start(changeWhiteList(*window.dialogs, callback()))->done);
    WidgetTestWindow::settle();
    EXPECT_EQ(find<QPlainTextEdit>("whitelistEdit")->toPlainText(), QString());
    find<QPlainTextEdit>("whitelistEdit")->setPlainText("1.2.3.4");
    // Clear ignores the typed address. With `customClient` set it stores the lone comma, not an
    // empty text.
    window.button("Clear")->click();
    EXPECT_EQ(window.core.calls.last(), QStringLiteral("main_set_option(whitelist, ,)"));
    EXPECT_EQ(callbacks, 1);
}

TEST_F(SecurityDialogTest, AFixedWhitelistCanOnlyBeLookedAt) {
    window.core.fixedOptions << "whitelist";
    ASSERT_TRUE(quillmar::testing::start(changeWhiteList(*window.dialogs, callback()))->done);
    WidgetTestWindow::settle();
    EXPECT_FALSE(find<QPlainTextEdit>("whitelistEdit")->isEnabled());
    // Without Clear and OK there is no way to write a fixed option, but Escape still closes the
    // dialog.
    EXPECT_EQ(window.visibleButtons(), QStringList{"Cancel"});
    QTest::keyClick(window.keyTarget(), Qt::Key_Escape);
    EXPECT_TRUE(window.dialogs->tags().isEmpty());
}

}  // namespace
}  // namespace quillmar::dialog

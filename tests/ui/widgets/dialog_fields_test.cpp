/*
 * Checks the digit and code-length rules and the dialog input fields that build on them. The rules
 * sort a text into ready, error or clear-error; the field tests then show how those results become
 * an error text, a ready callback or neither. Fields are placed in a shared test window and driven
 * by setText(), insert() or simulated keys. The last tests cover the password toggle, the error
 * line, the grouped id field and the selection helper.
 */
#include "ui/common/widgets/dialog_fields.h"

#include <gtest/gtest.h>

#include <QTest>

#include "tests/ui/support/widget_test_window.h"
#include "ui/common/code_checks.h"
#include "ui/common/widgets/id_text_field.h"

namespace quillmar::widgets {
namespace {

using quillmar::testing::WidgetTestWindow;

TEST(CodeChecks, DigitsAreTheAsciiOnes) {
    EXPECT_TRUE(common::isAllDigits("123456"));
    EXPECT_FALSE(common::isAllDigits("12345a"));
    // The empty text passes as all digits, so a caller that needs a code must check the length as
    // well.
    EXPECT_TRUE(common::isAllDigits(""));
    // QChar::isDigit() would accept these characters, so the check has to compare with ASCII 0 to
    // 9.
    EXPECT_FALSE(common::isAllDigits(QString::fromUtf8("１２３")));  // full-width digits
    EXPECT_TRUE(common::is2FaReady("123456"));
    EXPECT_FALSE(common::is2FaReady("12345"));
    EXPECT_FALSE(common::is2FaReady("123 45"));
}

struct CheckCase {
    const char* text;
    common::CodeCheck twoFa;
    common::CodeCheck email;
};

class CodeCheckTest : public ::testing::TestWithParam<CheckCase> {};

TEST_P(CodeCheckTest, LengthsCountTheWholeText) {
    EXPECT_EQ(common::check2FaCode(GetParam().text), GetParam().twoFa);
    EXPECT_EQ(common::checkEmailCode(GetParam().text), GetParam().email);
}

using C = common::CodeCheck;
// Six characters are the target for both kinds. "1234567" is too long and an error, while "123" is
// merely unfinished and clears an earlier error. "ab12cd" and "12 456" have six characters, blank
// included, which is enough for an email code but not for a 2FA code.
INSTANTIATE_TEST_SUITE_P(
    Texts, CodeCheckTest,
    ::testing::Values(CheckCase{"123456", C::Ready, C::Ready}, CheckCase{"1234567", C::Error, C::Error},
                      CheckCase{"123", C::ClearError, C::ClearError}, CheckCase{"ab12cd", C::Error, C::Ready},
                      CheckCase{"12 456", C::Error, C::Ready}, CheckCase{"", C::ClearError, C::ClearError}));

class FieldsTest : public ::testing::Test {
  protected:
    WidgetTestWindow window;
    // QWidget::setParent() hides the widget, so show() must come after it. The window keeps the
    // field until the fixture is destroyed, which is later than the local counters that a test's
    // callbacks capture.
    template <class T>
    T* place(T* field) {
        field->setParent(window.root.get());
        field->show();
        WidgetTestWindow::settle();
        return field;
    }
};

TEST_F(FieldsTest, ASevenDigitPasteShowsTheTwoFactorError) {
    int ready = 0, changed = 0;
    auto* field = place(new Dialog2FaField(
        *window.context, std::nullopt, [&] { ++changed; }, [&] { ++ready; }));
    field->edit()->setText("1234567");
    EXPECT_EQ(field->shownError(), std::optional<QString>("2FA code must be 6 digits."));
    field->edit()->setText("123456");
    EXPECT_EQ(ready, 1);
    field->edit()->setText("123");
    // Three digits are an unfinished code, which removes the error and reports nothing as ready.
    EXPECT_EQ(field->shownError(), std::nullopt);
    // The change callback ran for each of the three texts, the faulty one included.
    EXPECT_EQ(changed, 3);
    EXPECT_FALSE(field->isReady());
}

TEST_F(FieldsTest, TheTwoFactorFilterKeepsLettersOut) {
    auto* field = place(new Dialog2FaField(*window.context, std::nullopt, {}, {}));
    // Keys arrive one by one, so the letters are refused singly and the digits around them stay.
    QTest::keyClicks(field->edit(), "1a2b");
    EXPECT_EQ(field->edit()->text(), QStringLiteral("12"));
}

TEST_F(FieldsTest, APastedCodeWithALetterKeepsItsDigitsAndIsValidButNotReady) {
    int ready = 0;
    auto* field = place(new Dialog2FaField(*window.context, std::nullopt, {}, [&] { ++ready; }));
    field->edit()->setText("9");
    field->edit()->setCursorPosition(0);
    // The filter drops the "a" and puts 1245 in front of the 9. That gives 12459 with the caret
    // behind the four inserted digits. Five digits are an unfinished code, hence no error and no
    // ready callback.
    field->edit()->insert("12a45");
    EXPECT_EQ(field->edit()->text(), QStringLiteral("12459"));
    EXPECT_EQ(field->edit()->cursorPosition(), 4);
    EXPECT_EQ(field->shownError(), std::nullopt);
    EXPECT_FALSE(field->isReady());
    EXPECT_EQ(ready, 0);
}

TEST_F(FieldsTest, AnErrorShownBeforeIsClearedWhenTheCodeBecomesEmpty) {
    auto* field = place(new Dialog2FaField(*window.context, std::nullopt, {}, {}));
    field->edit()->setText("1234567");
    ASSERT_NE(field->shownError(), std::nullopt);
    field->edit()->setText("");
    EXPECT_EQ(field->shownError(), std::nullopt);
    EXPECT_FALSE(field->isReady());
}

TEST_F(FieldsTest, AnEmailCodeIsReadyAtSixCharactersOfAnyKind) {
    int ready = 0;
    auto* field = place(new DialogEmailCodeField(*window.context, {}, [&] { ++ready; }));
    field->edit()->setText("ab12cd");
    EXPECT_EQ(ready, 1);
    field->edit()->setText("ab12cde");
    EXPECT_EQ(field->shownError(), std::optional<QString>("Email verification code must be 6 characters."));
    // A change of blanks around the same text is not a change.
    field->edit()->setText(" ab12cde ");
    // The seven-character text and its version with blanks must not report ready again, so the
    // count stays at the one from "ab12cd".
    EXPECT_EQ(ready, 1);
}

TEST_F(FieldsTest, ADialogErrorHidesTheFieldsOwnOne) {
    auto* field = place(new Dialog2FaField(*window.context, std::nullopt, {}, {}));
    field->edit()->setText("1234567");
    // The dialog's error covers the field's own one without erasing it, so clearing the dialog's
    // error brings the length error back.
    field->setErrorText(QStringLiteral("wrong"));
    EXPECT_EQ(field->shownError(), std::optional<QString>("wrong"));
    field->setErrorText(std::nullopt);
    EXPECT_EQ(field->shownError(), std::optional<QString>("2FA code must be 6 digits."));
}

TEST_F(FieldsTest, CodeFieldsTakeTheFocusFiftyMillisecondsAfterShowing) {
    auto* field = place(new DialogEmailCodeField(*window.context, {}, {}));
    // hasFocus() is true only in an active window, so the window is activated before the clock
    // moves.
    window.root->activateWindow();
    window.timers.advance(49);
    EXPECT_FALSE(field->edit()->hasFocus());
    window.timers.advance(1);
    WidgetTestWindow::settle();
    EXPECT_TRUE(field->edit()->hasFocus());
}

TEST_F(FieldsTest, APasswordStartsHiddenAndTheToggleShowsIt) {
    auto* password = place(new PasswordWidget(*window.context, false));
    EXPECT_EQ(password->edit()->echoMode(), QLineEdit::Password);
    // The icon shows the present state, not what a click would do: visibility_off goes with hidden
    // text.
    EXPECT_EQ(password->toggle()->property("iconName").toString(), QStringLiteral("visibility_off"));
    password->toggle()->click();
    EXPECT_EQ(password->edit()->echoMode(), QLineEdit::Normal);
    EXPECT_EQ(password->toggle()->property("iconName").toString(), QStringLiteral("visibility"));
    EXPECT_EQ(password->findChild<QLabel*>("fieldTitle")->text(), QStringLiteral("Password"));
    EXPECT_EQ(password->edit()->placeholderText(), QStringLiteral("Enter your password"));
}

TEST_F(FieldsTest, ATextFieldWithoutAnErrorHasNoErrorLine) {
    DialogTextFieldOptions options;
    options.title = "Name";
    auto* field = place(new DialogTextField(*window.context, options));
    // The error label exists from the start and is merely hidden. A layout leaves hidden widgets
    // out of its size, so the height hint grows once an error is shown.
    auto* error = field->findChild<QLabel*>("fieldError");
    EXPECT_FALSE(error->isVisible());
    const int height = field->sizeHint().height();
    field->setErrorText(QStringLiteral("bad"));
    EXPECT_TRUE(error->isVisible());
    EXPECT_GT(field->sizeHint().height(), height);
}

TEST_F(FieldsTest, TheIdFieldGroupsWhileTypingAndReadsTheBareId) {
    auto* field = place(new IdTextField);
    QTest::keyClicks(field, "1234567");
    // Digits are grouped in threes from the right, giving nine characters with the caret at the
    // end.
    EXPECT_EQ(field->text(), QStringLiteral("1 234 567"));
    EXPECT_EQ(field->cursorPosition(), 9);
    EXPECT_EQ(field->id(), QStringLiteral("1234567"));
    // A digit typed in the middle keeps the characters behind the caret.
    field->setCursorPosition(5);
    // The caret at 5 stands behind "1 234". Adding 0 gives 12340567, regrouped as "12 340 567";
    // the four characters " 567" stay behind the caret, which moves to 6.
    QTest::keyClicks(field, "0");
    EXPECT_EQ(field->text(), QStringLiteral("12 340 567"));
    EXPECT_EQ(field->text().size() - field->cursorPosition(), 4);
    // The suffix from the slash on stays outside the grouping.
    field->setId("123456789/r");
    EXPECT_EQ(field->text(), QStringLiteral("123 456 789/r"));
}

TEST_F(FieldsTest, ReplacingTextSelectsAllOnlyWhenSomethingWasSelected) {
    auto* field = place(new QLineEdit("abc"));
    field->setCursorPosition(1);
    updateTextAndPreserveSelection(field, "xyz");
    EXPECT_FALSE(field->hasSelectedText());
    // Two of three characters are selected, yet the whole new text ends up selected: what counts
    // is that there was a selection, not its range.
    field->setSelection(0, 2);
    updateTextAndPreserveSelection(field, "uvw");
    EXPECT_EQ(field->selectedText(), QStringLiteral("uvw"));
}

}  // namespace
}  // namespace quillmar::widgets

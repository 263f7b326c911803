/*
 * Checks how a new permanent password is judged and stored, first through checkPasswordSubmission
 * alone and then through the dialog built around it. The table feeds pairs of texts to the
 * function and expects a password error, a confirmation error or a value to store. The dialog
 * tests type into the real fields, submit or cancel, and read the outcome from a recorded core.
 * Both levels depend on trimming: blanks at the ends are dropped before rules, comparison and
 * storing, while blanks inside count.
 */
#include "ui/desktop/pages/desktop_home_page.h"

#include <gtest/gtest.h>

#include <QLabel>
#include <QLineEdit>
#include <QTest>

#include <optional>
#include <ostream>

#include "tests/ui/support/run_task.h"
#include "tests/ui/support/widget_test_window.h"
#include "ui/common/widgets/custom_password.h"
#include "ui/common/widgets/dialog_fields.h"

namespace quillmar::desktop_home_page {
namespace {

using quillmar::testing::WidgetTestWindow;

// Marks every translated key, so the expected texts show what went through the translation.
QString marked(const QString& key) { return QStringLiteral("<%1>").arg(key); }

// One row of the submission table. A row names just the outcome it expects, as the defaults mean
// no error and nothing stored.
struct SubmissionCase {
    const char* name;
    QString password;
    QString confirmation;
    QString passwordError = {};
    QString confirmationError = {};
    // No value means that the submission was refused. An empty string is different: it is accepted
    // and clears the stored password.
    std::optional<QString> store = std::nullopt;
};

// The angle brackets come from marked(), so this also shows that the prompt word and the sentence
// are translated separately and joined afterwards.
const QString kMismatch = QStringLiteral("<Prompt>: <The confirmation is not identical.>");

// clang-format off
const SubmissionCase kSubmissions[] = {
    {.name = "EightLowerCaseLettersNameDigitThenUppercase", .password = "abcdefgh", .confirmation = "abcdefgh",
     .passwordError = "<Prompt>: <digit>, <uppercase>"},
    {.name = "EveryRuleFailedInRuleOrder", .password = "!", .confirmation = "!",
     .passwordError = "<Prompt>: <digit>, <uppercase>, <lowercase>, <length>=8>"},
    {.name = "BlanksAtTheEndsDoNotMakeTheLength", .password = "  Ab1c  ", .confirmation = "Ab1c",
     .passwordError = "<Prompt>: <length>=8>"},
    {.name = "BlanksInsideCountForTheLength", .password = " Ab1    c ", .confirmation = "Ab1    c",
     .store = "Ab1    c"},
    {.name = "BlanksAtTheEndsAreIgnoredForTheComparison", .password = "\tAbcdefg1 ", .confirmation = "  Abcdefg1",
     .store = "Abcdefg1"},
    {.name = "BlanksInsideCountForTheComparison", .password = "Abcd efg1", .confirmation = "Abcdefg1",
     .confirmationError = kMismatch},
    {.name = "AGoodPasswordWithAnotherConfirmationIsAConfirmationError", .password = "Abcdefg1",
     .confirmation = "Abcdefg2", .confirmationError = kMismatch},
    {.name = "BothEmptyClearThePassword", .password = "", .confirmation = "", .store = ""},
    {.name = "OnlyBlanksCountAsEmpty", .password = "   ", .confirmation = "", .store = ""},
    {.name = "AnEmptyPasswordNeedsAnEmptyConfirmation", .password = "", .confirmation = "x",
     .confirmationError = kMismatch},
};
// clang-format on

void PrintTo(const SubmissionCase& c, std::ostream* os) { *os << c.name; }

class PasswordSubmissionTest : public ::testing::TestWithParam<SubmissionCase> {};

// Rules come before the comparison, and an empty password skips them. "  Ab1c  " trims to 4
// characters and fails on length alone, while " Ab1    c " trims to exactly 8 and is stored. An
// empty password with "x" as confirmation reports the mismatch and no rule.
TEST_P(PasswordSubmissionTest, GivesTheErrorsOrThePasswordToStore) {
    const SubmissionCase& c = GetParam();
    const PasswordSubmission result = checkPasswordSubmission(c.password, c.confirmation, marked);
    EXPECT_EQ(result.passwordError, c.passwordError);
    EXPECT_EQ(result.confirmationError, c.confirmationError);
    // Comparing the optionals tells a refusal apart from an accepted empty password, which
    // comparing the texts would not.
    EXPECT_EQ(result.store, c.store);
}

INSTANTIATE_TEST_SUITE_P(Rows, PasswordSubmissionTest, ::testing::ValuesIn(kSubmissions),
                         [](const auto& info) { return std::string(info.param.name); });

// Opens the dialog in a test window and keeps hold of its two fields. Values such as the stored
// password must be set before open(), because the dialog reads them while it is built.
class SetPasswordDialogTest : public ::testing::Test {
  protected:
    WidgetTestWindow window;
    // Counts the runs of the callback given to the dialog, so a test can tell a missing call from
    // a repeated one.
    int callbacks = 0;

    // Shows the dialog and finds its fields. The task must be done at once, so it ends when the
    // dialog is up and does not wait for an answer. A failed assertion leaves only this helper,
    // and the calling test goes on.
    void open() {
        ASSERT_TRUE(quillmar::testing::start(setPasswordDialog(*window.dialogs, [this] { ++callbacks; }))->done);
        WidgetTestWindow::settle();
        password = window.root->findChild<widgets::DialogTextField*>("passwordField");
        confirmation = window.root->findChild<widgets::DialogTextField*>("confirmationField");
        ASSERT_NE(password, nullptr);
        ASSERT_NE(confirmation, nullptr);
    }
    // Whether each chip, in rule order, shows its rule as passed.
    std::vector<bool> chipsPassed() const {
        std::vector<bool> passed;
        // findChildren returns children in the order they were added, which is how the flags line
        // up with the rules.
        for (QLabel* chip : window.root->findChildren<QLabel*>("ruleChip")) {
            passed.push_back(chip->property("passed").toBool());
        }
        return passed;
    }
    // Searches the joined call log for the bare name, so a store counts whatever its argument was.
    bool storedAnything() const { return window.core.calls.join(' ').contains("main_set_permanent_password"); }

    // Both pointers are null until open() has run, and belong to the dialog it opened last. They
    // must not be used once that dialog has closed.
    widgets::DialogTextField* password = nullptr;
    widgets::DialogTextField* confirmation = nullptr;
};

TEST_F(SetPasswordDialogTest, OpensWithTheStoredPasswordHiddenAndTheChipsColouredForIt) {
    // The blanks reach the fields unchanged, but the chips judge "abc1": it has a digit and a
    // lower-case letter, lacks an upper-case one, and is 4 characters long.
    window.core.permanentPassword = " abc1 ";
    window.core.maxEncryptLen = 40;
    open();
    EXPECT_EQ(password->text(), QStringLiteral(" abc1 "));
    EXPECT_EQ(confirmation->text(), QStringLiteral(" abc1 "));
    EXPECT_EQ(password->edit()->echoMode(), QLineEdit::Password);
    EXPECT_EQ(confirmation->edit()->echoMode(), QLineEdit::Password);
    // The length limit comes from the core and applies to both fields, since a shorter limit on
    // one would make long passwords impossible to confirm.
    EXPECT_EQ(password->edit()->maxLength(), 40);
    EXPECT_EQ(confirmation->edit()->maxLength(), 40);
    QStringList names;
    for (QLabel* chip : window.root->findChildren<QLabel*>("ruleChip")) {
        names << chip->text();
    }
    EXPECT_EQ(names, QStringList({"digit", "uppercase", "lowercase", "length>=8"}));
    EXPECT_EQ(chipsPassed(), (std::vector<bool>{true, false, true, false}));
    auto* strength = window.root->findChild<widgets::PasswordStrengthIndicator*>("passwordStrength");
    ASSERT_NE(strength, nullptr);
    EXPECT_NE(strength->level(), common::StrengthLevel::none);
}

TEST_F(SetPasswordDialogTest, TheChipsAndTheStrengthFollowTheTrimmedPassword) {
    open();
    auto* strength = window.root->findChild<widgets::PasswordStrengthIndicator*>("passwordStrength");
    EXPECT_EQ(chipsPassed(), (std::vector<bool>(4, false)));
    EXPECT_EQ(strength->level(), common::StrengthLevel::none);
    // Three blanks trim to nothing, so the strength stays at none although the field has text.
    QTest::keyClicks(password->edit(), "   ");
    EXPECT_EQ(strength->level(), common::StrengthLevel::none);
    // The field now begins with three blanks, and what counts is "Xy7 pq9Zwv": 10 characters,
    // including the inner blank, which pass all four rules.
    QTest::keyClicks(password->edit(), "Xy7 pq9Zwv");
    EXPECT_EQ(chipsPassed(), (std::vector<bool>(4, true)));
    EXPECT_NE(strength->level(), common::StrengthLevel::none);
}

TEST_F(SetPasswordDialogTest, ARefusedPasswordStaysWithItsErrorUntilTyping) {
    open();
    QTest::keyClicks(password->edit(), "abcdefgh");
    QTest::keyClicks(confirmation->edit(), "abcdefgh");
    window.button("OK")->click();
    // Eight lower-case letters are long enough, so the message lists the two failed rules and
    // nothing about length. The confirmation matches and stays without an error.
    EXPECT_EQ(password->errorText(), std::optional<QString>("Prompt: digit, uppercase"));
    EXPECT_EQ(confirmation->errorText(), std::nullopt);
    EXPECT_FALSE(storedAnything());
    EXPECT_FALSE(window.dialogs->tags().isEmpty());
    // Typing removes the message without judging the text again: "abcdefgh1" still lacks an
    // upper-case letter. The rules produce an error only on the next submission.
    QTest::keyClicks(password->edit(), "1");
    EXPECT_EQ(password->errorText(), std::nullopt);
}

TEST_F(SetPasswordDialogTest, AMismatchShowsUnderTheConfirmationUntilItIsEdited) {
    open();
    QTest::keyClicks(password->edit(), "Abcdefg1");
    QTest::keyClicks(confirmation->edit(), "Abcdefg2");
    // Return in the password field submits just like the OK button. The password itself passes, so
    // the error belongs to the confirmation.
    QTest::keyClick(password->edit(), Qt::Key_Return);
    EXPECT_EQ(password->errorText(), std::nullopt);
    EXPECT_EQ(confirmation->errorText(), std::optional<QString>("Prompt: The confirmation is not identical."));
    EXPECT_FALSE(storedAnything());
    // Removing one character leaves "Abcdefg", which still differs from the password. The edit
    // alone clears the error.
    QTest::keyClick(confirmation->edit(), Qt::Key_Backspace);
    EXPECT_EQ(confirmation->errorText(), std::nullopt);
}

TEST_F(SetPasswordDialogTest, AnAcceptedPasswordIsStoredTrimmedThenTheCallbackRunsAndTheDialogCloses) {
    open();
    QTest::keyClicks(password->edit(), " Abcdefg1 ");
    QTest::keyClicks(confirmation->edit(), "Abcdefg1");
    // Return submits from the confirmation field too. The two texts differ only by blanks at the
    // ends, so they count as equal.
    QTest::keyClick(confirmation->edit(), Qt::Key_Return);
    EXPECT_EQ(window.core.permanentPassword, QStringLiteral("Abcdefg1"));
    EXPECT_EQ(callbacks, 1);
    EXPECT_TRUE(window.dialogs->tags().isEmpty());
}

TEST_F(SetPasswordDialogTest, BothEmptyClearThePasswordWithoutTheCallback) {
    window.core.permanentPassword = "Abcdefg1";
    open();
    // The dialog opens with the stored password in both fields, so they have to be emptied first.
    password->edit()->clear();
    confirmation->edit()->clear();
    window.button("OK")->click();
    // The whole log entry is compared here, with nothing between the parentheses. Clearing is thus
    // an explicit store of an empty password, and the callback is left out for it.
    EXPECT_TRUE(window.core.calls.contains("main_set_permanent_password()"));
    EXPECT_EQ(window.core.permanentPassword, QString());
    EXPECT_EQ(callbacks, 0);
    EXPECT_TRUE(window.dialogs->tags().isEmpty());
}

TEST_F(SetPasswordDialogTest, CancelAndEscapeStoreNothing) {
    // Both passes share one window and one call log, so the second pass would also notice a store
    // made late by the first.
    for (const bool escape : {false, true}) {
        SCOPED_TRACE(escape ? "Escape" : "Cancel");
        open();
        QTest::keyClicks(password->edit(), "Abcdefg1");
        QTest::keyClicks(confirmation->edit(), "Abcdefg1");
        if (escape) {
            QTest::keyClick(confirmation->edit(), Qt::Key_Escape);
        } else {
            window.button("Cancel")->click();
        }
        // Lets the closing finish before the next pass opens a new dialog and searches for fields
        // of the same names.
        WidgetTestWindow::settle();
        EXPECT_TRUE(window.dialogs->tags().isEmpty());
        EXPECT_FALSE(storedAnything());
        EXPECT_EQ(callbacks, 0);
    }
}

}  // namespace
}  // namespace quillmar::desktop_home_page

/*
 * Drives the change-ID, unlock-PIN and bot-token dialogs with key presses and button clicks in a
 * test window, then checks what the user would see and which calls the window's core recorded. A
 * test first sets the answers, delays or translations the core is to give, then acts, and calls
 * settle() before it reads the outcome. Time passes only through window.timers.advance(), so
 * polling and delayed answers are checked to the millisecond. A dialog counts as open while the
 * dialog manager still holds a tag.
 */
#include "ui/common/widgets/identity_dialogs.h"

#include <gtest/gtest.h>

#include <QLabel>
#include <QTest>

#include "tests/ui/support/widget_lookup.h"
#include "tests/ui/support/widget_test_window.h"
#include "ui/common/widgets/dialog.h"
#include "ui/common/widgets/dialog_fields.h"
#include "ui/utils/spawn.h"

namespace quillmar::dialog {
namespace {

using quillmar::testing::WidgetTestWindow;

class IdentityDialogsTest : public ::testing::Test {
  protected:
    template <class T>
    T* find(const QString& name) const {
        // Callers use the result without a null check, so the named widget has to exist and be a T
        // at the time of the call.
        return testing::widgetNamed<T>(window.root.get(), name);
    }
    void press(int key) {
        // The key goes to the window's key target rather than to a named widget. Settling here
        // lets a caller read the outcome straight away.
        QTest::keyClick(window.keyTarget(), static_cast<Qt::Key>(key));
        WidgetTestWindow::settle();
    }
    bool open() const { return !window.dialogs->tags().isEmpty(); }
    // Counts entries equal to the whole string, whereas the filter() calls in the tests match any
    // entry that contains the text.
    int statusQuestions() const { return static_cast<int>(window.core.calls.count("main_get_async_status()")); }

    WidgetTestWindow window;
};

class ChangeIdTest : public IdentityDialogsTest {
  protected:
    // The dialog is opened in the constructor, after the base class has built the window, so each
    // test body starts with it on screen.
    ChangeIdTest() {
        changeIdDialog(*window.dialogs);
        WidgetTestWindow::settle();
    }
    QLineEdit* edit() const { return find<widgets::DialogTextField>("newId")->edit(); }
    std::optional<QString> message() const { return find<widgets::DialogTextField>("newId")->errorText(); }
    // Which chips are green, in rule order.
    std::vector<bool> chips() const {
        // All chips share one object name, so the order of the result is the order in which
        // findChildren meets them. The expected vectors depend on it: first letter, length,
        // allowed characters.
        std::vector<bool> held;
        for (QLabel* chip : window.root->findChildren<QLabel*>("ruleChip")) {
            held.push_back(chip->property("held").toBool());
        }
        return held;
    }
    // The progress widget has to exist even while idle, because it is looked up by name and
    // dereferenced in both states.
    bool progressShown() const { return window.root->findChild<QWidget*>("changeIdProgress")->isVisible(); }
};

// The message lists the rules whose chip is false, in chip order. "a1234" has five characters, so
// only the second chip is false and only the length rule is named. The name becomes part of the
// test's name, so it may hold no spaces or punctuation.
struct IdCase {
    const char* name;
    QString id;
    std::vector<bool> chips;
    QString message;
};

// clang-format off
const IdCase kIdCases[] = {
    {.name = "FiveCharacters", .id = "a1234", .chips = {true, false, true},
     .message = "Prompt:  length 6 to 16"},
    {.name = "ADigitFirst", .id = "1abcdef", .chips = {false, true, true},
     .message = "Prompt:  starts with a letter"},
    {.name = "AFullStopInside", .id = "abc.def", .chips = {true, true, false},
     .message = "Prompt:  allowed characters"},
    {.name = "Empty", .id = "", .chips = {false, false, false},
     .message = "Prompt:  starts with a letter, length 6 to 16, allowed characters"},
};
// clang-format on

class ChangeIdRulesTest : public ChangeIdTest, public ::testing::WithParamInterface<IdCase> {};

// Typing alone must update the chips; the message appears only on Return. The Empty case types
// nothing and so checks the dialog's initial state. Two spaces follow "Prompt:" here, while an
// error from the core gets one.
TEST_P(ChangeIdRulesTest, ChipsFollowTheTextAndOkNamesTheBrokenRules) {
    QTest::keyClicks(edit(), GetParam().id);
    EXPECT_EQ(chips(), GetParam().chips);
    press(Qt::Key_Return);
    EXPECT_EQ(message(), std::optional(GetParam().message));
    EXPECT_TRUE(window.core.calls.filter("main_change_id").isEmpty());
    EXPECT_TRUE(open());
}

INSTANTIATE_TEST_SUITE_P(Ids, ChangeIdRulesTest, ::testing::ValuesIn(kIdCases),
                         [](const auto& info) { return std::string(info.param.name); });

TEST_F(ChangeIdTest, ASeventeenthCharacterCannotBeTyped) {
    // Seventeen letters, a to q: the q is dropped and the counter stays at 16/16.
    QTest::keyClicks(edit(), "abcdefghijklmnopq");
    EXPECT_EQ(edit()->text(), QStringLiteral("abcdefghijklmnop"));
    EXPECT_EQ(window.root->findChild<QLabel*>("idLengthCounter")->text(), QStringLiteral("16/16"));
}

TEST_F(ChangeIdTest, AnEditClearsTheMessage) {
    press(Qt::Key_Return);
    ASSERT_TRUE(message().has_value());
    // A lone "a" still breaks the length rule, so the message goes because of the edit and not
    // because the text became valid.
    QTest::keyClicks(edit(), "a");
    EXPECT_EQ(message(), std::nullopt);
}

TEST_F(ChangeIdTest, TheCoreIsAskedEveryHundredMillisecondsUntilItHasDone) {
    // A single space means the core is still working and an empty string means it has finished.
    // The questions come at 0, 100 and 200 ms, and the third one closes the dialog.
    window.core.asyncStatuses = {" ", " ", ""};
    // The surrounding spaces must be gone from the ID that reaches the core.
    QTest::keyClicks(edit(), " alice_01 ");
    window.button("OK")->click();
    WidgetTestWindow::settle();
    EXPECT_EQ(window.core.calls.filter("main_change_id"), QStringList{"main_change_id(alice_01)"});
    EXPECT_TRUE(progressShown());
    EXPECT_EQ(statusQuestions(), 1);
    window.timers.advance(99);
    EXPECT_EQ(statusQuestions(), 1);
    window.timers.advance(1);
    EXPECT_EQ(statusQuestions(), 2);
    EXPECT_TRUE(open());
    window.timers.advance(100);
    WidgetTestWindow::settle();
    EXPECT_EQ(statusQuestions(), 3);
    EXPECT_FALSE(open());
}

TEST_F(ChangeIdTest, TheCoresErrorIsShownAfterPromptAndOneSpace) {
    // A status that is neither a space nor empty is shown as an error. It arrives with the second
    // question, at 100 ms, and ends the progress but leaves the dialog open.
    window.core.asyncStatuses = {" ", "Failed to change the ID"};
    window.core.translations = {{"Prompt", "Hinweis"}};
    QTest::keyClicks(edit(), "alice_01");
    press(Qt::Key_Return);
    window.timers.advance(100);
    WidgetTestWindow::settle();
    EXPECT_EQ(message(), std::optional<QString>("Hinweis: Failed to change the ID"));
    EXPECT_FALSE(progressShown());
    EXPECT_TRUE(open());
}

TEST_F(ChangeIdTest, ThePollStopsWithItsDialog) {
    // Enough "still working" answers that the core never finishes within this test.
    window.core.asyncStatuses = QStringList(1000, QStringLiteral(" "));
    QTest::keyClicks(edit(), "alice_01");
    press(Qt::Key_Return);
    window.timers.advance(300);
    const int asked = statusQuestions();
    // One question at once and one each at 100, 200 and 300 ms.
    EXPECT_EQ(asked, 4);
    press(Qt::Key_Escape);
    EXPECT_FALSE(open());
    // A poll still alive would ask ten more times in this second.
    window.timers.advance(1000);
    EXPECT_EQ(statusQuestions(), asked);
    EXPECT_EQ(window.timers.pending(), 0u);
}

TEST_F(IdentityDialogsTest, APinTypedWithSpacesAroundItPassesAndAWrongOneMayBeTriedAgain) {
    int passed = 0;
    checkUnlockPinDialog(*window.dialogs, "4711", [&] { ++passed; });
    WidgetTestWindow::settle();
    // A widget has focus only in an active window, so the hasFocus() check below needs this, and
    // the 50 ms after it give the dialog time to move the focus.
    window.root->activateWindow();
    window.timers.advance(50);
    WidgetTestWindow::settle();
    auto* pin = find<widgets::PasswordWidget>("pin");
    EXPECT_TRUE(pin->edit()->hasFocus());
    EXPECT_EQ(pin->edit()->placeholderText(), QString());
    // One entirely different PIN, then a prefix of the right one and two extensions of it, so a
    // comparison of only the common part would fail here.
    for (const char* wrong : {"1234", "471", "47111", "4711x"}) {
        pin->edit()->setText(wrong);
        press(Qt::Key_Return);
        EXPECT_EQ(pin->field()->errorText(), std::optional<QString>("Wrong PIN")) << wrong;
        EXPECT_TRUE(open());
    }
    EXPECT_EQ(passed, 0);
    pin->edit()->setText("  4711 ");
    press(Qt::Key_Return);
    EXPECT_EQ(passed, 1);
    EXPECT_FALSE(open());
}

// Equality must cover the length as well as the characters. The last case passes the length 3
// explicitly, because otherwise the conversion would stop at the NUL and yield plain "47".
TEST(ConstantTimeEquals, ComparesWholeTexts) {
    EXPECT_TRUE(constantTimeEquals("4711", "4711"));
    EXPECT_TRUE(constantTimeEquals("", ""));
    EXPECT_FALSE(constantTimeEquals("4711", "4712"));
    EXPECT_FALSE(constantTimeEquals("4711", "47110"));
    EXPECT_FALSE(constantTimeEquals("", "0"));
    // A text that is the other followed by NUL code units is still another text.
    EXPECT_FALSE(constantTimeEquals("47", QString::fromUtf8("47\0", 3)));
}

TEST_F(IdentityDialogsTest, ALinkedBotIsUnlinkedWithoutADialog) {
    window.core.validBot = true;
    int changed = 0;
    utils::spawn(changeBot(*window.dialogs, [&] { ++changed; }), "bot");
    WidgetTestWindow::settle();
    // The whole call list is compared: the only call is the one that sets the bot option to an
    // empty value.
    EXPECT_EQ(window.core.calls, QStringList{"main_set_option(bot, )"});
    EXPECT_EQ(changed, 1);
    EXPECT_FALSE(open());
}

TEST_F(IdentityDialogsTest, ABotTokenIsVerifiedWhileTheProgressStandsInForOk) {
    int changed = 0;
    utils::spawn(changeBot(*window.dialogs, [&] { ++changed; }), "bot");
    WidgetTestWindow::settle();
    auto* token = find<widgets::DialogTextField>("botToken");
    // A token of blanks only must not reach the core, by the button or by Return.
    token->edit()->setText("   ");
    window.button("OK")->click();
    press(Qt::Key_Return);
    EXPECT_TRUE(window.core.calls.isEmpty());

    window.core.verifyBotAnswer = "invalid token";
    window.core.translations = {{"invalid token", "Ungültiges Token"}};
    // The delay holds the answer back, so the state during the check can be observed before the
    // timers advance.
    window.core.delaysMs["main_verify_bot"] = 20;
    token->edit()->setText(" 12345:abc ");
    window.button("OK")->click();
    WidgetTestWindow::settle();
    EXPECT_EQ(window.core.calls, QStringList{"main_verify_bot(12345:abc)"});
    EXPECT_EQ(window.button("OK"), nullptr);
    EXPECT_TRUE(window.root->findChild<QWidget*>("busyIndicator")->isVisible());
    window.timers.advance(20);
    WidgetTestWindow::settle();
    auto* error = window.root->findChild<QLabel*>("botError");
    EXPECT_TRUE(error->isVisible());
    EXPECT_EQ(error->text(), QStringLiteral("Ungültiges Token"));
    // An assertion that ends the test, since the button is dereferenced below.
    ASSERT_NE(window.button("OK"), nullptr);
    EXPECT_EQ(changed, 0);

    // An empty answer means the token was accepted. The field keeps its text after the error, so a
    // second click is enough to retry.
    window.core.verifyBotAnswer.clear();
    window.button("OK")->click();
    window.timers.advance(20);
    WidgetTestWindow::settle();
    EXPECT_EQ(changed, 1);
    EXPECT_FALSE(open());
}

TEST_F(IdentityDialogsTest, TheBotDialogClosedDuringTheCheckIsLeftAlone) {
    int changed = 0;
    utils::spawn(changeBot(*window.dialogs, [&] { ++changed; }), "bot");
    WidgetTestWindow::settle();
    window.core.delaysMs["main_verify_bot"] = 20;
    find<widgets::DialogTextField>("botToken")->edit()->setText("12345:abc");
    window.button("OK")->click();
    press(Qt::Key_Escape);
    EXPECT_FALSE(open());
    // The answer arrives after Escape has closed the dialog; the callback must not run then.
    window.timers.advance(20);
    WidgetTestWindow::settle();
    EXPECT_EQ(changed, 0);
}

}  // namespace
}  // namespace quillmar::dialog

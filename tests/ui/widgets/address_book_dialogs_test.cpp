/*
 * Drives the address-book dialogs in a test window over a fake address book. A test sets up the
 * fake, opens one dialog, finds its widgets by object name and clicks or types; it then checks
 * what the fake recorded, which toasts exist and whether the window still holds dialog tags.
 * Opening only shows the dialog, so the tests settle the window before they look for its widgets.
 * The shared-password tests build on the same fixture and add helpers for opening the dialog,
 * reaching its field and pressing keys.
 */
#include "ui/common/widgets/address_book_dialogs.h"

#include <gtest/gtest.h>

#include <QColor>
#include <QComboBox>
#include <QImage>
#include <QLabel>
#include <QLineEdit>
#include <QTest>
#include <QToolButton>

#include "tests/ui/support/fake_address_book.h"
#include "tests/ui/support/run_task.h"
#include "tests/ui/support/widget_test_window.h"
#include "ui/common/widgets/address_book/tag_chip.h"
#include "ui/common/widgets/dialog_fields.h"

namespace quillmar::dialog {
namespace {

using quillmar::testing::FakeAddressBook;
using quillmar::testing::WidgetTestWindow;

class AddressBookDialogTest : public ::testing::Test {
  protected:
    // An empty tags() list on its dialogs is how the tests tell that no dialog is open.
    WidgetTestWindow window;
    FakeAddressBook book;
    // The one peer carries a password and a hash so that a test can see whether they leave with
    // it.
    QList<QJsonObject> peers{QJsonObject{{"id", "1"}, {"password", "pw"}, {"hash", "h"}, {"alias", "a"}}};

    // Collects the toasts that exist, visible or not, so an earlier toast can still be in the list
    // after a later step.
    QStringList toasts() const {
        QStringList texts;
        for (auto* label : window.root->findChildren<QLabel*>("toast")) {
            texts << label->text();
        }
        return texts;
    }
};

// No dialog opens here: the peer is added within the start call, and of its four keys only id and
// alias reach the book.
TEST_F(AddressBookDialogTest, OnlyThePersonalBookAddsAtOnceWithoutSecrets) {
    ASSERT_TRUE(quillmar::testing::start(addPeersToAbDialog(*window.dialogs, book, peers))->done);
    EXPECT_TRUE(window.dialogs->tags().isEmpty());
    ASSERT_EQ(book.added.size(), 1);
    EXPECT_EQ(book.added[0].first, QStringLiteral("My address book"));
    EXPECT_EQ(book.added[0].second, (QList<QJsonObject>{QJsonObject{{"id", "1"}, {"alias", "a"}}}));
    EXPECT_EQ(toasts(), QStringList{"Successful"});
}

TEST_F(AddressBookDialogTest, FromTheAddressBookTabTheCurrentBookIsNotOffered) {
    book.books = {"My address book", "Team"};
    // "Ops" is writable but not among the books, and is still offered: the choice follows the
    // writable list.
    book.writable = {"My address book", "Team", "Ops"};
    book.tabShown = true;
    // The task is done although the dialog is still open, so it does not wait for the user's
    // answer.
    ASSERT_TRUE(quillmar::testing::start(addPeersToAbDialog(*window.dialogs, book, peers))->done);
    WidgetTestWindow::settle();
    auto* chooser = window.root->findChild<QComboBox*>("bookChooser");
    ASSERT_NE(chooser, nullptr);
    QStringList offered;
    for (int i = 0; i < chooser->count(); ++i) {
        // Reads the item data because the shown text can differ from a book's name, as "Mine" does
        // in the hand-typed test.
        offered << chooser->itemData(i).toString();
    }
    EXPECT_EQ(offered, QStringList({"Team", "Ops"}));
    EXPECT_EQ(chooser->currentText(), QStringLiteral("Team"));
    window.button("OK")->click();
    WidgetTestWindow::settle();
    ASSERT_EQ(book.added.size(), 1);
    EXPECT_EQ(book.added[0].first, QStringLiteral("Team"));
    EXPECT_TRUE(window.dialogs->tags().isEmpty());
}

TEST_F(AddressBookDialogTest, NoOtherWritableBookShowsNothing) {
    book.books = {"My address book", "Team"};
    book.tabShown = true;
    ASSERT_TRUE(quillmar::testing::start(addPeersToAbDialog(*window.dialogs, book, peers))->done);
    // With nothing to choose from, the task ends without a dialog and without falling back to the
    // current book.
    EXPECT_TRUE(window.dialogs->tags().isEmpty());
    EXPECT_TRUE(book.added.isEmpty());
}

TEST_F(AddressBookDialogTest, AHandTypedNameThatIsNoBookIsRefusedAndARefusalKeepsTheDialog) {
    book.books = {"My address book", "Team"};
    book.writable = {"My address book", "Team"};
    ASSERT_TRUE(quillmar::testing::start(addPeersToAbDialog(*window.dialogs, book, peers))->done);
    WidgetTestWindow::settle();
    auto* chooser = window.root->findChild<QComboBox*>("bookChooser");
    EXPECT_EQ(chooser->currentText(), QStringLiteral("Mine"));
    // Writing into the line edit leaves the list alone, so OK meets a text that matches no item.
    chooser->lineEdit()->setText("Nobody");
    window.button("OK")->click();
    EXPECT_EQ(toasts(), QStringList{"illegal address book name: Nobody"});
    EXPECT_TRUE(book.added.isEmpty());
    // Picking an item replaces the typed text, so the second OK gets past the name check and
    // reaches the book.
    chooser->setCurrentIndex(1);
    book.refusal = "quota exceeded";
    window.button("OK")->click();
    WidgetTestWindow::settle();
    // The fake records the request even when it refuses it; the open dialog and the toast are what
    // show the refusal.
    EXPECT_EQ(book.added.size(), 1);
    EXPECT_FALSE(window.dialogs->tags().isEmpty());
    EXPECT_TRUE(toasts().contains("quota exceeded"));
}

// The selection is taken by value so that the coroutine owns its copy. A QCoro task starts at
// once, so the target is written by the time the call returns; the pointer must stay valid until
// then.
QCoro::Task<> storeInto(QStringList* target, QStringList selection) {
    *target = selection;
    co_return;
}

TEST_F(AddressBookDialogTest, TagChipsToggleTheSelectionAndShowTheBooksColours) {
    book.tagColors = {{"work", 0xFF00A000}, {"home", 0xFFC00000}};
    QStringList stored;
    editAbTagDialog(*window.dialogs, book, {"home"},
                    [&stored](QStringList selection) { return storeInto(&stored, selection); });
    WidgetTestWindow::settle();
    auto* work = window.root->findChild<address_book::TagChip*>("abTag:work");
    auto* home = window.root->findChild<address_book::TagChip*>("abTag:home");
    ASSERT_NE(work, nullptr);
    ASSERT_NE(home, nullptr);
    EXPECT_TRUE(home->selected());
    EXPECT_FALSE(work->selected());
    // A selected chip is filled with its tag's colour in the book.
    const QImage homeImage = home->grab().toImage();
    // Samples near the left edge at mid height. The book holds 0xFFC00000, opaque with red C0,
    // which gives the colour expected here.
    EXPECT_EQ(homeImage.pixelColor(3, homeImage.height() / 2), QColor(0xC0, 0x00, 0x00));
    work->click();
    home->click();
    // The second click undoes the first: home goes from selected to unselected and back, while
    // work is clicked once, so both end up selected.
    home->click();
    EXPECT_TRUE(work->selected());
    const QImage workImage = work->grab().toImage();
    EXPECT_EQ(workImage.pixelColor(3, workImage.height() / 2), QColor(0x00, 0xA0, 0x00));
    window.button("OK")->click();
    // Sorted because the order in which the dialog reports the tags is not part of the check.
    stored.sort();
    EXPECT_EQ(stored, QStringList({"home", "work"}));
    EXPECT_TRUE(window.dialogs->tags().isEmpty());
}

QCoro::Task<> failing() {
    throw std::runtime_error("delete failed");
    // Never reached, but it makes the function a coroutine: the exception is kept in the task and
    // surfaces where that is awaited, instead of leaving the call itself.
    co_return;
}

TEST_F(AddressBookDialogTest, AFailingDeleteLeavesTheConfirmationOpen) {
    deleteConfirmDialog(*window.dialogs, failing, "Delete");
    WidgetTestWindow::settle();
    EXPECT_EQ(window.root->findChild<QLabel*>("deleteTitle")->text(), QStringLiteral("Delete"));
    window.button("OK")->click();
    EXPECT_FALSE(window.dialogs->tags().isEmpty());
}

class SharedPasswordTest : public AddressBookDialogTest {
  protected:
    // Book and peer id are fixed, so each expected change starts with "Team" and "123456789".
    void open(bool peerHasPassword) {
        setSharedAbPasswordDialog(*window.dialogs, book, "Team", "123456789", peerHasPassword);
        WidgetTestWindow::settle();
    }
    // Other widgets may share the object name, so the cast picks out the text field. Gives null
    // when no dialog is open, and the callers do not check for that.
    QLineEdit* edit() const {
        for (QWidget* widget : window.root->findChildren<QWidget*>("sharedPassword")) {
            if (auto* field = dynamic_cast<widgets::DialogTextField*>(widget)) {
                return field->edit();
            }
        }
        return nullptr;
    }
    void press(int key) {
        QTest::keyClick(window.keyTarget(), static_cast<Qt::Key>(key));
        WidgetTestWindow::settle();
    }
    using Change = std::tuple<QString, QString, QString>;
};

TEST_F(SharedPasswordTest, APeerWithoutAPasswordIsOfferedToSetOneAndNoRemove) {
    // A book that is not personal brings the sharing warning; the next test leaves this setting
    // alone and expects none.
    book.personal = false;
    open(false);
    EXPECT_EQ(window.visibleButtons(), QStringList({"Cancel", "OK"}));
    EXPECT_NE(window.root->findChild<QWidget*>("shareWarning"), nullptr);
    const auto labels = window.root->findChildren<QLabel*>();
    EXPECT_TRUE(std::any_of(labels.begin(), labels.end(),
                            [](QLabel* label) { return label->text() == "Set shared password"; }));
}

TEST_F(SharedPasswordTest, RemoveSendsTheEmptyPasswordAndCloses) {
    open(true);
    EXPECT_EQ(window.visibleButtons(), QStringList({"Cancel", "Remove", "OK"}));
    EXPECT_EQ(window.root->findChild<QWidget*>("shareWarning"), nullptr);
    window.button("Remove")->click();
    WidgetTestWindow::settle();
    // Removing is sent as a change to the empty string; the tuple holds book, peer id and
    // password.
    EXPECT_EQ(book.sharedPasswordChanges, QList<Change>{Change("Team", "123456789", "")});
    EXPECT_TRUE(window.dialogs->tags().isEmpty());
    EXPECT_EQ(toasts(), QStringList{"Successful"});
}

TEST_F(SharedPasswordTest, OkAndEnterWaitForACharacterAndSendItAsTyped) {
    open(false);
    EXPECT_FALSE(window.button("OK")->isEnabled());
    press(Qt::Key_Return);
    EXPECT_TRUE(book.sharedPasswordChanges.isEmpty());
    edit()->setText("x");
    EXPECT_TRUE(window.button("OK")->isEnabled());
    edit()->setText("");
    EXPECT_FALSE(window.button("OK")->isEnabled());
    // Three spaces count as characters: they are neither trimmed nor refused, and arrive as typed.
    edit()->setText("   ");
    // The delay keeps the change pending so the progress widget can be seen; advancing the test
    // timers by the same 10 ms lets it finish.
    book.changeDelayMs = 10;
    press(Qt::Key_Return);
    EXPECT_TRUE(window.root->findChild<QWidget*>("sharedPasswordProgress")->isVisible());
    window.timers.advance(10);
    WidgetTestWindow::settle();
    EXPECT_EQ(book.sharedPasswordChanges, QList<Change>{Change("Team", "123456789", "   ")});
    EXPECT_TRUE(window.dialogs->tags().isEmpty());
}

TEST_F(SharedPasswordTest, AFailedChangeClosesWithoutTheToast) {
    book.changeAnswer = false;
    open(true);
    edit()->setText("new");
    window.button("OK")->click();
    WidgetTestWindow::settle();
    // The change did reach the book, so the missing toast comes from its false answer.
    EXPECT_EQ(book.sharedPasswordChanges.size(), 1);
    EXPECT_TRUE(window.dialogs->tags().isEmpty());
    EXPECT_TRUE(toasts().isEmpty());
}

TEST_F(SharedPasswordTest, TheEyeShowsAndHidesThePasswordAndEscapeCancels) {
    open(false);
    EXPECT_EQ(edit()->echoMode(), QLineEdit::Password);
    auto* eye = window.root->findChild<QToolButton*>("sharedPasswordVisibility");
    eye->click();
    EXPECT_EQ(edit()->echoMode(), QLineEdit::Normal);
    eye->click();
    EXPECT_EQ(edit()->echoMode(), QLineEdit::Password);
    press(Qt::Key_Escape);
    EXPECT_TRUE(window.dialogs->tags().isEmpty());
    EXPECT_TRUE(book.sharedPasswordChanges.isEmpty());
}

}  // namespace
}  // namespace quillmar::dialog

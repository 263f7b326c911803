#include "ui/common/widgets/address_book_dialogs.h"

#include <gtest/gtest.h>

#include <QComboBox>
#include <QLabel>
#include <QLineEdit>

#include "tests/ui/support/run_task.h"
#include "tests/ui/support/shell_window.h"

namespace quillmar::dialog {
namespace {

using quillmar::testing::ShellWindow;

// An address-book model with named books; adding records what was sent.
class FakeAddressBook : public AddressBookAccess {
  public:
    QStringList tags{"work", "home"};
    QStringList books{"My address book"};
    QStringList writable{"My address book"};
    QString current = "My address book";
    bool personal = true;
    bool tabShown = false;
    std::optional<QString> refusal;
    QList<QPair<QString, QList<QJsonObject>>> added;

    QStringList currentTags() const override { return tags; }
    int bookCount() const override { return static_cast<int>(books.size()); }
    bool currentIsPersonal() const override { return personal; }
    QString currentName() const override { return current; }
    QStringList addressBooksCanWrite() const override { return writable; }
    QString translatedName(const QString& name) const override { return name == "My address book" ? "Mine" : name; }
    bool addressBookTabShown() const override { return tabShown; }
    QCoro::Task<std::optional<QString>> addPeersTo(QList<QJsonObject> peers, QString book) override {
        added.append({book, peers});
        std::optional<QString> answer = refusal;
        co_return answer;
    }
};

class AddressBookDialogTest : public ::testing::Test {
  protected:
    ShellWindow window;
    FakeAddressBook book;
    QList<QJsonObject> peers{QJsonObject{{"id", "1"}, {"password", "pw"}, {"hash", "h"}, {"alias", "a"}}};

    QStringList toasts() const {
        QStringList texts;
        for (auto* label : window.root->findChildren<QLabel*>("toast")) {
            texts << label->text();
        }
        return texts;
    }
};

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
    book.writable = {"My address book", "Team", "Ops"};
    book.tabShown = true;
    ASSERT_TRUE(quillmar::testing::start(addPeersToAbDialog(*window.dialogs, book, peers))->done);
    ShellWindow::settle();
    auto* chooser = window.root->findChild<QComboBox*>("bookChooser");
    ASSERT_NE(chooser, nullptr);
    QStringList offered;
    for (int i = 0; i < chooser->count(); ++i) {
        offered << chooser->itemData(i).toString();
    }
    EXPECT_EQ(offered, QStringList({"Team", "Ops"}));
    EXPECT_EQ(chooser->currentText(), QStringLiteral("Team"));
    window.button("OK")->click();
    ShellWindow::settle();
    ASSERT_EQ(book.added.size(), 1);
    EXPECT_EQ(book.added[0].first, QStringLiteral("Team"));
    EXPECT_TRUE(window.dialogs->tags().isEmpty());
}

TEST_F(AddressBookDialogTest, NoOtherWritableBookShowsNothing) {
    book.books = {"My address book", "Team"};
    book.tabShown = true;
    ASSERT_TRUE(quillmar::testing::start(addPeersToAbDialog(*window.dialogs, book, peers))->done);
    EXPECT_TRUE(window.dialogs->tags().isEmpty());
    EXPECT_TRUE(book.added.isEmpty());
}

TEST_F(AddressBookDialogTest, AHandTypedNameThatIsNoBookIsRefusedAndARefusalKeepsTheDialog) {
    book.books = {"My address book", "Team"};
    book.writable = {"My address book", "Team"};
    ASSERT_TRUE(quillmar::testing::start(addPeersToAbDialog(*window.dialogs, book, peers))->done);
    ShellWindow::settle();
    auto* chooser = window.root->findChild<QComboBox*>("bookChooser");
    EXPECT_EQ(chooser->currentText(), QStringLiteral("Mine"));
    chooser->lineEdit()->setText("Nobody");
    window.button("OK")->click();
    EXPECT_EQ(toasts(), QStringList{"illegal address book name: Nobody"});
    EXPECT_TRUE(book.added.isEmpty());
    chooser->setCurrentIndex(1);
    book.refusal = "quota exceeded";
    window.button("OK")->click();
    ShellWindow::settle();
    EXPECT_EQ(book.added.size(), 1);
    EXPECT_FALSE(window.dialogs->tags().isEmpty());
    EXPECT_TRUE(toasts().contains("quota exceeded"));
}

QCoro::Task<> storeInto(QStringList* target, QStringList selection) {
    *target = selection;
    co_return;
}

TEST_F(AddressBookDialogTest, TagChipsToggleTheSelection) {
    QStringList stored;
    editAbTagDialog(*window.dialogs, book, {"home"},
                    [&stored](QStringList selection) { return storeInto(&stored, selection); });
    ShellWindow::settle();
    auto* work = window.root->findChild<QPushButton*>("tag:work");
    auto* home = window.root->findChild<QPushButton*>("tag:home");
    EXPECT_TRUE(home->isChecked());
    EXPECT_FALSE(work->isChecked());
    work->click();
    home->click();
    home->click();
    window.button("OK")->click();
    stored.sort();
    EXPECT_EQ(stored, QStringList({"home", "work"}));
    EXPECT_TRUE(window.dialogs->tags().isEmpty());
}

QCoro::Task<> failing() {
    throw std::runtime_error("delete failed");
    co_return;
}

TEST_F(AddressBookDialogTest, AFailingDeleteLeavesTheConfirmationOpen) {
    deleteConfirmDialog(*window.dialogs, failing, "Delete");
    ShellWindow::settle();
    EXPECT_EQ(window.root->findChild<QLabel*>("deleteTitle")->text(), QStringLiteral("Delete"));
    window.button("OK")->click();
    EXPECT_FALSE(window.dialogs->tags().isEmpty());
}

}  // namespace
}  // namespace quillmar::dialog

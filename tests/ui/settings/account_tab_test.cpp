// The Account tab in the App's real main window over the recording core: "Login" alone while
// nobody is logged in, "Logout" and the user line as soon as the window's user model has a user
// (without building the tab again), the dialogs its button opens, and pictures in both themes.

#include "ui/desktop/pages/settings/account_tab.h"

#include <gtest/gtest.h>

#include <QLabel>
#include <QPushButton>
#include <QTest>
#include <QVBoxLayout>

#include <string>

#include "host/core/state/translation_tables.h"
#include "tests/ui/support/qt_printers.h"
#include "tests/ui/support/screenshots.h"
#include "tests/ui/support/session_window_fixture.h"
#include "tests/ui/support/widget_test_window.h"
#include "ui/common/shell_window.h"
#include "ui/desktop/pages/desktop_setting_page.h"
#include "ui/models/ffi.h"
#include "ui/models/user_model.h"
#include "ui/utils/instance_registry.h"

namespace quillmar::desktop {
namespace {

// The program's one QApplication is the widget tests' (the settings tests beside these use it),
// made before the real window's fixture would make its own.
struct WidgetTestsApplication {
    WidgetTestsApplication() { testing::testApplication(); }
};

// Bases are constructed from left to right, so WidgetTestsApplication has to stay first: it makes
// the application before SessionWindowTest's constructor runs. The tests log in and out by setting
// and clearing userName in ffi's user model, without an account server, and look for the result
// below root.
class AccountTabTest : private WidgetTestsApplication, public testing::SessionWindowTest {
  protected:
    AccountTabTest() : SessionWindowTest(testing::kRemoteWindowStart, true) {
        // The tab finds the session object in the registry under this tag, so it is registered
        // before a tab is made. Without the entry the Login button is disabled.
        instance->component<utils::InstanceRegistry>().put(model::kGlobalFfiTag, ffi);
        root.resize(700, 400);
        root.show();
    }

    // Call this once in a test: it installs a layout on root, and Qt refuses a second one on the
    // same widget. Adding the tab to the layout makes it a child of root, which then owns and
    // deletes it.
    void open() {
        tab = settings::makeAccountTab(SettingsContext::of(*instance));
        auto* layout = new QVBoxLayout(&root);
        layout->setContentsMargins(0, 0, 0, 0);
        layout->addWidget(tab);
        tab->show();
        settle();
    }
    // Settles first, so that a change just made to the user model has reached the widgets. A
    // hidden button counts as absent: null means that no button of that name exists or that none
    // is showing. isVisible() also needs shown parents, which is why the constructor shows root.
    QPushButton* visibleButton(const char* label) {
        settle();
        for (QPushButton* b : root.findChildren<QPushButton*>(QStringLiteral("settingsButton:") + label))
            if (b->isVisible()) return b;
        return nullptr;
    }
    QLabel* userLine() { return root.findChild<QLabel*>(QStringLiteral("accountUserLine")); }

    QWidget* tab = nullptr;
};

TEST_F(AccountTabTest, LoggedOutItOffersOnlyLogin) {
    open();
    ASSERT_NE(visibleButton("Login"), nullptr);
    EXPECT_TRUE(visibleButton("Login")->isEnabled());
    EXPECT_EQ(visibleButton("Logout"), nullptr);
    // The label exists while nobody is logged in and is merely hidden, so userLine() can be used
    // here without a null check.
    EXPECT_FALSE(userLine()->isVisible());
}

TEST_F(AccountTabTest, ALoginTurnsItToLogoutWithTheUserLineAndALogOutBack) {
    open();
    ffi->userModel->userName.set(QStringLiteral("ann"));
    ASSERT_NE(visibleButton("Logout"), nullptr);
    EXPECT_EQ(visibleButton("Login"), nullptr);
    ASSERT_TRUE(userLine()->isVisible());
    EXPECT_EQ(userLine()->text(), "Username: ann");
    // A user name that contains markup has to appear as typed.
    EXPECT_EQ(userLine()->textFormat(), Qt::PlainText);

    // An empty name is what the tab takes as nobody logged in.
    ffi->userModel->userName.set(QString());
    EXPECT_NE(visibleButton("Login"), nullptr);
    EXPECT_EQ(visibleButton("Logout"), nullptr);
    EXPECT_FALSE(userLine()->isVisible());
}

TEST_F(AccountTabTest, LoginOpensTheLoginDialogAndLogoutItsConfirmation) {
    open();
    QTest::mouseClick(visibleButton("Login"), Qt::LeftButton);
    settle();
    EXPECT_NE(root.findChild<QWidget*>(QStringLiteral("loginDialog")), nullptr);

    // The login dialog is still open. It is closed before the next click, so that the
    // dialogContent found below belongs to the logout question.
    common::sessionDialogs(*ffi).dismissAll();
    ffi->userModel->userName.set(QStringLiteral("ann"));
    QTest::mouseClick(visibleButton("Logout"), Qt::LeftButton);
    settle();
    QLabel* question = root.findChild<QLabel*>(QStringLiteral("dialogContent"));
    ASSERT_NE(question, nullptr);
    // This test loads no translations, so the key itself comes back as the text.
    EXPECT_EQ(question->text(), "logout_tip");
}

TEST_F(AccountTabTest, WithoutTheGlobalSessionObjectLoginIsDisabled) {
    // The fixture's constructor has already registered the object, so it is taken out again before
    // the tab is built.
    instance->component<utils::InstanceRegistry>().remove(model::kGlobalFfiTag);
    open();
    ASSERT_NE(visibleButton("Login"), nullptr);
    EXPECT_FALSE(visibleButton("Login")->isEnabled());
}

class AccountTabPictures : public AccountTabTest, public ::testing::WithParamInterface<theme::Brightness> {};

TEST_P(AccountTabPictures, LoggedIn) {
    const std::string_view table = core::state::builtInTables().front().table;
    for (const QString& line : QString::fromUtf8(table.data(), static_cast<qsizetype>(table.size())).split(u'\n')) {
        // Each entry is a key, a tab character and the text. For a key of two letters at is 2:
        // left(2) is the key and mid(3) the text. Lines without a tab (-1) or with an empty key
        // (0) are skipped.
        const qsizetype at = line.indexOf(u'\t');
        if (at > 0) script.translations[line.left(at).toStdString()] = line.mid(at + 1).toStdString();
    }
    const bool dark = GetParam() == theme::Brightness::dark;
    // The theme and the user are both set before open(), so the tab is built in its final state
    // for the picture.
    common::ShellWindow::of(*instance).context().brightness.set(GetParam());
    ffi->userModel->userName.set(QStringLiteral("ann"));
    open();
    const QImage shown = testing::saveScreenshot(&root, dark ? "account-tab-dark.png" : "account-tab-light.png");
    EXPECT_GT(testing::distinctColours(shown), 20);
    const double light = testing::meanLightness(shown, shown.rect());
    EXPECT_TRUE(dark ? light < 128 : light > 128) << light;
}

INSTANTIATE_TEST_SUITE_P(Themes, AccountTabPictures,
                         ::testing::Values(theme::Brightness::light, theme::Brightness::dark), [](const auto& info) {
                             return std::string(info.param == theme::Brightness::dark ? "dark" : "light");
                         });

}  // namespace
}  // namespace quillmar::desktop

/*
 * Checks the proxy dialog from its two text helpers up to what reaches the core. proxyFromStored()
 * turns the stored list into settings and proxyTestAddress() cuts the scheme from the address to
 * be tested. The dialog tests fill the fake core, call open(), change the fields through type()
 * and press a button or a key. They then read the core's recorded calls, its stored proxy and the
 * tags of the open dialogs. The core must be set up before open(), because the dialog loads its
 * values from there.
 */
#include "ui/desktop/pages/settings/proxy_dialog.h"

#include <gtest/gtest.h>

#include <QLineEdit>
#include <QProgressBar>
#include <QRegularExpression>
#include <QTest>
#include <QToolButton>

#include "tests/ui/support/run_task.h"
#include "tests/ui/support/widget_test_window.h"
#include "ui/common/widgets/dialog_fields.h"

namespace quillmar::desktop_setting_page {
namespace {

using quillmar::testing::WidgetTestWindow;

struct AddressCase {
    const char* name;
    QString server;
    QString tested;
};

// clang-format off
const AddressCase kAddresses[] = {
    {"SchemeDropped",         "socks5://h:1080",   "h:1080"},
    {"NoScheme",              "h:1080",            "h:1080"},
    {"OnlyTheFirstSeparator", "http://a://b:1",    "a://b:1"},
    {"SchemeAlone",           "https://",          ""},
    {"Empty",                 "",                  ""},
};
// clang-format on

void PrintTo(const AddressCase& c, std::ostream* os) { *os << c.name; }

class ProxyTestAddressTest : public ::testing::TestWithParam<AddressCase> {};

TEST_P(ProxyTestAddressTest, DropsTheSchemeOnly) { EXPECT_EQ(proxyTestAddress(GetParam().server), GetParam().tested); }

INSTANTIATE_TEST_SUITE_P(Rows, ProxyTestAddressTest, ::testing::ValuesIn(kAddresses),
                         [](const auto& info) { return std::string(info.param.name); });

TEST(ProxyFromStoredTest, OnlyThreeTextsAreAProxy) {
    const ProxySettings three = proxyFromStored({"socks5://h:1", "u", "p"});
    EXPECT_EQ(three.server, QStringLiteral("socks5://h:1"));
    EXPECT_EQ(three.username, QStringLiteral("u"));
    EXPECT_EQ(three.password, QStringLiteral("p"));
    // Too many texts are refused just like too few: a list of four gives an empty proxy, not its
    // first three entries.
    for (const QStringList& other : {QStringList(), QStringList({"h:1", "u"}), QStringList({"h:1", "u", "p", "x"})}) {
        const ProxySettings none = proxyFromStored(other);
        EXPECT_TRUE(none.server.isEmpty() && none.username.isEmpty() && none.password.isEmpty())
            << other.join(',').toStdString();
    }
}

class ProxyDialogTest : public ::testing::Test {
  protected:
    WidgetTestWindow window;

    // The task is done as soon as the dialog is up; it doesn't wait for the user to close it. The
    // fields are looked up again on each call because they belong to the new dialog.
    void open() {
        ASSERT_TRUE(quillmar::testing::start(changeSocks5Proxy(*window.dialogs))->done);
        WidgetTestWindow::settle();
        server = window.root->findChild<widgets::DialogTextField*>("proxyServer");
        username = window.root->findChild<widgets::DialogTextField*>("proxyUsername");
        password = window.root->findChild<widgets::DialogTextField*>("proxyPassword");
        ASSERT_TRUE(server && username && password);
    }
    // setText() replaces whatever was loaded from the core and leaves blanks as they are, so
    // trimming is left to the dialog.
    void type(const QString& serverText, const QString& user, const QString& pass) {
        server->edit()->setText(serverText);
        username->edit()->setText(user);
        password->edit()->setText(pass);
    }
    // Calls are recorded as the name followed by its arguments in brackets. The pattern is tied to
    // the start and to the opening bracket, so a longer operation name that contains this one
    // doesn't match.
    QStringList callsOf(const QString& operation) const {
        return window.core.calls.filter(QRegularExpression("^" + operation + "\\("));
    }

    // Owned by the dialog and valid while it is open. After "OK", tests use them only where a
    // rejected server keeps the dialog there.
    widgets::DialogTextField* server = nullptr;
    widgets::DialogTextField* username = nullptr;
    widgets::DialogTextField* password = nullptr;
};

TEST_F(ProxyDialogTest, OpensWithTheStoredProxyAndAHiddenPasswordThatTheEyeShows) {
    // The stored order is server, username, password.
    window.core.socks = QStringList({"socks5://h:1080", "me", "secret"});
    // Becomes the length limit of the password field, so it has to be set before open().
    window.core.maxEncryptLen = 64;
    open();
    EXPECT_EQ(server->text(), QStringLiteral("socks5://h:1080"));
    EXPECT_EQ(username->text(), QStringLiteral("me"));
    EXPECT_EQ(password->text(), QStringLiteral("secret"));
    EXPECT_EQ(password->edit()->maxLength(), 64);
    EXPECT_EQ(password->edit()->echoMode(), QLineEdit::Password);
    EXPECT_EQ(window.visibleButtons(), QStringList({"Cancel", "OK"}));
    auto* eye = window.root->findChild<QToolButton*>("proxyPasswordEye");
    ASSERT_NE(eye, nullptr);
    EXPECT_EQ(eye->property("iconName").toString(), QStringLiteral("visibility_off"));
    eye->click();
    EXPECT_EQ(password->edit()->echoMode(), QLineEdit::Normal);
    EXPECT_EQ(eye->property("iconName").toString(), QStringLiteral("visibility"));
    eye->click();
    EXPECT_EQ(password->edit()->echoMode(), QLineEdit::Password);
}

TEST_F(ProxyDialogTest, AServerWithASchemeIsTestedWithoutItAndStoredAsTyped) {
    open();
    // Blanks around each text are dropped but those inside stay: " pass word  " is stored as "pass
    // word".
    type("  socks5://h:1080 ", "  me ", " pass word  ");
    window.button("OK")->click();
    // The list has exactly one entry, so one press of "OK" tests the server once.
    EXPECT_EQ(callsOf("main_test_if_valid_server"), QStringList({"main_test_if_valid_server(h:1080, false)"}));
    EXPECT_EQ(window.core.socks, QStringList({"socks5://h:1080", "me", "pass word"}));
    // No tags are left, which means that the dialog has closed.
    EXPECT_TRUE(window.dialogs->tags().isEmpty());
}

TEST_F(ProxyDialogTest, AnEmptyServerIsStoredWithoutATest) {
    window.core.socks = QStringList({"h:1", "old", "old"});
    open();
    type("   ", " u ", " p ");
    // Return in a field works like "OK". The server is blank after trimming, so there is nothing
    // to test, yet the new username and password still replace the old ones.
    QTest::keyClick(username->edit(), Qt::Key_Return);
    EXPECT_TRUE(callsOf("main_test_if_valid_server").isEmpty());
    EXPECT_EQ(window.core.socks, QStringList({"", "u", "p"}));
    EXPECT_TRUE(window.dialogs->tags().isEmpty());
}

TEST_F(ProxyDialogTest, ARejectedServerKeepsTheDialogWithTheErrorAndStoresNothing) {
    // The answer is filed under the address without its scheme, since that is what the dialog
    // sends. A text as the answer means rejection, and the user sees its translation.
    window.core.serverTestAnswers.insert("bad:1", "Invalid server");
    window.core.translations.insert("Invalid server", "The server is not valid");
    open();
    type("http://bad:1", "u", "p");
    window.button("OK")->click();
    EXPECT_EQ(server->errorText(), std::optional<QString>("The server is not valid"));
    EXPECT_TRUE(callsOf("main_set_socks").isEmpty());
    EXPECT_FALSE(window.dialogs->tags().isEmpty());
    auto* progress = window.root->findChild<QProgressBar*>("proxyProgress");
    ASSERT_NE(progress, nullptr);
    // The progress bar still exists but must be hidden again once the answer is in.
    EXPECT_FALSE(progress->isVisible());
    EXPECT_EQ(server->text(), QStringLiteral("http://bad:1"));
    // A second try clears the error before the next answer.
    window.core.serverTestAnswers.clear();
    window.button("OK")->click();
    EXPECT_EQ(window.core.socks, QStringList({"http://bad:1", "u", "p"}));
}

TEST_F(ProxyDialogTest, AFixedProxyShowsDisabledFieldsOnlyCancelAndEnterStoresNothing) {
    // Fixing this one option locks the username and the password along with the server.
    window.core.fixedOptions << "proxy-url";
    window.core.socks = QStringList({"socks5://fixed:1080", "u", "p"});
    open();
    EXPECT_EQ(server->text(), QStringLiteral("socks5://fixed:1080"));
    for (widgets::DialogTextField* field : {server, username, password}) {
        EXPECT_FALSE(field->edit()->isEnabled()) << field->objectName().toStdString();
    }
    EXPECT_EQ(window.visibleButtons(), QStringList({"Cancel"}));
    // Disabled fields can't take the keys, so they go to the window's key target. Return and the
    // keypad's Enter are separate keys in Qt, and neither may act as "OK".
    QTest::keyClick(window.keyTarget(), Qt::Key_Return);
    QTest::keyClick(window.keyTarget(), Qt::Key_Enter);
    // Lets pending work run first; otherwise a store that comes late would escape the checks
    // below.
    WidgetTestWindow::settle();
    EXPECT_TRUE(callsOf("main_set_socks").isEmpty());
    EXPECT_TRUE(callsOf("main_test_if_valid_server").isEmpty());
}

TEST_F(ProxyDialogTest, CancelStoresNothing) {
    open();
    // Gives "Cancel" something to discard; with untouched fields the test would prove less.
    type("h:1", "u", "p");
    window.button("Cancel")->click();
    WidgetTestWindow::settle();
    EXPECT_TRUE(window.dialogs->tags().isEmpty());
    EXPECT_TRUE(callsOf("main_set_socks").isEmpty());
}

}  // namespace
}  // namespace quillmar::desktop_setting_page

// The Account and About tabs on the real core and App, in the main window's settings: a login
// from the Account tab against the account server in this process turns the tab to "Logout" with
// the user, whom the local settings keep as "user_info" (read with qm-config); About shows the
// version that `quillmar --version` prints, and the build's copyright line.

#include <gtest/gtest.h>

#include <QLabel>
#include <QLineEdit>
#include <QProcess>
#include <QPushButton>
#include <QTest>

#include <memory>
#include <stdexcept>
#include <string>

#include <nlohmann/json.hpp>

#include "tests/support/account_server/account_server.h"
#include "tests/ui/support/app_harness.h"
#include "tests/ui/support/qm_config.h"

namespace quillmar {
namespace {

using namespace std::chrono_literals;
using testing::AppHarness;
using testing::eventually;
using testing::qmConfig;
namespace server = testing::account_server;

constexpr const char* kPassword = "tab-pass-58wq";

// The settings of the main window, open on `tab`.
void openSettingsOn(AppHarness& app, const char* tab) {
    ASSERT_TRUE(app.click(0, QStringLiteral("settingsAction")));
    const QString entry = QStringLiteral("settingsTab:") + QLatin1String(tab);
    ASSERT_NE(app.waitForWidget(0, entry), nullptr) << app.objectNames(0).join(' ').toStdString();
    ASSERT_TRUE(app.click(0, entry));
}

QPushButton* visibleButton(AppHarness& app, const QString& name) {
    QWidget* root = app.window(0);
    if (!root) return nullptr;
    for (QPushButton* button : root->findChildren<QPushButton*>(name))
        if (button->isVisible()) return button;
    return nullptr;
}

TEST(AccountTabFlow, ALoginFromTheAccountTabShowsTheUserAndTheCoreKeepsIt) {
    server::Fixture fixture;
    server::User ann;
    ann.name = "ann";
    ann.password = kPassword;
    ann.email = "ann@example.com";
    fixture.users = {ann};
    auto started = server::AccountServer::start(std::move(fixture));
    ASSERT_TRUE(started.ok()) << (started.ok() ? "" : started.error().text);
    std::unique_ptr<server::AccountServer> account = std::move(started).value();
    AppHarness app(AppHarness::Options{.globalOptions = {{"api-server", account->base_url()}}});
    ASSERT_TRUE(app.waitForVisible(0));
    openSettingsOn(app, "account");
    ASSERT_TRUE(eventually([&] { return visibleButton(app, QStringLiteral("settingsButton:Login")) != nullptr; }));
    QTest::mouseClick(visibleButton(app, QStringLiteral("settingsButton:Login")), Qt::LeftButton);

    QWidget* name = app.waitForWidget(0, QStringLiteral("loginUserName"));
    QWidget* password = app.waitForWidget(0, QStringLiteral("loginPassword"));
    ASSERT_TRUE(name && password) << app.objectNames(0).join(' ').toStdString();
    QTest::keyClicks(name->findChild<QLineEdit*>(), QStringLiteral("ann"));
    QLineEdit* passwordEdit = password->findChild<QLineEdit*>();
    QTest::keyClicks(passwordEdit, QString::fromLatin1(kPassword));
    QTest::keyClick(passwordEdit, Qt::Key_Return);

    ASSERT_TRUE(eventually([&] { return visibleButton(app, QStringLiteral("settingsButton:Logout")) != nullptr; }))
        << app.objectNames(0).join(' ').toStdString();
    QLabel* user = app.find<QLabel>(0, QStringLiteral("accountUserLine"));
    ASSERT_NE(user, nullptr);
    EXPECT_TRUE(user->isVisible());
    EXPECT_EQ(user->text().toStdString(), "Username: ann");
    // The user is kept in the local settings as "user_info", read back from outside.
    const QString stored = qmConfig(app, {QStringLiteral("get-local"), QStringLiteral("user_info")});
    const nlohmann::json userInfo = nlohmann::json::parse(stored.toStdString(), nullptr, false);
    ASSERT_TRUE(userInfo.is_object()) << stored.toStdString();
    EXPECT_EQ(userInfo.value("name", ""), "ann");
    EXPECT_EQ(app.trace.text().find(kPassword), std::string::npos);
    app.savePng(0, "account");
}

TEST(AboutTabFlow, TheAboutTabShowsTheVersionTheProgramPrints) {
    AppHarness app;
    ASSERT_TRUE(app.waitForVisible(0));
    QProcess program;
    program.start(QString::fromStdString(app.installation.program("quillmar").string()), {QStringLiteral("--version")});
    ASSERT_TRUE(program.waitForFinished(10000));
    const QString printed = QString::fromUtf8(program.readAllStandardOutput()).trimmed();
    ASSERT_FALSE(printed.isEmpty());

    openSettingsOn(app, "about");
    QLabel* version = app.waitForWidget<QLabel>(0, QStringLiteral("aboutVersion"));
    ASSERT_NE(version, nullptr) << app.objectNames(0).join(' ').toStdString();
    EXPECT_EQ(version->text().toStdString(), "Version: " + printed.toStdString());
    QLabel* copyright = app.find<QLabel>(0, QStringLiteral("aboutCopyright"));
    ASSERT_NE(copyright, nullptr);
    EXPECT_TRUE(copyright->text().startsWith(QString::fromUtf8("Copyright © "))) << copyright->text().toStdString();
    app.savePng(0, "about");
}

}  // namespace
}  // namespace quillmar

// The proxy set in the Network tab's dialog on the real core and App: it reaches the service,
// whose store answers qm-config with the password set, and the password is in no log line, no
// trace and no file under the home in clear.

#include <gtest/gtest.h>

#include <QLineEdit>

#include <string>
#include <vector>

#include "tests/support/files_holding.h"
#include "tests/ui/support/app_harness.h"
#include "tests/ui/support/qm_config.h"

namespace quillmar {
namespace {

using namespace std::chrono_literals;
using testing::AppHarness;
using testing::eventually;

// Test data: a password no other part of the system writes.
constexpr const char* kProxyPassword = "flow-proxy-pw-4k2z";

void typeInto(AppHarness& app, const char* field, const QString& text) {
    QWidget* holder = app.waitForWidget(0, field);
    ASSERT_NE(holder, nullptr) << field;
    auto* edit = holder->findChild<QLineEdit*>("fieldEdit");
    ASSERT_NE(edit, nullptr) << field;
    edit->setText(text);
}

std::string storedSocks(const AppHarness& app) {
    return testing::qmConfig(app, {QStringLiteral("socks")}).toStdString();
}

TEST(NetworkProxyFlow, TheProxyOfTheDialogIsStoredByTheServiceWithItsPasswordSealed) {
    AppHarness app;
    ASSERT_TRUE(app.waitForVisible(0));
    ASSERT_TRUE(app.click(0, "settingsAction"));
    ASSERT_NE(app.waitForWidget(0, "settingsTab:network"), nullptr) << app.objectNames(0).join(' ').toStdString();
    ASSERT_TRUE(app.click(0, "settingsTab:network"));
    ASSERT_NE(app.waitForWidget(0, "networkEntry:Socks5/Http(s) Proxy"), nullptr);
    AppHarness::settle();
    ASSERT_TRUE(app.click(0, "networkEntry:Socks5/Http(s) Proxy"));
    typeInto(app, "proxyServer", " socks5://127.0.0.1:1080 ");
    typeInto(app, "proxyUsername", "alice");
    typeInto(app, "proxyPassword", QString::fromLatin1(kProxyPassword));
    ASSERT_TRUE(app.click(0, "dialogButton:OK"));

    const std::string expected = "proxy \"socks5://127.0.0.1:1080\" user \"alice\" password set";
    std::string stored;
    EXPECT_TRUE(eventually([&] { return (stored = storedSocks(app)).find(expected) != std::string::npos; }, 10s))
        << stored;
    ASSERT_TRUE(eventually([&] { return app.find(0, "proxyServer") == nullptr; }, 5s)) << "the dialog closes";
    AppHarness::settle(300ms);

    EXPECT_FALSE(app.log.any_contains(kProxyPassword));
    EXPECT_EQ(app.trace.text().find(kProxyPassword), std::string::npos);
    EXPECT_EQ(testing::filesHolding(app.home.path(), kProxyPassword), std::vector<std::string>{});
}

}  // namespace
}  // namespace quillmar

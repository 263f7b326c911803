// The Network tab offscreen: its entries by build, the lock bar of an installed application and
// the dialogs its entries open.

#include <gtest/gtest.h>

#include <QPushButton>
#include <QTest>

#include <ostream>

#include "tests/ui/support/settings_test_window.h"
#include "ui/common/widgets/dialog_fields.h"
#include "ui/desktop/pages/settings/network_tab.h"

namespace quillmar::desktop::settings {
namespace {

using testing::SettingsTestWindow;

// Holds a test window over the fake core and the tab built in it. Tests set up window.core first
// and call open() after, because the entries and the lock are checked as the build leaves them.
class NetworkTabTest : public ::testing::Test {
  protected:
    void open() {
        tab = window.show(makeNetworkTab(window.settings()));
        SettingsTestWindow::settle();
    }
    QPushButton* entryOf(const char* title) const {
        return tab->findChild<QPushButton*>(QStringLiteral("networkEntry:") + title);
    }
    // section(u':', 1) keeps what follows the first colon, so "networkEntry:ID/Relay Server" gives
    // "ID/Relay Server". Hidden buttons are left out. The list keeps the order of findChildren, so
    // comparing it with an expected list checks the order of the entries too.
    QStringList visibleEntries() const {
        QStringList titles;
        for (QPushButton* b : tab->findChildren<QPushButton*>()) {
            if (b->isVisible() && b->objectName().startsWith(QStringLiteral("networkEntry:"))) {
                titles << b->objectName().section(u':', 1);
            }
        }
        return titles;
    }
    // A missing lock and a hidden one both count as not shown, so a caller can't tell the two
    // apart.
    bool lockShown() const {
        auto* lock = tab->findChild<QWidget*>("settingsLock");
        return lock != nullptr && lock->isVisible();
    }
    // Searches from window.root and not from tab, because the dialog opens in the window rather
    // than inside the tab.
    bool proxyDialogOpen() const { return window.root->findChild<widgets::DialogTextField*>("proxyServer") != nullptr; }

    SettingsTestWindow window;
    // Null until open(). A second open() points it at the new tab, so a button fetched before that
    // belongs to the old one.
    QWidget* tab = nullptr;
};

// The divider is expected just where both entries show, as it has nothing to part beside a single
// entry.
struct EntriesCase {
    const char* name;
    bool hideServer;
    bool hideProxy;
    QStringList entries;
    bool divider;
};

// clang-format off
const EntriesCase kEntries[] = {
    {"BothShown",     false, false, {"ID/Relay Server", "Socks5/Http(s) Proxy"}, true},
    {"ServerHidden",  true,  false, {"Socks5/Http(s) Proxy"},                    false},
    {"ProxyHidden",   false, true,  {"ID/Relay Server"},                         false},
    {"BothHidden",    true,  true,  {},                                          false},
};
// clang-format on

void PrintTo(const EntriesCase& c, std::ostream* os) { *os << c.name; }

// NetworkTabTest derives from the plain Test class, so the parameter comes in through
// WithParamInterface as a second base.
class NetworkEntriesTest : public NetworkTabTest, public ::testing::WithParamInterface<EntriesCase> {};

TEST_P(NetworkEntriesTest, TheBuildHidesEitherEntry) {
    const EntriesCase& c = GetParam();
    // An installed application has the lock, so the last check expects it in each row, even where
    // both entries are hidden.
    window.core.installed = true;
    // The option is left absent instead of set to another value, so the rows also check that an
    // entry shows by default.
    if (c.hideServer) {
        window.core.buildinOptions.insert("hide-server-settings", "Y");
    }
    if (c.hideProxy) {
        window.core.buildinOptions.insert("hide-proxy-settings", "Y");
    }
    open();
    EXPECT_EQ(visibleEntries(), c.entries);
    EXPECT_EQ(tab->findChild<QWidget*>("networkDivider") != nullptr, c.divider);
    // With both entries hidden the card goes as well, so no empty frame is left under the lock.
    EXPECT_EQ(tab->findChild<QWidget*>("networkCard") != nullptr, !c.entries.isEmpty());
    EXPECT_TRUE(lockShown());
}

// The row names become test names, so they must be unique and hold only letters, digits and
// underscores.
INSTANTIATE_TEST_SUITE_P(Rows, NetworkEntriesTest, ::testing::ValuesIn(kEntries),
                         [](const auto& info) { return std::string(info.param.name); });

TEST_F(NetworkTabTest, ANotInstalledApplicationHasNoLockAndTheProxyEntryOpensTheDialog) {
    open();
    EXPECT_FALSE(lockShown());
    ASSERT_NE(entryOf("Socks5/Http(s) Proxy"), nullptr);
    EXPECT_TRUE(entryOf("Socks5/Http(s) Proxy")->isEnabled());
    entryOf("Socks5/Http(s) Proxy")->click();
    SettingsTestWindow::settle();
    EXPECT_TRUE(proxyDialogOpen());
}

TEST_F(NetworkTabTest, AnInstalledApplicationUnlocksOnlyAfterTheAdministratorCheck) {
    window.core.installed = true;
    window.core.superUserGranted = false;
    open();
    // This pointer is used again after the unlock, so unlocking has to enable the existing button
    // and not build a new one.
    QPushButton* proxy = entryOf("Socks5/Http(s) Proxy");
    ASSERT_NE(proxy, nullptr);
    EXPECT_TRUE(lockShown());
    EXPECT_FALSE(proxy->isEnabled());
    QTest::mouseClick(proxy, Qt::LeftButton);
    SettingsTestWindow::settle();
    EXPECT_FALSE(proxyDialogOpen());

    auto* lockButton = tab->findChild<QPushButton*>("settingsButton:Unlock Network Settings");
    ASSERT_NE(lockButton, nullptr);
    // The check is refused here. The same lock button must stay usable, since it is clicked again
    // below once the check is granted.
    lockButton->click();
    SettingsTestWindow::settle();
    EXPECT_TRUE(lockShown()) << "a refused check changes nothing";
    EXPECT_FALSE(proxy->isEnabled());

    window.core.superUserGranted = true;
    lockButton->click();
    SettingsTestWindow::settle();
    EXPECT_FALSE(lockShown());
    EXPECT_TRUE(proxy->isEnabled());
    proxy->click();
    SettingsTestWindow::settle();
    EXPECT_TRUE(proxyDialogOpen());
}

TEST_F(NetworkTabTest, ANewTabStartsLockedAgain) {
    window.core.installed = true;
    open();
    tab->findChild<QPushButton*>("settingsButton:Unlock Network Settings")->click();
    SettingsTestWindow::settle();
    ASSERT_FALSE(lockShown());
    // The second tab is built on the same window and core, so the unlock must not be kept in
    // either of them.
    open();
    EXPECT_TRUE(lockShown());
    EXPECT_FALSE(entryOf("ID/Relay Server")->isEnabled());
}

// The page keeps its tabs: the unlock lasts while the settings page lives, and a new page starts
// locked again.
TEST_F(NetworkTabTest, TheUnlockLastsAcrossTabsUntilThePageCloses) {
    window.core.installed = true;
    auto lockShownOn = [](DesktopSettingPage* page) {
        auto* lock = page->page(SettingsTabKey::network)->findChild<QWidget*>("settingsLock");
        return lock != nullptr && lock->isVisible();
    };
    auto* page = new DesktopSettingPage(window.settings(), SettingsTabKey::network);
    window.show(page);
    SettingsTestWindow::settle();
    ASSERT_TRUE(lockShownOn(page));
    page->page(SettingsTabKey::network)->findChild<QPushButton*>("settingsButton:Unlock Network Settings")->click();
    SettingsTestWindow::settle();
    EXPECT_FALSE(lockShownOn(page));
    // Leaves the tab and comes back. A lock on a tab that isn't in front is not visible either, so
    // without the return, confirmed by selectedTab(), the last check would pass for the wrong
    // reason.
    QTest::mouseClick(page->entry(SettingsTabKey::general), Qt::LeftButton);
    QTest::mouseClick(page->entry(SettingsTabKey::network), Qt::LeftButton);
    SettingsTestWindow::settle();
    EXPECT_EQ(page->selectedTab(), SettingsTabKey::network);
    EXPECT_FALSE(lockShownOn(page));

    // Deleting the page takes it out of its parent, so the window doesn't delete it a second time.
    delete page;
    page = new DesktopSettingPage(window.settings(), SettingsTabKey::network);
    window.show(page);
    SettingsTestWindow::settle();
    EXPECT_TRUE(lockShownOn(page));
    delete page;
}

}  // namespace
}  // namespace quillmar::desktop::settings

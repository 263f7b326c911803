// The settings page offscreen: the tab column, switch2page, the registry tags and the dimming
// while the machine is controlled remotely.

#include <gtest/gtest.h>

#include <QLineEdit>
#include <QPushButton>
#include <QTest>

#include <optional>

#include "tests/ui/support/settings_test_window.h"
#include "ui/desktop/pages/desktop_setting_page.h"
#include "ui/desktop/widgets/desktop_tab_controller.h"
#include "ui/utils/instance_registry.h"

namespace quillmar::desktop {
namespace {

using testing::SettingsTestWindow;
using Key = SettingsTabKey;

// The settings window with its main-window tabs (Home first).
class SettingsPageTest : public ::testing::Test {
  protected:
    // Home takes index 0, so a settings tab opened later lands at index 1 and the tab count
    // becomes 2; the switch tests check both numbers.
    SettingsPageTest() {
        tabs.add(TabInfo{"Home", "Home", {}, {}, false, {}, {}, {}});
        window.context->tabController = &tabs;
    }
    // The body runs before the members go, so the pages are deleted while the window and its
    // timers still exist. The context's raw pointer is cleared here because `tabs` is destroyed
    // before `window`, which would otherwise be left pointing at a dead controller. A tab without
    // a page yields null, which delete accepts.
    ~SettingsPageTest() override {
        window.context->tabController = nullptr;
        // The tab view would own the pages; here the test does.
        for (const TabInfo& tab : tabs.state.value().tabs) {
            delete tab.page.data();
        }
    }

    // The settings page of the "Settings" tab; null while it is not open.
    DesktopSettingPage* openPage() const {
        // Null also comes back when the tab exists but its page is gone or is of another type,
        // since the cast then fails.
        for (const TabInfo& tab : tabs.state.value().tabs) {
            if (tab.key == QLatin1String("Settings")) {
                return dynamic_cast<DesktopSettingPage*>(tab.page.data());
            }
        }
        return nullptr;
    }
    // Opens through the same static entry the tab controller in the context serves. The starting
    // tab travels as its name, not as the enum value, and settling lets queued work finish before
    // the caller looks at the page.
    void open(Key initialPage) {
        DesktopTabPage::onAddSetting(*window.context, DesktopSettingPage::factory(window.instance),
                                     settingsTabKeyName(initialPage));
        SettingsTestWindow::settle();
    }
    utils::InstanceRegistry& registry() { return window.instance.component<utils::InstanceRegistry>(); }

    // `window` must stay ahead of `tabs`: the controller is built from the window's timers and,
    // going in reverse order, is destroyed before them.
    SettingsTestWindow window;
    DesktopTabController tabs{DesktopTabType::main, false, window.timers};
};

// One call of switch2page, from a given starting state. In "unlistedWhileOpen" an outgoing-only
// build does not list safety, so a page open on display stays on display; with nothing open, the
// same target opens no tab at all.
struct SwitchCase {
    const char* name;
    bool outgoingOnly;
    std::optional<Key> openOn;  // the settings tab is open on this tab first
    Key target;
    std::optional<Key> expected;  // where the open page stands afterwards; none: no settings tab
};

// GoogleTest finds this by argument-dependent lookup and prints the case's name in a failure
// instead of the struct's raw bytes.
void PrintTo(const SwitchCase& c, std::ostream* out) { *out << c.name; }

class SwitchPageTest : public SettingsPageTest, public ::testing::WithParamInterface<SwitchCase> {};

TEST_P(SwitchPageTest, MovesOnlyToAListedTab) {
    const SwitchCase& c = GetParam();
    // Set before anything asks for the tab list: the window's settings keep the list from its
    // first read, so a change after open() would have no effect.
    window.core.outgoingOnly = c.outgoingOnly;
    if (c.openOn) {
        open(*c.openOn);
    }
    const int tabsBefore = tabs.length();
    // Null when the case starts closed; otherwise it lets the test tell a reused page from one
    // built anew.
    DesktopSettingPage* before = openPage();
    DesktopSettingPage::switch2page(window.settings(), c.target);
    SettingsTestWindow::settle();
    DesktopSettingPage* page = openPage();
    // An unlisted target with no settings tab must leave no trace: no page, no extra main tab and
    // no controller left in the registry.
    if (!c.expected) {
        EXPECT_EQ(page, nullptr);
        EXPECT_EQ(tabs.length(), tabsBefore);
        EXPECT_FALSE(registry().isRegistered(DesktopSettingPage::kControllerTag));
        return;
    }
    ASSERT_NE(page, nullptr);
    if (before != nullptr) {
        EXPECT_EQ(page, before) << "the open page is kept";
    }
    // Home plus exactly one settings tab. A switch that added a second settings tab instead of
    // reusing the first would give 3.
    EXPECT_EQ(tabs.length(), 2);
    EXPECT_EQ(tabs.state.value().selected, 1);
    EXPECT_EQ(page->selectedTab(), *c.expected);
    EXPECT_EQ(page->currentPage(), page->page(*c.expected));
    // Goes through the whole list, so it also catches an earlier entry left checked beside the new
    // one.
    for (Key key : window.settings().tabKeys()) {
        EXPECT_EQ(page->entry(key)->isChecked(), key == *c.expected) << settingsTabKeyName(key).toStdString();
    }
    // The observable registered under this tag has to follow the page's own selection; readers of
    // the registry would otherwise see a stale tab.
    EXPECT_EQ(registry().find<utils::Observable<Key>>(DesktopSettingPage::kTabKeyTag).value(), *c.expected);
}

// clang-format off
INSTANTIATE_TEST_SUITE_P(Targets, SwitchPageTest, ::testing::Values(
    SwitchCase{"unlistedWhileClosed", true,  std::nullopt, Key::safety,  std::nullopt},
    SwitchCase{"unlistedWhileOpen",   true,  Key::display, Key::safety,  Key::display},
    SwitchCase{"printerWhileOpen",    false, Key::general, Key::printer, Key::general},
    SwitchCase{"listedWhileClosed",   false, std::nullopt, Key::network, Key::network},
    SwitchCase{"listedWhileOpen",     false, Key::general, Key::account, Key::account},
    SwitchCase{"listedSameTab",       false, Key::about,   Key::about,   Key::about}),
    [](const auto& info) { return std::string(info.param.name); });
// clang-format on

TEST_F(SettingsPageTest, SwitchingWhileAnotherMainTabIsShownSelectsTheSettingsTab) {
    open(Key::general);
    // Brings Home to the front while the settings page stays open behind it on general. The switch
    // then has two things to change: the main tab and the tab inside the page.
    tabs.jumpTo(0);
    DesktopSettingPage::switch2page(window.settings(), Key::display);
    // Nothing is settled after the switch, so both selections must have changed by the time
    // switch2page returns.
    EXPECT_EQ(tabs.state.value().selected, 1);
    EXPECT_EQ(openPage()->selectedTab(), Key::display);
}

TEST_F(SettingsPageTest, AnEntryTappedShowsItsPageAndTheOthersKeepTheirs) {
    open(Key::general);
    DesktopSettingPage* page = openPage();
    ASSERT_NE(page, nullptr);
    // Kept from before the clicks, so that the last check can prove that going back shows this
    // very widget and not a rebuilt page.
    QWidget* general = page->page(Key::general);
    QTest::mouseClick(page->entry(Key::display), Qt::LeftButton);
    EXPECT_EQ(page->selectedTab(), Key::display);
    EXPECT_EQ(page->currentPage(), page->page(Key::display));
    EXPECT_TRUE(page->entry(Key::display)->isChecked());
    EXPECT_FALSE(page->entry(Key::general)->isChecked());
    // The selected entry tapped again stays selected; the pages are the same widgets.
    QTest::mouseClick(page->entry(Key::display), Qt::LeftButton);
    // A plain checkable button turns itself off on a second click; the entry must stay checked, or
    // no entry would mark the shown page.
    EXPECT_TRUE(page->entry(Key::display)->isChecked());
    QTest::mouseClick(page->entry(Key::general), Qt::LeftButton);
    EXPECT_EQ(page->currentPage(), general);
}

TEST_F(SettingsPageTest, TheRegistryHoldsThePageWhileItLives) {
    {
        // The page lives on the stack so that the closing brace destroys it at a known point,
        // right before the registry is checked again.
        DesktopSettingPage page(window.settings(), Key::about);
        ASSERT_TRUE(registry().isRegistered(DesktopSettingPage::kControllerTag));
        auto& controller = registry().find<SettingsPageController>(DesktopSettingPage::kControllerTag);
        // jumpTo takes a position in tabKeys(), not a key, so what position 1 means depends on
        // which tabs the build lists.
        controller.jumpTo(1);
        EXPECT_EQ(page.selectedTab(), window.settings().tabKeys()[1]);
        // Positions beyond the list are ignored.
        controller.jumpTo(99);
        EXPECT_EQ(page.selectedTab(), window.settings().tabKeys()[1]);
    }
    // Both tags must go with the page, or a later lookup would reach a destroyed controller or
    // observable.
    EXPECT_FALSE(registry().isRegistered(DesktopSettingPage::kControllerTag));
    EXPECT_FALSE(registry().isRegistered(DesktopSettingPage::kTabKeyTag));
}

// Dimming needs a mode that can be blocked and at least one video connection. "view" can be
// blocked, "full" and "custom" cannot, and an unset mode can unless the remote configuration
// option is "Y". So an unset mode with 2 connections dims, but with "Y" it does not.
struct DimCase {
    const char* name;
    const char* accessMode;
    const char* remoteConfig;  // "allow-remote-config-modification"
    int videoConnections;
    bool dimmed;
};

void PrintTo(const DimCase& c, std::ostream* out) { *out << c.name; }

class DimTest : public SettingsPageTest, public ::testing::WithParamInterface<DimCase> {};

TEST_P(DimTest, DimsAndIgnoresClicksOnlyWhileBlockableWithVideo) {
    const DimCase& c = GetParam();
    // The options and the count are in place before the page exists, so its first poll already
    // sees the case's values.
    window.core.options.insert("access-mode", c.accessMode);
    window.core.options.insert("allow-remote-config-modification", c.remoteConfig);
    window.state.videoConnCount.set(c.videoConnections);
    auto* page = new DesktopSettingPage(window.settings(), Key::general);
    window.show(page);
    // Advancing by 0 fires the timers that are already due, and settling then delivers what they
    // asked the core for. Without both steps the page would be checked before its first answer.
    window.timers.advance(0);
    SettingsTestWindow::settle();
    EXPECT_EQ(page->dimmed(), c.dimmed);
    EXPECT_EQ(page->findChild<QWidget*>("settingsDim")->isVisible(), c.dimmed);
    // The click is aimed at the entry itself, so the covering widget being visible is not enough:
    // the selection has to stay on general while dimmed.
    QTest::mouseClick(page->entry(Key::about), Qt::LeftButton);
    EXPECT_EQ(page->selectedTab(), c.dimmed ? Key::general : Key::about);
}

// clang-format off
INSTANTIATE_TEST_SUITE_P(Modes, DimTest, ::testing::Values(
    DimCase{"viewWithVideo",            "view",   "",  1, true},
    DimCase{"viewWithoutVideo",         "view",   "",  0, false},
    DimCase{"fullWithVideo",            "full",   "",  1, false},
    DimCase{"customWithVideo",          "custom", "",  1, false},
    DimCase{"unsetWithoutRemoteConfig", "",       "",  2, true},
    DimCase{"unsetWithRemoteConfig",    "",       "Y", 2, false}),
    [](const auto& info) { return std::string(info.param.name); });
// clang-format on

TEST_F(SettingsPageTest, ThePollFollowsTheOptionsEverySecondAndTheVideoCountAtOnce) {
    // Starts in a mode that never dims although a video connection exists, so the later change of
    // mode is the one thing that can turn the dimming on.
    window.core.options.insert("access-mode", "full");
    window.state.videoConnCount.set(1);
    auto* page = new DesktopSettingPage(window.settings(), Key::general);
    window.show(page);
    window.timers.advance(0);
    SettingsTestWindow::settle();
    EXPECT_FALSE(page->dimmed());
    window.core.options.insert("access-mode", "view");
    // At 999 ms the page still shows the answer from time 0; one more millisecond reaches the next
    // poll, which reads "view". The pair pins the interval to exactly one second.
    window.timers.advance(999);
    SettingsTestWindow::settle();
    EXPECT_FALSE(page->dimmed());
    window.timers.advance(1);
    SettingsTestWindow::settle();
    EXPECT_TRUE(page->dimmed());
    // Neither time nor events pass between this and the next check: the page must react to the
    // observable directly, not at its next poll.
    window.state.videoConnCount.set(0);
    EXPECT_FALSE(page->dimmed());
    QTest::mouseClick(page->entry(Key::about), Qt::LeftButton);
    EXPECT_EQ(page->selectedTab(), Key::about);
}

TEST_F(SettingsPageTest, APollAnsweredAfterThePageClosedChangesNothing) {
    window.core.options.insert("access-mode", "view");
    // Holds back the answer for 300 ms, so the poll started by advance(0) is still waiting when
    // the page is deleted.
    window.core.delaysMs.insert("main_get_option", 300);
    auto* page = new DesktopSettingPage(window.settings(), Key::general);
    window.show(page);
    window.timers.advance(0);
    delete page;
    // Goes past both the answer due at 300 ms and the moment of the next poll, so a callback that
    // still used the deleted page would run here.
    window.timers.advance(1000);
    SettingsTestWindow::settle();
    EXPECT_FALSE(registry().isRegistered(DesktopSettingPage::kControllerTag));
}

}  // namespace
}  // namespace quillmar::desktop

namespace quillmar::desktop {
namespace {

// A PIN, when set, decides alone. "wrongPin" has the rights granted and still must stay locked,
// which shows that the administrator check is no fallback. "rightPin" types " 1234 " against
// "1234", so surrounding spaces do not count.
struct LockCase {
    const char* name;
    const char* pin;    // the settings unlock PIN; empty: the administrator check decides
    bool granted;       // the administrator check's answer
    const char* typed;  // typed into the PIN dialog
    bool unlocked;
};

void PrintTo(const LockCase& c, std::ostream* out) { *out << c.name; }

class LockTest : public ::testing::TestWithParam<LockCase> {};

TEST_P(LockTest, UnlocksOnlyOnTheRightPinOrGrantedRights) {
    const LockCase& c = GetParam();
    SettingsTestWindow window;
    window.core.unlockPin = c.pin;
    window.core.superUserGranted = c.granted;
    // Shared with the Lock widget, which shows itself while the value is true. The callback sets
    // it to false, and that is what hides the widget, not the click.
    auto locked = std::make_shared<utils::Observable<bool>>(true);
    int unlocks = 0;
    auto* lock = new Lock(window.settings(), locked, "Unlock Security Settings", [&] {
        ++unlocks;
        locked->set(false);
    });
    window.show(lock);
    EXPECT_TRUE(lock->isVisible());
    QTest::mouseClick(lock->button(), Qt::LeftButton);
    SettingsTestWindow::settle();
    if (*c.pin != '\0') {
        // With a PIN set, the click must lead to the dialog without asking for administrator
        // rights first.
        EXPECT_FALSE(window.core.calls.contains("main_check_super_user_permission()"));
        QPushButton* ok = window.button("OK");
        ASSERT_NE(ok, nullptr) << window.visibleButtons().join(' ').toStdString();
        auto* field = window.root->findChild<QWidget*>("pin");
        ASSERT_NE(field, nullptr);
        // The object named "pin" is a wrapper, so the editable line is looked up inside it.
        QLineEdit* edit = field->findChild<QLineEdit*>();
        ASSERT_NE(edit, nullptr);
        QTest::keyClicks(edit, QString::fromUtf8(c.typed));
        QTest::mouseClick(ok, Qt::LeftButton);
        SettingsTestWindow::settle();
    } else {
        EXPECT_TRUE(window.core.calls.contains("main_check_super_user_permission()"));
        // The main window is brought up once whether the rights are granted or refused.
        EXPECT_EQ(window.mainWindowShown, 1);
    }
    // Counts calls instead of looking at the flag alone, so an unlock reported twice fails too.
    EXPECT_EQ(unlocks, c.unlocked ? 1 : 0);
    EXPECT_EQ(lock->isVisible(), !c.unlocked);
}

// clang-format off
INSTANTIATE_TEST_SUITE_P(Ways, LockTest, ::testing::Values(
    LockCase{"rightPin",       "1234", false, " 1234 ", true},
    LockCase{"wrongPin",       "1234", true,  "4321",   false},
    LockCase{"rightsGranted",  "",     true,  "",       true},
    LockCase{"rightsRefused",  "",     false, "",       false}),
    [](const auto& info) { return std::string(info.param.name); });
// clang-format on

}  // namespace
}  // namespace quillmar::desktop

namespace quillmar::desktop {
namespace {

// A recent remote move blocks only in a mode that allows blocking: 50 ms blocks under "view" but
// not under "full", and 500 ms is too old even under "view".
struct ResumeCase {
    const char* name;
    const char* accessMode;
    int mouseMovedMsBefore;  // the core's last remote pointer move, before the page came back
    bool blocked;
};

void PrintTo(const ResumeCase& c, std::ostream* out) { *out << c.name; }

class ResumeTest : public ::testing::TestWithParam<ResumeCase> {};

TEST_P(ResumeTest, BackInTheForegroundARecentRemoteMoveBlocksThePage) {
    const ResumeCase& c = GetParam();
    SettingsTestWindow window;
    window.core.options.insert("access-mode", c.accessMode);
    auto* page = new DesktopSettingPage(window.settings());
    window.show(page);
    // What showing the page under the pointer checked is over and forgotten.
    window.timers.advance(1000);
    SettingsTestWindow::settle();
    // Cleared by hand so that a value of true at the end can come only from the return to the
    // foreground.
    page->block()->set(false);
    // An absolute time on the fake clock, hence computed after the advance above. When the 120 ms
    // below are over, the move is 170 ms old in the recent cases and 620 ms in the old one.
    window.core.mouseTime = static_cast<double>(window.timers.nowMs() - c.mouseMovedMsBefore);
    // Emitted by hand, since an offscreen run gets no real change of application state from a
    // desktop.
    emit qApp->applicationStateChanged(Qt::ApplicationActive);
    SettingsTestWindow::settle();
    // The check comes 120 ms after activation: nothing may be blocked at 119 ms, and the next
    // millisecond brings the result.
    window.timers.advance(119);
    SettingsTestWindow::settle();
    EXPECT_FALSE(page->block()->value());
    window.timers.advance(1);
    SettingsTestWindow::settle();
    EXPECT_EQ(page->block()->value(), c.blocked);
}

// clang-format off
INSTANTIATE_TEST_SUITE_P(Moves, ResumeTest, ::testing::Values(
    ResumeCase{"viewRecentMove", "view", 50,  true},
    ResumeCase{"viewOldMove",    "view", 500, false},
    ResumeCase{"fullRecentMove", "full", 50,  false}),
    [](const auto& info) { return std::string(info.param.name); });
// clang-format on

}  // namespace
}  // namespace quillmar::desktop

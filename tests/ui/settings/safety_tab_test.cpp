// The Security tab offscreen over the fake core: the access mode over the nine permission boxes,
// the lock bar of an installed application and how long an unlock lasts, the rows only an
// installed application has, and the unlock-PIN box beside a fixed whitelist.

#include "ui/desktop/pages/settings/safety_tab.h"

#include <gtest/gtest.h>

#include <QCheckBox>
#include <QPushButton>
#include <QTest>

#include <optional>
#include <ostream>

#include "tests/ui/support/screenshots.h"
#include "tests/ui/support/settings_test_window.h"
#include "ui/common/theme/my_theme.h"
#include "ui/desktop/pages/settings/safety_rules.h"

namespace quillmar::desktop::settings {
namespace {

using testing::SettingsTestWindow;

// Builds the tab over a fake core and finds its widgets by object name. A test sets the installed
// flag, options and fixed keys on window.core first and then calls open(), so that the tab is
// built from them. The finders search below tab and may be used only after open().
class SafetyTabTest : public ::testing::Test {
  protected:
    void open() {
        tab = window.show(makeSafetyTab(window.settings()));
        SettingsTestWindow::settle();
    }
    // Several widgets may carry the same name, and findChildren also returns hidden ones, so the
    // first one really on screen is taken. isVisible() is false too when a parent is hidden. A
    // null result therefore means "not on screen", whether the widget was never made or is only
    // hidden.
    QWidget* visible(const QString& name) const {
        for (QWidget* w : tab->findChildren<QWidget*>(name)) {
            if (w->isVisible()) {
                return w;
            }
        }
        return nullptr;
    }
    // Null when the row is not on screen or has no box inside, so callers check the result before
    // using it. The key is in the name of the row; the box has the same name in every row.
    QCheckBox* optionBox(const char* key) const {
        QWidget* row = visible(QStringLiteral("optionCheckBox:") + key);
        return row == nullptr ? nullptr : row->findChild<QCheckBox*>("optionCheckBoxBox");
    }
    // Like optionBox(), for rows named after their label instead of an option key.
    QCheckBox* rowBox(const char* label) const {
        QWidget* row = visible(QStringLiteral("safetyRow:") + label);
        return row == nullptr ? nullptr : row->findChild<QCheckBox*>("safetyRowBox");
    }
    bool lockShown() const { return visible(QStringLiteral("settingsLock")) != nullptr; }
    // Finds the button even while it is hidden, so a non-null result does not prove that the tab
    // is locked; lockShown() tells that.
    QPushButton* lockButton() const { return tab->findChild<QPushButton*>("settingsButton:Unlock Security Settings"); }

    SettingsTestWindow window;
    // Points at the tab of the last open(). After a test deletes the tab, it dangles until open()
    // is called again.
    QWidget* tab = nullptr;
};

struct AccessCase {
    const char* name;
    // "guest" stands for any unknown text and is expected to behave like "custom".
    const char* stored;
    // What every box shows and whether it reacts; none: each shows its own stored option.
    std::optional<bool> shown;
};

// clang-format off
const AccessCase kAccessCases[] = {
    {"Full",   "full",   true},
    {"View",   "view",   false},
    {"Empty",  "",       std::nullopt},
    {"Custom", "custom", std::nullopt},
    {"Other",  "guest",  std::nullopt},
};
// clang-format on

void PrintTo(const AccessCase& c, std::ostream* os) { *os << c.name; }

// The gtest fixture base comes from SafetyTabTest alone; WithParamInterface only adds GetParam(),
// which avoids inheriting ::testing::Test twice.
class SafetyAccessTest : public SafetyTabTest, public ::testing::WithParamInterface<AccessCase> {};

TEST_P(SafetyAccessTest, TheAccessModeDrivesTheNinePermissionBoxes) {
    const AccessCase& c = GetParam();
    window.core.options.insert("access-mode", QLatin1String(c.stored));
    // Stored values that differ from what full or view would show, so a fake value is visible.
    window.core.options.insert("enable-keyboard", "N");
    // In full mode this box must be ticked despite its "N", and in view mode the one stored as "Y"
    // below must be clear. A tab that ignored the mode would fail on both.
    window.core.options.insert("enable-audio", "N");
    window.core.options.insert("allow-remote-config-modification", "Y");
    open();
    for (const safety::Permission& permission : safety::kPermissions) {
        SCOPED_TRACE(permission.option);
        QCheckBox* box = optionBox(permission.option);
        // ASSERT leaves the test at once, since the checks below would go through a null pointer.
        ASSERT_NE(box, nullptr);
        if (c.shown) {
            EXPECT_EQ(box->isChecked(), *c.shown);
            // A forced value cannot be changed by hand, so the box is disabled in both full and
            // view mode.
            EXPECT_FALSE(box->isEnabled());
        } else {
            // The prefix decides the meaning of an option that is not stored: "allow-" is off
            // unless "Y", the rest are on unless "N". With an empty value, an "enable-" box is
            // ticked and an "allow-" box is clear.
            const QString key = QLatin1String(permission.option);
            const bool stored = key.startsWith(QStringLiteral("allow-"))
                                    ? window.core.options.value(key) == QLatin1String("Y")
                                    : window.core.options.value(key) != QLatin1String("N");
            EXPECT_EQ(box->isChecked(), stored);
            EXPECT_TRUE(box->isEnabled());
        }
    }
    // The stored permissions are kept whatever the mode shows.
    EXPECT_EQ(window.core.options.value("enable-keyboard"), "N");
    EXPECT_EQ(window.core.options.value("allow-remote-config-modification"), "Y");
}

INSTANTIATE_TEST_SUITE_P(Modes, SafetyAccessTest, ::testing::ValuesIn(kAccessCases),
                         [](const auto& info) { return std::string(info.param.name); });

TEST_F(SafetyTabTest, ACustomPermissionBoxStoresItsOption) {
    open();
    QCheckBox* audio = optionBox("enable-audio");
    ASSERT_NE(audio, nullptr);
    // Nothing is stored yet, so the box starts on by default and a single click has to store "N".
    ASSERT_TRUE(audio->isChecked());
    QTest::mouseClick(audio, Qt::LeftButton);
    // Lets pending events run, so the click has reached the fake core before the option is read.
    SettingsTestWindow::settle();
    EXPECT_EQ(window.core.options.value("enable-audio"), "N");
}

TEST_F(SafetyTabTest, ANotInstalledApplicationHasNoLockAndNoInstalledOnlyRows) {
    open();
    EXPECT_FALSE(lockShown());
    EXPECT_EQ(visible("optionCheckBox:allow-only-conn-window-open"), nullptr);
    EXPECT_EQ(visible("safetyRow:Unlock with PIN"), nullptr);
    ASSERT_NE(optionBox("enable-lan-discovery"), nullptr);
    EXPECT_TRUE(optionBox("enable-lan-discovery")->isEnabled());
}

TEST_F(SafetyTabTest, TheUnlockLastsAcrossTabsAndANewTabStartsLockedAgain) {
    window.core.installed = true;
    // Makes the fake core refuse the rights check, so the first click on the lock has to leave
    // everything disabled.
    window.core.superUserGranted = false;
    open();
    ASSERT_TRUE(lockShown());
    EXPECT_NE(visible("optionCheckBox:allow-only-conn-window-open"), nullptr);
    ASSERT_NE(optionBox("enable-audio"), nullptr);
    EXPECT_FALSE(optionBox("enable-audio")->isEnabled());

    ASSERT_NE(lockButton(), nullptr);
    lockButton()->click();
    SettingsTestWindow::settle();
    EXPECT_TRUE(lockShown()) << "a refused check keeps the tab locked";
    EXPECT_FALSE(optionBox("enable-audio")->isEnabled());

    window.core.superUserGranted = true;
    lockButton()->click();
    SettingsTestWindow::settle();
    EXPECT_FALSE(lockShown());
    // Looked up again instead of kept from before, so the check also holds if unlocking replaces
    // the row.
    ASSERT_NE(optionBox("enable-audio"), nullptr);
    EXPECT_TRUE(optionBox("enable-audio")->isEnabled());

    // Another tab shown in its place and this one shown again: still unlocked.
    tab->hide();
    // Only the visibility changes here; the tab object lives on and keeps its unlocked state.
    auto* other = window.show(new QWidget);
    SettingsTestWindow::settle();
    other->hide();
    tab->show();
    SettingsTestWindow::settle();
    EXPECT_FALSE(lockShown());
    EXPECT_TRUE(optionBox("enable-audio")->isEnabled());

    // The settings closed and opened again make the tab anew.
    delete tab;
    // The core would still grant the check, yet the new tab starts locked: the unlock belongs to
    // the tab object, and the button has to be pressed again.
    open();
    EXPECT_TRUE(lockShown());
    EXPECT_FALSE(optionBox("enable-audio")->isEnabled());
}

struct PinCase {
    const char* name;
    bool whitelistFixed;
    bool boxEnabled;
};

// clang-format off
const PinCase kPinCases[] = {
    {"WhitelistFree",  false, true},
    {"WhitelistFixed", true,  false},
};
// clang-format on

void PrintTo(const PinCase& c, std::ostream* os) { *os << c.name; }

class SafetyPinTest : public SafetyTabTest, public ::testing::WithParamInterface<PinCase> {};

TEST_P(SafetyPinTest, TheUnlockPinBoxFollowsTheFixedStateOfTheWhitelist) {
    const PinCase& c = GetParam();
    window.core.installed = true;
    if (c.whitelistFixed) {
        // Fixed before open(), so the tab is built with the whitelist already out of the user's
        // hands.
        window.core.fixedOptions << QStringLiteral("whitelist");
    }
    open();
    // A locked tab disables its boxes, so it is unlocked first; after that only the fixed
    // whitelist can explain a disabled box. The check on the lock below stops the test if the
    // unlock did not happen.
    lockButton()->click();
    SettingsTestWindow::settle();
    ASSERT_FALSE(lockShown());
    QCheckBox* pin = rowBox("Unlock with PIN");
    ASSERT_NE(pin, nullptr);
    EXPECT_EQ(pin->isEnabled(), c.boxEnabled);
    QCheckBox* whitelist = rowBox("Use IP Whitelisting");
    ASSERT_NE(whitelist, nullptr);
    // The whitelist row itself is the control: it shows that the fixed key took effect and did not
    // merely disable the PIN box.
    EXPECT_EQ(whitelist->isEnabled(), !c.whitelistFixed);
}

INSTANTIATE_TEST_SUITE_P(Whitelist, SafetyPinTest, ::testing::ValuesIn(kPinCases),
                         [](const auto& info) { return std::string(info.param.name); });

struct PictureCase {
    const char* name;
    theme::Brightness brightness;
    bool unlocked;
};

// clang-format off
const PictureCase kPictures[] = {
    {"LockedLight",   theme::Brightness::light, false},
    {"UnlockedLight", theme::Brightness::light, true},
    {"LockedDark",    theme::Brightness::dark,  false},
    {"UnlockedDark",  theme::Brightness::dark,  true},
};
// clang-format on

void PrintTo(const PictureCase& c, std::ostream* os) { *os << c.name; }

class SafetyPictureTest : public SafetyTabTest, public ::testing::WithParamInterface<PictureCase> {};

// Writes safety-tab-<name>.png for people to look at; checks that the picture is drawn in its theme.
TEST_P(SafetyPictureTest, IsDrawnInItsTheme) {
    const PictureCase& c = GetParam();
    const bool dark = c.brightness == theme::Brightness::dark;
    testing::loadEnglishTexts(window.core);
    window.core.installed = true;
    window.core.options.insert("direct-server", "Y");
    window.core.options.insert("direct-access-port", "21118");
    // The brightness and the theme are set before open(), so the tab is created in its final
    // colours.
    window.context->brightness.set(c.brightness);
    theme::applyTheme(window.root.get(), window.context->themeData());
    open();
    if (c.unlocked) {
        lockButton()->click();
        SettingsTestWindow::settle();
        ASSERT_FALSE(lockShown());
    }
    const QString file = QStringLiteral("safety-tab-") + QLatin1String(c.name) + QStringLiteral(".png");
    const QImage image = testing::saveScreenshot(window.root.get(), file);
    // A blank or single-colour picture would fail here.
    EXPECT_GT(testing::distinctColours(image), 20);
    const double light = testing::meanLightness(image, image.rect());
    // The gap between 110 and 150 is deliberate: a mean of 130 fits neither theme and fails both
    // ways.
    EXPECT_TRUE(dark ? light < 110 : light > 150) << light;
}

INSTANTIATE_TEST_SUITE_P(Themes, SafetyPictureTest, ::testing::ValuesIn(kPictures),
                         [](const auto& info) { return std::string(info.param.name); });

}  // namespace
}  // namespace quillmar::desktop::settings

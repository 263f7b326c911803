/*
 * Fixes the colours and paddings of the light and dark themes and the way a theme mode is chosen,
 * stored and announced. The first tests compare the colour sets and blend them with lerp(). The
 * later ones read the stored option through a fake core, resolve a mode to a brightness and run
 * changeDarkMode(). That task is given the core, a callback and a platform channel, and each of
 * them records its calls, so a test can tell how far a change of mode reaches.
 */
#include "ui/common/theme/theme_colors.h"
#include "ui/common/theme/theme_mode.h"

#include <gtest/gtest.h>

#include <QVariantMap>

#include "tests/ui/support/fake_shell_core.h"
#include "tests/ui/support/run_task.h"

namespace quillmar::theme {
namespace {

TEST(ThemeColors, LightAndDarkSetsInFieldOrder) {
    const ColorThemeExtension& l = ColorThemeExtension::light();
    // std::array deduces its element type here, so the listed fields must share one type. The
    // values are alpha, red, green, blue: 0x42000000 is black at an alpha of 0x42.
    EXPECT_EQ((std::array{l.windowBorder, l.border, l.toolbarBorder, l.highlight, l.dragIndicator, l.shadow,
                          l.errorBannerBackground, l.meTag, l.toastBackground, l.toastText, l.divider}),
              (std::array<quint32, 11>{0xFFCCCCCC, 0xFFBBBBBB, 0x42000000, 0xFFE5E5E5, 0xFF424242, 0xFF000000,
                                       0xFFFDEEEB, 0xFF4CAF50, 0x99000000, 0xFFFFFFFF, 0x61000000}));
    const ColorThemeExtension& d = ColorThemeExtension::dark();
    EXPECT_EQ((std::array{d.windowBorder, d.border, d.toolbarBorder, d.highlight, d.dragIndicator, d.shadow,
                          d.errorBannerBackground, d.meTag, d.toastBackground, d.toastText, d.divider}),
              (std::array<quint32, 11>{0xFF555555, 0xFFE5E5E5, 0x3DFFFFFF, 0xFF3F3F3F, 0xFF9E9E9E, 0xFF9E9E9E,
                                       0xFF470F2D, 0xFF69F0AE, 0x99FFFFFF, 0xFF000000, 0x62FFFFFF}));
    const TabbarTheme& td = TabbarTheme::dark();
    EXPECT_EQ((std::array{td.selectedTabIconColor, td.unSelectedTabIconColor, td.selectedTextColor,
                          td.unSelectedTextColor, td.selectedIconColor, td.unSelectedIconColor, td.dividerColor,
                          td.hoverColor, td.closeHoverColor, td.selectedTabBackgroundColor}),
              (std::array<quint32, 10>{0xFF0071FF, 0xFF1E4162, 0xFFFFFFFF, 0xFFC0C0C0, 0xFFC0C0C0, 0xFFFFFFFF,
                                       0xFF404040, 0x42000000, 0xFF000000, 0x42000000}));
    const TabbarTheme& tl = TabbarTheme::light();
    EXPECT_EQ((std::array{tl.selectedTabIconColor, tl.unSelectedTabIconColor, tl.selectedTextColor,
                          tl.unSelectedTextColor, tl.selectedIconColor, tl.unSelectedIconColor, tl.dividerColor,
                          tl.hoverColor, tl.closeHoverColor, tl.selectedTabBackgroundColor}),
              (std::array<quint32, 10>{0xFF0071FF, 0xFFA2CBF1, 0xFF000000, 0xFF707070, 0xFF1A1A1A, 0xFF606060,
                                       0xFFEEEEEE, 0x8AFFFFFF, 0xFFFFFFFF, 0x8AFFFFFF}));
}

TEST(ThemeColors, LerpRunsChannelByChannelAndIgnoresOtherKinds) {
    const ColorThemeExtension& l = ColorThemeExtension::light();
    const ColorThemeExtension& d = ColorThemeExtension::dark();
    EXPECT_EQ(l.lerp(&d, 0), l);
    EXPECT_EQ(l.lerp(&d, 1), d);
    // An extension of another class, or none, leaves the colours as they are, whatever the
    // position between the two.
    EXPECT_EQ(l.lerp(&TabbarTheme::dark(), 0.5), l);
    EXPECT_EQ(l.lerp(nullptr, 0.5), l);
    // Halfway from 0xFFCCCCCC to 0xFF555555, and between alphas of 0x42 and 0x3D.
    const ColorThemeExtension half = l.lerp(&d, 0.5);
    // 0xCC is 204 and 0x55 is 85; their middle, 144.5, is rounded up to 145, which is 0x91. The
    // alphas 66 and 61 give 63.5 and so 64, which is 0x40.
    EXPECT_EQ(half.windowBorder, 0xFF919191u);
    EXPECT_EQ(half.toolbarBorder >> 24, 0x40u);
    EXPECT_EQ(TabbarTheme::light().lerp(&TabbarTheme::dark(), 1), TabbarTheme::dark());
    EXPECT_EQ(TabbarTheme::light().lerp(&l, 1), TabbarTheme::light());
}

TEST(ThemeColors, ScrollbarThumbsWithDraggedBeforeHovered) {
    const ScrollbarTheme& dark = ThemeData::darkTheme().scrollbar;
    // The first argument is dragging and the second hovering; with both set, the dragging colour
    // wins.
    EXPECT_EQ(dark.thumbColor(true, true), 0xFFF5F5F5u);
    EXPECT_EQ(dark.thumbColor(false, true), 0xFFE0E0E0u);
    EXPECT_EQ(dark.thumbColor(false, false), 0xFF9E9E9Eu);
    const ScrollbarTheme& light = ThemeData::lightTheme().scrollbar;
    EXPECT_EQ(light.thumbColor(true, false), 0xFF212121u);
    EXPECT_EQ(light.thumbColor(false, true), 0xFF616161u);
    EXPECT_DOUBLE_EQ(light.thickness, 6);
    EXPECT_DOUBLE_EQ(dark.crossAxisMargin, 4);
}

TEST(ThemeColors, DialogPaddings) {
    // QMargins takes left, top, right and bottom in that order, so the title has no space below
    // it.
    EXPECT_EQ(dialogTitlePadding(), QMargins(24, 24, 24, 0));
    EXPECT_EQ(dialogContentPadding(true).bottom(), 20);
    EXPECT_EQ(dialogContentPadding(false).bottom(), 24);
    EXPECT_EQ(dialogActionsPadding(), QMargins(24, 0, 24, 20));
    EXPECT_EQ(dialogButtonPadding(), QMargins(24, 0, 0, 0));
}

struct ModeCase {
    // The option's text as stored. The comparison is exact: "Dark" with a capital counts as
    // unknown and falls back to the system mode.
    const char* stored;
    ThemeMode mode;
};

class ThemePreferenceTest : public ::testing::TestWithParam<ModeCase> {};

TEST_P(ThemePreferenceTest, OnlyExactNamesSelectAMode) {
    // Within this namespace testing means quillmar::testing, which holds the fakes; GoogleTest's
    // own needs the leading colons.
    testing::FakeShellCore core;
    core.localOptions.insert("theme", GetParam().stored);
    EXPECT_EQ(getThemeModePreference(core), GetParam().mode);
}

INSTANTIATE_TEST_SUITE_P(Stored, ThemePreferenceTest,
                         ::testing::Values(ModeCase{"light", ThemeMode::light}, ModeCase{"dark", ThemeMode::dark},
                                           ModeCase{"Dark", ThemeMode::system}, ModeCase{"", ThemeMode::system},
                                           ModeCase{"system", ThemeMode::system}));

TEST(ThemeMode, SystemFollowsThePlatform) {
    // The second argument is the platform's brightness. It decides in system mode alone; the two
    // checks below pass the opposite one to show that it is ignored there.
    EXPECT_EQ(currentBrightness(ThemeMode::system, Brightness::dark), Brightness::dark);
    EXPECT_EQ(currentBrightness(ThemeMode::light, Brightness::dark), Brightness::light);
    EXPECT_EQ(currentBrightness(ThemeMode::dark, Brightness::light), Brightness::dark);
}

class ChangeDarkModeTest : public ::testing::Test {
  protected:
    testing::FakeShellCore core;
    QStringList hostCalls;
    QStringList applied;
    // Records method and theme name as "method:name" and reports success. It writes to hostCalls,
    // which is declared earlier and therefore outlives the channel.
    utils::QmPlatformChannel channel{[this](const QString& method, const QVariantMap& args) {
        hostCalls << method + u':' + args.value("themeName").toString();
        return true;
    }};

    void change(ThemeMode mode, bool mainWindow) {
        auto apply = [this](ThemeMode m) { applied << toShortString(m); };
        // The task has to be finished when start() returns, so the tests can read the recorded
        // calls at once without running an event loop.
        ASSERT_TRUE(testing::start(changeDarkMode(core, mode, mainWindow, apply, channel))->done);
    }
};

TEST_F(ChangeDarkModeTest, TheMainWindowStoresTellsTheCoreAndSetsTheTitleBar) {
    change(ThemeMode::dark, true);
    EXPECT_EQ(applied, QStringList{"dark"});
    // The order matters in this comparison: the option is stored before the core is told of the
    // new theme.
    EXPECT_EQ(core.calls, QStringList({"main_set_local_option(theme, dark)", "main_change_theme(dark)"}));
    EXPECT_EQ(hostCalls, QStringList{"setWindowTheme:dark"});
}

TEST_F(ChangeDarkModeTest, SystemInAnOrdinaryBuildRemovesTheOptionAndSkipsTheHost) {
    // Starts from a stored choice, so that going back to the system mode has something to clear.
    core.localOptions.insert("theme", "dark");
    change(ThemeMode::system, true);
    EXPECT_EQ(core.calls, QStringList({"main_set_local_option(theme, )", "main_change_theme(system)"}));
    EXPECT_TRUE(hostCalls.isEmpty());
    // With this flag the mode is stored by name: "system" is written where the ordinary build
    // clears the option.
    core.customClient = true;
    change(ThemeMode::system, true);
    EXPECT_EQ(core.localOptions.value("theme"), QStringLiteral("system"));
}

// The callback still runs, so the window itself changes, but storing the option, telling the core
// and setting the title bar are left to the main window.
TEST_F(ChangeDarkModeTest, ASubWindowOnlyChangesItsMode) {
    change(ThemeMode::light, false);
    EXPECT_EQ(applied, QStringList{"light"});
    EXPECT_TRUE(core.calls.isEmpty());
    EXPECT_TRUE(hostCalls.isEmpty());
}

}  // namespace
}  // namespace quillmar::theme

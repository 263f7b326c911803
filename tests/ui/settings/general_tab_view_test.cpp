// Pictures of the settings page on its General tab, in the light and the dark theme (offscreen,
// with the English texts), for people to look at, and checks that they show the page's parts.

#include <gtest/gtest.h>

#include <QImage>

#include "tests/ui/support/screenshots.h"
#include "tests/ui/support/settings_test_window.h"
#include "ui/common/theme/my_theme.h"
#include "ui/desktop/pages/desktop_setting_page.h"

namespace quillmar::desktop {
namespace {

using testing::distinctColours;
using testing::meanLightness;
using testing::SettingsTestWindow;

QImage shoot(theme::Brightness brightness, const QString& file) {
    SettingsTestWindow window(QSize(900, 1100));
    testing::loadEnglishTexts(window.core);
    window.context->brightness.set(brightness);
    theme::applyTheme(window.root.get(), window.context->themeData());
    window.core.answers.mainGetLangs = [] { return QStringLiteral(R"([["en","English"],["de","Deutsch"]])"); };
    window.core.answers.mainSupportRemoveWallpaper = [] { return true; };
    window.core.answers.mainHasHwcodec = [] { return true; };
    window.core.options.insert("allow-remove-wallpaper", "Y");
    window.core.localOptions.insert("theme", brightness == theme::Brightness::dark ? "dark" : "light");
    window.show(new DesktopSettingPage(window.settings()));
    window.timers.advance(0);
    SettingsTestWindow::settle();
    return testing::saveScreenshot(window.root.get(), file);
}

TEST(GeneralTabPicture, TheLightAndTheDarkPageShowTheirParts) {
    const QImage light = shoot(theme::Brightness::light, QStringLiteral("settings-general-light.png"));
    const QImage dark = shoot(theme::Brightness::dark, QStringLiteral("settings-general-dark.png"));
    ASSERT_EQ(light.size(), QSize(900, 1100));
    // Texts, icons, boxes and cards make many colours; a blank or failed grab has one or two.
    EXPECT_GT(distinctColours(light), 20);
    EXPECT_GT(distinctColours(dark), 20);
    // The pages' area is bright in the light theme and dark in the dark one.
    const QRect cards(260, 100, 500, 600);
    EXPECT_GT(meanLightness(light, cards), 150);
    EXPECT_LT(meanLightness(dark, cards), 100);
}

}  // namespace
}  // namespace quillmar::desktop

// Writes PNG pictures of the Display and Printer tabs in the light and the dark theme (offscreen),
// so people can look at them, and checks that each shows something in its theme's colours, with
// its first card's face painted 15 from the left and the top of the tab.

#include <gtest/gtest.h>

#include <QImage>

#include <cstdlib>
#include <functional>

#include "tests/ui/support/screenshots.h"
#include "tests/ui/support/widget_test_window.h"
#include "ui/common/theme/my_theme.h"
#include "ui/desktop/pages/desktop_setting_page.h"
#include "ui/desktop/pages/settings/display_tab.h"
#include "ui/desktop/pages/settings/printer_tab.h"

namespace quillmar::desktop::settings {
namespace {

using quillmar::testing::distinctColours;
using quillmar::testing::meanLightness;
using quillmar::testing::WidgetTestWindow;

// Draws two settings tabs once in each theme, saves the pictures and measures them. Each Picture
// pairs a name, used for the file and for the test, with a function that first fills the window's
// core and then builds the tab, so the answers are there when the tab asks. The test sets the
// theme before it calls that function, then puts the tab into the window's root and takes the
// screenshot. firstFace() scans that image for the card colour to find where the first card
// begins.
struct Picture {
    const char* name;
    std::function<QWidget*(WidgetTestWindow&)> open;
};

const Picture kPictures[] = {
    {"display-tab",
     [](WidgetTestWindow& w) {
         // Two hardware codecs add their radios to the codec card, and the two privacy
         // implementations below are the fewest for which that card appears at all.
         w.core.supportedHwdecodings = QStringLiteral(R"({"h264": true, "h265": true})");
         w.core.supportedPrivacyModeImpls =
             QStringLiteral(R"([["privacy_mode_impl_mag", "Mag"], ["privacy_mode_impl_virtual_display", "Virtual"]])");
         // The quality has to be "custom" for the sliders to be in the picture; another value
         // would leave them out.
         w.core.userDefaultOptions = {
             {"view_style", "adaptive"},      {"scroll_style", "scrollbar"}, {"image_quality", "custom"},
             {"custom_image_quality", "150"}, {"custom-fps", "60"},          {"codec-preference", "h264"},
             {"trackpad-speed", "250"},       {"show_remote_cursor", "Y"},   {"enable-file-copy-paste", "Y"}};
         w.core.fixedOptions = {QStringLiteral("scroll_style")};
         w.core.options = {{"privacy-mode-impl-key", "privacy_mode_impl_virtual_display"}};
         return displayTab(*w.context);
     }},
    {"printer-tab",
     [](WidgetTestWindow& w) {
         w.core.commonValues = {{"is-support-printer-driver", "true"}, {"is-printer-installed", "false"}};
         w.core.installed = true;
         w.core.printerNames = QStringLiteral(R"(["Laser","Inkjet"])");
         w.core.localOptions = {{"printer-incomming-job-action", "selected"}, {"printer-selected-name", "Inkjet"}};
         // The second argument is how the tab registers its handler for installation results. This
         // one calls the handler at once with a failure, so the tab gets the error message without
         // a real installation.
         return printerTab(*w.context, [](std::function<void(const QJsonObject&)> handler) {
             handler(QJsonObject{{"success", false}, {"msg", "The printer driver could not be installed."}});
         });
     }},
};

class SettingsTabPicture : public ::testing::TestWithParam<Picture> {};

// The first place along `points` where `image` shows `face`, or -1.
int firstFace(const QImage& image, const QColor& face, const std::function<QPoint(int)>& point, int length) {
    for (int i = 0; i < length; ++i) {
        const QColor c = image.pixelColor(point(i));
        // The three channel differences may add up to 6, which allows for small deviations in
        // painting. Against a face of (255, 255, 255) a pixel of (253, 253, 253) gives 6 and
        // matches, while (252, 253, 253) gives 7 and does not.
        if (std::abs(c.red() - face.red()) + std::abs(c.green() - face.green()) + std::abs(c.blue() - face.blue()) <= 6)
            return i;
    }
    return -1;
}

TEST_P(SettingsTabPicture, IsDrawnInTheLightAndTheDarkTheme) {
    for (const theme::Brightness brightness : {theme::Brightness::light, theme::Brightness::dark}) {
        const bool dark = brightness == theme::Brightness::dark;
        // Each theme gets its own window, so nothing from the light drawing carries over into the
        // dark one.
        WidgetTestWindow window(common::DesktopType::main, QSize(640, 900));
        quillmar::testing::loadEnglishTexts(window.core);
        window.context->brightness.set(brightness);
        theme::applyTheme(window.root.get(), window.context->themeData());
        QWidget* tab = GetParam().open(window);
        // The settings page gives its tabs this sheet: it paints the cards.
        tab->setStyleSheet(settingsStyleSheet(window.context->themeData()));
        // setParent() hides a widget, so show() has to come after it. lower() puts the tab beneath
        // the root's other children.
        tab->setParent(window.root.get());
        tab->setGeometry(window.root->rect());
        tab->lower();
        tab->show();
        WidgetTestWindow::settle();
        const QString file = QString::fromLatin1(GetParam().name) + (dark ? "-dark.png" : "-light.png");
        const QImage image = quillmar::testing::saveScreenshot(window.root.get(), file);
        // The scans below use widget distances as pixel coordinates, which holds only when the
        // image has exactly the window's size. This is an assertion, so the test stops here if it
        // does not.
        ASSERT_EQ(image.size(), QSize(640, 900));
        EXPECT_GT(distinctColours(image), 20) << file.toStdString();
        const double page = meanLightness(image, QRect(0, 0, 640, 900));
        // The limits 110 and 150 leave a gap, so a page of middling lightness fails in both
        // themes.
        if (dark) {
            EXPECT_LT(page, 110) << file.toStdString();
        } else {
            EXPECT_GT(page, 150) << file.toStdString();
        }
        // Across the first card's title row, left of its text, and down through that column.
        const QColor face = theme::toColor(window.context->themeData().cardColor);
        // With an inset of 15 this is 27, which lies 12 inside the card. The same number serves as
        // the row of the scan across and as the column of the scan down, so both start on the
        // page's background and meet the card's face at its edge.
        const int row = Card::kInset + 12;
        EXPECT_EQ(firstFace(
                      image, face, [row](int x) { return QPoint(x, row); }, 60),
                  Card::kInset)
            << file.toStdString();
        EXPECT_EQ(firstFace(
                      image, face, [row](int y) { return QPoint(row, y); }, 60),
                  Card::kInset)
            << file.toStdString();
    }
}

INSTANTIATE_TEST_SUITE_P(SettingsTabs, SettingsTabPicture, ::testing::ValuesIn(kPictures), [](const auto& info) {
    QString name = QString::fromLatin1(info.param.name);
    // Names of parameterised tests may not contain a dash, so "display-tab" becomes "displaytab".
    name.remove(u'-');
    return name.toStdString();
});

}  // namespace
}  // namespace quillmar::desktop::settings

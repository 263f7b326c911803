// Writes PNG pictures of the Network tab and of the set-password and proxy dialogs in the light and
// the dark theme (offscreen), so people can look at them, and checks that each shows something in
// its theme's colours.

#include <gtest/gtest.h>

#include <QImage>
#include <QLineEdit>
#include <QPushButton>

#include <algorithm>
#include <functional>

#include "tests/ui/support/screenshots.h"
#include "tests/ui/support/settings_test_window.h"
#include "ui/common/theme/my_theme.h"
#include "ui/common/widgets/dialog_fields.h"
#include "ui/desktop/pages/desktop_home_page.h"
#include "ui/desktop/pages/settings/network_tab.h"
#include "ui/desktop/pages/settings/proxy_dialog.h"
#include "ui/utils/spawn.h"

namespace quillmar::desktop_setting_page {
namespace {

using quillmar::testing::distinctColours;
using quillmar::testing::meanLightness;
using quillmar::testing::SettingsTestWindow;
using quillmar::testing::WidgetTestWindow;

struct Picture {
    const char* name;
    // Prepares the core and shows the subject. It runs once per theme, each time on a new window,
    // so it has to set up everything it needs itself.
    std::function<void(SettingsTestWindow&)> open;
};

// Does nothing when the field is not found, so the caller has to let the dialog appear first.
// setText() emits textChanged but not textEdited.
void typeInto(SettingsTestWindow& window, const char* objectName, const QString& text) {
    if (auto* field = window.root->findChild<widgets::DialogTextField*>(objectName)) {
        field->edit()->setText(text);
    }
}

const Picture kPictures[] = {
    {"network-tab",
     [](SettingsTestWindow& w) {
         // Set before the tab is made; the lock bar belongs to an installed application.
         w.core.installed = true;
         w.show(desktop::settings::makeNetworkTab(w.settings()));
     }},
    {"set-password",
     [](SettingsTestWindow& w) {
         utils::spawn(desktop_home_page::setPasswordDialog(*w.dialogs), "set password");
         // spawn() is given the dialog's task and the fields are needed right after it, so pending
         // events run here; otherwise typeInto() could find no field and skip it silently.
         WidgetTestWindow::settle();
         typeInto(w, "passwordField", "quill42mar");
         // Differs from the first entry, so the picture shows two passwords that do not match.
         typeInto(w, "confirmationField", "quill42");
     }},
    {"proxy",
     [](SettingsTestWindow& w) {
         w.core.socks = QStringList({"socks5://127.0.0.1:1080", "alice", "secret"});
         utils::spawn(changeSocks5Proxy(*w.dialogs), "proxy");
     }},
    {"proxy-fixed",
     [](SettingsTestWindow& w) {
         // Both the fixed key and the proxy values are in the core before the dialog starts.
         w.core.fixedOptions << "proxy-url";
         w.core.socks = QStringList({"http://proxy.example:3128", "", ""});
         utils::spawn(changeSocks5Proxy(*w.dialogs), "proxy");
     }},
};

class SettingsDialogPictureTest : public ::testing::TestWithParam<Picture> {};

TEST_P(SettingsDialogPictureTest, IsDrawnInTheLightAndTheDarkTheme) {
    for (const theme::Brightness brightness : {theme::Brightness::light, theme::Brightness::dark}) {
        const bool dark = brightness == theme::Brightness::dark;
        // A new window for each theme, so nothing from the light pass is left in the dark one.
        SettingsTestWindow window(QSize(720, 560));
        quillmar::testing::loadEnglishTexts(window.core);
        window.context->brightness.set(brightness);
        theme::applyTheme(window.root.get(), window.context->themeData());
        GetParam().open(window);
        WidgetTestWindow::settle();
        // Moves the window's own timers on, so work waiting for them can run without real waiting;
        // the second settle handles the events this causes.
        window.timers.advance(100);
        WidgetTestWindow::settle();
        const QString file = QString::fromLatin1(GetParam().name) + (dark ? "-dark.png" : "-light.png");
        const QImage image = quillmar::testing::saveScreenshot(window.root.get(), file);
        // The sample rectangle below is given in pixels of a 720 by 560 picture, so another size
        // would make it measure the wrong place.
        ASSERT_EQ(image.size(), QSize(720, 560));
        EXPECT_GT(distinctColours(image), 20) << file.toStdString();
        // Covers x 260 to 459 and y 200 to 319, near the middle of the window, so that a dialog's
        // own surface is judged and not just the background around it.
        const double middle = meanLightness(image, QRect(260, 200, 200, 120));
        if (dark) {
            EXPECT_LT(middle, 110) << file.toStdString();
        } else {
            EXPECT_GT(middle, 150) << file.toStdString();
        }
    }
}

// The lock bar of the Network tab: in the dark theme nothing on its face is painted darker than
// the face (the icon and the label are light), in the light theme nothing lighter.
TEST(SettingsLockPicture, TheIconAndTheLabelFollowTheTheme) {
    for (const theme::Brightness brightness : {theme::Brightness::light, theme::Brightness::dark}) {
        const bool dark = brightness == theme::Brightness::dark;
        SettingsTestWindow window(QSize(720, 560));
        quillmar::testing::loadEnglishTexts(window.core);
        window.context->brightness.set(brightness);
        theme::applyTheme(window.root.get(), window.context->themeData());
        window.core.installed = true;
        window.show(desktop::settings::makeNetworkTab(window.settings()));
        WidgetTestWindow::settle();
        auto* lock = window.root->findChild<QPushButton*>(QStringLiteral("settingsButton:Unlock Network Settings"));
        ASSERT_NE(lock, nullptr);
        const QImage image = window.root->grab().toImage();
        // The button's corner is mapped to window coordinates, which are also those of the grabbed
        // picture. Taking 6 pixels off each side leaves out the border and the corners: a button
        // of 200 by 40 is scanned over 188 by 28.
        const QRect face = QRect(lock->mapTo(window.root.get(), QPoint(0, 0)), lock->size()).adjusted(6, 6, -6, -6);
        const int faceLightness = theme::toColor(window.context->themeData().outlinedButtonBackground).lightness();
        // Both start at the opposite end of the range, so the first pixel replaces them.
        int darkest = 255;
        int lightest = 0;
        // QRect::bottom() and right() are the last pixels inside, hence <= in both loops.
        for (int y = face.top(); y <= face.bottom(); ++y) {
            for (int x = face.left(); x <= face.right(); ++x) {
                const int l = image.pixelColor(x, y).lightness();
                darkest = std::min(darkest, l);
                lightest = std::max(lightest, l);
            }
        }
        if (dark) {
            // The margin of 8 allows for small differences in drawing. With a face of 40, no pixel
            // may be below 32, and at least one has to be above 100, which proves that a label was
            // drawn at all.
            EXPECT_GE(darkest, faceLightness - 8) << "something dark on the dark face";
            EXPECT_GT(lightest, faceLightness + 60) << "no light label";
        } else {
            EXPECT_LE(lightest, faceLightness + 8) << "something light on the light face";
            EXPECT_LT(darkest, faceLightness - 60) << "no dark label";
        }
    }
}

INSTANTIATE_TEST_SUITE_P(Dialogs, SettingsDialogPictureTest, ::testing::ValuesIn(kPictures), [](const auto& info) {
    // Test names may not contain hyphens, so "proxy-fixed" becomes "proxyfixed"; the picture files
    // keep the hyphen.
    QString name = QString::fromLatin1(info.param.name);
    name.remove(u'-');
    return name.toStdString();
});

}  // namespace
}  // namespace quillmar::desktop_setting_page

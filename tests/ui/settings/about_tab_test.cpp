// The About tab over the fake core: nothing until the core answered, then the card with the three
// values, the two links, the copyright line and the slogan in that order; a failed fetch leaves
// the tab empty; pictures in both themes.

#include "ui/desktop/pages/settings/about_tab.h"

#include <gtest/gtest.h>

#include <QLabel>
#include <QPushButton>
#include <QRegularExpression>
#include <QTest>

#include <string>
#include <vector>

#include "tests/support/log_capture.h"
#include "tests/ui/support/qt_printers.h"
#include "tests/ui/support/screenshots.h"
#include "tests/ui/support/settings_test_window.h"
#include "ui/common/maker_info.h"
#include "ui/common/theme/my_theme.h"

namespace quillmar::desktop {
namespace {

using testing::SettingsTestWindow;

// Runs the About tab against a core whose three answers the constructor sets, so that a test can
// change delays, failures or the theme before it calls open(). open() builds the tab from the
// window's settings and has the window show it; label() and link() then search below tab by object
// name and give null when the widget is not there. That null is itself a result, since it tells an
// empty tab from a filled one. tab is null until open() has run, so the lookups must come after
// it.
class AboutTabTest : public ::testing::Test {
  protected:
    AboutTabTest() {
        window.core.answers.mainGetVersion = [] { return QStringLiteral("7.8.9"); };
        window.core.answers.mainGetBuildDate = [] { return QStringLiteral("Dec 28 2026 15:00:00"); };
        window.core.answers.mainGetFingerprint = [] { return QStringLiteral("ab12 cd34"); };
        // The slogan is looked up under this key, so the test expects the text given here and not
        // the key.
        window.core.translations.insert(QStringLiteral("Slogan_tip"), QStringLiteral("Every desk within reach."));
    }

    void open() { tab = window.show(settings::makeAboutTab(window.settings())); }
    QLabel* label(const char* name) const { return tab->findChild<QLabel*>(QString::fromLatin1(name)); }
    QPushButton* link(const char* name) const { return tab->findChild<QPushButton*>(QString::fromLatin1(name)); }

    SettingsTestWindow window;
    QWidget* tab = nullptr;
};

TEST_F(AboutTabTest, ShowsTheCoresValuesTheLinksTheCopyrightAndTheSloganInOrder) {
    open();
    ASSERT_NE(label("aboutVersion"), nullptr);
    EXPECT_EQ(label("aboutVersion")->text(), "Version: 7.8.9");
    EXPECT_EQ(label("aboutBuildDate")->text(), "Build Date: Dec 28 2026 15:00:00");
    EXPECT_EQ(label("aboutFingerprint")->text(), "Fingerprint: ab12 cd34");
    const QString copyright = label("aboutCopyright")->text();
    static const QRegularExpression line(QString::fromUtf8("^Copyright © (\\d{4}) (.+)$"));
    const auto match = line.match(copyright);
    ASSERT_TRUE(match.hasMatch()) << copyright.toStdString();
    EXPECT_EQ(match.captured(1), QString::fromUtf8(common::maker::kBuildYear));
    EXPECT_EQ(match.captured(2), QString::fromUtf8(common::maker::kCopyrightHolder));
    EXPECT_EQ(label("aboutSlogan")->text(), "Every desk within reach.");
    EXPECT_EQ(link("aboutPrivacyLink")->text(), "Privacy Statement");
    EXPECT_EQ(link("aboutWebsiteLink")->text(), "Website");
    for (const char* name : {"aboutVersion", "aboutBuildDate", "aboutFingerprint", "aboutCopyright", "aboutSlogan"}) {
        // With PlainText a value that contains angle brackets is shown as it is; a QLabel left on
        // its default would guess whether to render it as rich text.
        EXPECT_EQ(label(name)->textFormat(), Qt::PlainText) << name;
        EXPECT_TRUE(label(name)->textInteractionFlags() & Qt::TextSelectableByMouse) << name;
    }

    // Top to bottom as listed.
    const std::vector<QWidget*> order = {label("aboutVersion"),    label("aboutBuildDate"),  label("aboutFingerprint"),
                                         link("aboutPrivacyLink"), link("aboutWebsiteLink"), label("aboutCopyright"),
                                         label("aboutSlogan")};
    // The widgets may have different parents, whose own y() values could not be compared, so both
    // positions are mapped into the tab first. The comparison is strict: two widgets on one row
    // fail, and i names the second of the pair.
    for (size_t i = 1; i < order.size(); ++i)
        EXPECT_LT(order[i - 1]->mapTo(tab, QPoint()).y(), order[i]->mapTo(tab, QPoint()).y()) << i;
}

TEST_F(AboutTabTest, TheLinksOpenTheBuildsAddressesThroughTheLauncher) {
    open();
    QTest::mouseClick(link("aboutPrivacyLink"), Qt::LeftButton);
    QTest::mouseClick(link("aboutWebsiteLink"), Qt::LeftButton);
    // Comparing whole lists checks the number and the order as well: one launch for each click,
    // the privacy statement first.
    EXPECT_EQ(window.launched, (QList<QUrl>{QUrl(QString::fromUtf8(common::maker::kPrivacyStatementUrl)),
                                            QUrl(QString::fromUtf8(common::maker::kWebsiteUrl))}));
    EXPECT_EQ(link("aboutWebsiteLink")->toolTip(), QString::fromUtf8(common::maker::kWebsiteUrl));
}

TEST_F(AboutTabTest, NothingShowsUntilTheLastValueArrived) {
    // Only the fingerprint is late. The version and the build date have no delay set, so an empty
    // tab proves that it waits for the last value and does not fill in row by row.
    window.core.delaysMs.insert(QStringLiteral("main_get_fingerprint"), 500);
    open();
    EXPECT_EQ(label("aboutVersion"), nullptr);
    // One millisecond short of the 500 set above; the advance(1) further down reaches it.
    window.timers.advance(499);
    SettingsTestWindow::settle();
    EXPECT_EQ(label("aboutVersion"), nullptr);
    window.timers.advance(1);
    SettingsTestWindow::settle();
    ASSERT_NE(label("aboutFingerprint"), nullptr);
    EXPECT_EQ(label("aboutFingerprint")->text(), "Fingerprint: ab12 cd34");
}

TEST_F(AboutTabTest, AFailedFetchLeavesTheTabEmptyAndIsLogged) {
    for (const char* op : {"main_get_version", "main_get_build_date", "main_get_fingerprint"}) {
        // The list is assigned, not added to, so one operation fails in each round and every fetch
        // on its own must be enough to keep the tab empty.
        window.core.failing = {QString::fromLatin1(op)};
        // Made anew in each round and before open(), so a match on op comes from this round's
        // messages.
        testing::LogCapture log;
        open();
        EXPECT_EQ(tab->findChildren<QLabel*>().size(), 0) << op;
        EXPECT_TRUE(log.any_contains(op)) << op;
        // The next round opens another tab in the same window, so this one goes first. The pointer
        // is stale until open() sets it again, and nothing reads it after the last round.
        delete tab;
    }
}

class AboutTabPictures : public AboutTabTest, public ::testing::WithParamInterface<theme::Brightness> {};

TEST_P(AboutTabPictures, TheCard) {
    testing::loadEnglishTexts(window.core);
    const bool dark = GetParam() == theme::Brightness::dark;
    // The brightness goes first because themeData() is read right after it, and both come before
    // open() so that the tab is built under the theme being pictured.
    window.context->brightness.set(GetParam());
    theme::applyTheme(window.root.get(), window.context->themeData());
    open();
    const QImage shown =
        testing::saveScreenshot(window.root.get(), dark ? "about-tab-dark.png" : "about-tab-light.png");
    // More than 20 colours rules out a blank picture; the mean lightness, below or above 128, then
    // tells whether the theme took effect.
    EXPECT_GT(testing::distinctColours(shown), 20);
    const double light = testing::meanLightness(shown, shown.rect());
    EXPECT_TRUE(dark ? light < 128 : light > 128) << light;
}

INSTANTIATE_TEST_SUITE_P(Themes, AboutTabPictures, ::testing::Values(theme::Brightness::light, theme::Brightness::dark),
                         [](const auto& info) {
                             return std::string(info.param == theme::Brightness::dark ? "dark" : "light");
                         });

}  // namespace
}  // namespace quillmar::desktop

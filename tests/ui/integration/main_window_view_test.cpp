// The main window as a user sees it: its tabbed frame with the Home tab and the Settings action,
// the builds that hide that action, and what its close control does.

#include <gtest/gtest.h>

#include "tests/ui/support/app_harness.h"

namespace quillmar {
namespace {

using namespace std::chrono_literals;
using testing::AppHarness;
using testing::eventually;

TEST(MainWindowView, TheFrameShowsTheHomeTabAndTheSettingsAction) {
    AppHarness app;
    ASSERT_TRUE(app.waitForVisible(0));
    // With the Home tab alone the bar shows no tabs.
    QWidget* home = app.waitForWidget(0, QStringLiteral("desktopHomePage"));
    ASSERT_NE(home, nullptr) << app.objectNames(0).join(' ').toStdString();
    EXPECT_TRUE(home->isVisible());
    EXPECT_EQ(app.find(0, QStringLiteral("tab:Home")), nullptr);
    QWidget* settings = app.find(0, QStringLiteral("settingsAction"));
    ASSERT_NE(settings, nullptr);
    EXPECT_TRUE(settings->isVisible());
    EXPECT_EQ(settings->size(), QSize(27, 27));
    EXPECT_NE(app.find(0, QStringLiteral("windowControl:close")), nullptr);
    EXPECT_TRUE(app.windows().isResizable(0));

    ASSERT_TRUE(app.click(0, QStringLiteral("settingsAction")));
    EXPECT_NE(app.waitForWidget(0, QStringLiteral("tab:Settings")), nullptr);
    EXPECT_NE(app.find(0, QStringLiteral("tab:Home")), nullptr);
    AppHarness::settle(300ms);
    app.savePng(0, "settings-tab");
}

// A point of the window's background: below the middle, where the Home tab's peer area shows its
// empty-list picture and text above it.
QPoint backgroundPoint(const QImage& image) { return QPoint(image.width() / 2, image.height() * 7 / 8); }

TEST(MainWindowView, LooksRightInTheLightTheme) {
    AppHarness app({.localOptions = {{"theme", "light"}}});
    ASSERT_TRUE(app.waitForVisible(0));
    ASSERT_NE(app.waitForWidget(0, QStringLiteral("desktopHomePage")), nullptr);
    AppHarness::settle(300ms);
    const QImage image = app.grab(0);
    EXPECT_FALSE(testing::isUniform(image));
    EXPECT_GT(QColor(image.pixel(backgroundPoint(image))).lightness(), 128);
    app.savePng(0, "light");
}

TEST(MainWindowView, LooksRightInTheDarkTheme) {
    AppHarness app({.localOptions = {{"theme", "dark"}}});
    ASSERT_TRUE(app.waitForVisible(0));
    ASSERT_NE(app.waitForWidget(0, QStringLiteral("desktopHomePage")), nullptr);
    AppHarness::settle(300ms);
    const QImage image = app.grab(0);
    EXPECT_FALSE(testing::isUniform(image));
    // Dark: the frame's background is dark.
    EXPECT_LT(QColor(image.pixel(backgroundPoint(image))).lightness(), 128);
    app.savePng(0, "dark");
}

TEST(MainWindowView, AnIncomingOnlyBuildHasAFixedHomeSizeAndNoSettingsAction) {
    AppHarness app({.builtinSettings = {{"conn-type", "incoming"}}});
    ASSERT_TRUE(app.waitForVisible(0));
    ASSERT_TRUE(eventually([&] { return !app.windows().title(0).isEmpty(); }));
    EXPECT_FALSE(app.find(0, QStringLiteral("settingsAction"))->isVisible());
    // The Home tab's size follows the tab's selection.
    EXPECT_TRUE(eventually([&] { return app.windows().frame(0)->size() == QSizeF(282, 338); }))
        << app.windows().frame(0)->width() << "x" << app.windows().frame(0)->height();
    EXPECT_FALSE(app.windows().isResizable(0));
}

TEST(MainWindowView, ABuildWithoutSettingsHasNoSettingsAction) {
    AppHarness app({.builtinSettings = {{"disable-settings", "Y"}}});
    ASSERT_TRUE(app.waitForVisible(0));
    ASSERT_NE(app.waitForWidget(0, QStringLiteral("settingsAction")), nullptr);
    EXPECT_FALSE(app.find(0, QStringLiteral("settingsAction"))->isVisible());
    EXPECT_TRUE(app.windows().isResizable(0));
}

TEST(MainWindowView, TheCloseControlWithNoSessionWindowShownEndsTheApplication) {
    AppHarness app;
    ASSERT_TRUE(app.waitForVisible(0));
    ASSERT_NE(app.waitForWidget(0, QStringLiteral("windowControl:close")), nullptr);
    ASSERT_TRUE(app.click(0, QStringLiteral("windowControl:close")));
    ASSERT_TRUE(eventually([&] { return app.terminateTimes().size() >= 5; }));
    EXPECT_TRUE(app.mainWindowClosed());
    EXPECT_TRUE(app.log.any_contains("[MultiWindowHandler] active window changed: {}"));
    const auto times = app.terminateTimes();
    // At once, then every 30 ms (a delivery may come a little late, so over three periods). A
    // first send after one period could never come sooner than 30 ms, so that is the bound.
    EXPECT_LT(times[0] - *app.mainWindowClosedAt(), 30ms);
    EXPECT_GE(times[4] - times[1], 3 * 25ms);
}

TEST(MainWindowView, TheCloseControlWithASessionWindowShownOnlyHidesTheMainWindow) {
    AppHarness app;
    ASSERT_TRUE(app.waitForVisible(0));
    ASSERT_TRUE(app.handOverLink(app.linkPrefix() + "connect/123456789"));
    ASSERT_TRUE(app.waitForVisible(1));
    ASSERT_TRUE(app.click(0, QStringLiteral("windowControl:close")));
    ASSERT_TRUE(app.waitForHidden(0));
    AppHarness::settle(200ms);
    EXPECT_TRUE(app.windows().exists(0));
    EXPECT_TRUE(app.windows().isVisible(1));
    EXPECT_TRUE(app.terminateTimes().empty());
    EXPECT_TRUE(app.log.any_contains("[MultiWindowHandler] active window changed: {1}"));
}

}  // namespace
}  // namespace quillmar

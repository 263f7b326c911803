// The settings as a user drives them in the real App over the stand-in core and a service of the
// test's own: what the General tab stores is what the service and the local settings keep, read
// back from outside with qm-config.

#include <gtest/gtest.h>

#include <QAbstractButton>
#include <QTest>

#include "tests/ui/support/app_harness.h"
#include "tests/ui/support/qm_config.h"

namespace quillmar {
namespace {

using namespace std::chrono_literals;
using testing::AppHarness;
using testing::eventually;
using testing::qmConfig;

// Opens the settings from the title bar's action; the General tab shows first.
void openSettings(AppHarness& app) {
    ASSERT_TRUE(app.waitForVisible(0));
    ASSERT_NE(app.waitForWidget(0, QStringLiteral("settingsAction")), nullptr);
    ASSERT_TRUE(app.click(0, QStringLiteral("settingsAction")));
    ASSERT_NE(app.waitForWidget(0, QStringLiteral("desktopSettingPage")), nullptr)
        << app.objectNames(0).join(' ').toStdString();
    ASSERT_NE(app.waitForWidget(0, QStringLiteral("settingsPage:general")), nullptr);
}

TEST(SettingsFlow, AdaptiveBitrateSwitchedOffIsStoredByTheService) {
    AppHarness app;
    openSettings(app);
    EXPECT_EQ(qmConfig(app, {"get-option", "enable-abr"}), QString());
    QWidget* row = app.waitForWidget(0, QStringLiteral("optionCheckBox:enable-abr"));
    ASSERT_NE(row, nullptr);
    auto* box = row->findChild<QAbstractButton*>(QStringLiteral("optionCheckBoxBox"));
    ASSERT_NE(box, nullptr);
    EXPECT_TRUE(box->isChecked());
    QTest::mouseClick(box, Qt::LeftButton);
    EXPECT_TRUE(eventually([&] {
        return qmConfig(app, {"get-option", "enable-abr"}) == QLatin1String("N");
    })) << qmConfig(app, {"get-option", "enable-abr"}).toStdString();
    // The box shows what the core read back.
    EXPECT_TRUE(eventually([&] { return !box->isChecked(); }));

    // Back on: the test installation is a customised client, which stores the flag explicitly.
    QTest::mouseClick(box, Qt::LeftButton);
    EXPECT_TRUE(eventually([&] {
        return qmConfig(app, {"get-option", "enable-abr"}) == QLatin1String("Y");
    })) << qmConfig(app, {"get-option", "enable-abr"}).toStdString();
    EXPECT_TRUE(eventually([&] { return box->isChecked(); }));
}

TEST(SettingsFlow, DarkIsKeptAsTheLocalThemeAndTheWindowTurnsDark) {
    AppHarness app({.localOptions = {{"theme", "light"}}});
    openSettings(app);
    QWidget* dark = app.waitForWidget(0, QStringLiteral("settingsRadio:dark"));
    ASSERT_NE(dark, nullptr);
    QTest::mouseClick(dark, Qt::LeftButton);
    EXPECT_TRUE(eventually([&] {
        return qmConfig(app, {"get-local", "theme"}) == QLatin1String("dark");
    })) << qmConfig(app, {"get-local", "theme"}).toStdString();
    // The rebuilt tab shows the choice.
    EXPECT_TRUE(eventually([&] {
        QWidget* radio = app.find(0, QStringLiteral("settingsRadio:dark"));
        auto* button = radio ? radio->findChild<QAbstractButton*>() : nullptr;
        return button != nullptr && button->isChecked();
    }));
    AppHarness::settle(300ms);
    app.savePng(0, "general-dark");
}

}  // namespace
}  // namespace quillmar

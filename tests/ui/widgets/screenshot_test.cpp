// Writes PNG pictures of a message box in the light and the dark theme (offscreen), so people can
// look at them, and checks that they show something.

#include <gtest/gtest.h>

#include <QImage>

#include "tests/ui/support/screenshots.h"
#include "tests/ui/support/widget_test_window.h"
#include "ui/common/theme/my_theme.h"
#include "ui/common/widgets/dialog.h"

namespace quillmar::widgets {
namespace {

using quillmar::testing::distinctColours;
using quillmar::testing::meanLightness;
using quillmar::testing::WidgetTestWindow;

QImage shoot(theme::Brightness brightness, const QString& file) {
    WidgetTestWindow window(common::DesktopType::remote, QSize(640, 420));
    window.context->brightness.set(brightness);
    theme::applyTheme(window.root.get(), window.context->themeData());
    MsgBoxActions actions;
    actions.reconnect = [](OverlayDialogManager&, const QUuid&, bool) {};
    actions.reconnectTimeout = 5;
    msgBox(QUuid::createUuid(), "error", "Connection Error",
           "Failed to connect: the peer did not answer. See https://help.example/connect, then retry.", "",
           *window.dialogs, actions);
    WidgetTestWindow::settle();
    return quillmar::testing::saveScreenshot(window.root.get(), file);
}

TEST(Screenshot, ADialogInTheLightAndTheDarkThemeIsNotUniform) {
    const QImage light = shoot(theme::Brightness::light, QStringLiteral("msgbox-light.png"));
    const QImage dark = shoot(theme::Brightness::dark, QStringLiteral("msgbox-dark.png"));
    ASSERT_EQ(light.size(), QSize(640, 420));
    ASSERT_EQ(dark.size(), QSize(640, 420));
    EXPECT_TRUE(QImage(QStringLiteral("screenshots/msgbox-light.png")).size() == light.size());
    // Text, icon, buttons and mask make many colours; a blank or failed grab has one or two.
    EXPECT_GT(distinctColours(light), 20);
    EXPECT_GT(distinctColours(dark), 20);
    // The dialog's middle is bright in the light theme and dark in the dark one.
    const QRect middle(220, 150, 200, 100);
    EXPECT_GT(meanLightness(light, middle), 150);
    EXPECT_LT(meanLightness(dark, middle), 100);
}

}  // namespace
}  // namespace quillmar::widgets

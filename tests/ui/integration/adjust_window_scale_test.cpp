// "Adjust Window" on a screen of scale factor 2 (the program runs with QT_SCALE_FACTOR=2): the
// window services' frames are logical while the screen reports its device pixel ratio, and the
// adjusted window leaves the session view exactly the remote display's size: at the original
// scale one remote pixel is one pixel of the screen, so the view is the display's size in device
// pixels.

#include <gtest/gtest.h>

#include <QColor>
#include <QGuiApplication>
#include <QImage>
#include <QJsonObject>
#include <QLabel>
#include <QPushButton>
#include <QScreen>
#include <QTest>

#include <nlohmann/json.hpp>

#include "tests/ui/support/app_harness.h"
#include "tests/ui/support/core_fixture_file.h"

namespace quillmar {
namespace {

using namespace std::chrono_literals;
using nlohmann::json;
using testing::AppHarness;
using testing::eventually;

constexpr int kDisplayWidth = 640;
constexpr int kDisplayHeight = 360;
// The window's border and tab bar, in logical pixels, while it is not in full screen.
constexpr double kBorder = 1;
constexpr double kTabBar = 28;
const QColor kPeerColour(0x33, 0x66, 0xcc);

class AdjustWindowOnAScaledScreen : public ::testing::Test {
  protected:
    AdjustWindowOnAScaledScreen()
        : fixture(json{
              {"peers",
               {{"scaled",
                 {{"fps", 30},
                  {"colour", kPeerColour.name().toStdString()},
                  {"displays",
                   json::array({{{"x", 0}, {"y", 0}, {"width", kDisplayWidth}, {"height", kDisplayHeight}}})}}}}}}) {}

    // The shown menu entry labelled `text`, clicked as a user would; false when there is none.
    bool chooseEntry(const QString& text) {
        QPushButton* target = nullptr;
        const bool found = eventually(
            [&] {
                QWidget* root = app.window(1);
                if (!root) return false;
                for (QLabel* label : root->findChildren<QLabel*>()) {
                    if (label->text() != text || !label->isVisible()) continue;
                    for (QWidget* up = label->parentWidget(); up; up = up->parentWidget()) {
                        if (up->objectName() == QLatin1String("menuEntryAction")) {
                            target = qobject_cast<QPushButton*>(up);
                            return target != nullptr;
                        }
                    }
                }
                return false;
            },
            5s);
        if (!found) return false;
        QTest::mouseClick(target, Qt::LeftButton, {}, target->rect().center());
        AppHarness::settle(100ms);
        return true;
    }

    testing::CoreFixtureFile fixture;
    AppHarness app;
};

TEST_F(AdjustWindowOnAScaledScreen, LeavesTheViewExactlyTheRemoteDisplaysSize) {
    ASSERT_EQ(QGuiApplication::primaryScreen()->devicePixelRatio(), 2.0) << "run with QT_SCALE_FACTOR=2";
    ASSERT_TRUE(app.waitForVisible(0));
    const auto result = app.call(0, 0, "connect", QJsonObject{{"id", "scaled"}});
    ASSERT_TRUE(result.ok()) << result.error.toStdString();
    ASSERT_TRUE(app.waitForWidget<QWidget>(1, "imagePaint")) << app.objectNames(1).join(",").toStdString();
    QWidget* view = app.waitForWidget<QWidget>(1, "sessionView");
    ASSERT_NE(view, nullptr);
    ASSERT_TRUE(app.waitForWidget<QWidget>(1, "toolbarDisplayMenu"));
    ASSERT_TRUE(eventually([&] { return app.find<QWidget>(1, "toolbarDisplayMenu")->isVisible(); }, 5s));

    ASSERT_TRUE(app.click(1, "toolbarDisplayMenu"));
    ASSERT_TRUE(chooseEntry(QStringLiteral("Scale original")));
    ASSERT_TRUE(app.click(1, "toolbarDisplayMenu"));
    ASSERT_TRUE(chooseEntry(QStringLiteral("Adjust Window"))) << app.savePng(1, "menu");
    // The canvas is the window's content less its border and the tab bar; at the original scale
    // it holds the display one remote pixel to a pixel of the screen.
    const double dpr = view->devicePixelRatioF();
    const QSizeF canvas(kDisplayWidth / dpr, kDisplayHeight / dpr);
    const QSizeF expected = canvas + QSizeF(2 * kBorder, kTabBar + 2 * kBorder);
    EXPECT_TRUE(eventually([&] { return app.windows().frame(1).value_or(QRectF()).size() == expected; }, 5s))
        << app.windows().frame(1).value_or(QRectF()).width() << "x"
        << app.windows().frame(1).value_or(QRectF()).height() << " " << app.savePng(1, "adjusted");
    const QImage painted = view->grab().toImage();
    EXPECT_EQ(QColor(painted.pixel(painted.width() / 2, painted.height() / 2)), kPeerColour);
}

}  // namespace
}  // namespace quillmar

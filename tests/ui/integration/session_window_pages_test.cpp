// The App's own remote-desktop and camera windows on the real core: a connection opens a tab
// whose page paints the simulated peer's picture, in the light and the dark theme (a PNG of each
// window is written for a look).

#include <gtest/gtest.h>

#include <QColor>
#include <QImage>
#include <QJsonObject>
#include <QSet>
#include <QTemporaryDir>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <ostream>
#include <string>

#include <nlohmann/json.hpp>

#include "tests/ui/support/app_harness.h"
#include "tests/ui/support/core_fixture_file.h"

namespace quillmar {
namespace {

using namespace std::chrono_literals;
using nlohmann::json;
using testing::AppHarness;
using testing::eventually;

struct WindowCase {
    std::string name;
    std::string theme;
    bool camera;
    QString page;
};

void PrintTo(const WindowCase& c, std::ostream* os) { *os << c.name; }

const QColor kPeerColour(0x33, 0x66, 0xcc);

class SessionWindowPages : public ::testing::TestWithParam<WindowCase> {
  protected:
    SessionWindowPages()
        : fixture(
              json{{"peers",
                    {{"cam", {{"colour", kPeerColour.name().toStdString()}, {"fps", 30}}},
                     {"pattern", {{"fps", 30}, {"displays", json::array({{{"width", 1280}, {"height", 720}}})}}}}}}),
          app(AppHarness::Options{.localOptions = {{"theme", GetParam().theme}}}) {}

    testing::CoreFixtureFile fixture;
    AppHarness app;
};

TEST_P(SessionWindowPages, AConnectionOpensATabThatPaintsThePeersPicture) {
    const WindowCase& c = GetParam();
    ASSERT_TRUE(app.waitForVisible(0));
    const auto result = app.call(0, 0, "connect", QJsonObject{{"id", "cam"}, {"isViewCamera", c.camera}});
    ASSERT_TRUE(result.ok()) << result.error.toStdString();
    ASSERT_TRUE(app.waitForWidget<QWidget>(1, c.page)) << app.objectNames(1).join(",").toStdString();
    QWidget* image = nullptr;
    // The page paints the picture once the session shows frames; the view centres it.
    const bool painted = eventually(
        [&] {
            image = app.find<QWidget>(1, QStringLiteral("imagePaint"));
            if (!image || !image->isVisible()) return false;
            const QImage grab = image->grab().toImage();
            const QPoint centre = QPoint(grab.width() / 2, grab.height() / 2);
            return QColor(grab.pixel(centre)) == kPeerColour;
        },
        10s);
    EXPECT_TRUE(painted) << app.savePng(1, c.name + "-unpainted");
    app.savePng(1, c.name);
}

// The toolbar over the peer's test pattern, expanded with its display menu open.
TEST_P(SessionWindowPages, TheToolbarsDisplayMenuOpensOverThePicture) {
    const WindowCase& c = GetParam();
    ASSERT_TRUE(app.waitForVisible(0));
    const auto result = app.call(0, 0, "connect", QJsonObject{{"id", "pattern"}, {"isViewCamera", c.camera}});
    ASSERT_TRUE(result.ok()) << result.error.toStdString();
    ASSERT_TRUE(app.waitForWidget<QWidget>(1, "imagePaint")) << app.objectNames(1).join(",").toStdString();
    // The bar is built again at each phase of the connection: look for the shown one each time
    // rather than keep the first one found.
    const auto barShown = [&] {
        for (QWidget* bar : app.window(1)->findChildren<QWidget*>(QStringLiteral("remoteToolbarBar")))
            if (bar->isVisible()) return true;
        return false;
    };
    ASSERT_TRUE(eventually(barShown, 5s)) << app.savePng(1, c.name + "-collapsed");
    // Frames keep coming: the picture is the pattern, not the black of a view without a frame.
    AppHarness::settle(300ms);
    ASSERT_TRUE(app.click(1, "toolbarDisplayMenu"));
    EXPECT_TRUE(eventually(
        [&] {
            for (QWidget* menu : app.window(1)->findChildren<QWidget*>(QStringLiteral("popupMenu")))
                if (menu->isVisible()) return true;
            return false;
        },
        5s));
    AppHarness::settle(300ms);
    const auto path = app.savePng(1, c.name + "-display-menu");
    // The pattern, the bar and the menu: far from one colour.
    const QImage picture = app.grab(1);
    QSet<QRgb> colours;
    for (int y = 0; y < picture.height(); y += 4)
        for (int x = 0; x < picture.width(); x += 4) colours.insert(picture.pixel(x, y));
    EXPECT_GT(colours.size(), 8) << path;
}

// clang-format off
INSTANTIATE_TEST_SUITE_P(Windows, SessionWindowPages, ::testing::Values(
    WindowCase{.name = "remote_light", .theme = "light", .camera = false, .page = "remotePage"},
    WindowCase{.name = "remote_dark",  .theme = "dark",  .camera = false, .page = "remotePage"},
    WindowCase{.name = "camera_light", .theme = "light", .camera = true,  .page = "viewCameraPage"},
    WindowCase{.name = "camera_dark",  .theme = "dark",  .camera = true,  .page = "viewCameraPage"}),
    [](const auto& info) { return info.param.name; });
// clang-format on

}  // namespace
}  // namespace quillmar

// The App's remote-desktop and camera windows on the real core and the real service, as a user
// sees and drives them: the picture painted where the canvas maps it (pixel and texture renders),
// the pointer reaching the simulated peer, a tab moved to a new window and a display opened in
// another one, the camera opened from a remote session's control menu with its connection token,
// and no password or token written down anywhere.

#include <gtest/gtest.h>

#include <QAbstractButton>
#include <QCoreApplication>
#include <QEnterEvent>
#include <QImage>
#include <QJsonDocument>
#include <QJsonObject>
#include <QLabel>
#include <QPushButton>
#include <QTest>
#include <QWheelEvent>
#include <QWindow>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <optional>
#include <ostream>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "tests/ui/support/app_harness.h"
#include "tests/ui/support/canvas_point.h"
#include "tests/ui/support/core_fixture_file.h"

namespace quillmar {
namespace {

using namespace std::chrono_literals;
using nlohmann::json;
using testing::AppHarness;
using testing::eventually;

constexpr const char* kPeer = "246813579";
constexpr const char* kOtherPeer = "135792468";
// The peer's connection password: test data, written only into the core's fixture.
constexpr const char* kPassword = "Quillmar-pw-7731";
const QColor kColour(0x33, 0x66, 0xcc);
const QColor kOtherColour(0x88, 0x22, 0x44);

// The test pattern of the simulated peer (host/core/peer/frame_pattern.h): a white marker of 8 x 8
// at the top-left corner and, beside it, the frame counter as a row of 4 x 4 cells.
constexpr int kMarkerSide = 8;
constexpr int kCounterCells = 32;
constexpr int kCounterCell = 4;

json peerEntry(const QColor& colour, json extra = json::object()) {
    json entry = {{"colour", colour.name().toStdString()}, {"fps", 30}, {"password", kPassword}};
    entry.update(extra);
    return entry;
}

// The canvas of a window's selected tab, as the window answers "remote_window_coords".
struct Canvas {
    double x = 0;
    double y = 0;
    double scale = 1;
};

class RemoteWindow : public ::testing::Test {
  protected:
    explicit RemoteWindow(const json& root, AppHarness::Options options = {})
        : fixture(root), app(std::move(options)) {}

    // Window 0 connects to a peer with its password, as the main window's connect call does.
    void connect(const char* peer, bool camera = false) {
        ASSERT_TRUE(app.waitForVisible(0));
        const auto result =
            app.call(0, 0, "connect", QJsonObject{{"id", peer}, {"password", kPassword}, {"isViewCamera", camera}});
        ASSERT_TRUE(result.ok()) << result.error.toStdString();
    }

    // The shown image view of a window (the selected tab's).
    QWidget* image(host_api::WindowId window) const {
        QWidget* root = app.window(window);
        if (!root) return nullptr;
        for (QWidget* view : root->findChildren<QWidget*>(QStringLiteral("imagePaint")))
            if (view->isVisible()) return view;
        return nullptr;
    }

    std::optional<Canvas> canvas(host_api::WindowId window) {
        const auto answer = app.call(0, window, "remote_window_coords");
        if (!answer.ok()) return std::nullopt;
        const QJsonObject coords = QJsonDocument::fromJson(answer.reply.toString().toUtf8()).object();
        if (!coords.contains("canvas")) return std::nullopt;
        const QJsonObject c = coords.value("canvas").toObject();
        return Canvas{c.value("x").toDouble(), c.value("y").toDouble(), c.value("scale").toDouble()};
    }

    // Where a point of the peer's picture shows in the window's grab, by the canvas.
    std::optional<QPoint> shown(host_api::WindowId window, QPoint picture) {
        QWidget* view = image(window);
        const std::optional<Canvas> c = canvas(window);
        if (!view || !c) return std::nullopt;
        return view->mapTo(view->window(), testing::canvasPoint(c->x, c->y, c->scale, picture));
    }

    // The grab's colour where the canvas maps a point of the picture.
    std::optional<QColor> colourAt(host_api::WindowId window, QPoint picture) {
        const std::optional<QPoint> at = shown(window, picture);
        if (!at) return std::nullopt;
        const QImage grab = app.grab(window);
        if (!grab.rect().contains(*at)) return std::nullopt;
        return grab.pixelColor(*at);
    }

    // The painted frame counter: the grab of the counter's row where the canvas maps it.
    QImage counterRow(host_api::WindowId window) {
        const std::optional<QPoint> from = shown(window, QPoint(kMarkerSide, 0));
        const std::optional<QPoint> to =
            shown(window, QPoint(kMarkerSide + kCounterCells * kCounterCell, kCounterCell));
        if (!from || !to) return {};
        return app.grab(window).copy(QRect(*from, *to));
    }

    // The window paints the peer's picture: the corner marker white where the canvas maps it,
    // the picture's colour beneath it.
    bool painted(host_api::WindowId window, const QColor& colour) {
        return eventually([&] {
            return colourAt(window, QPoint(kMarkerSide / 2, kMarkerSide / 2)) == QColor(Qt::white) &&
                   colourAt(window, QPoint(kMarkerSide / 2, kMarkerSide + 6)) == colour;
        });
    }

    // Two grabs some frames apart differ where the counter is painted.
    bool framesGoOn(host_api::WindowId window) {
        const QImage first = counterRow(window);
        if (first.isNull()) return false;
        return eventually([&] {
            const QImage later = counterRow(window);
            return !later.isNull() && later != first;
        });
    }

    json peerControl(const json& command) { return app.peerControl(command); }
    json peerState(const char* peer) { return peerControl({{"cmd", "state"}, {"peer", peer}})["state"]; }
    std::vector<json> inputOf(const char* peer, const std::string& op, const std::optional<std::string>& session = {}) {
        json command = {{"cmd", "input"}, {"peer", peer}};
        if (session) command["session"] = *session;
        const json answer = peerControl(command);
        std::vector<json> rows;
        for (const json& row : answer.value("input", json::array()))
            if (row["op"] == op) rows.push_back(row);
        return rows;
    }
    // The core's calls of one operation made from one window.
    std::vector<json> callsFrom(host_api::WindowId window, const std::string& op) const {
        std::vector<json> calls;
        for (const json& call : app.trace.callsOf(op))
            if (call["window"] == window) calls.push_back(call);
        return calls;
    }
    int closesOf(const std::string& sessionId) const {
        int closes = 0;
        for (const json& call : app.trace.callsOf("session_close"))
            if (call["args"].value("sessionId", "") == sessionId) ++closes;
        return closes;
    }

    testing::CoreFixtureFile fixture;
    AppHarness app;
};

// The pointer comes over the window at a point of its image and moves there, as the window system
// reports it; then it goes to a point of the window outside the image.
void enter(QWidget* image, QPoint at) {
    QWindow* window = image->window()->windowHandle();
    const QPointF inWindow = image->mapTo(image->window(), at);
    QEnterEvent entered(inWindow, inWindow, window->mapToGlobal(inWindow));
    QCoreApplication::sendEvent(window, &entered);
    QTest::mouseMove(window, inWindow.toPoint());
}
void moveOut(QWidget* image) {
    QWindow* window = image->window()->windowHandle();
    QTest::mouseMove(window, image->mapTo(image->window(), QPoint(0, 0)) - QPoint(0, 8));
}

// The frame rows: each render of the picture.
struct RenderCase {
    std::string name;
    bool textures;
};
void PrintTo(const RenderCase& c, std::ostream* os) { *os << c.name; }

class RemotePicture : public RemoteWindow, public ::testing::WithParamInterface<RenderCase> {
  protected:
    RemotePicture()
        : RemoteWindow({{"peers", {{kPeer, peerEntry(kColour, {{"texture_mode", GetParam().textures}})}}}}) {}
};

TEST_P(RemotePicture, DisplayZerosCornerMarkerShowsWhereTheCanvasMapsItAndFramesGoOn) {
    connect(kPeer);
    ASSERT_TRUE(app.waitForWidget<QWidget>(1, "remotePage")) << app.objectNames(1).join(",").toStdString();
    EXPECT_TRUE(painted(1, kColour)) << app.savePng(1, GetParam().name + "-unpainted");
    // The texture render shows a view per display; the pixel render shows none.
    EXPECT_EQ(app.find<QWidget>(1, "textureView") != nullptr, GetParam().textures);
    EXPECT_TRUE(framesGoOn(1));
    app.savePng(1, GetParam().name);
}

// clang-format off
INSTANTIATE_TEST_SUITE_P(Renders, RemotePicture, ::testing::Values(
    RenderCase{.name = "pixels",   .textures = false},
    RenderCase{.name = "textures", .textures = true}),
    [](const auto& info) { return info.param.name; });
// clang-format on

class RemotePointer : public RemoteWindow {
  protected:
    RemotePointer() : RemoteWindow({{"peers", {{kPeer, peerEntry(kColour)}}}}) {}
};

TEST_F(RemotePointer, AMoveOverTheImageReachesThePeerAtTheMappedPointAndItsCursorShowsThere) {
    connect(kPeer);
    ASSERT_TRUE(painted(1, kColour)) << app.savePng(1, "unpainted");
    QWidget* view = image(1);
    ASSERT_NE(view, nullptr);
    // What the connection sent is not the user's.
    AppHarness::settle(200ms);
    peerControl({{"cmd", "input"}, {"peer", kPeer}, {"clear", true}});
    const QPoint peerPoint(200, 100);
    const std::optional<Canvas> c = canvas(1);
    ASSERT_TRUE(c);
    const QPoint at = testing::canvasPoint(c->x, c->y, c->scale, peerPoint);
    enter(view, at);
    // For a while after the peer's own mouse moved, the view keeps the user's moves from it: the
    // pointer moves away and back until one reaches the peer.
    const std::string move = R"({"buttons":"","type":"","x":"200","y":"100"})";
    EXPECT_TRUE(eventually([&] {
        QTest::mouseMove(view->window()->windowHandle(), view->mapTo(view->window(), at + QPoint(40, 40)));
        QTest::mouseMove(view->window()->windowHandle(), view->mapTo(view->window(), at));
        return eventually(
            [&] {
                const auto moves = inputOf(kPeer, "session_send_mouse");
                return !moves.empty() && moves.back()["args"]["msg"] == move;
            },
            300ms);
    })) << ::testing::PrintToString(inputOf(kPeer, "session_send_mouse"));
    EXPECT_TRUE(eventually([&] {
        const json peer = peerState(kPeer);
        return peer["cursor"]["x"] == 200 && peer["cursor"]["y"] == 100;
    })) << peerState(kPeer).dump();
    // A later frame shows the peer's cursor mark there, the picture's colour beside it.
    EXPECT_TRUE(eventually([&] { return colourAt(1, peerPoint + QPoint(2, 2)) == QColor(Qt::white); }))
        << app.savePng(1, "no-cursor");
    EXPECT_EQ(colourAt(1, peerPoint + QPoint(-3, 2)), kColour);
}

TEST_F(RemotePointer, EnteringTheViewStopsSystemKeysAndLeavingItLetsThemGo) {
    connect(kPeer);
    ASSERT_TRUE(painted(1, kColour)) << app.savePng(1, "unpainted");
    QWidget* view = image(1);
    ASSERT_NE(view, nullptr);
    auto stopped = [&]() -> json { return peerControl({{"cmd", "system_keys"}})["windows"].value("1", json()); };
    enter(view, QPoint(view->width() / 2, view->height() / 2));
    EXPECT_TRUE(eventually([&] { return stopped() == true; })) << stopped().dump();
    moveOut(view);
    EXPECT_TRUE(eventually([&] { return stopped() == false; })) << stopped().dump();
    enter(view, QPoint(view->width() / 2, view->height() / 3));
    EXPECT_TRUE(eventually([&] { return stopped() == true; })) << stopped().dump();
}

}  // namespace
}  // namespace quillmar

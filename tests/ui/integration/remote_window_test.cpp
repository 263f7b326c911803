// The App's remote-desktop and camera windows on the real core and the real service, as a user
// sees and drives them: the picture painted where the canvas maps it (pixel and texture renders),
// the pointer reaching the simulated peer, a tab moved to a new window and a display opened in
// another one, the camera opened from a remote session's control menu with its connection token,
// and no password or token written down anywhere.

#include <gtest/gtest.h>

#include <QAbstractButton>
#include <QCheckBox>
#include <QCoreApplication>
#include <QEnterEvent>
#include <QImage>
#include <QJsonDocument>
#include <QCheckBox>
#include <QJsonObject>
#include <QLabel>
#include <QLineEdit>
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

#include "tests/support/files_holding.h"
#include "tests/support/temp_home.h"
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
    explicit RemoteWindow(const json& root) : fixture(root) {}

    // Window 0 connects to a peer, with its password unless the user is to type it.
    void connect(const char* peer, bool withPassword = true) {
        ASSERT_TRUE(app.waitForVisible(0));
        QJsonObject request{{"id", peer}};
        if (withPassword) request.insert("password", kPassword);
        const auto result = app.call(0, 0, "connect", request);
        ASSERT_TRUE(result.ok()) << result.error.toStdString();
    }

    // The shown image view of a window (the selected tab's).
    QWidget* image(host_api::WindowId window) const { return shownWidget(window, QStringLiteral("imagePaint")); }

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

    // The session the App added first to a peer, of a kind; empty without one. (A synchronous call
    // of the core carries no window.)
    std::string sessionOf(const char* peer, bool camera = false) const {
        for (const json& call : app.trace.callsOf("session_add_sync"))
            if (call["args"].value("id", "") == peer && call["args"].value("isViewCamera", false) == camera)
                return call["args"].value("sessionId", "");
        return {};
    }

    // The shown widget of a window with that object name, or null.
    QWidget* shownWidget(host_api::WindowId window, const QString& objectName) const {
        QWidget* root = app.window(window);
        if (!root) return nullptr;
        for (QWidget* widget : root->findChildren<QWidget*>(objectName))
            if (widget->isVisible()) return widget;
        return nullptr;
    }
    // Clicks a shown widget of a window by object name, as a user would with `button`.
    bool press(host_api::WindowId window, const QString& objectName, Qt::MouseButton button = Qt::LeftButton) {
        QWidget* target = nullptr;
        if (!eventually([&] { return (target = shownWidget(window, objectName)) != nullptr; })) return false;
        QTest::mouseClick(target, button, {}, target->rect().center());
        return true;
    }

    // The menu a window shows (the popup menus are found by name: they have no meta-object).
    QWidget* shownMenu(host_api::WindowId window) const {
        QWidget* root = app.window(window);
        if (!root) return nullptr;
        QWidget* shown = nullptr;
        for (QWidget* menu : root->findChildren<QWidget*>(QStringLiteral("popupMenu")))
            if (menu->isVisible()) shown = menu;
        return shown;
    }
    // The clickable of the shown menu's entry with that text.
    QAbstractButton* menuEntry(host_api::WindowId window, const QString& text) const {
        QWidget* menu = shownMenu(window);
        if (!menu) return nullptr;
        for (QWidget* item : menu->findChildren<QWidget*>()) {
            const QString name = item->objectName();
            if (name != QLatin1String("menuEntryButton") && name != QLatin1String("menuEntrySwitch")) continue;
            QStringList texts;
            for (QLabel* label : item->findChildren<QLabel*>())
                if (!label->text().isEmpty()) texts << label->text().trimmed();
            if (texts.join(' ') != text) continue;
            return item->findChild<QAbstractButton*>(name == QLatin1String("menuEntryButton")
                                                         ? QStringLiteral("menuEntryAction")
                                                         : QStringLiteral("menuEntryRow"));
        }
        return nullptr;
    }
    // Chooses the entry with that text in the menu the window shows.
    bool choose(host_api::WindowId window, const QString& text) {
        QAbstractButton* entry = nullptr;
        if (!eventually([&] { return (entry = menuEntry(window, text)) != nullptr && entry->isVisible(); }))
            return false;
        QTest::mouseClick(entry, Qt::LeftButton, {}, entry->rect().center());
        return true;
    }

    // A secret of the run in no log line, in the core's trace and in no file the run wrote: the
    // test's home (settings, logs, the trace, the peers' records), the application's IPC and
    // runtime directories and the core's temporary directories named after the application.
    void expectNowhere(const std::string& secret) {
        ASSERT_FALSE(secret.empty());
        EXPECT_FALSE(app.log.any_contains(secret));
        EXPECT_EQ(app.trace.text().find(secret), std::string::npos);
        std::vector<std::filesystem::path> places = {app.home.path(), app.home.ipc_dir(),
                                                     app.installation.runtimeDir()};
        std::error_code error;
        for (const auto& entry : std::filesystem::directory_iterator(std::filesystem::temp_directory_path(), error))
            if (entry.path().filename().string().starts_with(app.home.app_name())) places.push_back(entry.path());
        for (const auto& place : places)
            EXPECT_EQ(testing::filesHolding(place, secret), std::vector<std::string>()) << place;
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
    // The texture render shows a view per display; the pixel render shows none.
    if (GetParam().textures) {
        ASSERT_TRUE(app.waitForWidget<QWidget>(1, "textureView"));
    }
    EXPECT_TRUE(painted(1, kColour)) << app.savePng(1, GetParam().name + "-unpainted");
    EXPECT_TRUE(framesGoOn(1));
    EXPECT_EQ(shownWidget(1, "textureView") != nullptr, GetParam().textures);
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

class RemoteTabs : public RemoteWindow {
  protected:
    RemoteTabs() : RemoteWindow({{"peers", {{kPeer, peerEntry(kColour)}, {kOtherPeer, peerEntry(kOtherColour)}}}}) {}
};

TEST_F(RemoteTabs, AMovedTabKeepsItsSessionAndClosingItsNewWindowClosesItOnce) {
    connect(kPeer);
    ASSERT_TRUE(app.waitForWidget<QWidget>(1, "sessionTabLabel:" + QString(kPeer)));
    connect(kOtherPeer);
    ASSERT_TRUE(app.waitForWidget<QWidget>(1, "sessionTabLabel:" + QString(kOtherPeer)));
    const std::string session = sessionOf(kPeer);
    ASSERT_FALSE(session.empty());
    ASSERT_TRUE(painted(1, kOtherColour)) << app.savePng(1, "unpainted");

    // The tab's menu, opened on its label with the secondary button.
    ASSERT_TRUE(eventually([&] {
        press(1, "sessionTabLabel:" + QString(kPeer), Qt::RightButton);
        return menuEntry(1, "Move tab to new window") != nullptr;
    })) << app.savePng(1, "no-tab-menu");
    ASSERT_TRUE(choose(1, "Move tab to new window"));

    ASSERT_TRUE(app.waitForWidget<QWidget>(2, "sessionTabLabel:" + QString(kPeer)))
        << app.objectNames(2).join(",").toStdString();
    EXPECT_TRUE(eventually([&] { return app.find<QWidget>(1, "sessionTabLabel:" + QString(kPeer)) == nullptr; }));
    EXPECT_NE(app.find<QWidget>(1, "sessionTabLabel:" + QString(kOtherPeer)), nullptr);
    EXPECT_TRUE(painted(2, kColour)) << app.savePng(2, "moved-unpainted");
    EXPECT_TRUE(framesGoOn(2)) << app.savePng(2, "moved-still");
    app.savePng(2, "moved");
    EXPECT_EQ(closesOf(session), 0) << "the old window closed the moved session";
    const json connections = peerState(kPeer)["connections"];
    ASSERT_EQ(connections.size(), 1u) << connections.dump();
    EXPECT_EQ(connections[0]["session"], session);

    app.windows().close(2);
    EXPECT_TRUE(eventually([&] { return closesOf(session) == 1; }));
    EXPECT_TRUE(eventually([&] { return peerState(kPeer)["connections"].empty(); })) << peerState(kPeer).dump();
    AppHarness::settle(300ms);
    EXPECT_EQ(closesOf(session), 1);
    EXPECT_EQ(callsFrom(2, "session_close").size(), 1u) << "the new window closes it";
    // The other tab goes on in the old window.
    EXPECT_TRUE(framesGoOn(1));
}

class TwoDisplays : public RemoteWindow {
  protected:
    TwoDisplays()
        : RemoteWindow({{"peers",
                         {{kPeer, peerEntry(kColour, {{"displays",
                                                       {{{"x", 0}, {"y", 0}, {"width", 640}, {"height", 360}},
                                                        {{"x", 640},
                                                         {"y", 0},
                                                         {"width", 640},
                                                         {"height", 360},
                                                         {"colour", kOtherColour.name().toStdString()}}}}})}}}}) {}
};

TEST_F(TwoDisplays, ADisplayOpenedInAnotherWindowKeepsTheOldTab) {
    connect(kPeer);
    ASSERT_TRUE(painted(1, kColour)) << app.savePng(1, "unpainted");
    const std::string session = sessionOf(kPeer);
    ASSERT_FALSE(session.empty());
    // The monitor menu: displays go into windows of their own, then the second one is chosen.
    ASSERT_TRUE(press(1, "toolbarSelectMonitor")) << app.objectNames(1).join(",").toStdString();
    ASSERT_TRUE(choose(1, "Show displays as individual windows")) << app.savePng(1, "monitor-menu");
    ASSERT_TRUE(eventually([&] { return !app.trace.callsOf("session_set_displays_as_individual_windows").empty(); }));
    if (shownMenu(1) == nullptr) {
        ASSERT_TRUE(press(1, "toolbarSelectMonitor"));
    }
    ASSERT_TRUE(press(1, "toolbarMonitor:1")) << app.savePng(1, "monitor-menu-again");

    ASSERT_TRUE(app.waitForWidget<QWidget>(2, "sessionTabLabel:" + QString(kPeer)))
        << app.objectNames(2).join(",").toStdString();
    EXPECT_TRUE(painted(2, kOtherColour)) << app.savePng(2, "display-2-unpainted");
    app.savePng(2, "display-2");
    // The old window keeps its tab on the first display, and its session.
    EXPECT_NE(app.find<QWidget>(1, "sessionTabLabel:" + QString(kPeer)), nullptr);
    EXPECT_TRUE(painted(1, kColour));
    EXPECT_TRUE(framesGoOn(1));
    EXPECT_EQ(closesOf(session), 0);
}

// The camera opened from a remote session. The peers' clock moves only by hand here, so a frame
// comes only when something asks for one.
class RemoteCamera : public RemoteWindow {
  protected:
    RemoteCamera() : RemoteWindow({{"peers", {{kPeer, peerEntry(kColour)}}}, {"peer_time", "manual"}}) {}

    // The frames the peer sent to a session's connection, of display 0.
    int64_t framesSent(const std::string& session) {
        const json state = peerState(kPeer);
        for (const json& connection : state["connections"])
            if (connection["session"] == session) return connection["frames"]["0"].value("sent", int64_t(0));
        return -1;
    }
};

TEST_F(RemoteCamera, ViewCameraOpensACameraWindowWithTheSessionsTokenAndNoSecretIsWrittenDown) {
    // The user types the password when the peer asks and has it remembered (stored sealed).
    connect(kPeer, false);
    QWidget* field = app.waitForWidget<QWidget>(1, "password");
    ASSERT_NE(field, nullptr) << app.objectNames(1).join(",").toStdString();
    auto* password = field->findChild<QLineEdit*>("fieldEdit");
    ASSERT_NE(password, nullptr);
    password->setFocus();
    QTest::keyClicks(password, kPassword);
    auto* remember = app.waitForWidget<QCheckBox>(1, "check:Remember password");
    ASSERT_NE(remember, nullptr);
    remember->setChecked(true);
    ASSERT_TRUE(press(1, "dialogButton:OK"));
    ASSERT_TRUE(painted(1, kColour)) << app.savePng(1, "unpainted");
    ASSERT_TRUE(press(1, "toolbarControlMenu")) << app.objectNames(1).join(",").toStdString();
    ASSERT_TRUE(choose(1, "View camera")) << app.savePng(1, "control-menu");

    ASSERT_TRUE(app.waitForWidget<QWidget>(2, "viewCameraPage")) << app.objectNames(2).join(",").toStdString();
    // The camera window starts with the remote session's token and no password.
    const QStringList started = app.startArguments(2);
    ASSERT_EQ(started.size(), 3);
    const QJsonObject launch = QJsonDocument::fromJson(started[2].toUtf8()).object();
    const std::string token = launch.value("connToken").toString().toStdString();
    EXPECT_FALSE(token.empty()) << started[2].toStdString();
    EXPECT_TRUE(launch.value("password").toString().isEmpty()) << started[2].toStdString();
    std::string camera;
    ASSERT_TRUE(eventually([&] { return !(camera = sessionOf(kPeer, true)).empty(); }));
    const json add = app.trace.callsOf("session_add_sync").back();
    EXPECT_EQ(add["args"]["connToken"], "***") << add.dump();

    // Without a password it is let in and shows the peer's picture.
    EXPECT_TRUE(eventually([&] {
        const json state = peerState(kPeer);
        for (const json& connection : state["connections"])
            if (connection["session"] == camera) return connection["phase"] == "connected";
        return false;
    })) << peerState(kPeer).dump();
    ASSERT_TRUE(painted(2, kColour)) << app.savePng(2, "camera-unpainted");
    app.savePng(2, "camera");

    // A click and the wheel on the camera's picture send the peer nothing.
    peerControl({{"cmd", "drain"}});
    peerControl({{"cmd", "input"}, {"peer", kPeer}, {"clear", true}});
    QWidget* view = image(2);
    ASSERT_NE(view, nullptr);
    const QPoint centre = view->rect().center();
    enter(view, centre);
    QWindow* window = view->window()->windowHandle();
    const QPoint inWindow = view->mapTo(view->window(), centre);
    QTest::mouseClick(window, Qt::LeftButton, {}, inWindow);
    QWheelEvent wheel(inWindow, window->mapToGlobal(inWindow), QPoint(), QPoint(0, 120), Qt::NoButton, Qt::NoModifier,
                      Qt::NoScrollPhase, false);
    QCoreApplication::sendEvent(window, &wheel);
    AppHarness::settle(300ms);
    peerControl({{"cmd", "drain"}});
    for (const char* op : {"session_send_mouse", "session_send_pointer", "session_input_key"})
        EXPECT_TRUE(inputOf(kPeer, op, camera).empty()) << op;

    // The camera window's control menu: "Refresh" brings a frame at once, with the clock standing.
    peerControl({{"cmd", "drain"}});
    const int64_t before = framesSent(camera);
    const QImage shownBefore = counterRow(2);
    ASSERT_TRUE(press(2, "toolbarControlMenu")) << app.objectNames(2).join(",").toStdString();
    ASSERT_TRUE(choose(2, "Refresh")) << app.savePng(2, "camera-control-menu");
    EXPECT_TRUE(eventually([&] { return framesSent(camera) == before + 1; })) << framesSent(camera) << " " << before;
    EXPECT_TRUE(eventually([&] { return counterRow(2) != shownBefore; })) << app.savePng(2, "not-refreshed");

    // The token is in no log, trace or file; the log shows it masked. The remembered password is
    // stored, sealed.
    expectNowhere(token);
    const auto record =
        testing::read_file(app.home.preferences_dir() / "peers" / (std::string(kPeer) + ".json")).value_or("{}");
    const std::string stored = json::parse(record, nullptr, false).value("password", "");
    EXPECT_FALSE(stored.empty()) << record;
    expectNowhere(kPassword);
    bool masked = false;
    for (const auto& line : app.log.records()) masked |= line.message.find(R"("connToken":"***")") != std::string::npos;
    EXPECT_TRUE(masked);
}

}  // namespace
}  // namespace quillmar

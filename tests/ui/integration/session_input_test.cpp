// A session's input as a user gives it: the App (a test session view per session) on the real
// core, whose simulated peer records what reaches it and acts on it; and a print job of the peer
// answered in its dialog.

#include <gtest/gtest.h>

#include <QApplication>
#include <QEnterEvent>
#include <QFile>
#include <QImage>
#include <QJsonObject>
#include <QKeyEvent>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QTemporaryDir>
#include <QTest>
#include <QWindow>

#include <dlfcn.h>

#include <filesystem>
#include <fstream>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "host/core/abi/peer_control.h"
#include "libs/quillmar_wire/wire_abi.h"
#include "tests/ui/support/app_harness.h"
#include "tests/ui/support/core_fixture_file.h"
#include "tests/ui/support/canvas_point.h"
#include "tests/ui/support/touch_screen.h"

namespace quillmar {
namespace {

using namespace std::chrono_literals;
using nlohmann::json;
using testing::AppHarness;
using testing::eventually;

constexpr const char* kPeer = "123456789";

class SessionInput : public ::testing::Test {
  protected:
    explicit SessionInput(const json& fixtureRoot) : fixture(fixtureRoot), app(withApp()) {}
    static AppHarness::Options withApp() {
        AppHarness::Options options;
        options.app = QUILLMAR_SESSION_APP;
        return options;
    }

    // Connects window 0 to the peer and waits for the session window's view to show a frame.
    void connect() {
        ASSERT_TRUE(app.waitForVisible(0));
        const auto result = app.call(0, 0, "connect", QJsonObject{{"id", kPeer}});
        ASSERT_TRUE(result.ok()) << result.error.toStdString();
        ASSERT_TRUE(app.waitForWidget<QWidget>(1, "testSessionView")) << app.objectNames(1).join(",").toStdString();
        ASSERT_TRUE(eventually([&] { return state().value("images").toInt() >= 1; }));
    }
    QJsonObject state() { return app.call(0, 1, "test_state", QJsonObject{{"id", kPeer}}).reply.toObject(); }
    // A symbol of the core the harness loaded.
    void* coreSymbol(const char* name) {
        const auto core = app.installation.bin() / "libquillmar_core.so";
        void* handle = ::dlopen(core.c_str(), RTLD_NOW | RTLD_NOLOAD);
        return handle ? ::dlsym(handle, name) : nullptr;
    }
    // The test control of the peers.
    json peerControl(const json& command) {
        auto control = reinterpret_cast<QuillmarPeerControlFn>(coreSymbol(QUILLMAR_SYMBOL_PEER_CONTROL));
        if (!control) return {{"error", "no peer control"}};
        return json::parse(control(command.dump().c_str()), nullptr, false);
    }
    json peerState() { return peerControl({{"cmd", "state"}, {"peer", kPeer}})["state"]; }
    // Chooses the keyboard's input source as the keyboard menu does (main_set_input_source; its
    // answer goes to no window).
    void setInputSource(const std::string& source) {
        auto bytes = reinterpret_cast<wire_uint_8_list* (*)(int32_t)>(coreSymbol(QUILLMAR_SYMBOL_NEW_UINT_8_LIST));
        auto set = reinterpret_cast<void (*)(int64_t, wire_uint_8_list*, wire_uint_8_list*)>(
            coreSymbol("wire_main_set_input_source"));
        ASSERT_TRUE(bytes && set);
        wire_uint_8_list* session = bytes(16);
        std::fill(session->ptr, session->ptr + 16, uint8_t(0));
        wire_uint_8_list* value = bytes(int32_t(source.size()));
        std::copy(source.begin(), source.end(), value->ptr);
        set(0, session, value);
        ASSERT_TRUE(eventually([&] { return !app.trace.callsOf("main_set_input_source").empty(); }));
    }
    // The input rows the peer received, in order.
    json input() { return peerControl({{"cmd", "input"}, {"peer", kPeer}})["input"]; }
    std::vector<json> inputOf(const std::string& op) {
        std::vector<json> rows;
        for (const json& row : input())
            if (row["op"] == op) rows.push_back(row);
        return rows;
    }

    testing::CoreFixtureFile fixture;
    AppHarness app;
};

// The view's image and where a peer point shows in it (the canvas's offset and scale).
QWidget* imageOf(AppHarness& app) { return app.waitForWidget<QWidget>(1, "sessionImage"); }
QPoint viewPoint(const QJsonObject& state, QPoint peer) {
    const QJsonObject canvas = state.value("canvas").toObject();
    return testing::canvasPoint(canvas.value("x").toDouble(), canvas.value("y").toDouble(),
                                canvas.value("scale").toDouble(), peer);
}

// The pointer comes over the session window at a point of its image and moves there, as the
// window system reports it.
void enter(QWidget* image, QPoint at) {
    QWindow* window = image->window()->windowHandle();
    const QPointF inWindow = image->mapTo(image->window(), at);
    QEnterEvent entered(inWindow, inWindow, window->mapToGlobal(inWindow));
    QCoreApplication::sendEvent(window, &entered);
    QTest::mouseMove(window, inWindow.toPoint());
}
void click(QWidget* image, QPoint at) {
    QWindow* window = image->window()->windowHandle();
    const QPoint inWindow = image->mapTo(image->window(), at);
    QTest::mousePress(window, Qt::LeftButton, {}, inWindow);
    QTest::mouseRelease(window, Qt::LeftButton, {}, inWindow);
}

// A key press or release as the X server reports it: its X11 keycode and keysym (offscreen gives
// none of them) to the widget with the keyboard focus.
void keyEvent(QEvent::Type type, Qt::Key key, quint32 keycode, quint32 keysym, const QString& text) {
    QWidget* focus = QApplication::focusWidget();
    ASSERT_NE(focus, nullptr);
    QKeyEvent event(type, key, Qt::NoModifier, keycode, keysym, 0, text);
    QCoreApplication::sendEvent(focus, &event);
}
void typeKey(Qt::Key key, quint32 keycode, quint32 keysym, const QString& text) {
    keyEvent(QEvent::KeyPress, key, keycode, keysym, text);
    keyEvent(QEvent::KeyRelease, key, keycode, keysym, text);
}

// The X11 keycode and the keysym of the key "a".
constexpr quint32 kKeycodeA = 38, kKeysymA = 0x61;

class PlainPeer : public SessionInput {
  protected:
    PlainPeer() : SessionInput({{"peers", {{kPeer, {{"fps", 30}}}}}}) {}
};

TEST_F(PlainPeer, AClickAfterAHoverReachesThePeerAtTheMappedPointAndItsCursorShowsThere) {
    connect();
    QWidget* image = imageOf(app);
    ASSERT_NE(image, nullptr);
    // What the connection sent (the move to the display's origin) is not the user's.
    AppHarness::settle(200ms);
    peerControl({{"cmd", "input"}, {"peer", kPeer}, {"clear", true}});
    const QPoint peerPoint(200, 100);
    const QPoint at = viewPoint(state(), peerPoint);
    enter(image, at);
    click(image, at);
    ASSERT_TRUE(eventually([&] { return inputOf("session_send_mouse").size() >= 3; }));
    AppHarness::settle(100ms);

    std::vector<std::string> texts;
    for (const json& row : inputOf("session_send_mouse")) texts.push_back(row["args"]["msg"]);
    ASSERT_EQ(texts.size(), 3u) << ::testing::PrintToString(texts);
    EXPECT_EQ(texts[0], R"({"buttons":"","type":"","x":"200","y":"100"})");
    EXPECT_EQ(texts[1], R"({"buttons":"left","type":"down","x":"0","y":"0"})");
    EXPECT_EQ(texts[2], R"({"buttons":"left","type":"up","x":"0","y":"0"})");
    const json peer = peerState();
    EXPECT_EQ(peer["cursor"]["x"], 200);
    EXPECT_EQ(peer["cursor"]["y"], 100);
    EXPECT_EQ(peer["buttons"], json::array());

    // A later frame shows the peer's cursor there: white on the peer's blue.
    const QPoint mark = image->mapTo(image->window(), viewPoint(state(), peerPoint + QPoint(2, 2)));
    const QPoint beside = image->mapTo(image->window(), viewPoint(state(), peerPoint + QPoint(-3, 2)));
    EXPECT_TRUE(eventually([&] { return app.grab(1).pixelColor(mark) == QColor(Qt::white); }));
    EXPECT_EQ(app.grab(1).pixelColor(beside), QColor(0x33, 0x66, 0xcc));
    app.savePng(1, "peer-cursor");
}

TEST_F(PlainPeer, AKeyWithTheUserInterfacesInputSourceReachesThePeerByItsHidUsage) {
    setInputSource("Input source 2");
    connect();
    ASSERT_TRUE(eventually([&] { return state().value("keyboardFocus").toBool(); }));
    typeKey(Qt::Key_A, kKeycodeA, kKeysymA, QStringLiteral("a"));
    ASSERT_TRUE(eventually([&] { return inputOf("session_handle_ui_key_event").size() >= 2; }));
    const auto keys = inputOf("session_handle_ui_key_event");
    ASSERT_EQ(keys.size(), 2u);
    EXPECT_EQ(keys[0]["args"], json({{"character", "a"}, {"usbHid", 4}, {"lockModes", 0}, {"downOrUp", true}}));
    EXPECT_EQ(keys[1]["args"]["usbHid"], 4);
    EXPECT_EQ(keys[1]["args"]["downOrUp"], false);
    EXPECT_EQ(peerState()["typed"], "a");
    EXPECT_TRUE(inputOf("session_enter_or_leave").empty());
}

TEST_F(PlainPeer, WithTheCoresInputSourceTheViewTellsOfEnteringAndSendsNoKey) {
    setInputSource("Input source 1");
    connect();
    QWidget* image = imageOf(app);
    ASSERT_NE(image, nullptr);
    enter(image, viewPoint(state(), QPoint(50, 50)));
    ASSERT_TRUE(eventually([&] { return !inputOf("session_enter_or_leave").empty(); }));
    EXPECT_EQ(inputOf("session_enter_or_leave")[0]["args"], json({{"enter", true}}));
    ASSERT_TRUE(eventually([&] { return state().value("keyboardFocus").toBool(); }));
    typeKey(Qt::Key_A, kKeycodeA, kKeysymA, QStringLiteral("a"));
    AppHarness::settle(300ms);
    EXPECT_TRUE(inputOf("session_handle_ui_key_event").empty());
    EXPECT_EQ(peerState()["typed"], "");
}

TEST_F(PlainPeer, AViewOnlySessionSendsNoInput) {
    connect();
    peerControl(
        {{"cmd", "emit"}, {"peer", kPeer}, {"event", {{"name", "sync_peer_option"}, {"k", "view-only"}, {"v", true}}}});
    AppHarness::settle(200ms);
    peerControl({{"cmd", "input"}, {"peer", kPeer}, {"clear", true}});
    QWidget* image = imageOf(app);
    ASSERT_NE(image, nullptr);
    const QPoint at = viewPoint(state(), QPoint(120, 80));
    enter(image, at);
    click(image, at);
    typeKey(Qt::Key_A, kKeycodeA, kKeysymA, QStringLiteral("a"));
    AppHarness::settle(300ms);
    for (const char* op : {"session_send_mouse", "session_handle_ui_key_event", "session_input_key"})
        EXPECT_TRUE(inputOf(op).empty()) << op;
    EXPECT_EQ(peerState()["cursor"]["x"], 0);
}

// A key and the left button held down at the peer when the session view can no longer see their
// releases: each way, both are up at the peer afterwards.
class HeldAtThePeer;
struct HeldCase {
    std::string name;
    // What the user or the App does while both are held.
    void (HeldAtThePeer::*act)();
};
void PrintTo(const HeldCase& c, std::ostream* os) { *os << c.name; }

class HeldAtThePeer : public PlainPeer, public ::testing::WithParamInterface<HeldCase> {
  public:
    // The session's error box, which takes the focus.
    void showBox() {
        peerControl({{"cmd", "emit"},
                     {"peer", kPeer},
                     {"event",
                      {{"name", "msgbox"},
                       {"type", "error"},
                       {"title", "Note"},
                       {"text", "X"},
                       {"link", ""},
                       {"hasRetry", "false"}}}});
        ASSERT_NE(app.waitForWidget<QPushButton>(1, "dialogButton:OK"), nullptr);
        ASSERT_TRUE(eventually([&] { return !state().value("keyboardFocus").toBool(); }));
    }
    void focusALineEdit() {
        auto* edit = new QLineEdit(app.window(1));
        edit->show();
        edit->setFocus();
        ASSERT_TRUE(eventually([&] { return !state().value("keyboardFocus").toBool(); }));
    }
    void disposeThePage() {
        ASSERT_TRUE(app.call(0, 1, "test_close", QJsonObject{{"id", kPeer}, {"closeSession", false}}).ok());
    }
    void moveTheTab() {
        const QString sessionId = state().value("sessionId").toString();
        ASSERT_TRUE(
            app.call(1, 0, "move_tab_to_new_window", "1," + QString(kPeer) + "," + sessionId + ",RemoteDesktop").ok());
        ASSERT_TRUE(app.waitForWidget<QWidget>(2, "testSessionView"));
        ASSERT_TRUE(eventually([&] { return app.find<QWidget>(1, "testSessionView") == nullptr; }));
    }
    void closeTheWindow() { app.windows().close(1); }
};

TEST_P(HeldAtThePeer, AreReleased) {
    setInputSource("Input source 2");
    connect();
    QWidget* image = imageOf(app);
    ASSERT_NE(image, nullptr);
    const QPoint at = viewPoint(state(), QPoint(200, 100));
    enter(image, at);
    QTest::mousePress(image->window()->windowHandle(), Qt::LeftButton, {}, image->mapTo(image->window(), at));
    ASSERT_TRUE(eventually([&] { return state().value("keyboardFocus").toBool(); }));
    keyEvent(QEvent::KeyPress, Qt::Key_A, kKeycodeA, kKeysymA, QStringLiteral("a"));
    ASSERT_TRUE(eventually([&] {
        const json peer = peerState();
        return peer["keys"] == json::array({"hid:4"}) && peer["buttons"] == json::array({"left"});
    })) << peerState().dump();
    (this->*GetParam().act)();
    EXPECT_TRUE(eventually([&] {
        const json peer = peerState();
        return peer["keys"].empty() && peer["buttons"].empty();
    })) << peerState().dump();
}

// clang-format off
INSTANTIATE_TEST_SUITE_P(SessionInput, HeldAtThePeer, ::testing::Values(
    HeldCase{.name = "aBoxTakesTheFocus", .act = &HeldAtThePeer::showBox},
    HeldCase{.name = "aLineEditTakesTheFocus", .act = &HeldAtThePeer::focusALineEdit},
    HeldCase{.name = "thePageIsDisposed", .act = &HeldAtThePeer::disposeThePage},
    HeldCase{.name = "theTabMovesToAnotherWindow", .act = &HeldAtThePeer::moveTheTab},
    HeldCase{.name = "theWindowCloses", .act = &HeldAtThePeer::closeTheWindow}),
    [](const auto& info) { return info.param.name; });
// clang-format on

class PhonePeer : public SessionInput {
  protected:
    PhonePeer() : SessionInput({{"peers", {{kPeer, {{"fps", 30}, {"platform", "Android"}}}}}}) {}
};

// A finger held on a phone's picture holds the left button there; a second finger that begins a
// pinch takes the gesture over and the button goes up.
TEST_F(PhonePeer, ALongPressThenAPinchLeavesNoButtonDown) {
    connect();
    ASSERT_TRUE(eventually([&] { return peerState()["buttons"].empty(); }));
    QWidget* image = imageOf(app);
    ASSERT_NE(image, nullptr);
    QWidget* root = image->window();
    QPointingDevice* device = testing::touchScreen();
    const QPoint first = image->mapTo(root, viewPoint(state(), QPoint(200, 100)));
    const QPoint second = first + QPoint(60, 0);
    QTest::touchEvent(root, device).press(0, first, root);
    ASSERT_TRUE(eventually([&] { return peerState()["buttons"] == json::array({"left"}); })) << peerState().dump();
    QTest::touchEvent(root, device).stationary(0).press(1, second, root);
    for (int step = 1; step <= 5; ++step)
        QTest::touchEvent(root, device)
            .move(0, first - QPoint(10 * step, 0), root)
            .move(1, second + QPoint(10 * step, 0), root);
    EXPECT_TRUE(eventually([&] { return peerState()["buttons"].empty(); })) << peerState().dump();
    QTest::touchEvent(root, device).release(0, first - QPoint(50, 0), root).release(1, second + QPoint(50, 0), root);
}

const std::string kJob = "%PDF-1.4 a page from the peer";

class PrintingPeer : public SessionInput {
  protected:
    PrintingPeer() : SessionInput(fixtureRoot()) {}
    static json fixtureRoot() {
        auto root = json::parse(R"({"printers": ["Front desk", "Back office", "Label maker"],
            "peers": {"123456789": {"steps": [{"on": "connected", "after_ms": 300, "printer_request": {"id": 42}}]}}})");
        root["peers"][kPeer]["steps"][0]["printer_request"]["data"] = kJob;
        return root;
    }
};

TEST_F(PrintingPeer, APrintJobOpensTheDialogAndOkAnswersWithTheChosenPrinter) {
    connect();
    auto* selected = app.waitForWidget<QRadioButton>(1, "printerAction:selected");
    ASSERT_NE(selected, nullptr) << app.objectNames(1).join(",").toStdString();
    app.savePng(1, "print-job");
    selected->click();
    auto* second = app.waitForWidget<QWidget>(1, "printerRow:Back office");
    ASSERT_NE(second, nullptr);
    QTest::mouseClick(second, Qt::LeftButton, {}, second->rect().center());
    auto* ok = app.waitForWidget<QPushButton>(1, "dialogButton:OK");
    ASSERT_NE(ok, nullptr);
    ok->click();
    ASSERT_TRUE(eventually([&] { return !inputOf("session_printer_response").empty(); }));

    const auto answers = inputOf("session_printer_response");
    ASSERT_EQ(answers.size(), 1u);
    const json& args = answers[0]["args"];
    EXPECT_EQ(args["id"], 42);
    EXPECT_EQ(args["printerName"], "Back office");
    // The core takes an answer only with the ID and the path it announced: the path is the job's.
    const std::string path = args["path"];
    std::ifstream job(path, std::ios::binary);
    EXPECT_EQ(std::string((std::istreambuf_iterator<char>(job)), std::istreambuf_iterator<char>()), kJob);
    EXPECT_EQ(answers[0]["session"], state().value("sessionId").toString().toStdString());
    AppHarness::settle(200ms);
    EXPECT_EQ(app.find<QWidget>(1, "printerAction:selected"), nullptr);

    // The file lives as long as the session.
    ASSERT_TRUE(app.call(0, 1, "test_close", QJsonObject{{"id", kPeer}}).ok());
    EXPECT_TRUE(eventually([&] { return !std::filesystem::exists(path); }));
}

}  // namespace
}  // namespace quillmar

// A session's input as a user gives it: the App's own remote-desktop window on the real core,
// whose simulated peer records what reaches it and acts on it; and a print job of the peer
// answered in its dialog. Where the page shows the picture is read from a grab of its window.

#include <gtest/gtest.h>

#include <QApplication>
#include <QEnterEvent>
#include <QJsonObject>
#include <QKeyEvent>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QTest>
#include <QWindow>

#include <filesystem>
#include <fstream>
#include <optional>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "libs/quillmar_wire/wire_abi.h"
#include "tests/ui/support/app_harness.h"
#include "tests/ui/support/core_fixture_file.h"
#include "tests/ui/support/painted_page.h"
#include "tests/ui/support/peer_control.h"
#include "tests/ui/support/touch_screen.h"
#include "ui/generated_bridge/symbol.h"

namespace quillmar {
namespace {

using namespace std::chrono_literals;
using nlohmann::json;
using testing::AppHarness;
using testing::eventually;
using testing::PaintedPage;

constexpr const char* kPeer = "123456789";

class SessionInput : public ::testing::Test {
  protected:
    explicit SessionInput(const json& fixtureRoot) : fixture(fixtureRoot) {}

    // Connects window 0 to the peer and waits for the session window's page to paint a frame.
    void connect() {
        ASSERT_TRUE(app.waitForVisible(0));
        const auto result = app.call(0, 0, "connect", QJsonObject{{"id", kPeer}});
        ASSERT_TRUE(result.ok()) << result.error.toStdString();
        ASSERT_TRUE(app.waitForWidget<QWidget>(1, "remotePage")) << app.objectNames(1).join(",").toStdString();
        ASSERT_TRUE(PaintedPage(app, 1).framesShown(1));
    }
    // The page's image view, and the point of the window where the canvas shows a peer point.
    QWidget* image() { return app.waitForWidget<QWidget>(1, "imagePaint"); }
    QPoint windowPoint(QPoint peer) { return PaintedPage(app, 1).pointOf(peer).value_or(QPoint(-1, -1)); }
    // The page's key focus scope has the keyboard focus.
    bool keyboardFocus() {
        QWidget* scope = app.find<QWidget>(1, "rawkeyFocusNode");
        return scope && QApplication::focusWidget() == scope;
    }
    // The session of the tab, as the core was given it.
    std::string sessionId() {
        const auto added = app.trace.callsOf("session_add_sync");
        return added.empty() ? std::string() : added[0]["args"].value("sessionId", "");
    }
    // Chooses the keyboard's input source as the keyboard menu does (main_set_input_source; its
    // answer goes to no window).
    void setInputSource(const std::string& source) {
        const bridge::SymbolLookup core = app.coreSymbols();
        auto bytes = reinterpret_cast<wire_uint_8_list* (*)(int32_t)>(core(QUILLMAR_SYMBOL_NEW_UINT_8_LIST));
        auto set = reinterpret_cast<void (*)(int64_t, wire_uint_8_list*, wire_uint_8_list*)>(
            core("wire_main_set_input_source"));
        ASSERT_TRUE(bytes && set);
        wire_uint_8_list* session = bytes(16);
        std::fill(session->ptr, session->ptr + 16, uint8_t(0));
        wire_uint_8_list* value = bytes(int32_t(source.size()));
        std::copy(source.begin(), source.end(), value->ptr);
        set(0, session, value);
        ASSERT_TRUE(eventually([&] { return !app.trace.callsOf("main_set_input_source").empty(); }));
    }
    json peerState() { return peers.state(kPeer); }
    // The input rows the peer received, in order.
    std::vector<testing::PeerCall> inputOf(const std::string& op) {
        std::vector<testing::PeerCall> rows;
        for (testing::PeerCall& row : peers.input(kPeer))
            if (row.op == op) rows.push_back(std::move(row));
        return rows;
    }

    testing::CoreFixtureFile fixture;
    AppHarness app;
    testing::PeerControl peers{app.coreSymbols()};
};

// The pointer comes over the session window at a point of it and moves there, as the window
// system reports it.
void enter(QWidget* root, QPoint at) {
    QWindow* window = root->windowHandle();
    const QPointF inWindow = at;
    QEnterEvent entered(inWindow, inWindow, window->mapToGlobal(inWindow));
    QCoreApplication::sendEvent(window, &entered);
    QTest::mouseMove(window, at);
}
void click(QWidget* root, QPoint at) {
    QTest::mousePress(root->windowHandle(), Qt::LeftButton, {}, at);
    QTest::mouseRelease(root->windowHandle(), Qt::LeftButton, {}, at);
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
    ASSERT_NE(image(), nullptr);
    QWidget* root = app.window(1);
    // What the connection sent (the move to the display's origin) is not the user's.
    AppHarness::settle(200ms);
    peers.input(kPeer, std::nullopt, true);
    const QPoint peerPoint(200, 100);
    const QPoint at = windowPoint(peerPoint);
    enter(root, at);
    click(root, at);
    ASSERT_TRUE(eventually([&] { return inputOf("session_send_mouse").size() >= 3; }));
    AppHarness::settle(100ms);

    std::vector<std::string> texts;
    for (const testing::PeerCall& row : inputOf("session_send_mouse")) texts.push_back(row.args["msg"]);
    ASSERT_EQ(texts.size(), 3u) << ::testing::PrintToString(texts);
    EXPECT_EQ(texts[0], R"({"buttons":"","type":"","x":"200","y":"100"})");
    EXPECT_EQ(texts[1], R"({"buttons":"left","type":"down","x":"0","y":"0"})");
    EXPECT_EQ(texts[2], R"({"buttons":"left","type":"up","x":"0","y":"0"})");
    const json peer = peerState();
    EXPECT_EQ(peer["cursor"]["x"], 200);
    EXPECT_EQ(peer["cursor"]["y"], 100);
    EXPECT_EQ(peer["buttons"], json::array());

    // A later frame shows the peer's cursor there: white on the peer's blue.
    PaintedPage painted(app, 1);
    EXPECT_TRUE(eventually([&] { return painted.colourAt(peerPoint + QPoint(2, 2)) == "#ffffff"; }));
    EXPECT_EQ(painted.colourAt(peerPoint + QPoint(-3, 2)), "#3366cc");
    app.savePng(1, "peer-cursor");
}

TEST_F(PlainPeer, AKeyWithTheUserInterfacesInputSourceReachesThePeerByItsHidUsage) {
    setInputSource("Input source 2");
    connect();
    ASSERT_TRUE(eventually([&] { return keyboardFocus(); }));
    typeKey(Qt::Key_A, kKeycodeA, kKeysymA, QStringLiteral("a"));
    ASSERT_TRUE(eventually([&] { return inputOf("session_handle_ui_key_event").size() >= 2; }));
    const auto keys = inputOf("session_handle_ui_key_event");
    ASSERT_EQ(keys.size(), 2u);
    EXPECT_EQ(keys[0].args, json({{"character", "a"}, {"usbHid", 4}, {"lockModes", 0}, {"downOrUp", true}}));
    EXPECT_EQ(keys[1].args["usbHid"], 4);
    EXPECT_EQ(keys[1].args["downOrUp"], false);
    EXPECT_EQ(peerState()["typed"], "a");
    EXPECT_TRUE(inputOf("session_enter_or_leave").empty());
}

TEST_F(PlainPeer, WithTheCoresInputSourceTheViewTellsOfEnteringAndSendsNoKey) {
    setInputSource("Input source 1");
    connect();
    ASSERT_NE(image(), nullptr);
    enter(app.window(1), windowPoint(QPoint(50, 50)));
    ASSERT_TRUE(eventually([&] { return !inputOf("session_enter_or_leave").empty(); }));
    EXPECT_EQ(inputOf("session_enter_or_leave")[0].args, json({{"enter", true}}));
    ASSERT_TRUE(eventually([&] { return keyboardFocus(); }));
    typeKey(Qt::Key_A, kKeycodeA, kKeysymA, QStringLiteral("a"));
    AppHarness::settle(300ms);
    EXPECT_TRUE(inputOf("session_handle_ui_key_event").empty());
    EXPECT_EQ(peerState()["typed"], "");
}

TEST_F(PlainPeer, AViewOnlySessionSendsNoInput) {
    connect();
    peers.sendEvent(kPeer, {{"name", "sync_peer_option"}, {"k", "view-only"}, {"v", true}});
    AppHarness::settle(200ms);
    peers.input(kPeer, std::nullopt, true);
    ASSERT_NE(image(), nullptr);
    const QPoint at = windowPoint(QPoint(120, 80));
    enter(app.window(1), at);
    click(app.window(1), at);
    typeKey(Qt::Key_A, kKeycodeA, kKeysymA, QStringLiteral("a"));
    AppHarness::settle(300ms);
    for (const char* op : {"session_send_mouse", "session_handle_ui_key_event", "session_input_key"})
        EXPECT_TRUE(inputOf(op).empty()) << op;
    EXPECT_EQ(peerState()["cursor"]["x"], 0);
}

// A key and the left button held down at the peer when the session page can no longer see their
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
        peers.sendEvent(kPeer, {{"name", "msgbox"},
                                {"type", "error"},
                                {"title", "Note"},
                                {"text", "X"},
                                {"link", ""},
                                {"hasRetry", "false"}});
        ASSERT_NE(app.waitForWidget<QPushButton>(1, "dialogButton:OK"), nullptr);
        ASSERT_TRUE(eventually([&] { return !keyboardFocus(); }));
    }
    void focusALineEdit() {
        auto* edit = new QLineEdit(app.window(1));
        edit->show();
        edit->setFocus();
        ASSERT_TRUE(eventually([&] { return !keyboardFocus(); }));
    }
    // The tab goes and leaves its session open, as a tab handed over to another window does.
    void disposeThePage() {
        ASSERT_TRUE(app.call(0, 1, "get_cached_session_data", QJsonObject{{"id", kPeer}, {"close", true}}).ok());
        ASSERT_TRUE(eventually([&] { return app.find<QWidget>(1, "remotePage") == nullptr; }));
        ASSERT_TRUE(testing::waitForEmptiedWindow(app, 1));
    }
    void moveTheTab() {
        ASSERT_TRUE(app.call(1, 0, "move_tab_to_new_window",
                             "1," + QString(kPeer) + "," + QString::fromStdString(sessionId()) + ",RemoteDesktop")
                        .ok());
        ASSERT_TRUE(app.waitForWidget<QWidget>(2, "remotePage"));
        ASSERT_TRUE(eventually([&] { return app.find<QWidget>(1, "remotePage") == nullptr; }));
    }
    void closeTheWindow() { app.windows().close(1); }
};

TEST_P(HeldAtThePeer, AreReleased) {
    setInputSource("Input source 2");
    connect();
    ASSERT_NE(image(), nullptr);
    QWidget* root = app.window(1);
    const QPoint at = windowPoint(QPoint(200, 100));
    enter(root, at);
    QTest::mousePress(root->windowHandle(), Qt::LeftButton, {}, at);
    ASSERT_TRUE(eventually([&] { return keyboardFocus(); }));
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
    ASSERT_NE(image(), nullptr);
    QWidget* root = app.window(1);
    QPointingDevice* device = testing::touchScreen();
    const QPoint first = windowPoint(QPoint(200, 100));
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
    const json& args = answers[0].args;
    EXPECT_EQ(args["id"], 42);
    EXPECT_EQ(args["printerName"], "Back office");
    // The core takes an answer only with the ID and the path it announced: the path is the job's.
    const std::string path = args["path"];
    std::ifstream job(path, std::ios::binary);
    EXPECT_EQ(std::string((std::istreambuf_iterator<char>(job)), std::istreambuf_iterator<char>()), kJob);
    EXPECT_EQ(answers[0].session, sessionId());
    AppHarness::settle(200ms);
    EXPECT_EQ(app.find<QWidget>(1, "printerAction:selected"), nullptr);

    // The file lives as long as the session.
    ASSERT_TRUE(testing::closeTab(app, 1, kPeer));
    EXPECT_TRUE(eventually([&] { return !std::filesystem::exists(path); }));
    EXPECT_TRUE(testing::waitForEmptiedWindow(app, 1));
}

}  // namespace
}  // namespace quillmar

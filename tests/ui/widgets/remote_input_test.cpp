// A remote page's input wiring, driven by the window system's events: keys stay with the
// session (no shortcut, no move of the focus), a press takes the keyboard focus before the
// session sees it, the pointer entering and leaving the image tells the session, and mouse,
// wheel and touch events become the peer's input. The pages run over the recording core.

#include "ui/common/widgets/remote_input.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QJsonObject>
#include <QLineEdit>
#include <QPushButton>
#include <QShortcut>
#include <QSpontaneKeyEvent>
#include <QTest>
#include <QWheelEvent>

#include <algorithm>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "platform/wake_lock/recording_backend.h"
#include "tests/ui/desktop/session_pages_support.h"
#include "tests/ui/support/touch_screen.h"
#include "ui/common/shell_window.h"
#include "ui/desktop/pages/remote_page.h"
#include "ui/desktop/pages/view_camera_page.h"
#include "ui/desktop/widgets/remote_toolbar_state.h"
#include "ui/models/canvas_model.h"
#include "ui/models/cursor_model.h"
#include "ui/models/ffi.h"
#include "ui/models/ffi_model.h"
#include "ui/models/input_model.h"
#include "ui/utils/instance_registry.h"

namespace {

using namespace quillmar;
using quillmar::testing::SessionPagesTest;

// The peer's one display, of 800 x 600.
const std::string kDisplay = R"([{"x":0,"y":0,"width":800,"height":600}])";

// A window with a running session page over most of it, a button beside it (the next stop of the
// focus chain) and a window shortcut, Ctrl+S.
class SessionViewTest : public SessionPagesTest {
  protected:
    // A remote-desktop page or a camera page; the keyboard goes to the session through the user
    // interface ("Input source 2") or the core captures it ("Input source 1").
    explicit SessionViewTest(bool camera = false, std::string inputSource = "Input source 2")
        : m_camera(camera), m_inputSource(std::move(inputSource)) {}

    void SetUp() override {
        script.inputSource = m_inputSource;
        common::ShellWindow& shell = common::ShellWindow::of(*instance);
        shell.stateGlobal().getInputSource(shell.core(), true);
        neighbour = new QPushButton(QStringLiteral("Beside"), &root);
        neighbour->setGeometry(1100, 700, 100, 40);
        neighbour->show();
        shortcut = new QShortcut(QKeySequence(Qt::CTRL | Qt::Key_S), &root);
        QObject::connect(shortcut, &QShortcut::activated, [this] { ++shortcuts; });
        desktop::SessionPageParams params{.id = QStringLiteral("456"),
                                          .barState = std::make_shared<toolbar::ToolbarState>(*instance),
                                          .launch = {},
                                          .tabController = nullptr,
                                          .wakeLock = &m_wakeLock};
        if (m_camera)
            page = new desktop::ViewCameraPage(*instance, std::move(params), &root);
        else
            page = new desktop::RemotePage(*instance, std::move(params), &root);
        page->setGeometry(0, 0, 1000, 700);
        page->show();
        root.activateWindow();
        QApplication::setActiveWindow(&root);
        settle();
        // The page runs: the Windows peer's description and its first frame.
        event(quillmar::testing::peerInfo(kDisplay, "0", R"("platform":"Windows")"));
        firstFrame();
        // Every test starts with the pointer outside the image. Qt drops a move to where the
        // pointer already is (as the last test may have left it), so it moves twice.
        QTest::mouseMove(neighbour, QPoint(5, 5));
        QTest::mouseMove(neighbour, QPoint(6, 6));
        settle();
        // The page's image: at (100, 50), unscaled, over the 800 x 600 display.
        model::FFI& session = page->ffi();
        session.ffiModel->rect = QRectF(0, 0, 800, 600);
        session.canvasModel->windowSize = [] { return QSizeF(1000, 700); };
        session.canvasModel->update(100, 50, 1.0);
        session.cursorModel->displayOriginX = 0;
        session.cursorModel->displayOriginY = 0;
        m_sid = page->sessionId().toString(QUuid::WithoutBraces).toStdString();
        m_seen = script.calls.size();
    }

    // The widget the page's pointer regions wrap: the painted image.
    QWidget* image() const { return page->findChild<QWidget*>(QStringLiteral("imageSurface")); }
    model::FFI& session() const { return page->ffi(); }

    // The calls of the page's session since the last look, as "op arg arg ...", leaving out
    // the session ID that each carries first.
    std::vector<std::string> calls() {
        settle();
        std::vector<std::string> out;
        for (; m_seen < script.calls.size(); ++m_seen) {
            const auto& call = script.calls[m_seen];
            if (call.args.empty() || call.args[0] != m_sid) continue;
            std::string line = call.op;
            for (std::size_t i = 1; i < call.args.size(); ++i) line += " " + call.args[i];
            out.push_back(line);
        }
        return out;
    }
    std::vector<std::string> callsOf(const std::string& op) {
        std::vector<std::string> out;
        for (const std::string& line : calls())
            if (line.rfind(op, 0) == 0) out.push_back(line);
        return out;
    }

    // The page goes as its tab closes, handing its session over (`keep`) or closing it; true once
    // its dispose has run to its end.
    bool disposePage(bool keep) {
        if (keep) instance->component<desktop::RemoteCloseSessionOnDispose>().keepSession(QStringLiteral("456"));
        delete page;
        page = nullptr;
        for (int i = 0; i < 10; ++i) {
            settle();
            timers.advance(1000);
        }
        return !instance->component<utils::InstanceRegistry>().isRegistered(QStringLiteral("456"));
    }

    QPushButton* neighbour = nullptr;
    QShortcut* shortcut = nullptr;
    int shortcuts = 0;
    desktop::SessionPageBase* page = nullptr;

  private:
    // The first frame of the display, in one colour.
    void firstFrame() {
        std::vector<uint8_t> bytes;
        for (int i = 0; i < 800 * 600; ++i) bytes.insert(bytes.end(), {0x33, 0x66, 0xcc, 0xff});
        script.frames[0] = bytes;
        script.post(core::SessionStreamItem::rgba(0));
        settle();
        timers.advance(100);
        settle();
    }

    bool m_camera;
    std::string m_inputSource;
    std::string m_sid;  // the page's session, which may close and go
    std::size_t m_seen = 0;
    ::platform::wake_lock::WakeLock m_wakeLock{std::make_shared<::platform::wake_lock::RecordingBackend>()};
};

TEST_F(SessionViewTest, TheViewTakesTheKeyboardFocusWhenShown) {
    EXPECT_EQ(QApplication::focusWidget(), page->focusNode());
    EXPECT_TRUE(page->focusNode()->hasFocus());
}

struct KeyCase {
    std::string name;
    Qt::Key key;
    Qt::KeyboardModifiers modifiers = Qt::NoModifier;
    std::vector<std::string> sent;
};
void PrintTo(const KeyCase& c, std::ostream* os) { *os << c.name; }

class SessionKeys : public SessionViewTest, public ::testing::WithParamInterface<KeyCase> {};

// Offscreen keys carry no keyboard position, so each is sent with usage 0.
TEST_P(SessionKeys, GoToTheSessionAndNowhereElse) {
    const KeyCase& c = GetParam();
    QTest::keyClick(QApplication::focusWidget(), c.key, c.modifiers);
    EXPECT_EQ(callsOf("session_handle_ui_key_event"), c.sent);
    EXPECT_EQ(QApplication::focusWidget(), page->focusNode());
    EXPECT_EQ(shortcuts, 0);
}

// clang-format off
INSTANTIATE_TEST_SUITE_P(Keys, SessionKeys, ::testing::Values(
    KeyCase{.name = "Tab", .key = Qt::Key_Tab,
            .sent = {"session_handle_ui_key_event  0 0 true", "session_handle_ui_key_event  0 0 false"}},
    KeyCase{.name = "Backtab", .key = Qt::Key_Backtab, .modifiers = Qt::ShiftModifier,
            .sent = {"session_handle_ui_key_event  0 0 true", "session_handle_ui_key_event  0 0 true",
                     "session_handle_ui_key_event  0 0 false", "session_handle_ui_key_event  0 0 false"}},
    KeyCase{.name = "WindowShortcut", .key = Qt::Key_S, .modifiers = Qt::ControlModifier,
            .sent = {"session_handle_ui_key_event  0 0 true", "session_handle_ui_key_event s 0 0 true",
                     "session_handle_ui_key_event s 0 0 false", "session_handle_ui_key_event  0 0 false"}}),
    [](const auto& info) { return info.param.name; });
// clang-format on

// A focusable control inside the scope: Tab, which it leaves, goes to the session and not along
// the focus chain.
TEST_F(SessionViewTest, TabFromAControlInsideTheScopeStaysThere) {
    auto* body = new QWidget;
    auto* inner = new QPushButton(QStringLiteral("Inner"), body);
    widgets::RawKeyFocusScope scope(session().weak_from_this(), {}, body, &root);
    scope.setGeometry(0, 0, 200, 100);
    scope.show();
    inner->setFocus();
    settle();
    QTest::keyClick(inner, Qt::Key_Tab);
    QTest::keyClick(inner, Qt::Key_Backtab, Qt::ShiftModifier);
    EXPECT_EQ(QApplication::focusWidget(), inner);
    EXPECT_EQ(callsOf("session_handle_ui_key_event").size(), 6U);
}

// A key held down when the focus goes elsewhere (its release goes there): the session sends its
// up at once, and only once.
struct FocusLossCase {
    std::string name;
    // Moves the focus away from the scope: to the button beside it or to the line edit inside it.
    std::function<void(QWidget* beside, QWidget* inside)> takeFocus;
};
void PrintTo(const FocusLossCase& c, std::ostream* os) { *os << c.name; }

class HeldKeyFocusLoss : public SessionViewTest, public ::testing::WithParamInterface<FocusLossCase> {};

TEST_P(HeldKeyFocusLoss, SendsTheUpOfTheHeldKey) {
    auto* body = new QWidget;
    auto* edit = new QLineEdit(body);
    widgets::RawKeyFocusScope scope(session().weak_from_this(), {}, body, &root);
    scope.setGeometry(0, 0, 200, 100);
    scope.show();
    scope.setFocus();
    settle();
    QTest::keyPress(&scope, Qt::Key_A);
    EXPECT_EQ(callsOf("session_handle_ui_key_event"),
              std::vector<std::string>{"session_handle_ui_key_event a 0 0 true"});
    GetParam().takeFocus(neighbour, edit);
    settle();
    EXPECT_EQ(callsOf("session_handle_ui_key_event"),
              std::vector<std::string>{"session_handle_ui_key_event  0 0 false"});
    scope.setFocus();
    neighbour->setFocus();
    settle();
    EXPECT_EQ(callsOf("session_handle_ui_key_event"), std::vector<std::string>{});
}

// clang-format off
INSTANTIATE_TEST_SUITE_P(Keys, HeldKeyFocusLoss, ::testing::Values(
    FocusLossCase{.name = "toAWidgetBeside", .takeFocus = [](QWidget* beside, QWidget*) { beside->setFocus(); }},
    FocusLossCase{.name = "toALineEditInsideTheScope", .takeFocus = [](QWidget*, QWidget* edit) { edit->setFocus(); }},
    FocusLossCase{.name = "toAnotherWindow", .takeFocus = [](QWidget*, QWidget*) {
        auto* other = new QWidget;
        other->setAttribute(Qt::WA_DeleteOnClose);
        other->show();
        other->activateWindow();
        QApplication::setActiveWindow(other);
        other->close(); }}),
    [](const auto& info) { return info.param.name; });
// clang-format on

TEST_F(SessionViewTest, ClosingTheTabReleasesTheHeldKey) {
    QTest::keyPress(QApplication::focusWidget(), Qt::Key_A);
    calls();
    EXPECT_TRUE(disposePage(true));
    const std::vector<std::string> sent = calls();
    EXPECT_NE(std::find(sent.begin(), sent.end(), "session_handle_ui_key_event  0 0 false"), sent.end())
        << ::testing::PrintToString(sent);
}

TEST_F(SessionViewTest, OutsideTheViewTheShortcutStillWorks) {
    neighbour->setFocus();
    settle();
    QTest::keyClick(neighbour, Qt::Key_S, Qt::ControlModifier);
    EXPECT_EQ(shortcuts, 1);
    EXPECT_EQ(callsOf("session_handle_ui_key_event"), std::vector<std::string>{});
}

// The mouse is over the image (which gives the view the focus), then the user goes to the
// button with the keyboard.
class PressFocus : public SessionViewTest {
  protected:
    explicit PressFocus(bool camera = false) : SessionViewTest(camera) {}
    void SetUp() override {
        SessionViewTest::SetUp();
        QTest::mouseMove(image(), QPoint(150, 100));
        settle();
        neighbour->setFocus();
        settle();
        ASSERT_EQ(QApplication::focusWidget(), neighbour);
        calls();
    }
};

TEST_F(PressFocus, AMousePressTakesTheFocusAndReachesTheSession) {
    QTest::mousePress(image(), Qt::LeftButton, Qt::NoModifier, QPoint(150, 100));
    EXPECT_EQ(QApplication::focusWidget(), page->focusNode());
    EXPECT_EQ(callsOf("session_send_mouse"),
              std::vector<std::string>{R"(session_send_mouse {"buttons":"left","type":"down","x":"0","y":"0"})"});
    QTest::mouseRelease(image(), Qt::LeftButton, Qt::NoModifier, QPoint(150, 100));
}

class CameraPressFocus : public PressFocus {
  protected:
    CameraPressFocus() : PressFocus(true) {}
};

TEST_F(CameraPressFocus, AMousePressOnlyTakesTheFocus) {
    QTest::mousePress(image(), Qt::LeftButton, Qt::NoModifier, QPoint(150, 100));
    QTest::mouseMove(image(), QPoint(300, 200));
    QTest::mouseRelease(image(), Qt::LeftButton, Qt::NoModifier, QPoint(300, 200));
    EXPECT_EQ(QApplication::focusWidget(), page->focusNode());
    EXPECT_FALSE(session().inputModel->pendingCoordsFetch);
    EXPECT_EQ(calls(), std::vector<std::string>{});
}

// What the session had seen of a press when the page's press handler ran.
struct AtPress {
    int calls = 0;
    bool modelSawThePress = false;
};

// Qt gives a clicked view the focus before it delivers the press, so the order is seen from the
// page's handler itself.
TEST_F(SessionViewTest, ThePagesPressHandlerRunsBeforeTheSessionSeesThePress) {
    model::InputModel& input = *session().inputModel;
    std::vector<AtPress> atPress;
    widgets::PointerRegionHandlers handlers;
    handlers.onPointerDown = [&](const quillmar::platform::input::PointerEventData&) {
        atPress.push_back({static_cast<int>(atPress.size()) + 1, input.pendingCoordsFetch});
    };
    auto* child = new QWidget;
    widgets::RawPointerMouseRegion desktop(session().weak_from_this(), child, handlers, std::nullopt, &root);
    desktop.setGeometry(0, 0, 300, 300);
    desktop.show();
    QTest::mousePress(child, Qt::LeftButton, Qt::NoModifier, QPoint(150, 100));
    ASSERT_EQ(atPress.size(), 1U);
    EXPECT_FALSE(atPress[0].modelSawThePress);
    EXPECT_TRUE(input.pendingCoordsFetch);
    QTest::mouseRelease(child, Qt::LeftButton, Qt::NoModifier, QPoint(150, 100));
    EXPECT_FALSE(input.pendingCoordsFetch);

    auto* cameraChild = new QWidget;
    widgets::CameraRawPointerMouseRegion camera(session().weak_from_this(), cameraChild, handlers, &root);
    camera.setGeometry(0, 0, 300, 300);
    camera.show();
    camera.raise();
    QTest::mousePress(cameraChild, Qt::LeftButton, Qt::NoModifier, QPoint(150, 100));
    QTest::mouseRelease(cameraChild, Qt::LeftButton, Qt::NoModifier, QPoint(150, 100));
    ASSERT_EQ(atPress.size(), 2U);
    EXPECT_FALSE(input.pendingCoordsFetch);
}

// The pointer entering the image makes the session the core's current one; leaving it moves the
// peer's mouse to the nearest edge (with the keyboard permission) and tells the session.
class EnterLeave : public SessionViewTest {
  protected:
    EnterLeave() : SessionViewTest(false, "Input source 1") {}
};

TEST_F(EnterLeave, EnteringTheImageTellsTheSessionAndTakesTheFocus) {
    neighbour->setFocus();
    settle();
    QTest::mouseMove(image(), QPoint(150, 100));
    EXPECT_EQ(calls(), (std::vector<std::string>{"session_enter_or_leave true", "set_cur_session_id",
                                                 R"(session_send_mouse {"buttons":"","type":"","x":"49","y":"21"})"}));
    EXPECT_TRUE(page->cursorOverImage().value());
    EXPECT_EQ(QApplication::focusWidget(), page->focusNode());
}

TEST_F(EnterLeave, LeavingMovesThePeersMouseToTheEdgeFirst) {
    QTest::mouseMove(image(), QPoint(150, 100));
    QTest::mouseMove(image(), QPoint(160, 110));
    calls();
    QTest::mouseMove(neighbour, QPoint(10, 10));
    EXPECT_EQ(calls(), (std::vector<std::string>{R"(session_send_mouse {"buttons":"","type":"","x":"59","y":"0"})",
                                                 "session_enter_or_leave false"}));
    EXPECT_FALSE(page->cursorOverImage().value());
}

TEST_F(EnterLeave, WithoutTheKeyboardPermissionLeavingOnlyTellsTheSession) {
    QTest::mouseMove(image(), QPoint(150, 100));
    session().ffiModel->setPermissions({{QStringLiteral("keyboard"), false}});
    calls();
    QTest::mouseMove(neighbour, QPoint(10, 10));
    EXPECT_EQ(calls(), std::vector<std::string>{"session_enter_or_leave false"});
}

TEST_F(EnterLeave, ClosingTheViewLeavesBeforeTheSessionCloses) {
    calls();
    ASSERT_TRUE(disposePage(false));
    const std::vector<std::string> sent = calls();
    // The leave comes first but for the release of the page's textures, which its dispose starts
    // before it (and which never touches the input), and before the session's close.
    const auto leave = std::find(sent.begin(), sent.end(), "session_enter_or_leave false");
    ASSERT_NE(leave, sent.end()) << ::testing::PrintToString(sent);
    for (auto before = sent.begin(); before != leave; ++before)
        EXPECT_EQ(before->rfind("session_register_pixelbuffer_texture", 0), 0u) << *before;
    EXPECT_NE(std::find(leave, sent.end(), "session_close"), sent.end());
}

struct WheelCase {
    std::string name;
    std::vector<Qt::ScrollPhase> phases;
    QPoint pixelDelta;
    QPoint angleDelta;
    std::vector<std::string> sent;
};
void PrintTo(const WheelCase& c, std::ostream* os) { *os << c.name; }

class Wheel : public SessionViewTest, public ::testing::WithParamInterface<WheelCase> {};

// The wheel's records reach the session by their kind: notches as wheel steps, a touchpad's
// phases as a trackpad gesture.
TEST_P(Wheel, ReachesTheSession) {
    const WheelCase& c = GetParam();
    const QPointF at(150, 100);
    for (Qt::ScrollPhase phase : c.phases) {
        QWheelEvent wheel(at, image()->mapToGlobal(at), c.pixelDelta, c.angleDelta, Qt::NoButton, Qt::NoModifier, phase,
                          false);
        // As the window system delivers it (sendEvent would make it synthetic, which Qt does not
        // pass on from the image to the region).
        QSpontaneKeyEvent::setSpontaneous(&wheel);
        qApp->notify(image(), &wheel);
    }
    EXPECT_EQ(calls(), c.sent);
}

// The fingers' 10 px on the touchpad reach a Windows peer as 25.
// clang-format off
INSTANTIATE_TEST_SUITE_P(Events, Wheel, ::testing::Values(
    WheelCase{.name = "NotchTowardTheUser", .phases = {Qt::NoScrollPhase}, .pixelDelta = {}, .angleDelta = {0, -120},
              .sent = {R"(session_send_mouse {"type":"wheel","x":"0","y":"-1"})"}},
    WheelCase{.name = "NotchAway", .phases = {Qt::NoScrollPhase}, .pixelDelta = {}, .angleDelta = {0, 120},
              .sent = {R"(session_send_mouse {"type":"wheel","x":"0","y":"1"})"}},
    WheelCase{.name = "TouchpadGesture", .phases = {Qt::ScrollBegin, Qt::ScrollUpdate, Qt::ScrollEnd},
              .pixelDelta = {0, -10}, .angleDelta = {0, -120},
              .sent = {R"(session_send_mouse {"type":"trackpad","x":"0","y":"25"})",
                       R"(session_send_pointer {"k":"touch","v":{"t":"scale","v":0}})"}}),
    [](const auto& info) { return info.param.name; });
// clang-format on

// Qt synthesizes some mouse events with no window position (-1, -1): the region places them by
// their position in the view.
TEST_F(SessionViewTest, AHoverWithoutAWindowPositionIsPlacedByTheView) {
    QTest::mouseMove(image(), QPoint(150, 100));
    calls();
    const QPointF at(160, 110);
    QMouseEvent hover(QEvent::MouseMove, at, QPointF(-1, -1), image()->mapToGlobal(at), Qt::NoButton, Qt::NoButton,
                      Qt::NoModifier);
    QSpontaneKeyEvent::setSpontaneous(&hover);
    qApp->notify(image(), &hover);
    EXPECT_EQ(calls(), std::vector<std::string>{R"(session_send_mouse {"buttons":"","type":"","x":"59","y":"31"})"});
}

TEST_F(SessionViewTest, TheRegionsCursorShowsUnlessTheSessionIsViewOnly) {
    auto* child = new QWidget;
    widgets::RawPointerMouseRegion region(session().weak_from_this(), child, {}, QCursor(Qt::CrossCursor), &root);
    EXPECT_TRUE(region.testAttribute(Qt::WA_SetCursor));
    EXPECT_EQ(region.cursor().shape(), Qt::CrossCursor);
    session().ffiModel->viewOnly = true;
    session().ffiModel->notifyListeners();
    EXPECT_FALSE(region.testAttribute(Qt::WA_SetCursor));
    widgets::RawPointerMouseRegion plain(session().weak_from_this(), new QWidget, {}, std::nullopt, &root);
    EXPECT_FALSE(plain.testAttribute(Qt::WA_SetCursor));
}

class CameraView : public SessionViewTest {
  protected:
    CameraView() : SessionViewTest(true) {}
};

// A camera's picture larger than the view follows the pointer; nothing goes to the peer.
TEST_F(CameraView, AHoverOnlyMovesAScrollAutoCanvas) {
    model::CanvasModel& canvas = *session().canvasModel;
    canvas.size = QSizeF(400, 300);
    canvas.update(0, 0, 1.0);
    QTest::mouseMove(image(), QPoint(300, 200));
    QTest::mouseMove(image(), QPoint(310, 210));
    EXPECT_LT(canvas.x, 0);
    EXPECT_LT(canvas.y, 0);
    EXPECT_EQ(callsOf("session_send_mouse"), std::vector<std::string>{});
}

class TouchScreen : public SessionViewTest {
  protected:
    void SetUp() override {
        SessionViewTest::SetUp();
        device = quillmar::testing::touchScreen();
    }
    QPointingDevice* device = nullptr;
};

// A finger on the image takes the keyboard focus at once and clicks once no second tap can come.
TEST_F(TouchScreen, ATapTakesTheFocusAndClicks) {
    neighbour->setFocus();
    settle();
    const QPoint at = image()->mapTo(&root, QPoint(150, 100));
    QTest::touchEvent(&root, device).press(0, at, &root);
    settle();
    EXPECT_EQ(QApplication::focusWidget(), page->focusNode());
    QTest::touchEvent(&root, device).release(0, at, &root);
    settle();
    timers.advance(300);
    EXPECT_EQ(callsOf("session_send_mouse"),
              (std::vector<std::string>{R"(session_send_mouse {"x":"50","y":"50"})",
                                        R"(session_send_mouse {"type":"down","buttons":"left"})",
                                        R"(session_send_mouse {"type":"up","buttons":"left"})"}));
}

}  // namespace

// Pointer input of a session: the mouse, wheel, trackpad and touch messages the core receives for
// the events of the session view, compared as the texts sent.

#include <gtest/gtest.h>

#include <QWheelEvent>

#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "platform/input/pointer_translator.h"
#include "tests/ui/models/support/session_fixture.h"
#include "tests/ui/support/run_task.h"
#include "ui/models/canvas_model.h"
#include "ui/models/cursor_model.h"
#include "ui/models/ffi.h"
#include "ui/models/ffi_model.h"
#include "ui/models/input_model.h"
#include "ui/models/remote_window_coords.h"
#include "ui/utils/spawn.h"

namespace {

using namespace quillmar;
using model::InputModel;
using model::MouseButtons;
using model::ScrollStyle;
using platform::input::PointerDeviceKind;
using platform::input::PointerEventData;
using platform::input::PointerEventType;
using quillmar::testing::SessionTest;

// The fixture is named ahead of its definition because an Action takes it by reference. Cases are
// plain data, built before any session exists: a step's Action later drives the fixture's input
// model, its peer events or its timers, and sent() then returns what that added to the scripted
// core's call log. setUpSession has to run before any Action, since the Actions reach through ffi
// and sent() counts from the position it records.
class PointerFixture;
using Action = std::function<void(PointerFixture&)>;

// One thing the user (or the peer, or time) does, and the messages the core gets for it: each
// "mouse " or "pointer " and the text sent with session_send_mouse or session_send_pointer.
struct Step {
    // May do several things at once; whatever they cause together is compared as one list.
    Action act;
    // The complete list in order. An empty list asserts that nothing was sent, so an extra message
    // fails a step just as a missing one does.
    std::vector<std::string> sends;
};

// The session a case runs in. Positions of the steps are in the view's coordinates; the events
// carry them in the window's, as the view's pointer region delivers them.
struct Session {
    // The peer's platform, which changes both mapping and scaling. On a desktop 1000 wide, a hover
    // at x 1003 becomes 999 for the default here and 1000 for "Windows".
    QString platform = QStringLiteral("Mac OS");
    // Matters for a phone's back button: a 1.3.7 peer gets "right", a 1.3.8 peer gets "back".
    QString version = QStringLiteral("1.4.0");
    // The peer's desktop rectangle. Its origin is added to the mapped position, so with left 1920
    // an image position of 200 is sent as 2120.
    QRectF rect{0, 0, 1000, 800};
    // View units per peer pixel; positions are divided by it. At 0.5 a hover at x 996 is sent as
    // 1992, while y 797.5, close to the lower edge of an 800 high view, gives 1595 and is sent as
    // 1596.
    double scale = 1;
    // Where the image starts in the view; it is subtracted before scaling. With (-100, 20) a hover
    // at (100, 50) lies at (200, 30) in the image.
    QPointF canvasOffset{0, 0};
    QSizeF view{1000, 800};
    ScrollStyle scrollStyle = ScrollStyle::scrollauto;
    // Shares of the image's size, not pixels and not shares of the overflow. With 0.25 of a 2000
    // wide image, 500 is added, so x 100 is sent as 600.
    QPointF scroll{0, 0};
    bool camera = false;
    bool viewOnly = false;
    bool keyboard = true;
    // Multiplies trackpad deltas before they are cut to whole steps. With factor 2 on a Windows
    // peer, whose deltas also grow by 2.5, a pan of 0.3 makes 1.5 and is sent as 1, and a pan of 1
    // is sent as 5.
    double trackpadSpeedFactor = 1;
    // This window's frame (none: it cannot be read), and another remote window of this process
    // answered to the first move of a drag.
    std::optional<QRectF> ownFrame{};
    // Handed over as JSON, the form in which the input model gets the answer. It has an effect
    // only together with ownFrame: without that frame a drag out of the view sends nothing.
    std::optional<model::RemoteWindowCoords> otherWindow{};
};

struct PointerCase {
    std::string label;
    // Cases name just the fields that differ from the defaults. They use designated initializers,
    // which must follow the order of declaration, so moving a field of Session or of this struct
    // can stop the cases from compiling.
    Session session{};
    std::vector<Step> steps;
};

// Base of the table-driven cases and of the single tests below. It puts a session into a known
// state, builds pointer events for it and reads back the sends through a moving position in
// script.calls, so that a message is reported once.
class PointerFixture : public SessionTest {
  public:
    // Writes the case's values straight into the models instead of going through layout or peer
    // messages, so a case can combine values freely. start() comes first because everything after
    // it dereferences ffi.
    void setUpSession(const Session& s) {
        start();
        ffi->ffiModel->pi->platform = s.platform;
        ffi->ffiModel->pi->version = s.version;
        ffi->ffiModel->rect = s.rect;
        model::CanvasModel& canvas = *ffi->canvasModel;
        canvas.x = s.canvasOffset.x();
        canvas.y = s.canvasOffset.y();
        canvas.scale = s.scale;
        canvas.size = s.view;
        canvas.scrollStyle = s.scrollStyle;
        canvas.scrollX = s.scroll.x();
        canvas.scrollY = s.scroll.y();
        // Set only for a camera; otherwise the connection type stays as start() left it.
        if (s.camera) ffi->connType = model::ConnType::viewCamera;
        ffi->ffiModel->viewOnly = s.viewOnly;
        // Taken away by a peer message, so the session's own event handling records it. The value
        // is the text "false", not a JSON boolean.
        if (!s.keyboard) event(R"({"name":"permission","keyboard":"false"})");
        // Assigned even when empty: an empty frame is how a case says that the window's frame
        // cannot be read.
        window.frame = s.ownFrame;
        if (s.otherWindow) window.otherRemoteWindows = QStringList{s.otherWindow->toJson()};
        InputModel& in = input();
        in.trackpadSpeedFactor = s.trackpadSpeedFactor;
        // As after the pointer entered the view with a mouse that hovered before.
        in.physicalMouse.set(true);
        // With this false, the first press sends a move to its position before the button message.
        // Cases that expect a press alone hover first.
        in.movedSinceEnter = false;
        // Lets the work begun by the setup finish before the position is taken. Calls arriving
        // later would be counted as sends of the first step.
        settle();
        // Skips everything the core was called with so far, so the first sent() starts at the
        // first step.
        m_seen = script.calls.size();
    }

    InputModel& input() { return *ffi->inputModel; }

    // An event at a view position, delivered at its window position.
    PointerEventData at(PointerEventType type, double x, double y, int buttons,
                        PointerDeviceKind kind = PointerDeviceKind::mouse) {
        PointerEventData data;
        data.type = type;
        data.kind = kind;
        data.localPosition = QPointF(x, y);
        // The edges are read from the canvas when the event is built, so the event fits the layout
        // of that moment. The input model has to take the same edges off again, which is why the
        // expected texts can be worked out from view positions alone.
        data.position = QPointF(x + ffi->canvasModel->leftToEdge(), y + ffi->canvasModel->topToEdge());
        // A bit mask of the buttons held after the event: left and right together are 3.
        data.buttons = buttons;
        return data;
    }

    // The messages sent since the last call.
    std::vector<std::string> sent() {
        // Lets pending coroutines run first, since a handler may return before its message has
        // been sent.
        settle();
        std::vector<std::string> texts;
        // The position also moves past calls of other kinds, so they are skipped for good and
        // calls are not scanned twice.
        for (; m_seen < script.calls.size(); ++m_seen) {
            const auto& call = script.calls[m_seen];
            // The prefix keeps the two kinds apart in one list, so the order between a mouse and a
            // pointer message is checked too.
            if (call.op == "session_send_mouse") texts.push_back("mouse " + call.args[1]);
            if (call.op == "session_send_pointer") texts.push_back("pointer " + call.args[1]);
        }
        return texts;
    }

  private:
    // Index of the first entry of script.calls that sent() has not yet looked at. It only grows
    // after setUpSession has placed it.
    size_t m_seen = 0;
};

// --- Steps -------------------------------------------------------------------------------------

Action hover(double x, double y) {
    // The closure keeps plain numbers and builds the event when the step runs. It could not be
    // built earlier: the case table is made without a fixture, and at() needs the live canvas.
    return [=](PointerFixture& f) { f.input().onPointHoverImage(f.at(PointerEventType::hover, x, y, 0)); };
}
// The mask is the state after the press. A touch press sends nothing and also silences later mouse
// presses until a mouse hover comes.
Action press(double x, double y, int buttons, PointerDeviceKind kind = PointerDeviceKind::mouse) {
    return [=](PointerFixture& f) { f.input().onPointDownImage(f.at(PointerEventType::down, x, y, buttons, kind)); };
}
// Carries the full mask, because a second button changing during a drag arrives as a move. Going
// from 1 to 3 at x 20 is sent as a right "down" without that position; the next move, with the
// mask still 3, sends x 30.
Action drag(double x, double y, int buttons) {
    return [=](PointerFixture& f) { f.input().onPointMoveImage(f.at(PointerEventType::move, x, y, buttons)); };
}
// A release reports the buttons still held.
Action release(double x, double y, int buttons = 0) {
    // With 0 the event does not say which button was let go. The expected texts still name it, so
    // they also check that the input model remembers the button from before.
    return [=](PointerFixture& f) { f.input().onPointUpImage(f.at(PointerEventType::up, x, y, buttons)); };
}
// Passes just the window position. Unlike a hover outside the image, which sends nothing, this is
// brought to the nearest edge: (-50, 400) is sent as (0, 400).
Action leave(double x, double y) {
    return [=](PointerFixture& f) { f.input().tryMoveEdgeOnExit(f.at(PointerEventType::hover, x, y, 0).position); };
}
// The place is fixed in the middle of the default view, since wheel messages carry steps and no
// position. The size of a notch is lost: 50 becomes -1, -6.25 becomes 1, and 0.9 counts as 0.
Action wheel(double dx, double dy) {
    return [=](PointerFixture& f) {
        PointerEventData data = f.at(PointerEventType::scroll, 500, 400, 0);
        data.scrollDelta = QPointF(dx, dy);
        f.input().onPointerSignalImage(data);
    };
}
// The position shows only in the messages to phone peers, as the "pan_start" value. Starting also
// resets the scale that a pinch is measured from.
Action panStart(double x = 500, double y = 400) {
    return [=](PointerFixture& f) {
        f.input().onPointerPanZoomStart(f.at(PointerEventType::panZoomStart, x, y, 0, PointerDeviceKind::trackpad));
    };
}
// dx and dy are the change since the last update, but scale counts from the start of the gesture.
// Updates at 1.002 and then 0.75 therefore send -252 for the second, the difference in
// thousandths. The default of 1 means no pinch.
Action pan(double dx, double dy, double scale = 1) {
    return [=](PointerFixture& f) {
        PointerEventData data = f.at(PointerEventType::panZoomUpdate, 500, 400, 0, PointerDeviceKind::trackpad);
        data.panDelta = QPointF(dx, dy);
        data.scale = scale;
        f.input().onPointerPanZoomUpdate(data);
    };
}
// For a desktop peer the end sends a scale of 0 and may start a fling from the last pan. A pan of
// 2 is too slow for that, one of 2.1 is enough; a Windows peer needs more, as 1.6 starts none and
// 2.4 does.
Action panEnd(double x = 500, double y = 400) {
    return [=](PointerFixture& f) {
        f.input().onPointerPanZoomEnd(f.at(PointerEventType::panZoomEnd, x, y, 0, PointerDeviceKind::trackpad));
    };
}
// Moves the fixture's timers instead of sleeping, so limits can be tested to the millisecond:
// nothing at 29 ms, the first tick of a fling at 30.
Action wait(int ms) {
    return [=](PointerFixture& f) { f.timers.advance(ms); };
}
// The peer's own user moves its mouse.
Action peerMoves() {
    // What counts is the time between two of these: 2000 ms apart the second withholds local
    // input, 1900 ms apart it does not. Once withheld, hovers 5 and 7 units on from the last stay
    // unsent, and the one 13 units on, from 112 to 125, is sent again.
    return [](PointerFixture& f) { f.event(R"({"name":"cursor_position","x":"5","y":"5"})"); };
}
// Sets all four flags directly, without key events. No step clears them, so they hold for the rest
// of the case.
Action holdModifiers() {
    return [](PointerFixture& f) { f.input().ctrl = f.input().shift = f.input().alt = f.input().command = true; };
}
// Takes a function, not a finished task, because the InputModel it runs on is created with the
// fixture. The operation is run to its end within the step.
Action task(std::function<QCoro::Task<>(InputModel&)> operation) {
    return [=](PointerFixture& f) { quillmar::testing::runTask(operation(f.input())); };
}
// A phone's button as the mobile-actions bar presses it: its coroutine is not awaited.
Action phone(QCoro::Task<> (InputModel::*button)()) {
    // Awaiting here would take away the pause that the apps button case measures: it sends "down"
    // in this step, nothing after 499 ms, and "up" one millisecond later.
    return [=](PointerFixture& f) { utils::spawn((f.input().*button)(), "phone button"); };
}

// A window to the right of a 1280 wide own frame, with its own scale and offset. A drag to view
// position (1480, 220) lies (200, 220) into it; less the offset (10, 20) and divided by 0.5 that
// is (380, 400), and the remote origin 1920 makes it (2300, 400).
model::RemoteWindowCoords secondWindow() {
    model::RemoteWindowCoords coords;
    coords.windowRect = QRectF(1280, 0, 1280, 800);
    coords.canvas.x = 10;
    coords.canvas.y = 20;
    coords.canvas.scale = 0.5;
    // Smaller than windowRect by 2 and 30, the room that the window's edges take.
    coords.canvas.size = QSizeF(1278, 770);
    coords.remoteRect = QRectF(1920, 0, 1920, 1080);
    return coords;
}

// Joins the fixture with the case table, so one test body serves all cases.
class PointerMessages : public PointerFixture, public ::testing::WithParamInterface<PointerCase> {};

// Reads the sends after each step, so that a message is charged to the step that caused it. A
// mismatch does not stop the case, and later steps still run and report; the printed index counts
// from 0.
TEST_P(PointerMessages, AreSentForEachStep) {
    setUpSession(GetParam().session);
    int index = 0;
    for (const Step& step : GetParam().steps) {
        step.act(*this);
        EXPECT_EQ(sent(), step.sends) << "step " << index;
        ++index;
    }
}

// Bits, not numbers of buttons, so that they can be joined with | into the mask of an event.
constexpr int kLeft = 1;
constexpr int kRight = 2;

// clang-format off
INSTANTIATE_TEST_SUITE_P(Cases, PointerMessages, ::testing::Values(
    // Buttons and moves.
    PointerCase{.label = "a press without a move since entering moves the peer's mouse there first", .steps = {
        {press(100, 50, kLeft), {R"(mouse {"buttons":"","type":"","x":"100","y":"50"})",
                                 R"(mouse {"buttons":"left","type":"down","x":"0","y":"0"})"}},
        {release(100, 50), {R"(mouse {"buttons":"left","type":"up","x":"0","y":"0"})"}}}},
    PointerCase{.label = "a press after a move goes alone", .steps = {
        {hover(100, 50), {R"(mouse {"buttons":"","type":"","x":"100","y":"50"})"}},
        {press(100, 50, kRight), {R"(mouse {"buttons":"right","type":"down","x":"0","y":"0"})"}},
        {release(100, 50), {R"(mouse {"buttons":"right","type":"up","x":"0","y":"0"})"}}}},
    PointerCase{.label = "buttons pressed and released during a drag", .steps = {
        {hover(10, 10), {R"(mouse {"buttons":"","type":"","x":"10","y":"10"})"}},
        {press(10, 10, kLeft), {R"(mouse {"buttons":"left","type":"down","x":"0","y":"0"})"}},
        {drag(20, 10, kLeft | kRight), {R"(mouse {"buttons":"right","type":"down","x":"0","y":"0"})"}},
        {drag(30, 10, kLeft | kRight), {R"(mouse {"buttons":"","type":"","x":"30","y":"10"})"}},
        {drag(40, 10, kRight), {R"(mouse {"buttons":"left","type":"up","x":"0","y":"0"})"}},
        {drag(50, 12.9, kRight), {R"(mouse {"buttons":"right","type":"","x":"50","y":"12"})"}}}},
    PointerCase{.label = "a touch press silences the mouse until it hovers again", .steps = {
        {press(100, 50, kLeft, PointerDeviceKind::touch), {}},
        {press(100, 50, kLeft), {}},
        {release(100, 50), {}},
        {hover(101, 50), {R"(mouse {"buttons":"","type":"","x":"101","y":"50"})"}}}},
    PointerCase{.label = "the modifier keys follow the members in their order", .steps = {
        {holdModifiers(), {}},
        {hover(1, 2), {R"(mouse {"buttons":"","type":"","x":"1","y":"2","ctrl":"true","shift":"true","alt":"true","command":"true"})"}},
        {wheel(0, 50), {R"(mouse {"type":"wheel","x":"0","y":"-1"})"}},
        {pan(0, 3), {R"(mouse {"type":"trackpad","x":"0","y":"3"})"}},
        {task([](InputModel& in) { return in.sendMouse("down", MouseButtons::left); }),
         {R"(mouse {"type":"down","buttons":"left","ctrl":"true","shift":"true","alt":"true","command":"true"})"}},
        {task([](InputModel& in) { return in.moveMouse(7.9, -7.9); }),
         {R"(mouse {"x":"7","y":"-7","ctrl":"true","shift":"true","alt":"true","command":"true"})"}},
        {task([](InputModel& in) { return in.scroll(-2); }),
         {R"(mouse {"id":"123","type":"wheel","y":"-2","ctrl":"true","shift":"true","alt":"true","command":"true"})"}}}},
    // Mapping onto the peer's desktop.
    PointerCase{.label = "a macOS peer's right edge", .steps = {
        {hover(1003, 100), {R"(mouse {"buttons":"","type":"","x":"999","y":"100"})"}},
        {hover(1004.5, 100), {}},
        {hover(1008, 100), {}},
        {hover(500, 100), {R"(mouse {"buttons":"","type":"","x":"500","y":"100"})"}},
        {press(500, 100, kLeft), {R"(mouse {"buttons":"left","type":"down","x":"0","y":"0"})"}},
        {drag(1008, 100, kLeft), {}},
        {release(1008, 100), {R"(mouse {"buttons":"left","type":"up","x":"0","y":"0"})"}}}},
    PointerCase{.label = "a right release off the desktop is dropped", .steps = {
        {hover(500, 100), {R"(mouse {"buttons":"","type":"","x":"500","y":"100"})"}},
        {press(500, 100, kRight), {R"(mouse {"buttons":"right","type":"down","x":"0","y":"0"})"}},
        {release(1008, 100), {}}}},
    PointerCase{.label = "a Windows peer takes the edge itself", .session = {.platform = "Windows"}, .steps = {
        {hover(1003, 803), {R"(mouse {"buttons":"","type":"","x":"1000","y":"800"})"}},
        {hover(-4, -5), {R"(mouse {"buttons":"","type":"","x":"0","y":"0"})"}},
        {hover(-6, 10), {}}}},
    PointerCase{.label = "a shrunken image reaches its last pixel near the view's edge",
                .session = {.rect = {0, 0, 2000, 1600}, .scale = 0.5}, .steps = {
        {hover(998, 100), {R"(mouse {"buttons":"","type":"","x":"1997","y":"200"})"}},
        {hover(996, 797.5), {R"(mouse {"buttons":"","type":"","x":"1992","y":"1596"})"}}}},
    PointerCase{.label = "the canvas offset and a second display's origin",
                .session = {.rect = {1920, 0, 1000, 800}, .canvasOffset = {-100, 20}}, .steps = {
        {hover(100, 50), {R"(mouse {"buttons":"","type":"","x":"2120","y":"30"})"}}}},
    PointerCase{.label = "a pointer above the window counts as at its top", .session = {.canvasOffset = {0, -40}},
                .steps = {{hover(100, -49), {R"(mouse {"buttons":"","type":"","x":"100","y":"11"})"}}}},
    PointerCase{.label = "scrollbars move the image by the scrolled share",
                .session = {.rect = {0, 0, 2000, 1600}, .scrollStyle = ScrollStyle::scrollbar, .scroll = {0.25, 0.5}},
                .steps = {{hover(100, 50), {R"(mouse {"buttons":"","type":"","x":"600","y":"850"})"}}}},
    PointerCase{.label = "scrollbars keep a smaller image in the middle",
                .session = {.rect = {0, 0, 500, 400}, .scrollStyle = ScrollStyle::scrollbar}, .steps = {
        {hover(300, 250), {R"(mouse {"buttons":"","type":"","x":"50","y":"50"})"}}}},
    PointerCase{.label = "leaving the view puts the peer's mouse on the nearest edge", .steps = {
        {leave(-50, 400), {R"(mouse {"buttons":"","type":"","x":"0","y":"400"})"}},
        {leave(500, 850), {R"(mouse {"buttons":"","type":"","x":"500","y":"799"})"}},
        {hover(-50, 400), {}}}},
    PointerCase{.label = "a drag into another window maps by its canvas",
                .session = {.ownFrame = QRectF(0, 0, 1280, 800), .otherWindow = secondWindow()}, .steps = {
        {hover(500, 100), {R"(mouse {"buttons":"","type":"","x":"500","y":"100"})"}},
        {press(500, 100, kLeft), {R"(mouse {"buttons":"left","type":"down","x":"0","y":"0"})"}},
        {drag(600, 100, kLeft), {R"(mouse {"buttons":"left","type":"","x":"600","y":"100"})"}},
        {drag(1480, 220, kLeft), {R"(mouse {"buttons":"left","type":"","x":"2300","y":"400"})"}},
        {release(1480, 220), {R"(mouse {"buttons":"left","type":"up","x":"0","y":"0"})"}},
        // The next drag fetches afresh; until its first move the other window is unknown.
        {press(500, 100, kLeft), {R"(mouse {"buttons":"left","type":"down","x":"0","y":"0"})"}},
        {drag(1480, 220, kLeft), {}}}},
    PointerCase{.label = "a drag gets no other window from the fetch of the drag before",
                .session = {.ownFrame = QRectF(0, 0, 1280, 800), .otherWindow = secondWindow()}, .steps = {
        {hover(500, 100), {R"(mouse {"buttons":"","type":"","x":"500","y":"100"})"}},
        {[](PointerFixture& f) {
             // Called directly inside one step, so no settle() runs in between and the first
             // drag's fetch is still open when the second press comes. Its late answer must not
             // serve the second drag: that drag's first move to (1480, 220) sends nothing and
             // starts a fetch of its own, whose answer lets the repeated move map to (2300, 400).
             press(500, 100, kLeft)(f);
             drag(600, 100, kLeft)(f);
             release(600, 100)(f);
             press(600, 100, kLeft)(f);
         }, {R"(mouse {"buttons":"left","type":"down","x":"0","y":"0"})",
             R"(mouse {"buttons":"left","type":"","x":"600","y":"100"})",
             R"(mouse {"buttons":"left","type":"up","x":"0","y":"0"})",
             R"(mouse {"buttons":"left","type":"down","x":"0","y":"0"})"}},
        {drag(1480, 220, kLeft), {}},
        {drag(1480, 220, kLeft), {R"(mouse {"buttons":"left","type":"","x":"2300","y":"400"})"}}}},
    PointerCase{.label = "a drag stays in this window when its frame cannot be read",
                .session = {.otherWindow = secondWindow()}, .steps = {
        {hover(500, 100), {R"(mouse {"buttons":"","type":"","x":"500","y":"100"})"}},
        {press(500, 100, kLeft), {R"(mouse {"buttons":"left","type":"down","x":"0","y":"0"})"}},
        {drag(600, 100, kLeft), {R"(mouse {"buttons":"left","type":"","x":"600","y":"100"})"}},
        {drag(1480, 220, kLeft), {}}}},
    // The peer's user has the mouse.
    PointerCase{.label = "a peer's move withholds local input until a clear move", .steps = {
        {peerMoves(), {}},
        {wait(2000), {}},
        {peerMoves(), {}},
        {hover(100, 100), {}},
        {wait(999), {}},
        {hover(105, 100), {}},
        {wait(1), {}},
        {hover(112, 100), {}},
        {hover(125, 100), {R"(mouse {"buttons":"","type":"","x":"125","y":"100"})"}},
        {hover(126, 100), {R"(mouse {"buttons":"","type":"","x":"126","y":"100"})"}}}},
    PointerCase{.label = "the peer's moves in the first two seconds take nothing", .steps = {
        {peerMoves(), {}},
        {wait(1900), {}},
        {peerMoves(), {}},
        {hover(100, 100), {R"(mouse {"buttons":"","type":"","x":"100","y":"100"})"}}}},
    // Wheel and trackpad.
    PointerCase{.label = "wheel notches step against the scroll", .steps = {
        {wheel(0, 50), {R"(mouse {"type":"wheel","x":"0","y":"-1"})"}},
        {wheel(0, -50), {R"(mouse {"type":"wheel","x":"0","y":"1"})"}},
        {wheel(-6.25, 0.9), {R"(mouse {"type":"wheel","x":"1","y":"0"})"}}}},
    PointerCase{.label = "trackpad deltas below a step", .steps = {
        {panStart(), {}},
        {pan(0.05, 0.3), {R"(mouse {"type":"trackpad","x":"0","y":"1"})"}},
        {pan(0.05, 0.08), {}},
        {pan(-0.3, 0.05), {R"(mouse {"type":"trackpad","x":"-1","y":"0"})"}},
        {pan(0.1, -0.1), {}},
        {pan(2.7, -1.5), {R"(mouse {"type":"trackpad","x":"2","y":"-1"})"}}}},
    PointerCase{.label = "the speed factor and a Windows peer's factor",
                .session = {.platform = "Windows", .trackpadSpeedFactor = 2}, .steps = {
        {pan(0.3, 0), {R"(mouse {"type":"trackpad","x":"1","y":"0"})"}},
        {pan(1, 0), {R"(mouse {"type":"trackpad","x":"5","y":"0"})"}}}},
    PointerCase{.label = "a Windows peer's fling starts from a higher speed", .session = {.platform = "Windows"},
                .steps = {
        {pan(1.6, 0), {R"(mouse {"type":"trackpad","x":"4","y":"0"})"}},
        {panEnd(), {R"(pointer {"k":"touch","v":{"t":"scale","v":0}})"}},
        {wait(300), {}},
        {pan(2.4, 0), {R"(mouse {"type":"trackpad","x":"6","y":"0"})"}},
        {panEnd(), {R"(pointer {"k":"touch","v":{"t":"scale","v":0}})"}},
        {wait(30), {R"(mouse {"type":"trackpad","x":"5","y":"0"})"}}}},
    PointerCase{.label = "a Linux peer gets the carried fractions", .session = {.platform = "Linux"}, .steps = {
        {pan(10, 0), {}},
        {pan(10, 0), {R"(mouse {"type":"trackpad","x":"1","y":"0"})"}},
        {pan(10, 0), {}},
        {pan(10, 0), {R"(mouse {"type":"trackpad","x":"1","y":"0"})"}}}},
    PointerCase{.label = "a pinch below a thousandth sends nothing", .steps = {
        {panStart(), {}},
        {pan(0, 0, 1.0005), {}}}},
    PointerCase{.label = "a fresh pinch sends its thousandths, and 0 at the end", .steps = {
        {panStart(), {}},
        {pan(0, 0, 1.002), {R"(pointer {"k":"touch","v":{"t":"scale","v":2}})"}},
        {panEnd(), {R"(pointer {"k":"touch","v":{"t":"scale","v":0}})"}}}},
    PointerCase{.label = "a pinch counts from the scale last seen in the gesture", .steps = {
        {panStart(), {}},
        {pan(0, 0, 1.0005), {}},
        {pan(0, 0, 1.002), {R"(pointer {"k":"touch","v":{"t":"scale","v":1}})"}},
        {pan(0, 0, 0.75), {R"(pointer {"k":"touch","v":{"t":"scale","v":-252}})"}},
        {panStart(), {}},
        {pan(0, 0, 0.75), {R"(pointer {"k":"touch","v":{"t":"scale","v":-250}})"}}}},
    PointerCase{.label = "a fling decays every 30 ms", .steps = {
        {panStart(), {}},
        {pan(3, 0), {R"(mouse {"type":"trackpad","x":"3","y":"0"})"}},
        {panEnd(), {R"(pointer {"k":"touch","v":{"t":"scale","v":0}})"}},
        {wait(29), {}},
        {wait(1), {R"(mouse {"type":"trackpad","x":"2","y":"0"})"}},
        {wait(30), {R"(mouse {"type":"trackpad","x":"2","y":"0"})"}},
        {hover(100, 50), {R"(mouse {"buttons":"","type":"","x":"100","y":"50"})"}},
        {wait(300), {}}}},
    PointerCase{.label = "a slow lift starts no fling", .steps = {
        {pan(2, -2), {R"(mouse {"type":"trackpad","x":"2","y":"-2"})"}},
        {panEnd(), {R"(pointer {"k":"touch","v":{"t":"scale","v":0}})"}},
        {wait(300), {}}}},
    PointerCase{.label = "a fling ends when a tick rounds to nothing", .steps = {
        {pan(0, -2.1), {R"(mouse {"type":"trackpad","x":"0","y":"-2"})"}},
        {panEnd(), {R"(pointer {"k":"touch","v":{"t":"scale","v":0}})"}},
        {wait(30), {R"(mouse {"type":"trackpad","x":"0","y":"-2"})"}},
        {wait(30), {R"(mouse {"type":"trackpad","x":"0","y":"-1"})"}},
        {wait(30 * 22), std::vector<std::string>(22, R"(mouse {"type":"trackpad","x":"0","y":"-1"})")},
        {wait(30), {}},
        {wait(300), {}}}},
    PointerCase{.label = "a new gesture's fling replaces the running one", .steps = {
        {pan(3, 0), {R"(mouse {"type":"trackpad","x":"3","y":"0"})"}},
        {panEnd(), {R"(pointer {"k":"touch","v":{"t":"scale","v":0}})"}},
        {wait(30), {R"(mouse {"type":"trackpad","x":"2","y":"0"})"}},
        {wait(10), {}},
        {panStart(), {}},
        {pan(-5, 0), {R"(mouse {"type":"trackpad","x":"-5","y":"0"})"}},
        {panEnd(), {R"(pointer {"k":"touch","v":{"t":"scale","v":0}})"}},
        {wait(30), {R"(mouse {"type":"trackpad","x":"-4","y":"0"})"}}}},
    PointerCase{.label = "a Linux peer's fling is scaled without carry", .session = {.platform = "Linux"}, .steps = {
        {pan(40, 0), {R"(mouse {"type":"trackpad","x":"2","y":"0"})"}},
        {panEnd(), {R"(pointer {"k":"touch","v":{"t":"scale","v":0}})"}},
        {wait(30), {R"(mouse {"type":"trackpad","x":"2","y":"0"})"}},
        {wait(30), {R"(mouse {"type":"trackpad","x":"2","y":"0"})"}}}},
    // Phone peers.
    PointerCase{.label = "a phone peer gets touch pans with the modifier keys", .session = {.platform = "Android"},
                .steps = {
        {holdModifiers(), {}},
        {panStart(100, 50), {R"(pointer {"k":"touch","v":{"t":"pan_start","v":{"x":100,"y":50}},"ctrl":"true","shift":"true","alt":"true","command":"true"})"}},
        {pan(3.7, -2.2, 1.5), {R"(pointer {"k":"touch","v":{"t":"pan_update","v":{"x":3,"y":-2}},"ctrl":"true","shift":"true","alt":"true","command":"true"})"}},
        {pan(0.05, 0.08), {}},
        {panEnd(120, 60), {R"(pointer {"k":"touch","v":{"t":"pan_end","v":{"x":120,"y":60}},"ctrl":"true","shift":"true","alt":"true","command":"true"})"}},
        {wait(300), {}}}},
    PointerCase{.label = "a phone's back button on an older peer is the right button",
                .session = {.platform = "Android", .version = "1.3.7"}, .steps = {
        {phone(&InputModel::onMobileBack), {R"(mouse {"type":"down","buttons":"right"})",
                                            R"(mouse {"type":"up","buttons":"right"})"}}}},
    PointerCase{.label = "a phone's buttons on a current peer", .session = {.platform = "Android", .version = "1.3.8"},
                .steps = {
        {phone(&InputModel::onMobileBack), {R"(mouse {"type":"down","buttons":"back"})",
                                            R"(mouse {"type":"up","buttons":"back"})"}},
        {phone(&InputModel::onMobileHome), {R"(mouse {"type":"down","buttons":"wheel"})",
                                            R"(mouse {"type":"up","buttons":"wheel"})"}},
        {phone(&InputModel::onMobileApps), {R"(mouse {"type":"down","buttons":"wheel"})"}},
        {wait(499), {}},
        {wait(1), {R"(mouse {"type":"up","buttons":"wheel"})"}}}},
    // What is not sent.
    PointerCase{.label = "a camera session sends nothing", .session = {.camera = true}, .steps = {
        {hover(100, 50), {}},
        {press(100, 50, kLeft), {}},
        {drag(110, 50, kLeft), {}},
        {release(110, 50), {}},
        {leave(-50, 50), {}},
        {wheel(0, 50), {}},
        {panStart(), {}},
        {pan(0, 5, 1.01), {}},
        {pan(0, 5), {}},
        {panEnd(), {}},
        {wait(300), {}},
        {task([](InputModel& in) { return in.tap(MouseButtons::left); }), {}},
        {task([](InputModel& in) { return in.moveMouse(1, 1); }), {}},
        {task([](InputModel& in) { return in.scroll(1); }), {}}}},
    PointerCase{.label = "a camera session sends no phone pans", .session = {.platform = "Android", .camera = true},
                .steps = {{panStart(), {}}, {pan(0, 5), {}}, {panEnd(), {}}}},
    PointerCase{.label = "a view-only session sends no input", .session = {.viewOnly = true}, .steps = {
        {hover(100, 50), {}},
        {press(100, 50, kLeft), {}},
        {release(100, 50), {}},
        {wheel(0, 50), {}},
        {panStart(), {}},
        {pan(0, 5, 1.01), {}}}},
    PointerCase{.label = "without the keyboard permission only the wheel, the trackpad and scroll",
                .session = {.keyboard = false}, .steps = {
        {wheel(0, -50), {R"(mouse {"type":"wheel","x":"0","y":"1"})"}},
        {pan(0, 5), {R"(mouse {"type":"trackpad","x":"0","y":"5"})"}},
        {task([](InputModel& in) { return in.scroll(3); }), {R"(mouse {"id":"123","type":"wheel","y":"3"})"}},
        {task([](InputModel& in) { return in.tap(MouseButtons::left); }), {}},
        {task([](InputModel& in) { return in.tapDown(); }), {}},
        {task([](InputModel& in) { return in.moveMouse(1, 1); }), {}}}}),
    quillmar::testing::ByLabel());
// clang-format on

class PointerTest : public PointerFixture {
  protected:
    // Uses the default session: no frame of its own, no other window, scale 1. The tests then call
    // the step functions directly, as in hover(100, 50)(*this).
    void SetUp() override { setUpSession({}); }
};

// Each task is finished before the next begins, so the order of the texts is the order of the
// calls. tap() sends both halves by itself, and none of the texts has a position.
TEST_F(PointerTest, TapsPressAndReleaseTheLeftButton) {
    quillmar::testing::runTask(input().tapDown());
    quillmar::testing::runTask(input().tapUp());
    quillmar::testing::runTask(input().tap(MouseButtons::right));
    EXPECT_EQ(sent(), (std::vector<std::string>{
                          R"(mouse {"type":"down","buttons":"left"})", R"(mouse {"type":"up","buttons":"left"})",
                          R"(mouse {"type":"down","buttons":"right"})", R"(mouse {"type":"up","buttons":"right"})"}));
}

// The window goes while the apps button holds the wheel down: the down reached the peer, so the
// up follows it.
TEST_F(PointerTest, TheHeldAppsWheelIsReleasedWhenTheWindowGoesDuringTheHold) {
    // The flag lets the test see that the "up" repeats the modifiers of the "down", even though
    // ffi has been reset by then.
    input().ctrl = true;
    // Started but not run to its end: the coroutine has to stay suspended in its hold while the
    // session is taken away below.
    auto press = quillmar::testing::start(input().onMobileApps());
    EXPECT_EQ(sent(), std::vector<std::string>{R"(mouse {"type":"down","buttons":"wheel","ctrl":"true"})"});
    ffi.reset();
    instance.reset();
    // The full length of the hold, so the wait ends exactly here and the coroutine resumes after
    // both objects were reset.
    timers.advance(500);
    EXPECT_EQ(sent(), std::vector<std::string>{R"(mouse {"type":"up","buttons":"wheel","ctrl":"true"})"});
    // The coroutine has to end as well; the "up" alone would not show that it did not stay
    // suspended.
    EXPECT_TRUE(press->done);
}

// Differs from the test above in what goes: ffi is reset while instance stays. Here the "up" is
// not sent, yet the coroutine must still finish when the hold is over.
TEST_F(PointerTest, TheHeldAppsWheelOfAClosedSessionIsNotReleased) {
    auto press = quillmar::testing::start(input().onMobileApps());
    // Also uses up the "down", so the comparison after the hold sees just what came later.
    EXPECT_EQ(sent().size(), 1u);
    ffi.reset();
    timers.advance(500);
    EXPECT_EQ(sent(), std::vector<std::string>{});
    EXPECT_TRUE(press->done);
}

// A pan of 3 is fast enough for its end to start a fling. No time passes before the stop, so the
// first tick is armed but has not fired.
TEST_F(PointerTest, StoppingAFlingCancelsItsTickWithoutWaiting) {
    pan(3, 0)(*this);
    panEnd()(*this);
    // Drops the messages of the pan and its end, so the last check covers the time after the stop
    // alone.
    sent();
    ASSERT_TRUE(input().flingRunning);
    ASSERT_TRUE(input().flingTimer.active());
    // Returns at once in spite of its name: the flag and the timer are checked right after it,
    // before any time is advanced. The stop request stays set.
    input().waitLastFlingDone();
    EXPECT_FALSE(input().flingRunning);
    EXPECT_TRUE(input().flingStopRequested);
    EXPECT_FALSE(input().flingTimer.active());
    // Ten tick lengths of 30 ms; a timer still running would send within them.
    timers.advance(300);
    EXPECT_EQ(sent(), std::vector<std::string>{});
}

// No pointer event follows the change of layout. The message comes from the remembered hover
// position, mapped anew with the new scale, so the peer's mouse stays under the local one.
TEST_F(PointerTest, AChangedViewStyleResendsTheMouseWhereItIs) {
    hover(100, 50)(*this);
    sent();
    // Less the 2 and 30 of the edges this leaves a view of 500 by 400, exactly half of the 1000 by
    // 800 desktop both ways. The offset is therefore 0 and the expected numbers come out whole.
    ffi->canvasModel->windowSize = [] { return QSizeF(502, 430); };
    // The argument asks for the refresh that sends the mouse again; the next test passes false for
    // the same change of size.
    quillmar::testing::runTask(ffi->canvasModel->updateViewStyle(true));
    // The adaptive view now halves the image and centres it: (100 - 0) / 0.5, (50 - 0) / 0.5.
    ASSERT_DOUBLE_EQ(ffi->canvasModel->scale, 0.5);
    EXPECT_EQ(sent(), std::vector<std::string>{R"(mouse {"buttons":"","type":"","x":"200","y":"100"})"});
}

// The counterpart of the test above with the same hover and window size, so the argument alone
// makes the difference.
TEST_F(PointerTest, AViewStyleAppliedWithoutRefreshSendsNothing) {
    hover(100, 50)(*this);
    sent();
    ffi->canvasModel->windowSize = [] { return QSizeF(502, 430); };
    quillmar::testing::runTask(ffi->canvasModel->updateViewStyle(false));
    EXPECT_EQ(sent(), std::vector<std::string>{});
}

TEST_F(PointerTest, APressLogsTheDeviceKind) {
    // A touch press sends the peer nothing, so the log is the place where it shows.
    press(1, 1, kLeft, PointerDeviceKind::touch)(*this);
    EXPECT_TRUE(logged("onPointDownImage PointerDeviceKind.touch"));
}

TEST_F(PointerTest, AHiddenWindowIsLoggedAndKeepsTheDragHere) {
    // An empty list is an answer too: there are no other windows. The frame stays unreadable, as
    // the default session leaves it.
    window.otherRemoteWindows = QStringList{};
    press(500, 100, kLeft)(*this);
    // The first move of the drag asks for the window frame. The answer comes later, hence settle()
    // before the log is checked.
    drag(600, 100, kLeft)(*this);
    settle();
    EXPECT_TRUE(logged("Failed to get frame of window " + std::to_string(instance->windowId()) + ", it may be hidden"));
    EXPECT_FALSE(input().ownWindowFrame);
}

// Starts from Qt's own wheel events instead of prepared records, so the signs are checked across
// the translator and the input model together.
TEST_F(PointerTest, TheTranslatedWheelAndPanReachThePeerWithTheirSigns) {
    platform::input::PointerTranslator translator;
    // One Qt event may give several records, which are passed on in order to the handler for their
    // type.
    const auto deliver = [&](const QWheelEvent& event) {
        for (const PointerEventData& record : translator.translate(event)) {
            switch (record.type) {
                case PointerEventType::scroll:
                    input().onPointerSignalImage(record);
                    break;
                case PointerEventType::panZoomStart:
                    input().onPointerPanZoomStart(record);
                    break;
                case PointerEventType::panZoomUpdate:
                    input().onPointerPanZoomUpdate(record);
                    break;
                // Takes the gesture's end, and would take any other type as well.
                default:
                    input().onPointerPanZoomEnd(record);
            }
        }
    };
    const QPointF at(300, 200);
    // One notch down on a mouse wheel: an angle of -120, no pixel delta and no scroll phase. The
    // peer gets -1.
    deliver(QWheelEvent(at, at, {}, {0, -120}, Qt::NoButton, Qt::NoModifier, Qt::NoScrollPhase, false));
    // Two fingers moving down the pad, in the usual scroll direction.
    deliver(QWheelEvent(at, at, {}, {}, Qt::NoButton, Qt::NoModifier, Qt::ScrollBegin, false));
    // The deltas here are negative and the peer gets a positive 5: unlike the wheel's, the
    // trackpad's sign is turned on the way.
    deliver(QWheelEvent(at, at, {0, -5}, {0, -40}, Qt::NoButton, Qt::NoModifier, Qt::ScrollUpdate, false));
    EXPECT_EQ(sent(), (std::vector<std::string>{R"(mouse {"type":"wheel","x":"0","y":"-1"})",
                                                R"(mouse {"type":"trackpad","x":"0","y":"5"})"}));
}

// The plain name is the one found in the "buttons" value of the messages; the text form puts the
// type's name before it.
TEST(MouseButtons, NamesAndTexts) {
    EXPECT_EQ(model::mouseButtonsName(MouseButtons::wheel), "wheel");
    EXPECT_EQ(model::mouseButtonsText(MouseButtons::back), "MouseButtons.back");
    EXPECT_EQ(model::mouseButtonsText(MouseButtons::left), "MouseButtons.left");
}

// The value may be an object or a number. The object is nested as JSON, not as quoted text, and
// 2.5 keeps its fraction.
TEST(PointerEventToCore, NestsTheTypeAndValue) {
    const model::PointerEventToCore event{"touch", "pan_update", QJsonObject{{"x", 3}, {"y", -2}}};
    EXPECT_EQ(event.toJson().toStdString(), R"({"k":"touch","v":{"t":"pan_update","v":{"x":3,"y":-2}}})");
    EXPECT_EQ((model::PointerEventToCore{"touch", "scale", 2.5}.toJson().toStdString()),
              R"({"k":"touch","v":{"t":"scale","v":2.5}})");
}

struct SpeedCase {
    std::string label;
    // What the core answers; an empty value stands for no stored speed.
    std::optional<int32_t> stored;
    // The speed in percent that the input model must end up with.
    int speed;
};

class TrackpadSpeed : public SessionTest, public ::testing::WithParamInterface<SpeedCase> {};

// The answer is set after start(), so the speed has to come from the explicit update and not from
// one read while starting.
TEST_P(TrackpadSpeed, IsReadFromTheCore) {
    start();
    script.trackpadSpeed = GetParam().stored;
    quillmar::testing::runTask(ffi->inputModel->updateTrackpadSpeed());
    // Speeds from 10 to 1000, both included, are taken as they are. Others are not moved to the
    // nearest limit but replaced by 100: 5 gives 100, not 10.
    EXPECT_EQ(ffi->inputModel->trackpadSpeed, GetParam().speed);
    // The factor is the percentage as a fraction, so 250 gives 2.5. It must change together with
    // the speed, because it is what scales the pans.
    EXPECT_DOUBLE_EQ(ffi->inputModel->trackpadSpeedFactor, GetParam().speed / 100.0);
}

// clang-format off
INSTANTIATE_TEST_SUITE_P(Cases, TrackpadSpeed, ::testing::Values(
    SpeedCase{"none stored", std::nullopt, 100},
    SpeedCase{"below the least", 5, 100},
    SpeedCase{"above the most", 2000, 100},
    SpeedCase{"the least", 10, 10},
    SpeedCase{"the most", 1000, 1000},
    SpeedCase{"in between", 250, 250}),
    quillmar::testing::ByLabel());
// clang-format on

}  // namespace

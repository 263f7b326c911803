// The touch region of a session view: what its gesture handlers send to the peer, fed with the
// recognizers' records directly and with touch pointers through the region's gesture arena.

#include "ui/common/widgets/remote_input.h"

#include <gtest/gtest.h>

#include <functional>
#include <map>
#include <string>
#include <vector>

#include "tests/ui/support/session_window_fixture.h"
#include "ui/models/canvas_model.h"
#include "ui/models/cursor_model.h"
#include "ui/models/ffi.h"
#include "ui/models/ffi_model.h"

namespace {

using namespace quillmar;
using platform::input::PointerDeviceKind;
using platform::input::PointerEventData;
using platform::input::PointerEventType;
using quillmar::testing::SessionWindowTest;
using widgets::RawTouchGestureDetectorRegion;
using widgets::TouchGestureHandlers;
using Handlers = TouchGestureHandlers;

// The image lies at (100, 50) in the view, unscaled, over an 800 x 600 display: a local point
// (x, y) is the peer's (x - 100, y - 50).
constexpr QPointF kOnImage(150, 100);    // the peer's (50, 50)
constexpr QPointF kElsewhere(300, 250);  // the peer's (200, 200)
// Would map to the peer's (-50, -20), outside the display, so gestures starting here have no valid
// target.
constexpr QPointF kOffImage(50, 30);
// The peer's point for this is (350, 300), which is outside the blocked rectangle of x 400 to 500
// and y 300 to 400. The cases that use it therefore hold only if the area is tested in view
// coordinates.
constexpr QPointF kOnBlocked(450, 350);  // inside the blocked area below

// The leading word is added by sent() to tell mouse messages from pointer messages. The rest is
// compared as exact text, so key order and the quotes around the numbers matter.
const std::string kMoveOnImage = R"(mouse {"x":"50","y":"50"})";
const std::string kMoveElsewhere = R"(mouse {"x":"200","y":"200"})";
// From the local point (300, 300), where the first finger of the pinch and three-finger tests on a
// phone goes down.
const std::string kMoveTo200x250 = R"(mouse {"x":"200","y":"250"})";
const std::string kMoveTo80x50 = R"(mouse {"x":"80","y":"50"})";
const std::string kLeftDown = R"(mouse {"type":"down","buttons":"left"})";
const std::string kLeftUp = R"(mouse {"type":"up","buttons":"left"})";
const std::string kRightDown = R"(mouse {"type":"down","buttons":"right"})";
const std::string kRightUp = R"(mouse {"type":"up","buttons":"right"})";
// Steps are thousandths of the change in scale since the last step: going from 1.0 to 1.25 is 250,
// and from there back to 1.125 is -125.
std::string pinch(int steps) { return R"(pointer {"k":"touch","v":{"t":"scale","v":)" + std::to_string(steps) + "}}"; }
// A positive step is a drag downwards. Distances add up until they reach 5 px and then start
// again: four drags of -2 reach -6 at the third, which sends -1, and the fourth leaves -2 waiting.
std::string scroll(int step) { return R"(mouse {"id":"123","type":"wheel","y":")" + std::to_string(step) + R"("})"; }

class TouchTest : public SessionWindowTest {
  protected:
    // start() comes first because the lines after it write into the session's models. The call
    // count is taken last, so that whatever the session sends while it is being set up stays out
    // of the first sent().
    void SetUp() override {
        start();
        ffi->ffiModel->pi->platform = QStringLiteral("Windows");
        ffi->ffiModel->rect = QRectF(0, 0, 800, 600);
        // An image of 800 x 600 placed at (100, 50) ends at (900, 650), so all of it fits into
        // this window.
        ffi->canvasModel->windowSize = [] { return QSizeF(1200, 900); };
        ffi->canvasModel->update(100, 50, 1.0);
        ffi->cursorModel->displayOriginX = 0;
        ffi->cursorModel->displayOriginY = 0;
        ffi->cursorModel->blockedRect = QRectF(400, 300, 100, 100);
        m_seen = script.calls.size();
    }

    // The mouse and pointer messages sent since the last call, in order.
    std::vector<std::string> sent() {
        // Handlers may still have queued work, so it has to run before the calls are read. Tests
        // also rely on this when they look at handler state after calling sent().
        settle();
        std::vector<std::string> out;
        // The index moves past calls of other kinds as well, so each call is looked at once and a
        // second sent() returns just what is new.
        for (; m_seen < script.calls.size(); ++m_seen) {
            const auto& call = script.calls[m_seen];
            // The first argument is the session ID; the message text follows it.
            if (call.op == "session_send_mouse") out.push_back("mouse " + call.args[1]);
            if (call.op == "session_send_pointer") out.push_back("pointer " + call.args[1]);
        }
        return out;
    }
    // Time is virtual: it passes when a test advances it, so limits can be checked to the
    // millisecond. Settling afterwards runs what the fired timers have queued.
    void wait(int ms) {
        timers.advance(ms);
        settle();
    }

  private:
    std::size_t m_seen = 0;
};

// --- The handler table, record by record ------------------------------------------------

Handlers::TapDownRecord tapDown(QPointF at, PointerDeviceKind kind = PointerDeviceKind::touch) {
    // Both positions get the same point, since the tests place the view at the origin.
    return {at, at, kind};
}
Handlers::LongPressDownRecord longPressDown(QPointF at, PointerDeviceKind kind = PointerDeviceKind::touch) {
    return {at, at, kind};
}
// The kind can be std::nullopt, for a drag start that does not say which device made it; the
// handlers then go by the kind they saw last.
Handlers::DragStartRecord panStart(QPointF at, std::optional<PointerDeviceKind> kind = PointerDeviceKind::touch) {
    return {kind, at, at};
}
// The movement and the position are independent here, so a case can give a distance without
// working out where the finger ends up.
Handlers::DragUpdateRecord dragBy(QPointF delta, QPointF at) { return {delta, at, at}; }
// What a second finger raises when it touches: the two-finger tap's down (a touch).
void secondFingerDown(Handlers& h) { h.onDoubleFinerTapDown(tapDown(kElsewhere)); }
// The scale is measured from the start of the pinch, not from the update before: 1.25 followed by
// 1.125 is a pinch that closes a little.
Handlers::ScaleUpdateRecord scaleTo(double scale) {
    Handlers::ScaleUpdateRecord record;
    record.scale = scale;
    record.pointerCount = 2;
    return record;
}

// One row of the handler table. Designated initializers have to follow the order of these fields,
// and a row names just what differs from a Windows peer outside touch mode and without a camera.
// An empty `sent` is a real expectation: the gesture must send nothing.
struct HandlerCase {
    std::string name;
    QString platform = QStringLiteral("Windows");
    bool touchMode = false;
    bool isCamera = false;
    // The handlers called, with virtual time passing where a step says so.
    std::function<void(Handlers&, quillmar::testing::ManualTimers&)> gesture;
    std::vector<std::string> sent;
};

// GoogleTest finds this by the type's namespace and prints the name when a row fails; the struct
// holds a std::function, which has no readable form.
void PrintTo(const HandlerCase& c, std::ostream* os) { *os << c.name; }

class HandlerTable : public TouchTest, public ::testing::WithParamInterface<HandlerCase> {};

TEST_P(HandlerTable, SendsWhatTheGestureMeans) {
    const HandlerCase& c = GetParam();
    // The row's platform replaces the one from SetUp(), and both settings are in place before the
    // handlers are created and called.
    ffi->ffiModel->pi->platform = c.platform;
    ffi->ffiModel->touchMode = c.touchMode;
    auto handlers = Handlers::create(ffi, c.isCamera);
    c.gesture(*handlers, timers);
    // sent() settles first, so the idle check after it sees the handlers once their queued work
    // has run. It would catch a gesture that leaves work hanging even though its messages are
    // right.
    EXPECT_EQ(sent(), c.sent);
    EXPECT_TRUE(handlers->idle());
}

// clang-format off
INSTANTIATE_TEST_SUITE_P(Gestures, HandlerTable, ::testing::Values(
    HandlerCase{.name = "TapOnTheImageMovesThereAndClicks",
                .gesture = [](Handlers& h, auto&) { h.onTapDown(tapDown(kOnImage)); h.onTapUp({kOnImage, kOnImage}); },
                .sent = {kMoveOnImage, kLeftDown, kLeftUp}},
    HandlerCase{.name = "TapUpWithoutItsDownOnlyReleases",
                .gesture = [](Handlers& h, auto&) { h.onTapDown(tapDown(kOnImage)); h.onTwoFingerScaleStart({});
                                                    // The pinch start in between drops the remembered
                                                    // tap down. The tap up then has no press to complete
                                                    // and sends a release alone.
                                                    h.onTapUp({kOnImage, kOnImage}); },
                .sent = {kMoveOnImage, kLeftUp}},
    HandlerCase{.name = "TapOffTheImageSendsNothing",
                .gesture = [](Handlers& h, auto&) { h.onTapDown(tapDown(kOffImage)); h.onTapUp({kOffImage, kOffImage}); },
                .sent = {}},
    HandlerCase{.name = "TapOnABlockedAreaSendsNothing", .touchMode = true,
                .gesture = [](Handlers& h, auto&) { h.onTapDown(tapDown(kOnBlocked)); h.onTapUp({kOnBlocked, kOnBlocked}); },
                .sent = {}},
    HandlerCase{.name = "MouseTapDoesNothing",
                .gesture = [](Handlers& h, auto&) { h.onTapDown(tapDown(kOnImage, PointerDeviceKind::mouse));
                                                    // The tap up carries no device kind of its own, so
                                                    // the mouse remembered from the tap down has to
                                                    // silence it.
                                                    h.onTapUp({kOnImage, kOnImage}); },
                .sent = {}},
    HandlerCase{.name = "DoubleTapTapsTwiceWhereItWentDown",
                .gesture = [](Handlers& h, auto&) { h.onDoubleTapDown(tapDown(kOnImage)); h.onDoubleTap(); },
                .sent = {kMoveOnImage, kLeftDown, kLeftUp, kLeftDown, kLeftUp}},
    HandlerCase{.name = "DoubleTapOffTheImageSendsNothing",
                .gesture = [](Handlers& h, auto&) { h.onDoubleTapDown(tapDown(kOffImage)); h.onDoubleTap(); },
                .sent = {}},
    HandlerCase{.name = "DoubleTapOnABlockedAreaInTouchModeSendsNothing", .touchMode = true,
                .gesture = [](Handlers& h, auto&) { h.onDoubleTapDown(tapDown(kOnBlocked)); h.onDoubleTap(); },
                .sent = {}},
    HandlerCase{.name = "DesktopLongPressRightClicksThenReleasesLeft",
                .gesture = [](Handlers& h, auto&) { h.onLongPressDown(longPressDown(kOnImage)); h.onLongPress();
                                                    // On a desktop peer the right click comes with the
                                                    // long press itself, before the finger lifts.
                                                    // Lifting then sends a left release although no left
                                                    // press went out, so the expected list ends with
                                                    // one.
                                                    h.onLongPressUp(); },
                .sent = {kMoveOnImage, kRightDown, kRightUp, kLeftUp}},
    HandlerCase{.name = "DesktopLongPressMovesNoCursorWhileHeld",
                .gesture = [](Handlers& h, auto&) { h.onLongPressDown(longPressDown(kOnImage));
                                                    // Neither the down nor the movement sends anything
                                                    // to a desktop peer, in contrast to the phone row
                                                    // below, where the cursor follows the finger.
                                                    h.onLongPressMoveUpdate({kElsewhere, kElsewhere, {}}); },
                .sent = {}},
    HandlerCase{.name = "PhoneLongPressHoldsTheLeftButtonUntilLifted", .platform = QStringLiteral("Android"),
                .gesture = [](Handlers& h, auto&) { h.onLongPressDown(longPressDown(kOnImage)); h.onLongPress();
                                                    // The left button went down with the long-press
                                                    // down, so this move drags on the phone. The long
                                                    // press that fired in between adds no message.
                                                    h.onLongPressMoveUpdate({kElsewhere, kElsewhere, {}});
                                                    // A point off the image is dropped without ending
                                                    // the drag: no move is sent for it, and the button
                                                    // stays down until the finger lifts.
                                                    h.onLongPressMoveUpdate({kOffImage, kOffImage, {}});
                                                    h.onLongPressUp(); },
                .sent = {kMoveOnImage, kLeftDown, kMoveElsewhere, kLeftUp}},
    HandlerCase{.name = "PanSoonAfterALongPressDragsFromThePress",
                .gesture = [](Handlers& h, auto& t) { h.onLongPressDown(longPressDown(kOnImage)); t.advance(499);
                                                      // At 499 ms the pan still belongs to the press. The
                                                      // cursor first goes to the pressed point (50, 50)
                                                      // and the button goes down there, so the drag takes
                                                      // hold of what was under the finger before moving to
                                                      // (200, 200).
                                                      h.onOneFingerPanStart(panStart(kElsewhere)); },
                .sent = {kMoveOnImage, kLeftDown, kMoveElsewhere}},
    HandlerCase{.name = "PanLaterThanThatDragsFromItsStart",
                .gesture = [](Handlers& h, auto& t) { h.onLongPressDown(longPressDown(kOnImage)); t.advance(500);
                                                      // One millisecond more and the pressed point no
                                                      // longer counts: no move to (50, 50) is sent, and
                                                      // the button goes down ahead of the move to the
                                                      // pan's own start.
                                                      h.onOneFingerPanStart(panStart(kElsewhere)); },
                .sent = {kLeftDown, kMoveElsewhere}},
    HandlerCase{.name = "PanAfterATapDownGoesThereFirst",
                .gesture = [](Handlers& h, auto&) { h.onTapDown(tapDown(kOnImage));
                                                    // No time passes here, and the peer still gets the
                                                    // tap's point before the button goes down, so the
                                                    // drag begins at (50, 50) and not at (200, 200).
                                                    h.onOneFingerPanStart(panStart(kElsewhere)); },
                .sent = {kMoveOnImage, kLeftDown, kMoveElsewhere}},
    HandlerCase{.name = "PanStartWithoutAKindKeepsTheLastOne",
                .gesture = [](Handlers& h, auto&) { h.onDoubleFinerTapDown(tapDown(kOffImage));
                                                    // The down before it is off the image, so it sends
                                                    // nothing and serves just to record a touch as the
                                                    // last device kind. Without a kind of its own, the
                                                    // pan goes by that and is accepted.
                                                    h.onOneFingerPanStart(panStart(kElsewhere, std::nullopt)); },
                .sent = {kLeftDown, kMoveElsewhere}},
    HandlerCase{.name = "PanStartWithoutAKindAfterAMouseDoesNothing",
                .gesture = [](Handlers& h, auto&) { h.onTapDown(tapDown(kOnImage, PointerDeviceKind::mouse));
                                                    // The same start after a mouse down is ignored, and
                                                    // so is the end that follows: not even the release
                                                    // is sent.
                                                    h.onOneFingerPanStart(panStart(kElsewhere, std::nullopt));
                                                    h.onOneFingerPanEnd({}); },
                .sent = {}},
    HandlerCase{.name = "PanOffTheImageOnlyReleases",
                .gesture = [](Handlers& h, auto&) { h.onOneFingerPanStart(panStart(kOffImage));
                                                    // This point is on the image, yet the update sends
                                                    // nothing, because the pan was refused where it
                                                    // started. A drag cannot begin halfway by entering
                                                    // the image.
                                                    h.onOneFingerPanUpdate(dragBy({5, 5}, kOnImage));
                                                    h.onOneFingerPanEnd({}); },
                .sent = {kLeftUp}},
    HandlerCase{.name = "PanOnABlockedAreaOnlyReleases", .touchMode = true,
                .gesture = [](Handlers& h, auto&) { h.onOneFingerPanStart(panStart(kOnBlocked));
                                                    // A refused touch pan still releases the left button
                                                    // when it ends, whether it was refused for being off
                                                    // the image or on a blocked area.
                                                    h.onOneFingerPanEnd({}); },
                .sent = {kLeftUp}},
    HandlerCase{.name = "PanDragsTheCursorAndReleasesAtTheEnd",
                .gesture = [](Handlers& h, auto&) { h.onOneFingerPanStart(panStart(kOnImage));
                                                    // The movement agrees with the position: (150, 100)
                                                    // plus (150, 150) is (300, 250), the peer's (200,
                                                    // 200).
                                                    h.onOneFingerPanUpdate(dragBy({150, 150}, kElsewhere));
                                                    h.onOneFingerPanEnd({}); },
                .sent = {kLeftDown, kMoveOnImage, kMoveElsewhere, kLeftUp}},
    HandlerCase{.name = "TwoFingerTapRightClicks",
                .gesture = [](Handlers& h, auto&) { h.onDoubleFinerTapDown(tapDown(kOnImage));
                                                    // The tap itself carries an empty position. No move
                                                    // is sent either, so the right click lands wherever
                                                    // the peer's cursor already is.
                                                    h.onDoubleFinerTap(tapDown({}, PointerDeviceKind::touch)); },
                .sent = {kRightDown, kRightUp}},
    HandlerCase{.name = "TwoFingerTapOffTheImageSendsNothing",
                .gesture = [](Handlers& h, auto&) { h.onDoubleFinerTapDown(tapDown(kOffImage));
                                                    // The position of the down decides whether the tap
                                                    // counts: it was off the image, so the same tap
                                                    // record now sends nothing.
                                                    h.onDoubleFinerTap(tapDown({}, PointerDeviceKind::touch)); },
                .sent = {}},
    HandlerCase{.name = "PinchSendsEachStepThenZeroAndARelease",
                .gesture = [](Handlers& h, auto&) { secondFingerDown(h); h.onTwoFingerScaleStart({});
                                                    h.onTwoFingerScaleUpdate(scaleTo(1.25));
                                                    // This is half a thousandth more than 1.25, less
                                                    // than one whole step, so no message is sent for it.
                                                    // A step of zero in the middle of a pinch would look
                                                    // like its end.
                                                    h.onTwoFingerScaleUpdate(scaleTo(1.2505));
                                                    h.onTwoFingerScaleUpdate(scaleTo(1.125)); h.onTwoFingerScaleEnd({}); },
                .sent = {pinch(250), pinch(-125), pinch(0), kLeftUp}},
    HandlerCase{.name = "SecondPinchMeasuresFromOneAgain",
                .gesture = [](Handlers& h, auto&) { secondFingerDown(h); h.onTwoFingerScaleStart({});
                                                    // The first pinch ends at 1.5. If the next one were
                                                    // measured from there, its 1.25 would give -250; the
                                                    // expected 250 shows that the start sets the scale
                                                    // back to 1.
                                                    h.onTwoFingerScaleUpdate(scaleTo(1.5)); h.onTwoFingerScaleEnd({});
                                                    // The second pinch is left without an end, which is
                                                    // why no zero step or release follows its 250.
                                                    h.onTwoFingerScaleStart({}); h.onTwoFingerScaleUpdate(scaleTo(1.25)); },
                .sent = {pinch(500), pinch(0), kLeftUp, pinch(250)}},
    HandlerCase{.name = "CameraPinchSendsNothing", .isCamera = true,
                .gesture = [](Handlers& h, auto&) { secondFingerDown(h); h.onTwoFingerScaleStart({});
                                                    // With a camera the end is silent as well: neither
                                                    // the zero step nor the left release goes out.
                                                    h.onTwoFingerScaleUpdate(scaleTo(1.5)); h.onTwoFingerScaleEnd({}); },
                .sent = {}},
    HandlerCase{.name = "PinchAfterAMousePressSendsNothing",
                .gesture = [](Handlers& h, auto&) { h.onLongPressDown(longPressDown(kOffImage, PointerDeviceKind::mouse));
                                                    // There is no second finger's down here, so the
                                                    // mouse from the long-press down is still the last
                                                    // device kind when the pinch starts, and the whole
                                                    // pinch is ignored.
                                                    h.onTwoFingerScaleStart({});
                                                    h.onTwoFingerScaleUpdate(scaleTo(1.5)); h.onTwoFingerScaleEnd({}); },
                .sent = {}},
    HandlerCase{.name = "ThreeFingersFourPixelsDownDoNotScroll",
                .gesture = [](Handlers& h, auto&) { h.onThreeFingerVerticalDragUpdate(dragBy({0, 4}, kOnImage)); },
                .sent = {}},
    HandlerCase{.name = "ThreeFingersFivePixelsDownScrollOneStep",
                .gesture = [](Handlers& h, auto&) { h.onThreeFingerVerticalDragUpdate(dragBy({0, 5}, kOnImage)); },
                .sent = {scroll(1)}},
    HandlerCase{.name = "ThreeFingersAddUpAndStartAgainAfterAStep",
                .gesture = [](Handlers& h, auto&) { for (int i = 0; i < 4; ++i)
                                                        h.onThreeFingerVerticalDragUpdate(dragBy({0, -2}, kOnImage)); },
                .sent = {scroll(-1)}},
    HandlerCase{.name = "PhoneThreeFingersDoNothing", .platform = QStringLiteral("Android"),
                .gesture = [](Handlers& h, auto&) { h.onThreeFingerVerticalDragUpdate(dragBy({0, 40}, kOnImage)); },
                .sent = {}}),
    [](const auto& info) { return info.param.name; });
// clang-format on

TEST_F(TouchTest, AMouseGestureKeepsNoTouchState) {
    auto handlers = Handlers::create(ffi, false);
    handlers->onTapDown(tapDown(kOnImage, PointerDeviceKind::mouse));
    handlers->onLongPressDown(longPressDown(kOnImage, PointerDeviceKind::mouse));
    // Besides checking that nothing went out, this lets queued handler work finish, so the state
    // below is final.
    EXPECT_EQ(sent(), std::vector<std::string>{});
    // The kind is recorded for a mouse too, since later records without a kind depend on it. The
    // pending tap and the press time must stay untouched, or a later touch pan would start from a
    // mouse position.
    EXPECT_EQ(handlers->state().lastDeviceKind, PointerDeviceKind::mouse);
    EXPECT_FALSE(handlers->state().pendingTapDown);
    EXPECT_EQ(handlers->state().longPressTimeMs, 0);
}

// Four handlers are called in a row with no settling between them. The messages must come out in
// call order, with the single click complete before the cursor moves on; otherwise a press could
// land at the wrong point.
TEST_F(TouchTest, HandlersWaitForTheOnesBefore) {
    auto handlers = Handlers::create(ffi, false);
    handlers->onTapDown(tapDown(kOnImage));
    handlers->onTapUp({kOnImage, kOnImage});
    handlers->onDoubleTapDown(tapDown(kElsewhere));
    handlers->onDoubleTap();
    EXPECT_EQ(sent(), (std::vector<std::string>{kMoveOnImage, kLeftDown, kLeftUp, kMoveElsewhere, kLeftDown, kLeftUp,
                                                kLeftDown, kLeftUp}));
}

TEST_F(TouchTest, HandlersOutlivingTheirSessionSendNothing) {
    auto handlers = Handlers::create(ffi, false);
    handlers->onTapDown(tapDown(kOnImage));
    // The tap down has been called but not settled, so its move is still waiting when the session
    // goes. That move must be dropped along with the two handlers called afterwards.
    ffi.reset();
    handlers->onTapUp({kOnImage, kOnImage});
    handlers->onLongPressUp();
    EXPECT_EQ(sent(), std::vector<std::string>{});
    // Dropped work still has to leave the queue, or the handlers would look busy for good.
    EXPECT_TRUE(handlers->idle());
}

// --- Touch pointers through the region's arena ------------------------------------------

class TouchRegionTest : public TouchTest {
  protected:
    // The base has to run first: the region is built on the session that it starts.
    void SetUp() override {
        TouchTest::SetUp();
        region = std::make_unique<RawTouchGestureDetectorRegion>(ffi, nullptr, false);
    }
    // The region goes while the fixture's session and timers still exist, since the fixture's
    // members are destroyed after TearDown().
    void TearDown() override { region.reset(); }

    // Feeds one pointer event to the region as a real finger would produce it. The movement is
    // worked out from where that finger was last, so tests give positions alone: from (150, 100)
    // to (180, 100) is a delta of (30, 0).
    void finger(PointerEventType type, int id, QPointF at, PointerDeviceKind kind = PointerDeviceKind::touch) {
        PointerEventData event;
        event.type = type;
        event.kind = kind;
        event.pointer = id;
        event.position = at;
        event.localPosition = at;
        event.buttons = type == PointerEventType::up ? 0 : 1;
        auto last = m_fingers.find(id);
        // A down has no movement, and the old position must be read before the map is updated
        // below, or the delta would come out as zero.
        if (type != PointerEventType::down && last != m_fingers.end()) event.delta = at - last->second;
        if (type == PointerEventType::up)
            m_fingers.erase(id);
        else
            m_fingers[id] = at;
        region->handlePointerEvent(event);
        settle();
    }
    void down(int id, QPointF at) { finger(PointerEventType::down, id, at); }
    void move(int id, QPointF at) { finger(PointerEventType::move, id, at); }
    // Lifts the finger where it last was, so a release adds no movement. at() throws if that
    // finger is not down, which exposes a mistake in a test's order of events.
    void up(int id) { finger(PointerEventType::up, id, m_fingers.at(id)); }
    void tap(QPointF at) {
        down(1, at);
        up(1);
    }

    std::unique_ptr<RawTouchGestureDetectorRegion> region;

  private:
    std::map<int, QPointF> m_fingers;
};

// The tap is decided once no second press can make it a hold drag.
TEST_F(TouchRegionTest, ATapClicksWhenNoSecondPressCanFollow) {
    // At 299 ms even the cursor move is held back, so the remote cursor does not jump for a tap
    // that may turn into another gesture.
    tap(kOnImage);
    wait(299);
    EXPECT_EQ(sent(), std::vector<std::string>{});
    wait(1);
    EXPECT_EQ(sent(), (std::vector<std::string>{kMoveOnImage, kLeftDown, kLeftUp}));
}

TEST_F(TouchRegionTest, ATapOffTheImageSendsNothing) {
    tap(kOffImage);
    // Well past the 300 ms at which a tap on the image would have clicked.
    wait(1000);
    EXPECT_EQ(sent(), std::vector<std::string>{});
}

// Two touches within 300 ms of the first are a two-finger tap; a second tap after that but
// within the double-click time of the first release is a double tap.
TEST_F(TouchRegionTest, ADoubleTapTapsTwiceWhereTheSecondTouchWentDown) {
    // Counted from this touch, the release is at 100 ms and the second touch at 350. That is too
    // late for a two-finger tap, which ends at 300, but just 250 ms after the release.
    down(1, kOnImage);
    wait(100);
    up(1);
    wait(250);
    // Moved 40 px to the right, so the expected x of 90 proves that the second touch sets the
    // place. Its move goes out at once, the clicks when the finger lifts.
    down(1, kOnImage + QPointF(40, 0));
    EXPECT_EQ(sent(), std::vector<std::string>{R"(mouse {"x":"90","y":"50"})"});
    up(1);
    wait(1000);
    EXPECT_EQ(sent(), (std::vector<std::string>{kLeftDown, kLeftUp, kLeftDown, kLeftUp}));
}

TEST_F(TouchRegionTest, TwoQuickTapsAreATwoFingerTap) {
    tap(kOnImage);
    wait(100);
    tap(kElsewhere);
    EXPECT_EQ(sent(), std::vector<std::string>{});
    // This reaches 300 ms after the first touch, when the right click is decided. The long wait
    // after it shows that neither tap clicks on its own as well.
    wait(200);
    EXPECT_EQ(sent(), (std::vector<std::string>{kRightDown, kRightUp}));
    wait(1000);
    EXPECT_EQ(sent(), std::vector<std::string>{});
}

// A tap and then, within 300 ms of its release, a press held still and dragged: the second press
// is a hold drag, which sends nothing, and the tap clicks once.
TEST_F(TouchRegionTest, ATapThenAHoldDragClicksOnce) {
    tap(kOnImage);
    wait(50);
    down(1, kOnImage);
    wait(300);
    // If the hold drag sent its movement, a move to the peer's (50, 80) would appear. The moves
    // expected below both go to (50, 50).
    move(1, kOnImage + QPointF(0, 30));
    wait(300);
    up(1);
    wait(1000);
    EXPECT_EQ(sent(), (std::vector<std::string>{kMoveOnImage, kMoveOnImage, kLeftDown, kLeftUp}));
}

TEST_F(TouchRegionTest, ALongPressOnADesktopRightClicksThenReleasesLeft) {
    down(1, kOnImage);
    wait(499);
    EXPECT_EQ(sent(), std::vector<std::string>{});
    // The long press fires at 500 ms with the finger still down, so the complete right click is
    // there before the release.
    wait(1);
    EXPECT_EQ(sent(), (std::vector<std::string>{kMoveOnImage, kRightDown, kRightUp}));
    up(1);
    EXPECT_EQ(sent(), std::vector<std::string>{kLeftUp});
}

TEST_F(TouchRegionTest, ALongPressOnAPhonePressesAtOnceAndReleasesWhenLifted) {
    ffi->ffiModel->pi->platform = QStringLiteral("Android");
    down(1, kOnImage);
    EXPECT_EQ(sent(), (std::vector<std::string>{kMoveOnImage, kLeftDown}));
    // Lets the long press win before the finger moves. A finger that moves sooner becomes a pan,
    // as in the LongPressThenPan row below. Winning adds no message, as the button is already
    // down.
    wait(500);
    move(1, kElsewhere);
    EXPECT_EQ(sent(), std::vector<std::string>{kMoveElsewhere});
    up(1);
    EXPECT_EQ(sent(), std::vector<std::string>{kLeftUp});
}

// The drag starts with the move that leaves the touch slop. Its first update, dispatched with the
// start, carries no movement, so the remote cursor stays under the finger.
TEST_F(TouchRegionTest, APanRightAfterTheTouchPressesWhereItWentDown) {
    down(1, kOnImage);
    // Well under 500 ms, so the drag starts from the touched point and the cursor goes there
    // before the button is pressed.
    wait(50);
    move(1, kOnImage + QPointF(30, 0));
    EXPECT_EQ(sent(), (std::vector<std::string>{kMoveOnImage, kLeftDown, kMoveTo80x50, kMoveTo80x50}));
    move(1, kOnImage + QPointF(60, 0));
    EXPECT_EQ(sent(), std::vector<std::string>{R"(mouse {"x":"110","y":"50"})"});
    up(1);
    EXPECT_EQ(sent(), std::vector<std::string>{kLeftUp});
    // Once the pan has won, no late tap or long press may follow from the same touch.
    wait(1000);
    EXPECT_EQ(sent(), std::vector<std::string>{});
}

// The fingers' spread against their spread at the start: 50 px from the focal point, then 75
// (1.5), then 100 (2.0).
TEST_F(TouchRegionTest, APinchSendsItsStepsThenZeroAndARelease) {
    down(1, {300, 300});
    down(2, {400, 300});
    move(2, {450, 300});
    move(2, {500, 300});
    EXPECT_EQ(sent(), (std::vector<std::string>{pinch(500), pinch(500)}));
    // The two lifts together end the pinch once: one zero step and one release, not a pair for
    // each finger.
    up(1);
    up(2);
    EXPECT_EQ(sent(), (std::vector<std::string>{pinch(0), kLeftUp}));
    wait(200);
    // The fingers are back at a spread of 50 px, half of where the last pinch ended. The first
    // step is 500 again, so the new pinch measures from its own start.
    down(1, {300, 300});
    down(2, {400, 300});
    move(2, {450, 300});
    up(1);
    up(2);
    EXPECT_EQ(sent(), (std::vector<std::string>{pinch(500), pinch(0), kLeftUp}));
}

// Whether the peer's left button is down after these messages.
bool leftHeld(const std::vector<std::string>& messages) {
    // The last left-button message decides. A release without a press changes nothing, and an
    // empty list counts as not held.
    bool held = false;
    for (const std::string& message : messages) {
        if (message == kLeftDown) held = true;
        if (message == kLeftUp) held = false;
    }
    return held;
}

// A phone gets the left button at a touch's long-press down; whatever gesture then wins the
// fingers, the button comes up before anything else is pressed.
class PhoneGestures;

// The gesture takes the test itself, so that it can move fingers and let time pass. That needs the
// class declared beforehand, since the class in turn takes this struct as its parameter.
struct PhoneCase {
    std::string name;
    std::function<void(PhoneGestures&)> gesture;
    std::vector<std::string> sent;
};

void PrintTo(const PhoneCase& c, std::ostream* os) { *os << c.name; }

// The using declarations below make the inherited protected helpers public, because the rows'
// lambdas are not members of the class and could not call them otherwise.
class PhoneGestures : public TouchRegionTest, public ::testing::WithParamInterface<PhoneCase> {
  public:
    using TouchRegionTest::down;
    using TouchRegionTest::move;
    using TouchRegionTest::up;
    using TouchRegionTest::wait;
};

TEST_P(PhoneGestures, LeaveNoButtonDown) {
    ffi->ffiModel->pi->platform = QStringLiteral("Android");
    GetParam().gesture(*this);
    // Gives pending tap and long-press timers time to fire, so a late press would be caught as
    // well.
    wait(1000);
    // Kept in a variable because sent() hands out each message once; a second call would give
    // leftHeld() an empty list.
    const std::vector<std::string> messages = sent();
    EXPECT_EQ(messages, GetParam().sent);
    EXPECT_FALSE(leftHeld(messages));
}

// clang-format off
INSTANTIATE_TEST_SUITE_P(Touches, PhoneGestures, ::testing::Values(
    PhoneCase{.name = "LongPressThenPinch",
              .gesture = [](PhoneGestures& t) { t.down(1, {300, 300}); t.wait(100); t.down(2, {400, 300});
                                                // The press at (200, 250) is released before the
                                                // first pinch step, so the phone does not see a drag
                                                // during the zoom. The release at the end belongs to
                                                // the pinch and finds no button down.
                                                t.move(2, {450, 300}); t.up(1); t.up(2); },
              .sent = {kMoveTo200x250, kLeftDown, kLeftUp, pinch(500), pinch(0), kLeftUp}},
    PhoneCase{.name = "LongPressThenPan",
              .gesture = [](PhoneGestures& t) { t.down(1, kOnImage); t.wait(50); t.move(1, kOnImage + QPointF(30, 0));
                                                // The long press lets go first, then the pan presses
                                                // again at the same point and drags to x 80 and x
                                                // 110. The two moves to 80 are the pan's start and
                                                // its first update, which carries no movement.
                                                t.move(1, kOnImage + QPointF(60, 0)); t.up(1); },
              .sent = {kMoveOnImage, kLeftDown, kLeftUp, kMoveOnImage, kLeftDown, kMoveTo80x50, kMoveTo80x50,
                       R"(mouse {"x":"110","y":"50"})", kLeftUp}},
    PhoneCase{.name = "ThreeFingersDragged",
              .gesture = [](PhoneGestures& t) { for (int id = 1; id <= 3; ++id) t.down(id, QPointF(250 + 50 * id, 300));
                                                // Just the first finger's touch, at the peer's (200,
                                                // 250), presses the button. The 60 px drag adds
                                                // neither moves nor scrolling.
                                                for (int id = 1; id <= 3; ++id) t.move(id, QPointF(250 + 50 * id, 360));
                                                for (int id = 1; id <= 3; ++id) t.up(id); },
              .sent = {kMoveTo200x250, kLeftDown, kLeftUp}},
    // The touches' own presses and releases are the tap and the double tap at the phone; the tap
    // and double-tap gestures add no clicks.
    PhoneCase{.name = "QuickTap",
              .gesture = [](PhoneGestures& t) { t.down(1, kOnImage); t.wait(50); t.up(1); },
              .sent = {kMoveOnImage, kLeftDown, kLeftUp}},
    PhoneCase{.name = "DoubleTap",
              .gesture = [](PhoneGestures& t) { t.down(1, kOnImage); t.wait(50); t.up(1); t.wait(100);
                                                // The second touch brings two moves but a single
                                                // press and release, so the phone counts two clicks
                                                // in all.
                                                t.down(1, kOnImage); t.wait(50); t.up(1); },
              .sent = {kMoveOnImage, kLeftDown, kLeftUp, kMoveOnImage, kMoveOnImage, kLeftDown, kLeftUp}}),
    [](const auto& info) { return info.param.name; });
// clang-format on

class ThreeFingerTest : public TouchRegionTest {
  protected:
    // Three fingers down at y 300, moved down one after the other by `by`.
    void dragDown(double by) {
        for (int id = 1; id <= 3; ++id) down(id, QPointF(250 + 50 * id, 300));
        // Each finger moves the centre of the three by a third of its own way: with `by` at 30,
        // the centre goes down 10 px per finger.
        for (int id = 1; id <= 3; ++id) move(id, QPointF(250 + 50 * id, 300 + by));
    }
};

// The gesture starts when the fingers' centre has moved 20 px (the start, no step), the third
// finger adds 10 (a step); from there on 4 px more give nothing, the fifth a step.
TEST_F(ThreeFingerTest, DraggedDownTheyScrollOneStepPerFivePixels) {
    dragDown(30);
    EXPECT_EQ(sent(), std::vector<std::string>{scroll(1)});
    // The finger goes from 330 to 342, so the centre moves 4 px. The 3 px more in the next move
    // add 1, which makes the 5 that a step needs.
    move(1, {300, 342});
    EXPECT_EQ(sent(), std::vector<std::string>{});
    move(1, {300, 345});
    EXPECT_EQ(sent(), std::vector<std::string>{scroll(1)});
}

// The fingers' presses still reach a phone as presses (as any touch does); no scroll comes.
TEST_F(ThreeFingerTest, OnAPhoneTheyDoNotScroll) {
    ffi->ffiModel->pi->platform = QStringLiteral("Android");
    dragDown(60);
    for (int id = 1; id <= 3; ++id) up(id);
    wait(1000);
    const std::vector<std::string> messages = sent();
    // Without this, the loop below would also pass if the touches had never reached the peer.
    EXPECT_FALSE(messages.empty());
    for (const std::string& message : messages) EXPECT_EQ(message.find("wheel"), std::string::npos) << message;
}

TEST_F(TouchRegionTest, MousePressesThroughTheArenaSendNothing) {
    finger(PointerEventType::down, 1, kOnImage, PointerDeviceKind::mouse);
    // Longer than the 500 ms of a long press; the quick click after it covers the tap as well.
    wait(600);
    finger(PointerEventType::up, 1, kOnImage, PointerDeviceKind::mouse);
    finger(PointerEventType::down, 1, kOnImage, PointerDeviceKind::mouse);
    finger(PointerEventType::up, 1, kOnImage, PointerDeviceKind::mouse);
    wait(600);
    EXPECT_EQ(sent(), std::vector<std::string>{});
    // The recorded kind shows that the mouse events did reach the handlers, so the silence is
    // their decision and not a lack of input.
    EXPECT_EQ(region->handlers().state().lastDeviceKind, PointerDeviceKind::mouse);
}

}  // namespace

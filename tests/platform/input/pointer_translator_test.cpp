// The window system's pointer events as the input layers' records.

#include "platform/input/pointer_translator.h"

#include <gtest/gtest.h>

#include <QGuiApplication>
#include <QMouseEvent>
#include <QNativeGestureEvent>
#include <QPointingDevice>
#include <QTouchEvent>
#include <QWheelEvent>

#include <cctype>
#include <string>
#include <vector>

namespace {

using namespace quillmar::platform::input;

// Each test starts with a new translator and two devices. The helpers build one Qt event each and
// pass it to that same translator, so the calls within a test form a sequence: the last position,
// the open gesture and the fingers that are down carry over from one call to the next.
class PointerTranslatorTest : public ::testing::Test {
  protected:
    static void SetUpTestSuite() {
        // Static because QGuiApplication keeps a reference to argc and uses argv for as long as it
        // lives, which is longer than this function.
        static int argc = 1;
        static char name[] = "pointer_translator_test";
        static char* argv[] = {name, nullptr};
        // Left to the process's end: destroyed among the other statics, it would outlive Qt's own.
        if (QGuiApplication::instance() == nullptr) new QGuiApplication(argc, argv);
    }

    // The scene point also serves as the global one. By default it lies (1, 29) away from the
    // local point, so a mix-up of the two coordinate systems shows in the results.
    std::vector<PointerEventData> mouse(QEvent::Type type, Qt::MouseButton button, Qt::MouseButtons buttons,
                                        QPointF local = {10, 20}, QPointF scene = {11, 49}) {
        return translator.translate(QMouseEvent(type, local, scene, scene, button, buttons, Qt::NoModifier));
    }
    std::vector<PointerEventData> wheel(QPoint pixelDelta, QPoint angleDelta, Qt::ScrollPhase phase,
                                        bool inverted = false) {
        return translator.translate(QWheelEvent(QPointF(30, 40), QPointF(30, 40), pixelDelta, angleDelta, Qt::NoButton,
                                                Qt::NoModifier, phase, inverted));
    }
    // A two-finger gesture on the pad. What the value means depends on the type; for a zoom it is
    // the change of scale since the previous event.
    std::vector<PointerEventData> gesture(Qt::NativeGestureType type, double value = 0) {
        return translator.translate(QNativeGestureEvent(type, &touchPad, 2, QPointF(30, 40), QPointF(30, 40),
                                                        QPointF(30, 40), value, QPointF(0, 0)));
    }
    std::vector<PointerEventData> touch(QEvent::Type type, const QList<QEventPoint>& points) {
        return translator.translate(QTouchEvent(type, &touchScreen, Qt::NoModifier, points));
    }

    QPointingDevice touchPad{"pad",
                             1,
                             QInputDevice::DeviceType::TouchPad,
                             QPointingDevice::PointerType::Finger,
                             QInputDevice::Capability::Position,
                             5,
                             0};
    QPointingDevice touchScreen{"screen",
                                2,
                                QInputDevice::DeviceType::TouchScreen,
                                QPointingDevice::PointerType::Finger,
                                QInputDevice::Capability::Position,
                                10,
                                0};
    // Carries state between events, so the order of helper calls within a test matters.
    PointerTranslator translator;
};

// A case's label as a test name.
struct ByLabel {
    // Takes googletest's parameter info for either kind of case, as long as the case has a label.
    template <class Info>
    std::string operator()(const Info& info) const {
        std::string name = info.param.label;
        // googletest accepts only letters, digits and underscores here, so "fingers down" becomes
        // "fingers_down". Labels of one suite must still differ after that. The cast is needed
        // because isalnum is undefined for negative char values.
        for (char& c : name)
            if (!std::isalnum(static_cast<unsigned char>(c))) c = '_';
        return name;
    }
};

// Reduces records to their types, so one comparison covers both how many records came out and in
// which order.
std::vector<PointerEventType> typesOf(const std::vector<PointerEventData>& records) {
    std::vector<PointerEventType> types;
    for (const PointerEventData& record : records) types.push_back(record.type);
    return types;
}

struct ButtonCase {
    std::string label;
    Qt::MouseButton button;
    // The mask expected in the record while this button alone is held.
    int bits;
};

class ButtonBits : public PointerTranslatorTest, public ::testing::WithParamInterface<ButtonCase> {};

TEST_P(ButtonBits, AreQtsButtonValues) {
    // Qt's button state already includes the button on its press and no longer has it on its
    // release, which is why the release below passes NoButton and expects an empty mask.
    const auto press = mouse(QEvent::MouseButtonPress, GetParam().button, GetParam().button);
    ASSERT_EQ(press.size(), 1u);
    EXPECT_EQ(press[0].type, PointerEventType::down);
    EXPECT_EQ(press[0].buttons, GetParam().bits);
    const auto release = mouse(QEvent::MouseButtonRelease, GetParam().button, Qt::NoButton);
    ASSERT_EQ(release.size(), 1u);
    EXPECT_EQ(release[0].type, PointerEventType::up);
    EXPECT_EQ(release[0].buttons, 0);
}

// clang-format off
INSTANTIATE_TEST_SUITE_P(Cases, ButtonBits, ::testing::Values(
    ButtonCase{"left", Qt::LeftButton, 1},
    ButtonCase{"right", Qt::RightButton, 2},
    ButtonCase{"middle", Qt::MiddleButton, 4},
    ButtonCase{"back", Qt::BackButton, 8},
    ButtonCase{"forward", Qt::ForwardButton, 16}),
    ByLabel());
// clang-format on

TEST_F(PointerTranslatorTest, AMouseEventCarriesTheWindowAndViewPositions) {
    const auto records = mouse(QEvent::MouseButtonPress, Qt::LeftButton, Qt::LeftButton, {10, 20}, {11, 49});
    ASSERT_EQ(records.size(), 1u);
    EXPECT_EQ(records[0].kind, PointerDeviceKind::mouse);
    EXPECT_EQ(records[0].position, QPointF(11, 49));
    EXPECT_EQ(records[0].localPosition, QPointF(10, 20));
    // The transform leads from window to view coordinates, here a shift by (-1, -29): (11, 49)
    // becomes (10, 20).
    EXPECT_EQ(records[0].transform.map(records[0].position), QPointF(10, 20));
}

TEST_F(PointerTranslatorTest, MovesAreHoversWithoutAButtonAndCarryTheirDelta) {
    // This hover is also the starting point for the drag below; without it there would be no known
    // position to measure the delta from.
    EXPECT_EQ(mouse(QEvent::MouseMove, Qt::NoButton, Qt::NoButton, {10, 20}, {11, 49})[0].type,
              PointerEventType::hover);
    const auto dragged = mouse(QEvent::MouseMove, Qt::NoButton, Qt::LeftButton | Qt::RightButton, {14, 17}, {15, 46});
    EXPECT_EQ(dragged[0].type, PointerEventType::move);
    // Left is 1 and right is 2, so both held give 3.
    EXPECT_EQ(dragged[0].buttons, 3);
    // The window position went from (11, 49) to (15, 46), hence (4, -3).
    EXPECT_EQ(dragged[0].delta, QPointF(4, -3));
}

// Qt sends the double-click event in place of the second press. Were it dropped, the release that
// follows would have no matching down.
TEST_F(PointerTranslatorTest, ASecondPressOfADoubleClickIsAPress) {
    EXPECT_EQ(typesOf(mouse(QEvent::MouseButtonDblClick, Qt::LeftButton, Qt::LeftButton)),
              std::vector<PointerEventType>{PointerEventType::down});
}

TEST_F(PointerTranslatorTest, AnUnknownButtonGivesNothingAndIsNotReported) {
    EXPECT_TRUE(mouse(QEvent::MouseButtonPress, Qt::ExtraButton3, Qt::ExtraButton3).empty());
    const auto move = mouse(QEvent::MouseMove, Qt::NoButton, Qt::ExtraButton3 | Qt::LeftButton);
    // The extra button's bit is filtered out of the mask, which leaves only the left button's 1.
    EXPECT_EQ(move[0].buttons, 1);
}

TEST_F(PointerTranslatorTest, ANotchTowardTheUserScrollsDown) {
    const auto down = wheel({}, {0, -120}, Qt::NoScrollPhase);
    ASSERT_EQ(typesOf(down), std::vector<PointerEventType>{PointerEventType::scroll});
    // One notch is 120 angle units and counts as 50 pixels with the sign turned: -120 / 120 * -50
    // = 50. Half a notch, as in the horizontal case below, gives 25.
    EXPECT_EQ(down[0].scrollDelta, QPointF(0, 50));
    EXPECT_EQ(wheel({}, {0, 120}, Qt::NoScrollPhase)[0].scrollDelta, QPointF(0, -50));
    // Qt's positive horizontal delta scrolls to the left.
    EXPECT_EQ(wheel({}, {60, 0}, Qt::NoScrollPhase)[0].scrollDelta, QPointF(-25, 0));
}

// Begin, update and end map to the three pan-zoom records, unlike the phaseless wheel, which gives
// a single scroll record.
TEST_F(PointerTranslatorTest, AScrollWithPhasesIsATrackpadGesture) {
    EXPECT_EQ(typesOf(wheel({}, {}, Qt::ScrollBegin)), std::vector<PointerEventType>{PointerEventType::panZoomStart});
    const auto update = wheel({0, -7}, {0, -56}, Qt::ScrollUpdate);
    ASSERT_EQ(typesOf(update), std::vector<PointerEventType>{PointerEventType::panZoomUpdate});
    EXPECT_EQ(update[0].kind, PointerDeviceKind::trackpad);
    EXPECT_EQ(update[0].scale, 1.0);
    // Momentum events arrive after the fingers have left the pad, so they are no finger movement
    // and give no record. The gesture stays open until the end event below.
    EXPECT_TRUE(wheel({0, -3}, {}, Qt::ScrollMomentum).empty());
    EXPECT_EQ(typesOf(wheel({}, {}, Qt::ScrollEnd)), std::vector<PointerEventType>{PointerEventType::panZoomEnd});
    // The gesture is already closed, so a second end has nothing to finish.
    EXPECT_TRUE(wheel({}, {}, Qt::ScrollEnd).empty());
}

struct PanCase {
    std::string label;
    QPoint pixelDelta;
    QPoint angleDelta;
    bool inverted;
    // The expected pan: which way the fingers moved on the pad, whatever direction the content
    // scrolls.
    QPointF fingers;
};

class PanDelta : public PointerTranslatorTest, public ::testing::WithParamInterface<PanCase> {};

TEST_P(PanDelta, IsTheFingersMovement) {
    // Opens the gesture first, so that the update gives exactly one record instead of a start and
    // an update.
    wheel({}, {}, Qt::ScrollBegin);
    const auto update = wheel(GetParam().pixelDelta, GetParam().angleDelta, Qt::ScrollUpdate, GetParam().inverted);
    ASSERT_EQ(update.size(), 1u);
    // A plain delta is negated, (0, -7) to (0, 7), while an inverted one already follows the
    // fingers and is kept. Without pixels the angle is converted as for a notch: -24 / 120 * 50 =
    // -10, negated to 10.
    EXPECT_EQ(update[0].panDelta, GetParam().fingers);
}

// Fingers moving down the pad: with the usual direction the content scrolls up, so Qt's deltas
// are negative; with natural scrolling the content follows the fingers and the deltas are
// positive, flagged as inverted.
// clang-format off
INSTANTIATE_TEST_SUITE_P(Cases, PanDelta, ::testing::Values(
    PanCase{.label = "fingers down", .pixelDelta = {0, -7}, .angleDelta = {0, -56}, .inverted = false, .fingers = {0, 7}},
    PanCase{.label = "fingers down naturally", .pixelDelta = {0, 7}, .angleDelta = {0, 56}, .inverted = true, .fingers = {0, 7}},
    PanCase{.label = "fingers right", .pixelDelta = {-4, 0}, .angleDelta = {-32, 0}, .inverted = false, .fingers = {4, 0}},
    PanCase{.label = "no pixel delta", .pixelDelta = {}, .angleDelta = {0, -24}, .inverted = false, .fingers = {0, 10}}),
    ByLabel());
// clang-format on

TEST_F(PointerTranslatorTest, AnUpdateWithoutABeginOpensTheGesture) {
    // A start is put in front, so whoever reads the records never sees an update outside a
    // gesture.
    EXPECT_EQ(typesOf(wheel({0, 3}, {}, Qt::ScrollUpdate)),
              (std::vector<PointerEventType>{PointerEventType::panZoomStart, PointerEventType::panZoomUpdate}));
}

TEST_F(PointerTranslatorTest, ANativeZoomIsAScaleSinceTheStart) {
    EXPECT_EQ(typesOf(gesture(Qt::BeginNativeGesture)), std::vector<PointerEventType>{PointerEventType::panZoomStart});
    EXPECT_DOUBLE_EQ(gesture(Qt::ZoomNativeGesture, 0.1)[0].scale, 1.1);
    // Increments multiply rather than add up: 1.1 * 1.1 = 1.21, where a sum would give 1.2.
    EXPECT_DOUBLE_EQ(gesture(Qt::ZoomNativeGesture, 0.1)[0].scale, 1.21);
    // Rotation gives no record, and it leaves the gesture open for the end that follows.
    EXPECT_TRUE(gesture(Qt::RotateNativeGesture, 5).empty());
    EXPECT_EQ(typesOf(gesture(Qt::EndNativeGesture)), std::vector<PointerEventType>{PointerEventType::panZoomEnd});
    gesture(Qt::BeginNativeGesture);
    // The new gesture starts from scale 1 again, so 1 * (1 - 0.5) = 0.5 with nothing left of the
    // earlier 1.21.
    EXPECT_DOUBLE_EQ(gesture(Qt::ZoomNativeGesture, -0.5)[0].scale, 0.5);
}

// Wheel phases and native gestures share one open gesture: whichever begins first sends the start,
// and the end waits until both are over.
TEST_F(PointerTranslatorTest, APinchDuringAScrollIsOneGesture) {
    EXPECT_EQ(typesOf(wheel({}, {}, Qt::ScrollBegin)), std::vector<PointerEventType>{PointerEventType::panZoomStart});
    EXPECT_TRUE(gesture(Qt::BeginNativeGesture).empty());
    EXPECT_DOUBLE_EQ(gesture(Qt::ZoomNativeGesture, 0.5)[0].scale, 1.5);
    const auto scrolled = wheel({0, -2}, {}, Qt::ScrollUpdate);
    ASSERT_EQ(scrolled.size(), 1u);
    // The pan update repeats the scale reached by the pinch; falling back to 1 would undo the
    // zoom.
    EXPECT_DOUBLE_EQ(scrolled[0].scale, 1.5);
    EXPECT_EQ(scrolled[0].panDelta, QPointF(0, 2));
    // The scroll is still running, so the end of the pinch alone closes nothing.
    EXPECT_TRUE(gesture(Qt::EndNativeGesture).empty());
    EXPECT_EQ(typesOf(wheel({}, {}, Qt::ScrollEnd)), std::vector<PointerEventType>{PointerEventType::panZoomEnd});
}

// Follows two fingers by their Qt point ids, which become the pointer numbers. A finger counts as
// button 1 while it is down.
TEST_F(PointerTranslatorTest, TouchPointsAreFingersDownMovingAndUp) {
    const auto down = touch(QEvent::TouchBegin, {QEventPoint(3, QEventPoint::Pressed, {10, 10}, {10, 10}),
                                                 QEventPoint(4, QEventPoint::Pressed, {50, 10}, {50, 10})});
    ASSERT_EQ(typesOf(down), (std::vector<PointerEventType>{PointerEventType::down, PointerEventType::down}));
    EXPECT_EQ(down[0].kind, PointerDeviceKind::touch);
    EXPECT_EQ(down[1].pointer, 4);
    EXPECT_EQ(down[1].buttons, 1);
    // Finger 3 is stationary and gives no record. Finger 4 went from (50, 10) to (55, 8), hence
    // the delta (5, -2).
    const auto moved = touch(QEvent::TouchUpdate, {QEventPoint(3, QEventPoint::Stationary, {10, 10}, {10, 10}),
                                                   QEventPoint(4, QEventPoint::Updated, {55, 8}, {55, 8})});
    ASSERT_EQ(typesOf(moved), std::vector<PointerEventType>{PointerEventType::move});
    EXPECT_EQ(moved[0].delta, QPointF(5, -2));
    // One finger lifting while another stays down arrives as an update with a released point, not
    // as the end of the touch.
    const auto up = touch(QEvent::TouchUpdate, {QEventPoint(4, QEventPoint::Released, {56, 8}, {56, 8})});
    ASSERT_EQ(typesOf(up), std::vector<PointerEventType>{PointerEventType::up});
    EXPECT_EQ(up[0].buttons, 0);
    // The cancel event lists no points, so the translator has to remember who is down: finger 4
    // has lifted, which leaves finger 3 at its last position.
    const auto cancelled = touch(QEvent::TouchCancel, {});
    ASSERT_EQ(typesOf(cancelled), std::vector<PointerEventType>{PointerEventType::cancel});
    EXPECT_EQ(cancelled[0].pointer, 3);
    EXPECT_EQ(cancelled[0].position, QPointF(10, 10));
    // The first cancel forgot the remaining finger, so a repeat has nothing to report.
    EXPECT_TRUE(touch(QEvent::TouchCancel, {}).empty());
}

TEST_F(PointerTranslatorTest, OtherEventsGiveNothing) {
    EXPECT_TRUE(translator.translate(QEvent(QEvent::Enter)).empty());
}

}  // namespace

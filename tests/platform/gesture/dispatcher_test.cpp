/*
 * Checks the path of a pointer event through the dispatcher: a down is offered to the recognizers,
 * routed to those that joined, and then the arena closes; an up is routed before the arena is
 * swept. Listeners join and route what they are offered and write everything into one log, so each
 * expectation is an exact order of calls. The screen is driven with device pointer numbers, while
 * the log shows the id given to each press, counted from 1.
 */
#include "platform/gesture/dispatcher.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "platform/gesture/recognizer.h"
#include "tests/platform/gesture/touch_screen.h"

namespace quillmar::platform::gesture {
namespace {

using input::PointerEventType;
using testing::TouchScreen;

const char* typeName(PointerEventType type) {
    switch (type) {
        case PointerEventType::down:
            return "down";
        case PointerEventType::move:
            return "move";
        case PointerEventType::up:
            return "up";
        case PointerEventType::cancel:
            return "cancel";
        // Keeps an event type that the tests do not expect visible in the log instead of dropping
        // it.
        default:
            return "other";
    }
}

// Joins and routes every pointer it is offered and logs all it sees, with the pointer ids.
class Listener final : public GestureRecognizer {
  public:
    Listener(GestureDispatcher& dispatcher, std::string name, std::vector<std::string>& log)
        : GestureRecognizer(dispatcher), m_name(std::move(name)), m_log(log), m_dispatcher(dispatcher) {}
    void addAllowedPointer(const PointerEventData& down) override {
        say("offered", down.pointer);
        // The returned entry is not kept, because a listener never accepts or rejects by itself.
        // Its verdict comes from the close, the sweep or another member leaving.
        m_dispatcher.arena().add(down.pointer, this);
        m_dispatcher.router().addRoute(down.pointer, this,
                                       [this](const PointerEventData& e) { say(typeName(e.type), e.pointer); });
        // Runs after joining and routing, so a hook that destroys another recognizer finds this
        // one fully taking part.
        if (onOffered) onOffered();
    }
    void acceptGesture(int pointer) override { say("accept", pointer); }
    void rejectGesture(int pointer) override { say("reject", pointer); }
    std::function<void()> onOffered;

  private:
    void say(const std::string& what, int pointer) {
        m_log.push_back(m_name + " " + what + " " + std::to_string(pointer));
    }
    std::string m_name;
    std::vector<std::string>& m_log;
    GestureDispatcher& m_dispatcher;
};

using Log = std::vector<std::string>;

TEST(GestureDispatcher, OffersRoutesClosesAndSweepsInThatOrder) {
    TouchScreen screen;
    Log log;
    Listener a(screen.dispatcher, "a", log), b(screen.dispatcher, "b", log);
    screen.down(5, {10, 10});
    // Device pointer 5 appears as press 1. Both offers come before the first routed down, and
    // closing an arena of two members tells nobody anything.
    EXPECT_EQ(log, (Log{"a offered 1", "b offered 1", "a down 1", "b down 1"}));
    log.clear();
    screen.moveBy(5, {3, 0});
    screen.up(5);
    // The up reaches both routes before the sweep, so a recognizer can still react to it before
    // the verdict. The sweep picks a, which was offered the press first.
    EXPECT_EQ(log, (Log{"a move 1", "b move 1", "a up 1", "b up 1", "b reject 1", "a accept 1"}));
}

TEST(GestureDispatcher, AnArenaWithOneMemberIsDecidedRightAfterTheDown) {
    TouchScreen screen;
    Log log;
    Listener a(screen.dispatcher, "a", log);
    screen.down(1, {});
    // The accept follows the down because the arena closes only after routing. No up is needed.
    EXPECT_EQ(log, (Log{"a offered 1", "a down 1", "a accept 1"}));
}

TEST(GestureDispatcher, EveryPressGetsAPointerIdOfItsOwn) {
    TouchScreen screen;
    Log log;
    Listener a(screen.dispatcher, "a", log), b(screen.dispatcher, "b", log);
    // The tap uses id 1, the next two downs 2 and 3. The repeated down therefore becomes press 4,
    // after press 2 has been cancelled and swept.
    screen.tap(9, {});
    screen.down(9, {});
    screen.down(4, {});
    log.clear();
    // A second down of device pointer 9 without its up: the press in progress ends first.
    screen.down(9, {});
    EXPECT_EQ(log, (Log{"a cancel 2", "b cancel 2", "b reject 2", "a accept 2", "a offered 4", "b offered 4",
                        "a down 4", "b down 4"}));
    log.clear();
    // Device pointer 4 is press 3, so its move must not reach press 4, which belongs to device
    // pointer 9.
    screen.moveBy(4, {1, 1});
    EXPECT_EQ(log, (Log{"a move 3", "b move 3"}));
}

TEST(GestureDispatcher, IgnoresEventsThatBelongToNoPress) {
    TouchScreen screen;
    Log log;
    Listener a(screen.dispatcher, "a", log);
    // Goes to the dispatcher directly, with an id for which no down was ever sent.
    PointerEventData stray;
    stray.pointer = 3;
    for (PointerEventType type : {PointerEventType::move, PointerEventType::up, PointerEventType::cancel,
                                  PointerEventType::hover, PointerEventType::scroll, PointerEventType::panZoomStart}) {
        stray.type = type;
        screen.dispatcher.handlePointerEvent(stray);
    }
    EXPECT_TRUE(log.empty());
}

TEST(GestureDispatcher, OffersOnlyPointersTheFilterAllows) {
    TouchScreen screen;
    Log log;
    Listener touchOnly(screen.dispatcher, "t", log), secondary(screen.dispatcher, "s", log);
    touchOnly.setFilter({.kinds = std::set{PointerDeviceKind::touch}, .buttons = {}});
    // An unset kind or button rule lets the press through. The mouse press with button 1 fails
    // both filters but still uses up id 1, so the second press is logged as 2.
    secondary.setFilter({.kinds = std::nullopt, .buttons = [](int buttons) { return buttons == 2; }});
    screen.down(1, {}, 1, PointerDeviceKind::mouse);
    screen.down(2, {}, 2, PointerDeviceKind::touch);
    EXPECT_EQ(log, (Log{"t offered 2", "s offered 2", "t down 2", "s down 2"}));
}

TEST(GestureDispatcher, ARecognizerGoneLeavesItsArenasAndRoutes) {
    TouchScreen screen;
    Log log;
    Listener a(screen.dispatcher, "a", log);
    auto b = std::make_unique<Listener>(screen.dispatcher, "b", log);
    screen.down(1, {});
    log.clear();
    // Two members were undecided. With b gone a is the last one and wins at once, and b itself is
    // not told. The later move shows that b's route went too.
    b.reset();
    EXPECT_EQ(log, (Log{"a accept 1"}));
    screen.moveBy(1, {5, 5});
    EXPECT_EQ(log, (Log{"a accept 1", "a move 1"}));
}

TEST(GestureDispatcher, ARecognizerDestroyedDuringADownIsNotOfferedIt) {
    TouchScreen screen;
    Log log;
    Listener a(screen.dispatcher, "a", log);
    auto b = std::make_unique<Listener>(screen.dispatcher, "b", log);
    // Listener a is offered the press first and destroys b before its turn. That leaves a alone in
    // the arena, so it wins right after the down.
    a.onOffered = [&] { b.reset(); };
    screen.down(1, {});
    EXPECT_EQ(log, (Log{"a offered 1", "a down 1", "a accept 1"}));
}

}  // namespace
}  // namespace quillmar::platform::gesture

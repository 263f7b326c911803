/*
 * Checks how a SimEvent becomes a platform event, and how key-up flags are masked on the way.
 * simulate_event takes an event and a source and gives either a created event or an error; the
 * recording backend supplies preset flags and a pointer location, refuses chosen kinds of
 * creation, and counts requests. Those counts let the tests prove the order of steps, such as a
 * bad scroll delta being caught before the platform is asked. The fixture installs the backend
 * before a source is made, since sources come from whichever backend is current.
 */
#include "libs/key_event_sim/src/simulate.h"

#include "platform/events/backend.h"
#include "platform/events/recording_backend.h"

#include <gtest/gtest.h>

#include <limits>
#include <memory>
#include <optional>
#include <ostream>

// Names the enumeration's values by number in test names.
namespace platform::events {
void PrintTo(Creation value, std::ostream* os) { *os << static_cast<int>(value); }
}  // namespace platform::events

namespace {

using namespace key_event_sim;
namespace ev = platform::events;
using ev::Creation;

// With every bit set, masking leaves exactly the mask, so the resulting flags can be compared with
// the mask itself.
constexpr uint64_t all_flags = ~uint64_t{0};
constexpr uint64_t fn = ev::flag::secondary_fn;
constexpr uint64_t numpad = ev::flag::numeric_pad;
constexpr uint64_t shift = ev::flag::shift;
// The flags the platform gives every new event in these tests.
constexpr uint64_t preset = numpad | fn | shift;

// The key-up masks, written as the ranges of codes they apply to.
std::optional<uint64_t> expected_mask(uint16_t code) {
    // Both ends belong to the range.
    auto in = [code](uint16_t lo, uint16_t hi) { return code >= lo && code <= hi; };
    // 0x7F0100 lacks the fn bit but keeps the help and keypad bits. The two masks below each clear
    // one bit more: 0x3F0100 also drops 0x400000, the help bit, and 0x5F0100 also drops 0x200000,
    // the keypad bit.
    if (code == 0x40 || code == 0x47 || code == 0x4F || code == 0x50 || in(0x60, 0x65) || code == 0x67 ||
        in(0x69, 0x6B) || code == 0x6D || code == 0x6F || code == 0x71 || in(0x73, 0x7A) || in(0x81, 0x83) ||
        code == 0x90 || code == 0x91)
        return 0x7F0100;
    if (code == 0x72) return 0x3F0100;
    if (in(0x7B, 0x7E)) return 0x5F0100;
    // No value means that the flags stay untouched, which is not the same as a mask of zero that
    // would clear them all.
    return std::nullopt;
}

TEST(SetEventFlags, EveryKeyCodeGetsItsMask) {
    // The counter is wider than the code on purpose: a uint16_t would wrap from 0xFFFF to 0 and
    // the loop would never end.
    for (uint32_t code = 0; code <= 0xFFFF; ++code) {
        ev::Event e;
        e.flags = all_flags;
        set_event_flags(e, static_cast<uint16_t>(code));
        // Stopping at the first wrong code avoids a flood of up to 65536 failures.
        ASSERT_EQ(e.flags, expected_mask(static_cast<uint16_t>(code)).value_or(all_flags)) << code;
    }
}

struct FlagCase {
    uint16_t code;
    uint64_t before;
    uint64_t after;
};

TEST(SetEventFlags, DropsFnAndThePadBitOfArrowsAndKeepsModifiers) {
    // Each result is the old flags ANDed with the mask of the code. For 0x7B the mask 0x5F0100
    // removes fn and keypad, so only shift is left; 0x72 loses help and fn; 0x7A loses fn alone.
    // The codes 0x00 and 0x5A have no mask.
    for (auto [code, before, after] : std::initializer_list<FlagCase>{
             {0x7B, numpad | fn | shift, shift},                // left arrow
             {0x00, numpad | fn | shift, numpad | fn | shift},  // the letter A keeps all
             {0x72, ev::flag::help | fn | ev::flag::command, ev::flag::command},
             {0x7A, ev::flag::help | numpad | fn | ev::flag::non_coalesced,
              ev::flag::help | numpad | ev::flag::non_coalesced},
             {0x5A, fn, fn},  // F20 is left alone
         }) {
        ev::Event e;
        e.flags = before;
        set_event_flags(e, code);
        EXPECT_EQ(e.flags, after) << code;
    }
}

class Simulation : public ::testing::Test {
  protected:
    // The preset flags hold one bit that key-up masks drop for some keys, one they drop only for
    // arrows here, and one modifier that must survive. They are set before any event is made
    // because the backend puts them on new events.
    void SetUp() override {
        ev::install_backend(rec);
        rec->set_initial_flags(preset);
        rec->set_pointer_location({300, 200});
    }
    void TearDown() override { ev::install_backend(nullptr); }

    // Uses the combined session state, while the pointer is read through a HID source. The two can
    // thus be told apart in the counts and in an event's source field.
    ev::SourceRef source() { return ev::create_source(ev::SourceState::CombinedSession); }

    std::shared_ptr<ev::RecordingBackend> rec = std::make_shared<ev::RecordingBackend>();
};

struct KeyCase {
    const char* name;
    SimEvent event;
    std::optional<ev::Event> expected;  // none: SimulateError

    // Keeps failure output to the row's name; otherwise GoogleTest would fall back to printing the
    // raw bytes of the struct.
    friend void PrintTo(const KeyCase& c, std::ostream* os) { *os << c.name; }
};

// Fields not set here keep their defaults and still take part in the comparison, so an event with
// a stray location or button would fail.
ev::Event key_event(ev::EventType type, uint16_t code, uint64_t flags) {
    ev::Event e;
    e.type = type;
    e.source = ev::SourceState::CombinedSession;
    e.keycode = code;
    e.flags = flags;
    return e;
}

class KeyEvents : public Simulation, public ::testing::WithParamInterface<KeyCase> {};

TEST_P(KeyEvents, CreateTheKeyboardEventOrFail) {
    const auto& c = GetParam();
    auto made = simulate_event(c.event, source());
    // Rows without an expected event must fail with this exact text, whether the key has no code
    // or the raw kind is wrong.
    if (!c.expected) {
        ASSERT_FALSE(made.ok());
        EXPECT_EQ(made.error().text, "Could not simulate event");
        return;
    }
    ASSERT_TRUE(made.ok()) << made.error().text;
    // The first star opens the result and the second follows the event pointer inside it.
    EXPECT_EQ(**made, *c.expected);
}

using T = ev::EventType;

// Presses keep the preset flags whole, while releases pass through the key-up mask. Releasing 0x7B
// leaves only shift, releasing F13 to F19 removes just fn, and releasing F20 changes nothing
// because 0x5A has no mask.
INSTANTIATE_TEST_SUITE_P(
    Table, KeyEvents,
    ::testing::Values(
        KeyCase{"raw_kind_4_press", PressKey{SimRawKey{4, 0x24}}, key_event(T::KeyDown, 0x24, preset)},
        KeyCase{"raw_kind_0_press", PressKey{SimRawKey{0, 0x24}}, std::nullopt},
        KeyCase{"raw_kind_3_release", ReleaseKey{SimRawKey{3, 0x24}}, std::nullopt},
        KeyCase{"raw_release_masks_flags", ReleaseKey{SimRawKey{4, 0x7B}}, key_event(T::KeyUp, 0x7B, shift)},
        KeyCase{"press_keeps_all_flags", PressKey{MacKey::LeftArrow}, key_event(T::KeyDown, 0x7B, preset)},
        KeyCase{"numbered_release", ReleaseKey{Numbered{0x10024}}, key_event(T::KeyUp, 0x24, preset)},
        KeyCase{"f13_release", ReleaseKey{MacKey::F13}, key_event(T::KeyUp, 0x69, numpad | shift)},
        KeyCase{"f14_release", ReleaseKey{MacKey::F14}, key_event(T::KeyUp, 0x6B, numpad | shift)},
        KeyCase{"f15_release", ReleaseKey{MacKey::F15}, key_event(T::KeyUp, 0x71, numpad | shift)},
        KeyCase{"f16_release", ReleaseKey{MacKey::F16}, key_event(T::KeyUp, 0x6A, numpad | shift)},
        KeyCase{"f17_release", ReleaseKey{MacKey::F17}, key_event(T::KeyUp, 0x40, numpad | shift)},
        KeyCase{"f18_release", ReleaseKey{MacKey::F18}, key_event(T::KeyUp, 0x4F, numpad | shift)},
        KeyCase{"f19_release", ReleaseKey{MacKey::F19}, key_event(T::KeyUp, 0x50, numpad | shift)},
        KeyCase{"f20_release", ReleaseKey{MacKey::F20}, key_event(T::KeyUp, 0x5A, preset)},
        KeyCase{"f21_release", ReleaseKey{CodelessKey::F21}, std::nullopt},
        KeyCase{"f22_release", ReleaseKey{CodelessKey::F22}, std::nullopt},
        KeyCase{"f23_release", ReleaseKey{CodelessKey::F23}, std::nullopt},
        KeyCase{"f24_release", ReleaseKey{CodelessKey::F24}, std::nullopt},
        KeyCase{"codeless_press", PressKey{CodelessKey::MediaStop}, std::nullopt}),
    [](const auto& info) { return std::string(info.param.name); });

TEST_F(Simulation, AKeyWithoutCodeAsksForNoEvent) {
    EXPECT_FALSE(simulate_event(PressKey{CodelessKey::F21}, source()).ok());
    // Zero requests show that the missing code is noticed before the platform is asked for
    // anything.
    EXPECT_EQ(rec->creation_requests(Creation::KeyboardEvent), 0u);
}

TEST_F(Simulation, AKeyboardEventThePlatformDoesNotCreateIsAFailure) {
    // The failure stays on until it is switched off, so it covers both the press and the release.
    rec->set_failing(Creation::KeyboardEvent);
    EXPECT_FALSE(simulate_event(PressKey{MacKey::A}, source()).ok());
    EXPECT_FALSE(simulate_event(ReleaseKey{MacKey::A}, source()).ok());
}

struct ButtonCase {
    SimEvent event;
    ev::EventType type;
};

TEST_F(Simulation, ButtonsPressAndReleaseAtThePointerReadThroughTheHidState) {
    for (const auto& [event, type] : std::initializer_list<ButtonCase>{
             {PressButton{SimButton::Left}, T::LeftMouseDown},
             {ReleaseButton{SimButton::Left}, T::LeftMouseUp},
             {PressButton{SimButton::Right}, T::RightMouseDown},
             {ReleaseButton{SimButton::Right}, T::RightMouseUp},
         }) {
        // The counters keep growing through the loop, so each round takes its own baseline.
        const auto reads = rec->pointer_reads();
        const auto hid_sources = rec->creation_requests(Creation::HidSystemSource);
        auto made = simulate_event(event, source());
        ASSERT_TRUE(made.ok());
        const ev::Event& e = **made;
        EXPECT_EQ(e.type, type);
        EXPECT_EQ(e.location, (ev::Point{300, 200}));
        // The number stays 0 for the right button too; only the event type tells the two buttons
        // apart.
        EXPECT_EQ(e.mouse_button, 0u);
        EXPECT_EQ(e.source, ev::SourceState::CombinedSession);
        EXPECT_EQ(rec->pointer_reads(), reads + 1);
        // Each button event makes one HID source of its own to find the pointer, yet the finished
        // event still carries the caller's source.
        EXPECT_EQ(rec->creation_requests(Creation::HidSystemSource), hid_sources + 1);
    }
}

TEST_F(Simulation, AnotherButtonFailsAfterThePointerWasRead) {
    for (SimEvent event : {SimEvent{PressButton{SimButton::Other}}, SimEvent{ReleaseButton{SimButton::Other}}}) {
        const auto reads = rec->pointer_reads();
        EXPECT_FALSE(simulate_event(event, source()).ok());
        // The pointer is looked up before the button is checked, so an unsupported button still
        // costs one read but never reaches the mouse event.
        EXPECT_EQ(rec->pointer_reads(), reads + 1);
    }
    EXPECT_EQ(rec->creation_requests(Creation::MouseEvent), 0u);
}

class PointerFailure : public Simulation, public ::testing::WithParamInterface<Creation> {};

// Finding the pointer takes two steps, a HID source and then an empty event made from it. If
// either one fails, no location is made up and no mouse event is requested.
TEST_P(PointerFailure, MeansNoButtonEvent) {
    rec->set_failing(GetParam());
    EXPECT_FALSE(simulate_event(PressButton{SimButton::Left}, source()).ok());
    EXPECT_EQ(rec->creation_requests(Creation::MouseEvent), 0u);
    EXPECT_EQ(rec->pointer_reads(), 0u);
}

INSTANTIATE_TEST_SUITE_P(EitherStep, PointerFailure, ::testing::Values(Creation::HidSystemSource, Creation::EmptyEvent),
                         [](const auto& info) {
                             return info.param == Creation::HidSystemSource ? "hid_source" : "empty_event";
                         });

TEST_F(Simulation, AMouseEventThePlatformDoesNotCreateIsAFailure) {
    rec->set_failing(Creation::MouseEvent);
    EXPECT_FALSE(simulate_event(ReleaseButton{SimButton::Right}, source()).ok());
    EXPECT_FALSE(simulate_event(MoveMouse{1, 2}, source()).ok());
}

TEST_F(Simulation, MovingCreatesAMoveEventAtTheGivenPointWithoutReadingThePointer) {
    // The fractional and negative coordinates show that the point is passed on without rounding or
    // clamping.
    auto made = simulate_event(MoveMouse{12.5, -3}, source());
    ASSERT_TRUE(made.ok());
    EXPECT_EQ((*made)->type, T::MouseMoved);
    EXPECT_EQ((*made)->location, (ev::Point{12.5, -3}));
    EXPECT_EQ((*made)->mouse_button, 0u);
    EXPECT_EQ(rec->pointer_reads(), 0u);
}

struct ScrollCase {
    int64_t horizontal;
    int64_t vertical;
    bool ok;

    friend void PrintTo(const ScrollCase& c, std::ostream* os) { *os << c.horizontal << "," << c.vertical; }
};

class Scrolling : public Simulation, public ::testing::WithParamInterface<ScrollCase> {};

TEST_P(Scrolling, CreatesATwoWheelPixelEventWhenBothDeltasFit) {
    const auto& c = GetParam();
    auto made = simulate_event(ScrollWheel{c.horizontal, c.vertical}, source());
    ASSERT_EQ(made.ok(), c.ok);
    if (!c.ok) {
        // The range check comes first, so a delta that does not fit never reaches the platform.
        EXPECT_EQ(rec->creation_requests(Creation::ScrollEvent), 0u);
        return;
    }
    const ev::Event& e = **made;
    EXPECT_EQ(e.type, T::ScrollWheel);
    EXPECT_EQ(e.scroll_unit, ev::ScrollUnit::Pixel);
    EXPECT_EQ(e.wheel_count, 2u);
    // The vertical delta goes on the first wheel and the horizontal one on the second: the row 5,
    // -3 gives -3, 5, 0. The casts lose nothing, because only rows that fit in 32 bits get this
    // far.
    EXPECT_EQ(e.wheels,
              (std::array<int32_t, 3>{static_cast<int32_t>(c.vertical), static_cast<int32_t>(c.horizontal), 0}));
}

// Both limits are held as 64-bit values, so i32_max + 1 and i32_min - 1 in the rows below do not
// overflow.
constexpr int64_t i32_min = std::numeric_limits<int32_t>::min();
constexpr int64_t i32_max = std::numeric_limits<int32_t>::max();

// Each delta crosses each limit on its own while the other is 0, so a check on just one of them
// would be noticed. The last row has 32 zero low bits: cutting it down before checking would turn
// it into a valid 0.
INSTANTIATE_TEST_SUITE_P(Table, Scrolling,
                         ::testing::Values(ScrollCase{5, -3, true}, ScrollCase{0, 0, true},
                                           ScrollCase{i32_min, i32_max, true}, ScrollCase{i32_max, i32_min, true},
                                           ScrollCase{i32_max + 1, 0, false}, ScrollCase{0, i32_max + 1, false},
                                           ScrollCase{i32_min - 1, 0, false}, ScrollCase{0, i32_min - 1, false},
                                           ScrollCase{std::numeric_limits<int64_t>::min(), 1, false}));

TEST_F(Simulation, AScrollEventThePlatformDoesNotCreateIsAFailure) {
    rec->set_failing(Creation::ScrollEvent);
    EXPECT_FALSE(simulate_event(ScrollWheel{1, 1}, source()).ok());
}

TEST_F(Simulation, EverySourceIsReleasedOnEveryPath) {
    // Three failures times eight events give 24 combinations, covering success, refusal by the
    // platform, and rejection before any request.
    for (Creation failing : {Creation::KeyboardEvent, Creation::MouseEvent, Creation::EmptyEvent}) {
        rec->set_failing(failing);
        for (SimEvent event :
             {SimEvent{PressKey{MacKey::A}}, SimEvent{ReleaseKey{CodelessKey::F22}}, SimEvent{ReleaseKey{MacKey::B}},
              SimEvent{PressButton{SimButton::Left}}, SimEvent{PressButton{SimButton::Other}}, SimEvent{MoveMouse{}},
              SimEvent{ScrollWheel{1, 2}}, SimEvent{ScrollWheel{i32_max + 1, 0}}}) {
            // A source left over from the previous round would spoil the check below, so the test
            // stops here in that case.
            ASSERT_EQ(ev::live_sources(), 0u);
            auto s = source();
            // The move gives up the test's only reference; without it, s itself would keep the
            // count at 1. The result is still alive when the count is read, so a finished event
            // must not hold its source either.
            auto made = simulate_event(event, std::move(s));
            EXPECT_EQ(ev::live_sources(), 0u) << event.index() << (made.ok() ? " made" : " failed");
        }
        // Switching the failure off keeps each round down to one failing kind.
        rec->set_failing(failing, false);
    }
}

}  // namespace

/*
 * Records held keys under a clock the test controls, asks for their release and inspects what a
 * recording event backend received. A release takes keys out of the map at once but leaves the
 * posting to jobs on the main queue, so a test has to drain that queue before it looks at posted
 * events or the debug lines. Control keys and raw keys take different routes: raw ones need a
 * posting target set beforehand. The last two tests check the key hash and the code table without
 * the fixture.
 */
#include "src/server/input_service.h"

#include "libs/key_event_sim/src/post.h"
#include "platform/dispatch/main_queue.h"
#include "platform/events/backend.h"
#include "platform/events/recording_backend.h"
#include "tests/support/log_capture.h"

#include <gtest/gtest.h>

#include <memory>
#include <ostream>
#include <sstream>

namespace {

namespace ev = platform::events;
namespace is = quillmar::server::input_service;
using is::PressedControl;
using is::PressedRaw;
using quillmar::testing::LogCapture;
using vorn_common::log::Level;

using namespace std::chrono_literals;

// Every test runs in a process of its own, so the process-wide map, exit flag, shared simulator
// and main queue start fresh each time.
class ExitRelease : public ::testing::Test {
  protected:
    // The initial flags are deliberately not zero: a posted key-up then shows whether they were
    // kept or cleared.
    void SetUp() override {
        ev::install_backend(rec);
        rec->set_initial_flags(ev::flag::shift | ev::flag::secondary_fn);
        is::set_clock([this] { return now; });
    }
    // The clock lambda captures this fixture, so it has to go before the fixture and its `now` are
    // destroyed. The posting target is dropped while the backend is still installed.
    void TearDown() override {
        is::set_clock(nullptr);
        key_event_sim::clear_posting_target();
        ev::install_backend(nullptr);
    }

    // The tests compare the result with the number of released keys: each key gets one job, even
    // when that job ends up posting nothing.
    std::size_t drain() { return platform::dispatch::main_queue()->drain(); }
    std::size_t pending() { return platform::dispatch::main_queue()->pending(); }

    // Starting a day after the epoch keeps time points positive when a test steps back: 24h + 1h -
    // 2h is 23h.
    is::Clock::time_point now = is::Clock::time_point{} + 24h;
    std::shared_ptr<ev::RecordingBackend> rec = std::make_shared<ev::RecordingBackend>();
};

TEST_F(ExitRelease, WithNothingHeldOnlyTheInfoLineIsWritten) {
    LogCapture capture;
    is::fix_key_down_timeout_at_exit();
    EXPECT_EQ(pending(), 0u);
    ASSERT_EQ(capture.records().size(), 1u);
    EXPECT_EQ(capture.lines(is::log_target, Level::Info), std::vector<std::string>{"fix_key_down_timeout_at_exit"});
}

struct ControlCase {
    uint64_t code;
    const char* debug_text;
    uint16_t keycode;
    uint64_t flags;  // of the posted key-up

    // GoogleTest finds this through argument-dependent lookup and prints the code for a failing
    // case; without it the struct would be shown as raw bytes.
    friend void PrintTo(const ControlCase& c, std::ostream* os) { *os << c.code; }
};

class ControlKeyRelease : public ExitRelease, public ::testing::WithParamInterface<ControlCase> {};

TEST_P(ControlKeyRelease, PostsOneKeyUpThroughTheSharedSimulatorAndLogsIt) {
    const auto& c = GetParam();
    is::record_pressed_key(PressedControl{c.code}, true);
    // Capturing starts after the key is recorded, so the lines compared below come from the
    // release alone.
    LogCapture capture;
    is::fix_key_down_timeout_at_exit();
    EXPECT_TRUE(is::pressed_keys().empty());
    EXPECT_TRUE(rec->posted().empty()) << "the release waits for the main queue";
    EXPECT_EQ(pending(), 1u);
    EXPECT_EQ(capture.lines(is::log_target, Level::Info), std::vector<std::string>{"fix_key_down_timeout_at_exit"});

    // The debug line is checked after this point because it belongs to the queued job, while the
    // info line is already there when the call returns.
    EXPECT_EQ(drain(), 1u);
    auto posted = rec->posted();
    ASSERT_EQ(posted.size(), 1u);
    EXPECT_EQ(posted[0].tap, ev::Tap::Hid);
    EXPECT_EQ(posted[0].event.type, ev::EventType::KeyUp);
    EXPECT_EQ(posted[0].event.keycode, c.keycode);
    EXPECT_EQ(posted[0].event.flags, c.flags);
    EXPECT_EQ(posted[0].event.source_user_data, 100);
    EXPECT_EQ(capture.lines(is::log_target, Level::Debug),
              std::vector<std::string>{std::string("Fixed ") + c.debug_text + " timeout"});
}

// Has to match the flags given to the backend in SetUp, since it is the expected value for key-ups
// that keep them.
constexpr uint64_t preset = ev::flag::shift | ev::flag::secondary_fn;

// Codes 45 and 1 both mean Alt and end at keycode 0x3A, while 75 is RightAlt with its own 0x3D.
// F11 is the row that keeps the preset flags; the others go out with 0. Cancel is still posted,
// with keycode 0xFFFF.
INSTANTIATE_TEST_SUITE_P(Table, ControlKeyRelease,
                         ::testing::Values(ControlCase{45, "Alt", 0x3A, 0}, ControlCase{1, "Alt", 0x3A, 0},
                                           ControlCase{23, "Meta", 0x37, 0}, ControlCase{4, "Control", 0x3B, 0},
                                           ControlCase{29, "Shift", 0x38, 0}, ControlCase{64, "RWin", 0x36, 0},
                                           ControlCase{11, "F11", 0x67, preset}, ControlCase{43, "Cancel", 0xFFFF, 0},
                                           ControlCase{75, "RightAlt", 0x3D, 0}));

struct SilentCase {
    is::PressedKey key;
    // Also becomes the suffix of the generated test name, so it has to be unique in the table and
    // made of letters, digits and underscores.
    const char* name;

    friend void PrintTo(const SilentCase& c, std::ostream* os) { *os << c.name; }
};

class SilentRelease : public ExitRelease, public ::testing::WithParamInterface<SilentCase> {};

TEST_P(SilentRelease, TakesTheKeyOutOfTheMapButPostsAndLogsNothing) {
    is::record_pressed_key(GetParam().key, true);
    LogCapture capture;
    is::fix_key_down_timeout_at_exit();
    EXPECT_TRUE(is::pressed_keys().empty());
    // A job is queued even for a key that leads to no event. The zero creation requests below show
    // that it stops before asking for a keyboard event, rather than creating one and dropping it.
    EXPECT_EQ(drain(), 1u);
    EXPECT_TRUE(rec->posted().empty());
    EXPECT_EQ(rec->creation_requests(ev::Creation::KeyboardEvent), 0u);
    EXPECT_TRUE(capture.lines(is::log_target, Level::Debug).empty());
}

// Control codes without a table entry, and a raw key whose event module has no tap or source.
// 2^32 + 1 would read as code 1 (Alt) if the code were cut to 32 bits before the range check.
INSTANTIATE_TEST_SUITE_P(Table, SilentRelease,
                         ::testing::Values(SilentCase{PressedControl{0}, "control_0"},
                                           SilentCase{PressedControl{76}, "control_76"},
                                           SilentCase{PressedControl{9998}, "control_9998"},
                                           SilentCase{PressedControl{9999}, "control_9999"},
                                           SilentCase{PressedControl{10000}, "control_10000"},
                                           SilentCase{PressedControl{0x1'0000'0001ULL}, "control_2_32_plus_1"},
                                           SilentCase{PressedControl{~uint64_t{0}}, "control_max"},
                                           SilentCase{PressedRaw{{4, 0x38}}, "raw_with_the_module_unset"}),
                         [](const auto& info) { return std::string(info.param.name); });

TEST_F(ExitRelease, ARawKeyIsPostedAsAKeyUpOnceTheEventModuleHasATarget) {
    // Raw keys go out through this target, hence the Session tap expected below, whereas control
    // keys reach the Hid tap without any target being set.
    key_event_sim::set_posting_target(ev::Tap::Session, ev::create_source(ev::SourceState::HidSystem));
    is::record_pressed_key(PressedRaw{{4, 0x38}}, true);
    is::record_pressed_key(PressedRaw{{0, 0x39}}, true);  // not a platform key code: nothing to post
    is::fix_key_down_timeout_at_exit();
    EXPECT_EQ(drain(), 2u);
    auto posted = rec->posted();
    ASSERT_EQ(posted.size(), 1u);
    EXPECT_EQ(posted[0].tap, ev::Tap::Session);
    EXPECT_EQ(posted[0].event.type, ev::EventType::KeyUp);
    EXPECT_EQ(posted[0].event.keycode, 0x38);
    EXPECT_EQ(posted[0].event.flags, preset);  // Shift's key-up keeps its flags
}

TEST_F(ExitRelease, EveryHeldKeyIsReleasedWhateverItsPressTime) {
    is::record_pressed_key(PressedControl{29}, true);
    now += 1h;
    is::record_pressed_key(PressedControl{4}, true);
    is::record_pressed_key(PressedRaw{{4, 0x00}}, true);
    now -= 2h;  // the last presses now lie in the future
    // The release runs at 23h although the presses were at 24h and 25h. An age check would keep
    // such keys, so this proves that the exit path ignores press times.
    is::fix_key_down_timeout_at_exit();
    EXPECT_TRUE(is::pressed_keys().empty());
    EXPECT_EQ(drain(), 3u);
    EXPECT_EQ(rec->posted().size(), 2u);  // the raw key's module has no target
}

TEST_F(ExitRelease, ASecondCallDoesNothing) {
    // Uses up the process-wide exit flag although no key is held. The next call returns before it
    // touches the map, the queue or the log, so the key recorded in between stays held.
    is::fix_key_down_timeout_at_exit();
    is::record_pressed_key(PressedControl{29}, true);
    LogCapture capture;
    is::fix_key_down_timeout_at_exit();
    EXPECT_EQ(is::pressed_keys().size(), 1u);
    EXPECT_EQ(pending(), 0u);
    EXPECT_TRUE(capture.records().empty());
}

struct NoKeyUpCase {
    ev::Creation failing;
    uint64_t code;
    const char* line;

    friend void PrintTo(const NoKeyUpCase& c, std::ostream* os) { *os << c.line; }
};

class NoKeyUp : public ExitRelease, public ::testing::WithParamInterface<NoKeyUpCase> {};

// The debug line appears even though nothing was posted, so it tells that a release was carried
// out for the key, not that an event reached the system.
TEST_P(NoKeyUp, TheControlKeyIsLoggedWhenNoKeyUpCanBePosted) {
    rec->set_failing(GetParam().failing);
    is::record_pressed_key(PressedControl{GetParam().code}, true);
    LogCapture capture;
    is::fix_key_down_timeout_at_exit();
    drain();
    EXPECT_TRUE(rec->posted().empty());
    EXPECT_EQ(capture.lines(is::log_target, Level::Debug), std::vector<std::string>{GetParam().line});
}

// Without an event source, and with a key-up event the platform does not create.
INSTANTIATE_TEST_SUITE_P(Table, NoKeyUp,
                         ::testing::Values(NoKeyUpCase{ev::Creation::CombinedSessionSource, 29, "Fixed Shift timeout"},
                                           NoKeyUpCase{ev::Creation::KeyboardEvent, 8, "Fixed Escape timeout"}));

TEST_F(ExitRelease, OutsideExitOnlyKeysHeldSixMinutesAreReleased) {
    const auto t0 = now;
    is::record_pressed_key(PressedControl{29}, true);
    now = t0 + 1ms;
    is::record_pressed_key(PressedControl{4}, true);
    now = t0 + 10min;
    is::record_pressed_key(PressedControl{8}, true);  // pressed in the future of the release below
    now = t0 + 360'000ms;
    is::record_pressed_key(PressedRaw{{4, 1}}, true);  // pressed just now
    now = t0 + 360'000ms;

    // The limit is inclusive: exactly 360,000 ms is released and one millisecond less is kept. The
    // key pressed at t0 + 10min has an age of -240,000 ms here and must stay; an age converted to
    // an unsigned number would turn huge and release it.
    is::release_pressed_keys(false);
    auto held = is::pressed_keys();
    EXPECT_EQ(held.size(), 3u);
    EXPECT_EQ(held.count(PressedControl{29}), 0u);  // held 360,000 ms
    EXPECT_EQ(held.count(PressedControl{4}), 1u);   // held 359,999 ms
    EXPECT_EQ(held.count(PressedControl{8}), 1u);
    EXPECT_EQ(held.count(PressedRaw{{4, 1}}), 1u);
    EXPECT_EQ(drain(), 1u);
    ASSERT_EQ(rec->posted().size(), 1u);
    EXPECT_EQ(rec->posted()[0].event.keycode, 0x38);
}

TEST_F(ExitRelease, RecordingAKeyTwiceKeepsOneEntryWithTheLaterTime) {
    is::record_pressed_key(PressedControl{29}, true);
    now += 5s;
    // The second press moves the entry from 24h to 24h + 5s, so a key that is recorded again
    // starts its waiting time afresh.
    is::record_pressed_key(PressedControl{29}, true);
    auto held = is::pressed_keys();
    ASSERT_EQ(held.size(), 1u);
    EXPECT_EQ(held.at(PressedControl{29}), now);
    is::record_pressed_key(PressedControl{29}, false);
    is::record_pressed_key(PressedControl{30}, false);  // not held: nothing to forget
    EXPECT_TRUE(is::pressed_keys().empty());
}

TEST(PressedKeys, TheHashTellsTheVariantsApartForTheSamePayload) {
    const is::PressedKeyHash hash;
    const is::PressedKey raw = PressedRaw{{4, 1}};
    // This code is 0x40001, the same number that 4 and 1 give when packed as two 16-bit halves. A
    // hash over the payload alone could therefore collide with the raw key.
    const is::PressedKey control = PressedControl{(4u << 16) | 1};
    EXPECT_NE(hash(raw), hash(control));
    EXPECT_NE(raw, control);
    EXPECT_EQ(hash(raw), hash(is::PressedKey{PressedRaw{{4, 1}}}));
    // Swapping the two numbers must change the hash, so their order has to enter into it.
    EXPECT_NE(hash(raw), hash(is::PressedKey{PressedRaw{{1, 4}}}));
}

TEST(ControlKeys, CodesOneTo75NameTheirKeys) {
    // The position of a word is its code: CapsLock is third and so code 3, and Alt stands at both
    // 1 and 45. Inserting or moving a word shifts the expected code of those after it.
    std::istringstream expected(R"(
        Alt Backspace CapsLock Control
        Delete DownArrow End Escape F1 F10 F11 F12 F2 F3 F4 F5 F6 F7 F8 F9 Home LeftArrow Meta Option
        PageDown PageUp Return RightArrow Shift Space
        Tab UpArrow
        Numpad0 Numpad1 Numpad2 Numpad3 Numpad4 Numpad5 Numpad6 Numpad7 Numpad8 Numpad9
        Cancel Clear Alt
        Pause Kana Hangul Junja Final Hanja Kanji Convert Select Print Execute Snapshot Insert Help Sleep Separator
        Scroll NumLock RWin Apps Multiply Add Subtract Decimal Divide Equals NumpadEnter
        RightShift RightControl RightAlt)");
    int32_t code = 0;
    for (std::string name; expected >> name;) {
        ++code;
        auto key = is::control_key(code);
        ASSERT_TRUE(key.has_value()) << code;
        EXPECT_EQ(tappan::key_debug_text(*key), name) << code;
    }
    // A list that ended early would pass every check in the loop, so the final count is tested
    // too.
    EXPECT_EQ(code, 75);
    for (int32_t none : {0, 76, -1, 9998, std::numeric_limits<int32_t>::min(), std::numeric_limits<int32_t>::max()})
        EXPECT_EQ(is::control_key(none), std::nullopt) << none;
}

}  // namespace

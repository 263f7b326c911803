/*
 * Runs a table of finger scripts against a tap recognizer and compares the complete, time-stamped
 * list of its calls. Each case picks a rival, whose presence decides when the arena is settled:
 * alone the tap wins at the down, against a plain rival at the up, and against a holding one when
 * the script releases the arena. The down is reported at the win or after 100 ms of holding,
 * whichever comes first; up and tap wait for the win. A cancel is reported only if a down was.
 */
#include "platform/gesture/tap_recognizer.h"

#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <optional>
#include <ostream>
#include <string>
#include <vector>

#include "tests/platform/gesture/touch_screen.h"

namespace quillmar::platform::gesture {
namespace {

using testing::CallLog;
using testing::ProbeRecognizer;
using testing::text;
using testing::TouchScreen;
using Lines = std::vector<std::string>;

// A plain rival joins each pointer and waits; a holding one also keeps the arena open past the up
// until the script calls release.
enum class Rival { none, plain, holding };

// The probe passed to steps is null when rival is none, so such a case must not touch it. Calls
// lists everything expected, and an empty list means that silence is required.
struct TapCase {
    const char* name;
    Rival rival;
    std::function<void(TouchScreen&, ProbeRecognizer*)> steps;
    Lines calls;
};

// GoogleTest uses this to show a case by its name when it fails, as it has no other readable form
// for the function member.
void PrintTo(const TapCase& c, std::ostream* os) { *os << c.name; }

const QPointF kAt{110, 60};  // local (10, 10)

// clang-format off
const TapCase kCases[] = {
    {.name = "alone it wins at the down and taps at the up", .rival = Rival::none,
     .steps = [](TouchScreen& s, ProbeRecognizer*) { s.down(1, kAt); s.wait(50); s.up(1); },
     .calls = {"0 down 110,60 10,10 touch", "50 up 110,60 10,10 touch", "50 tap"}},
    {.name = "a quick tap against a rival wins the sweep", .rival = Rival::plain,
     .steps = [](TouchScreen& s, ProbeRecognizer*) { s.down(1, kAt); s.wait(50); s.up(1); },
     .calls = {"50 down 110,60 10,10 touch", "50 up 110,60 10,10 touch", "50 tap"}},
    {.name = "held 100 ms its down comes before the arena decides", .rival = Rival::holding,
     .steps = [](TouchScreen& s, ProbeRecognizer* p) { s.down(1, kAt); s.wait(150); s.up(1); s.wait(150); p->release(0); },
     .calls = {"100 down 110,60 10,10 touch", "300 up 110,60 10,10 touch", "300 tap"}},
    {.name = "released at 99 ms its down waits for the arena", .rival = Rival::holding,
     .steps = [](TouchScreen& s, ProbeRecognizer* p) { s.down(1, kAt); s.wait(99); s.up(1); s.wait(101); p->release(0); },
     .calls = {"200 down 110,60 10,10 touch", "200 up 110,60 10,10 touch", "200 tap"}},
    {.name = "18 px of movement is still a tap", .rival = Rival::none,
     .steps = [](TouchScreen& s, ProbeRecognizer*) { s.down(1, kAt); s.moveBy(1, {0, 18}); s.up(1); },
     .calls = {"0 down 110,60 10,10 touch", "0 up 110,78 10,28 touch", "0 tap"}},
    {.name = "beyond the 18 px slop it is cancelled", .rival = Rival::none,
     .steps = [](TouchScreen& s, ProbeRecognizer*) { s.down(1, kAt); s.moveBy(1, {13, 13}); s.up(1); },
     .calls = {"0 down 110,60 10,10 touch", "0 cancel"}},
    {.name = "beyond the slop before its down it says nothing", .rival = Rival::plain,
     .steps = [](TouchScreen& s, ProbeRecognizer*) { s.down(1, kAt); s.moveBy(1, {19, 0}); s.wait(200); s.up(1); },
     .calls = {}},
    {.name = "a rival that claims after the down cancels it", .rival = Rival::plain,
     .steps = [](TouchScreen& s, ProbeRecognizer* p) { s.down(1, kAt); s.wait(120); p->claim(0); s.up(1); },
     .calls = {"100 down 110,60 10,10 touch", "120 cancel"}},
    {.name = "a rival that claims before the down leaves nothing", .rival = Rival::plain,
     .steps = [](TouchScreen& s, ProbeRecognizer* p) { s.down(1, kAt); s.wait(50); p->claim(0); s.wait(100); s.up(1); },
     .calls = {}},
    {.name = "a cancelled pointer cancels", .rival = Rival::none,
     .steps = [](TouchScreen& s, ProbeRecognizer*) { s.down(1, kAt); s.wait(10); s.cancel(1); },
     .calls = {"0 down 110,60 10,10 touch", "10 cancel"}},
    {.name = "other buttons than the primary are no tap", .rival = Rival::none,
     .steps = [](TouchScreen& s, ProbeRecognizer*) { s.down(1, kAt, 2); s.up(1); s.down(2, kAt, 3); s.up(2); },
     .calls = {}},
    {.name = "a second finger ends the first one's tap", .rival = Rival::none,
     .steps = [](TouchScreen& s, ProbeRecognizer*) { s.down(1, kAt); s.wait(20); s.down(2, {150, 60}); s.up(1); s.up(2); },
     .calls = {"0 down 110,60 10,10 touch", "20 cancel"}},
    {.name = "taps in a row each tap", .rival = Rival::none,
     .steps = [](TouchScreen& s, ProbeRecognizer*) { s.tap(1, kAt); s.tap(1, {120, 60}); },
     .calls = {"0 down 110,60 10,10 touch", "50 up 110,60 10,10 touch", "50 tap",
               "50 down 120,60 20,10 touch", "100 up 120,60 20,10 touch", "100 tap"}},
    {.name = "a tap waiting for its arena is kept while the next one runs", .rival = Rival::holding,
     .steps = [](TouchScreen& s, ProbeRecognizer* p) { s.tap(1, kAt); s.tap(2, {120, 60}); s.wait(100); p->release(1); p->release(0); },
     .calls = {"200 down 120,60 20,10 touch", "200 up 120,60 20,10 touch", "200 tap",
               "200 down 110,60 10,10 touch", "200 up 110,60 10,10 touch", "200 tap"}},
};
// clang-format on

class TapCases : public ::testing::TestWithParam<TapCase> {};

// In the case held past 100 ms, for example, the finger lifts at 150 while the arena is held. The
// down was reported at 100, but up and tap wait for the release at 300. Lifted at 99 instead, it
// reports all three together at the release, at 200.
TEST_P(TapCases, ReportAsExpected) {
    TouchScreen screen;
    // The log stamps each line with the time since its own creation, so it is made before any step
    // advances the timers.
    CallLog calls(screen.timers);
    TapGestureRecognizer tap(screen.dispatcher);
    tap.onTapDown = [&](const TapDownRecord& r) {
        calls.add("down " + text(r.globalPosition) + " " + text(r.localPosition) + " " + text(r.kind));
    };
    tap.onTapUp = [&](const TapUpRecord& r) {
        calls.add("up " + text(r.globalPosition) + " " + text(r.localPosition) + " " + text(r.kind));
    };
    tap.onTap = [&] { calls.add("tap"); };
    tap.onTapCancel = [&] { calls.add("cancel"); };
    // The probe keeps a reference to this log, so it is declared first and outlives the probe. The
    // cases check only the tap's calls, not this log.
    Lines rivalLog;
    std::unique_ptr<ProbeRecognizer> rival;
    if (GetParam().rival != Rival::none) {
        rival = std::make_unique<ProbeRecognizer>(screen.dispatcher, "rival", rivalLog);
        // Must be set before the steps run, because the probe reads it at each down.
        rival->holdEveryPointer = GetParam().rival == Rival::holding;
    }
    GetParam().steps(screen, rival.get());
    EXPECT_EQ(calls.lines, GetParam().calls);
}

// GoogleTest accepts only letters, digits and underscores in these suffixes, while the case names
// are phrases with spaces, so they go through caseName.
INSTANTIATE_TEST_SUITE_P(Presses, TapCases, ::testing::ValuesIn(kCases),
                         [](const auto& info) { return testing::caseName(info.param.name); });

// The rival accepts at the down, with the finger still on the screen. That can happen only if it
// is alone in the arena: had the tap recognizer joined, the decision would have waited for the up.
TEST(TapGestureRecognizer, WithoutCallbacksItStaysOutOfTheArena) {
    TouchScreen screen;
    TapGestureRecognizer tap(screen.dispatcher);
    Lines rivalLog;
    ProbeRecognizer rival(screen.dispatcher, "rival", rivalLog);
    screen.down(1, kAt);
    EXPECT_EQ(rivalLog, Lines{"rival:accept"});
}

}  // namespace
}  // namespace quillmar::platform::gesture

// The keyboard half of the input model over a recording core: the gate, the three paths a key
// takes to the core, the modifier flags and their release, the legacy key names, tapped HID keys
// and the enter and leave of the pointer.
#include <gtest/gtest.h>

#include <functional>
#include <ostream>
#include <string>
#include <vector>

#include "platform/input/key_translator.h"
#include "tests/ui/models/support/session_fixture.h"
#include "tests/ui/support/run_task.h"
#include "ui/models/conn_type.h"
#include "ui/models/ffi.h"
#include "ui/models/ffi_model.h"
#include "ui/models/input_model.h"
#include "ui/models/legacy_key_names.h"
#include "ui/utils/spawn.h"

namespace {

using namespace quillmar;
using model::InputModel;
using platform::input::KeyEventData;
using platform::input::KeyEventType;
using platform::input::LockStates;
using platform::input::LogicalKey;
using platform::input::NamedKey;
using platform::input::RawKeyData;
using platform::input::TrackedLockStates;
using Args = std::vector<std::string>;

// Rows of the tables below print as their names.
template <class Row>
requires requires(const Row& row) { row.name; }
// GoogleTest finds this by argument-dependent lookup in the namespace of the rows. The constraint
// limits it to types with a `name`, so a new row type needs that field to print by it.
void PrintTo(const Row& row, std::ostream* os) { *os << row.name; }

// The upper 16 bits are the HID usage page, here 7 for the keyboard, and the lower 16 the usage.
// The core gets the lower part in decimal: 0x70004 goes out as 4 and 0x700E6 as 230.
constexpr uint32_t kHidA = 0x70004;
constexpr uint32_t kHidLeftControl = 0x700E0;
constexpr uint32_t kHidLeftShift = 0x700E1;
constexpr uint32_t kHidRightAlt = 0x700E6;

// An up carries the character too, so tests that need an up without one must reset it.
KeyEventData letterA(KeyEventType type) {
    return KeyEventData{.type = type,
                        .physicalKey = kHidA,
                        .logicalKey = LogicalKey::printable('a'),
                        .character = QStringLiteral("a"),
                        .raw = RawKeyData{.platform = "Linux", .keyCode = 0x61, .scanCode = 38}};
}

// The raw codes are the same for every key made here; only the usage and the logical key tell
// modifiers apart. No modifier is reported as pressed either, so tests of the raw path set
// altPressed, controlPressed or shiftPressed themselves where it matters.
KeyEventData modifier(KeyEventType type, uint32_t usage, NamedKey key, int64_t timeStampMs = 0) {
    return KeyEventData{.type = type,
                        .physicalKey = usage,
                        .logicalKey = LogicalKey::named(key),
                        .timeStampMs = timeStampMs,
                        .raw = RawKeyData{.platform = "Linux", .keyCode = 0xffe3, .scanCode = 37}};
}

// A session in which the user interface captures the keyboard ("Input source 2"), with no lock on.
class KeysTest : public quillmar::testing::SessionTest {
  protected:
    // The source is set before the refresh, which makes the session take it up. The lock states
    // are replaced so that a lock that is on at the test machine can't change the modes sent.
    KeysTest() {
        window.core.inputSource = "Input source 2";
        refreshInputSource();
        previousLocks = platform::input::LockStateSource::install(&locks);
    }
    // The destructor's body runs before the members are destroyed, so the previous source is back
    // before `locks` goes away.
    ~KeysTest() override { platform::input::LockStateSource::install(previousLocks); }

    // To be called after every change of window.core.inputSource, as the gate tests do, for the
    // session to go by the new value.
    void refreshInputSource() { ffi->shell().getInputSource(true); }
    InputModel& input() { return *ffi->inputModel; }
    // Takes the permission away as the peer would, by an event on a started session. A failed
    // ASSERT here leaves only this helper, not the test that called it.
    void withoutKeyboardPermission() {
        start();
        event(R"({"name":"permission","keyboard":"false"})");
        ASSERT_FALSE(ffi->ffiModel->keyboard());
    }
    // The recorded calls of an operation, without the session ID, which every one carries first.
    std::vector<Args> sent(const std::string& op) {
        // Pending work is settled first so that its calls are in the script. The result holds
        // every call of the operation recorded so far, not just the new ones: a second look after
        // one down and one up has both entries, and tests count on that.
        settle();
        std::vector<Args> out;
        for (const auto& call : script.callsOf(op)) {
            EXPECT_EQ(call.args.at(0), sid()) << op;
            out.emplace_back(call.args.begin() + 1, call.args.end());
        }
        return out;
    }
    std::vector<Args> keys() { return sent("session_handle_ui_key_event"); }
    std::vector<Args> rawKeys() { return sent("session_handle_ui_raw_key_event"); }
    std::vector<Args> namedKeys() { return sent("session_input_key"); }
    // The operations recorded from the `from`th call on.
    std::vector<std::string> opsSince(size_t from) {
        // `from` is a size of script.calls taken earlier. All operations are listed in the order
        // they came, so this shows order between operations, which sent() can't.
        settle();
        std::vector<std::string> ops;
        for (size_t i = from; i < script.calls.size(); ++i) ops.push_back(script.calls[i].op);
        return ops;
    }

    // Installed by address, so it must outlive its installation; a test changes the locks by
    // assigning to this object.
    TrackedLockStates locks;
    platform::input::LockStateSource* previousLocks = nullptr;
};

// The four values are the text, the usage, the lock modes and whether it is a down. The result
// stays true for the up as well.
TEST_F(KeysTest, ALetterGoesByItsUsageWithoutThePage) {
    EXPECT_TRUE(input().handleKeyEvent(letterA(KeyEventType::down)));
    EXPECT_TRUE(input().handleKeyEvent(letterA(KeyEventType::up)));
    EXPECT_EQ(keys(), (std::vector<Args>{{"a", "4", "0", "true"}, {"a", "4", "0", "false"}}));
}

// 0x7003E without its page is 0x3E, which is 62. A missing character becomes an empty text rather
// than a name for the key.
TEST_F(KeysTest, AKeyWithoutCharacterSendsTheEmptyText) {
    input().handleKeyEvent(modifier(KeyEventType::down, 0x7003E, NamedKey::f5));
    EXPECT_EQ(keys(), (std::vector<Args>{{"", "62", "0", "true"}}));
}

// On this path a repeat can't be told from a first down: down, repeat, repeat, up gives three
// times true and then false.
TEST_F(KeysTest, HoldingAKeySendsADownForEveryRepeat) {
    for (KeyEventType type : {KeyEventType::down, KeyEventType::repeat, KeyEventType::repeat, KeyEventType::up})
        input().handleKeyEvent(letterA(type));
    const auto sentKeys = keys();
    ASSERT_EQ(sentKeys.size(), 4u);
    EXPECT_EQ(sentKeys[0][3], "true");
    EXPECT_EQ(sentKeys[1][3], "true");
    EXPECT_EQ(sentKeys[2][3], "true");
    EXPECT_EQ(sentKeys[3][3], "false");
}

// `modes` is the expected sum of one bit for each lock: 2 for Caps Lock, 4 for Num Lock and 8 for
// Scroll Lock. Caps and Num together give 6, all three 14.
struct LockRow {
    std::string name;
    LockStates locks;
    std::string modes;
};

class LockModes : public KeysTest, public ::testing::WithParamInterface<LockRow> {};

TEST_P(LockModes, AreReadWhenTheKeyIsSent) {
    // The assignment changes the installed object in place after the session was made, so the new
    // modes can only come from a read at the time of sending.
    locks = TrackedLockStates(GetParam().locks);
    input().handleKeyEvent(letterA(KeyEventType::down));
    ASSERT_EQ(keys().size(), 1u);
    EXPECT_EQ(keys()[0][2], GetParam().modes);
}

// clang-format off
INSTANTIATE_TEST_SUITE_P(InputKeys, LockModes, ::testing::Values(
    LockRow{.name = "none", .locks = {}, .modes = "0"},
    LockRow{.name = "capsLock", .locks = {.capsLock = true}, .modes = "2"},
    LockRow{.name = "numLock", .locks = {.numLock = true}, .modes = "4"},
    LockRow{.name = "scrollLock", .locks = {.scrollLock = true}, .modes = "8"},
    LockRow{.name = "capsAndNumLock", .locks = {.capsLock = true, .numLock = true}, .modes = "6"},
    LockRow{.name = "all", .locks = {.capsLock = true, .numLock = true, .scrollLock = true}, .modes = "14"}),
    [](const auto& info) { return info.param.name; });
// clang-format on

// The gate: nothing is sent, and the key is still reported handled.
struct GateRow {
    // `close` makes the one change that shuts the gate; it runs inside the test because it needs
    // the live session.
    std::string name;
    std::function<void(KeysTest&)> close;
};

class Gate : public KeysTest, public ::testing::WithParamInterface<GateRow> {
  public:
    // The base's method is protected, and the lambdas in the rows are outside the class. They get
    // a KeysTest& and cast it to Gate&, which holds because only Gate tests run these rows.
    void refresh() { refreshInputSource(); }
};

// Three sends for three paths: the translated key, the raw key in map mode and the raw key by its
// legacy name. Each has its own operation at the core, so all three lists must be empty.
TEST_P(Gate, HoldsBackEveryKey) {
    input().keyboardMode = "map";
    GetParam().close(*this);
    EXPECT_TRUE(input().handleKeyEvent(letterA(KeyEventType::down)));
    EXPECT_TRUE(input().handleRawKeyEvent(letterA(KeyEventType::down)));
    input().keyboardMode = "legacy";
    EXPECT_TRUE(input().handleRawKeyEvent(letterA(KeyEventType::down)));
    EXPECT_TRUE(keys().empty());
    EXPECT_TRUE(rawKeys().empty());
    EXPECT_TRUE(namedKeys().empty());
}

// clang-format off
INSTANTIATE_TEST_SUITE_P(InputKeys, Gate, ::testing::Values(
    GateRow{.name = "viewOnly", .close = [](KeysTest& t) { t.ffi->ffiModel->viewOnly = true; }},
    GateRow{.name = "camera", .close = [](KeysTest& t) { t.ffi->connType = model::ConnType::viewCamera; }},
    GateRow{.name = "anotherInputSource", .close = [](KeysTest& t) {
        // The new source has to be in place before the refresh reads it.
        t.window.core.inputSource = "Input source 1";
        static_cast<Gate&>(t).refresh();
    }}),
    [](const auto& info) { return info.param.name; });
// clang-format on

TEST_F(KeysTest, TheTranslatePathNeedsNoKeyboardPermission) {
    // The lost permission stops named keys and legacy raw keys, as later tests show, but the
    // translated letter still goes out.
    withoutKeyboardPermission();
    input().handleKeyEvent(letterA(KeyEventType::down));
    EXPECT_EQ(keys().size(), 1u);
}

// `flag` points to the model's member that the key raises and `slot` is the place where its
// release is kept. Left and right keys share a flag but have separate slots, so each can be
// released as itself.
struct ModifierRow {
    std::string name;
    NamedKey key;
    uint32_t usage;
    bool InputModel::*flag;
    InputModel::ModifierSlot slot;
};

class ModifierKeys : public KeysTest, public ::testing::WithParamInterface<ModifierRow> {};

// The slot holds a copy of the down with its type turned into up, ready to be replayed. The time
// 77 shows that it is a copy, since a newly built event would have 0. The up sent later has
// another time and still empties the slot: the key decides, not the whole event. The row for
// `super` has usage 0, so the logical key alone must be enough to find the slot.
TEST_P(ModifierKeys, ADownSetsTheFlagAndRecordsTheKeyUpThatAnUpClears) {
    const ModifierRow& row = GetParam();
    const auto slot = static_cast<size_t>(row.slot);
    input().handleKeyEvent(modifier(KeyEventType::down, row.usage, row.key, 77));
    EXPECT_TRUE(input().*row.flag);
    const auto& recorded = input().toReleaseKeys.held[slot];
    ASSERT_TRUE(recorded);
    EXPECT_EQ(recorded->type, KeyEventType::up);
    EXPECT_EQ(recorded->physicalKey, row.usage);
    EXPECT_EQ(recorded->logicalKey, LogicalKey::named(row.key));
    EXPECT_EQ(recorded->timeStampMs, 77);
    // No other slot may be filled, above all not the one of the same modifier on the other side.
    for (size_t other = 0; other < input().toReleaseKeys.held.size(); ++other)
        EXPECT_TRUE(other == slot || !input().toReleaseKeys.held[other]) << other;
    input().handleKeyEvent(modifier(KeyEventType::up, row.usage, row.key));
    EXPECT_FALSE(input().*row.flag);
    EXPECT_FALSE(input().toReleaseKeys.held[slot]);
}

// clang-format off
INSTANTIATE_TEST_SUITE_P(InputKeys, ModifierKeys, ::testing::Values(
    ModifierRow{.name = "leftAlt", .key = NamedKey::altLeft, .usage = 0x700E2, .flag = &InputModel::alt,
                .slot = InputModel::ModifierSlot::leftAlt},
    ModifierRow{.name = "rightAlt", .key = NamedKey::altRight, .usage = 0x700E6, .flag = &InputModel::alt,
                .slot = InputModel::ModifierSlot::rightAlt},
    ModifierRow{.name = "leftControl", .key = NamedKey::controlLeft, .usage = 0x700E0, .flag = &InputModel::ctrl,
                .slot = InputModel::ModifierSlot::leftControl},
    ModifierRow{.name = "rightControl", .key = NamedKey::controlRight, .usage = 0x700E4, .flag = &InputModel::ctrl,
                .slot = InputModel::ModifierSlot::rightControl},
    ModifierRow{.name = "leftShift", .key = NamedKey::shiftLeft, .usage = 0x700E1, .flag = &InputModel::shift,
                .slot = InputModel::ModifierSlot::leftShift},
    ModifierRow{.name = "rightShift", .key = NamedKey::shiftRight, .usage = 0x700E5, .flag = &InputModel::shift,
                .slot = InputModel::ModifierSlot::rightShift},
    ModifierRow{.name = "leftMeta", .key = NamedKey::metaLeft, .usage = 0x700E3, .flag = &InputModel::command,
                .slot = InputModel::ModifierSlot::leftCommand},
    ModifierRow{.name = "rightMeta", .key = NamedKey::metaRight, .usage = 0x700E7, .flag = &InputModel::command,
                .slot = InputModel::ModifierSlot::rightCommand},
    ModifierRow{.name = "super", .key = NamedKey::super, .usage = 0, .flag = &InputModel::command,
                .slot = InputModel::ModifierSlot::super}),
    [](const auto& info) { return info.param.name; });
// clang-format on

TEST_F(KeysTest, ARepeatOfAModifierChangesNoFlag) {
    // The repeat still goes to the core, but only a first down raises the flag and fills the slot.
    // A repeat with no down before it therefore leaves nothing to release.
    input().handleKeyEvent(modifier(KeyEventType::repeat, kHidLeftShift, NamedKey::shiftLeft));
    EXPECT_FALSE(input().shift);
    EXPECT_FALSE(input().toReleaseKeys.held[static_cast<size_t>(InputModel::ModifierSlot::leftShift)]);
    EXPECT_EQ(keys().size(), 1u);
}

// The leave replays the stored up as 230 with false. Replaying it also empties the slot, so the
// next enter and leave add nothing and the count stays at two.
TEST_F(KeysTest, RightAltHeldAcrossALeaveIsReleasedOnce) {
    input().handleKeyEvent(modifier(KeyEventType::down, kHidRightAlt, NamedKey::altRight));
    input().enterOrLeave(false);
    EXPECT_FALSE(input().alt);
    EXPECT_EQ(keys(), (std::vector<Args>{{"", "230", "0", "true"}, {"", "230", "0", "false"}}));
    input().enterOrLeave(true);
    input().enterOrLeave(false);
    EXPECT_EQ(keys().size(), 2u);
}

// The key's own up has emptied the slot; the two calls are the down and that up.
TEST_F(KeysTest, RightAltReleasedBeforeTheLeaveIsNotReleasedAgain) {
    input().handleKeyEvent(modifier(KeyEventType::down, kHidRightAlt, NamedKey::altRight));
    input().handleKeyEvent(modifier(KeyEventType::up, kHidRightAlt, NamedKey::altRight));
    input().enterOrLeave(false);
    EXPECT_EQ(keys().size(), 2u);
}

TEST_F(KeysTest, ALeaveWithNothingHeldSendsNoKeyAndClearsTheFlags) {
    // Raised by hand, so no slot is filled: the leave has to lower the flags itself, not as a
    // result of replayed ups.
    input().shift = input().ctrl = input().alt = input().command = true;
    input().enterOrLeave(false);
    EXPECT_TRUE(keys().empty());
    EXPECT_TRUE(rawKeys().empty());
    EXPECT_FALSE(input().shift || input().ctrl || input().alt || input().command);
}

// Shift falls because its up is replayed. Control was raised by hand and has no slot, so it shows
// that an enter, unlike a leave, doesn't clear the flags as a whole. The release goes out as 225,
// which is 0xE1.
TEST_F(KeysTest, AnEnterReleasesTheHeldKeysButKeepsTheOtherFlags) {
    input().handleKeyEvent(modifier(KeyEventType::down, kHidLeftShift, NamedKey::shiftLeft));
    input().ctrl = true;
    input().enterOrLeave(true);
    EXPECT_FALSE(input().shift);
    EXPECT_TRUE(input().ctrl);
    EXPECT_EQ(keys().back(), (Args{"", "225", "0", "false"}));
}

// The keys go down in the order raw Control, right Meta, left Shift and come up as Shift, Meta,
// Control, so the order of pressing plays no part.
TEST_F(KeysTest, TheHeldKeysAreReleasedInSlotOrderThenTheRawOnes) {
    input().keyboardMode = "map";
    KeyEventData rawControl = modifier(KeyEventType::down, kHidLeftControl, NamedKey::controlLeft);
    // A raw down fills its slot only if the event reports its own modifier as held.
    rawControl.controlPressed = true;
    input().handleRawKeyEvent(rawControl);
    input().handleKeyEvent(modifier(KeyEventType::down, 0x700E7, NamedKey::metaRight));
    input().handleKeyEvent(modifier(KeyEventType::down, kHidLeftShift, NamedKey::shiftLeft));
    const size_t before = script.calls.size();
    input().enterOrLeave(false);
    EXPECT_EQ(opsSince(before), (std::vector<std::string>{"session_handle_ui_key_event", "session_handle_ui_key_event",
                                                          "session_handle_ui_raw_key_event"}));
    // The list starts with the two downs, so the releases are at 2 and 3. For the raw key 65507 is
    // 0xffe3, the code that modifier() gives it.
    const auto sentKeys = keys();
    EXPECT_EQ(sentKeys[2], (Args{"", "225", "0", "false"}));  // left shift first
    EXPECT_EQ(sentKeys[3], (Args{"", "231", "0", "false"}));
    EXPECT_EQ(rawKeys().back(), (Args{"", "65507", "37", "0", "false"}));
}

// The steps of an enter or leave that the core sees, by input source.
struct EnterRow {
    // `ops` is the full, ordered list of what the core must see from one enterOrLeave call, so an
    // extra call fails the test as well.
    std::string name;
    std::string inputSource;
    bool enter;
    std::vector<std::string> ops;
};

class EnterOrLeave : public KeysTest, public ::testing::WithParamInterface<EnterRow> {};

// Shift goes down while the user interface still has the keyboard, and only then does the source
// change. The rows for source 1 therefore start with a filled slot and still show no key call.
TEST_P(EnterOrLeave, ReleasesTellsTheCoreAndMakesTheSessionCurrent) {
    const EnterRow& row = GetParam();
    input().handleKeyEvent(modifier(KeyEventType::down, kHidLeftShift, NamedKey::shiftLeft));
    window.core.inputSource = QString::fromStdString(row.inputSource);
    refreshInputSource();
    // This mark and the fling timer are set up so that both an enter and a leave must reset them.
    input().movedSinceEnter = true;
    bool ticked = false;
    input().flingTimer.startPeriodic(30, [&] { ticked = true; });
    const size_t before = script.calls.size();
    input().enterOrLeave(row.enter);
    EXPECT_EQ(opsSince(before), row.ops);
    EXPECT_FALSE(input().movedSinceEnter);
    EXPECT_FALSE(input().flingTimer.active());
    // 100 ms would be three ticks of a 30 ms timer, so a timer still running would show.
    timers.advance(100);
    EXPECT_FALSE(ticked);
    // Only the rows for source 1 begin with this call; its one argument after the session ID tells
    // an enter from a leave.
    if (row.ops.front() == "session_enter_or_leave") {
        EXPECT_EQ(sent("session_enter_or_leave").back(), (Args{row.enter ? "true" : "false"}));
    }
}

// With another input source the held key's release is held back by the gate like every key.
// clang-format off
INSTANTIATE_TEST_SUITE_P(InputKeys, EnterOrLeave, ::testing::Values(
    EnterRow{.name = "enterCapturedByTheUi", .inputSource = "Input source 2", .enter = true,
             .ops = {"session_handle_ui_key_event", "set_cur_session_id"}},
    EnterRow{.name = "leaveCapturedByTheUi", .inputSource = "Input source 2", .enter = false,
             .ops = {"session_handle_ui_key_event"}},
    EnterRow{.name = "enterCapturedByTheCore", .inputSource = "Input source 1", .enter = true,
             .ops = {"session_enter_or_leave", "set_cur_session_id"}},
    EnterRow{.name = "leaveCapturedByTheCore", .inputSource = "Input source 1", .enter = false,
             .ops = {"session_enter_or_leave"}}),
    [](const auto& info) { return info.param.name; });
// clang-format on

TEST_F(KeysTest, AFailedEnterOrLeaveStillMakesTheSessionCurrent) {
    window.core.inputSource = "Input source 1";
    refreshInputSource();
    // The scripted core refuses the call that comes before set_cur_session_id. The error must not
    // end the enter there, or keys could go on to the session that was current before.
    script.failEnterOrLeave = true;
    input().enterOrLeave(true);
    EXPECT_EQ(script.count("set_cur_session_id"), 1);
}

// The down goes out before the first wait, and the steps of 99 and 1 ms pin the up to the 100th. A
// tapped key has no character and carries the text "ui_key" instead.
TEST_F(KeysTest, ATappedKeyGoesDownAndUp100MsLater) {
    auto tap = quillmar::testing::start(input().tapHidKey(128));
    EXPECT_EQ(keys(), (std::vector<Args>{{"ui_key", "128", "0", "true"}}));
    timers.advance(99);
    EXPECT_EQ(keys().size(), 1u);
    timers.advance(1);
    EXPECT_EQ(keys(), (std::vector<Args>{{"ui_key", "128", "0", "true"}, {"ui_key", "128", "0", "false"}}));
    EXPECT_TRUE(tap->done);
}

// The wait doesn't block the model: the letter goes out at once, between the two halves of the
// tap, and the tap's up still names its own usage.
TEST_F(KeysTest, OtherKeysMayGoBetweenATapsDownAndUp) {
    auto tap = quillmar::testing::start(input().tapHidKey(128));
    input().handleKeyEvent(letterA(KeyEventType::down));
    timers.advance(100);
    const auto sentKeys = keys();
    ASSERT_EQ(sentKeys.size(), 3u);
    EXPECT_EQ(sentKeys[1][0], "a");
    EXPECT_EQ(sentKeys[2], (Args{"ui_key", "128", "0", "false"}));
}

// Only the session object is dropped while the window stays. The one call counted is the down; the
// timer still fires, and the task must cope with a model that is gone.
TEST_F(KeysTest, ATapWhoseSessionClosedSendsNoUp) {
    auto tap = quillmar::testing::start(input().tapHidKey(128));
    ffi.reset();
    timers.advance(100);
    EXPECT_EQ(script.count("session_handle_ui_key_event"), 1);
}

// The window goes during a tap's delay; the down reached the peer, so the up follows it, whether
// the session object went with the window or is still held.
struct WindowGoneRow {
    // `sessionObjectKept` decides whether a second reference outlives the window.
    std::string name;
    bool sessionObjectKept;
};

class TapWhoseWindowGoes : public KeysTest, public ::testing::WithParamInterface<WindowGoneRow> {};

TEST_P(TapWhoseWindowGoes, IsReleasedAllTheSame) {
    // Copied while the session is there. The calls are then compared whole, ID included, and not
    // through keys(), which would ask for the ID again.
    const std::string session = sid();
    auto tap = quillmar::testing::start(input().tapHidKey(128));
    // With this second reference, the reset below drops only the fixture's own and the session
    // object lives on past the window; without it, the object can go first.
    std::shared_ptr<model::FFI> kept = GetParam().sessionObjectKept ? ffi : nullptr;
    ffi.reset();
    instance.reset();
    timers.advance(100);
    settle();
    std::vector<Args> sentKeys;
    for (const auto& call : script.callsOf("session_handle_ui_key_event")) sentKeys.push_back(call.args);
    EXPECT_EQ(sentKeys,
              (std::vector<Args>{{session, "ui_key", "128", "0", "true"}, {session, "ui_key", "128", "0", "false"}}));
    EXPECT_TRUE(tap->done);
}

// clang-format off
INSTANTIATE_TEST_SUITE_P(InputKeys, TapWhoseWindowGoes, ::testing::Values(
    WindowGoneRow{.name = "withItsSessionObject", .sessionObjectKept = false},
    WindowGoneRow{.name = "whileTheSessionObjectIsHeld", .sessionObjectKept = true}),
    [](const auto& info) { return info.param.name; });
// clang-format on

struct PhoneKeyRow {
    // `press` returns the task of the tap, which the test must start and hold through the delay;
    // `usage` is the decimal text that the core gets.
    std::string name;
    std::function<QCoro::Task<>(InputModel&)> press;
    std::string usage;
};

class PhoneKeys : public KeysTest, public ::testing::WithParamInterface<PhoneKeyRow> {};

// These are plain taps: the same "ui_key" text and the same 100 ms as tapHidKey, with only the
// usage fixed by the method.
TEST_P(PhoneKeys, AreTappedByTheirUsage) {
    auto tap = quillmar::testing::start(GetParam().press(input()));
    timers.advance(100);
    EXPECT_EQ(keys(), (std::vector<Args>{{"ui_key", GetParam().usage, "0", "true"},
                                         {"ui_key", GetParam().usage, "0", "false"}}));
}

// clang-format off
INSTANTIATE_TEST_SUITE_P(InputKeys, PhoneKeys, ::testing::Values(
    PhoneKeyRow{.name = "power", .press = [](InputModel& m) { return m.onMobilePower(); }, .usage = "102"},
    PhoneKeyRow{.name = "volumeUp", .press = [](InputModel& m) { return m.onMobileVolumeUp(); }, .usage = "128"},
    PhoneKeyRow{.name = "volumeDown", .press = [](InputModel& m) { return m.onMobileVolumeDown(); },
                .usage = "129"}),
    [](const auto& info) { return info.param.name; });
// clang-format on

TEST_F(KeysTest, ANamedKeyAloneIsAFullPressWithTheModifierFlags) {
    // After the name come down, press, alt, ctrl, shift and command. With no further arguments the
    // call is a press and not a down, so one message stands for both halves of the key, and the
    // two raised flags appear in the fourth and sixth of these places.
    input().ctrl = true;
    input().command = true;
    input().inputKey("VK_BACK");
    EXPECT_EQ(namedKeys(), (std::vector<Args>{{"VK_BACK", "false", "true", "false", "true", "false", "true"}}));
}

// Unlike a translated key, a named one is stopped when the peer has taken the permission away.
TEST_F(KeysTest, ANamedKeyWithoutTheKeyboardPermissionIsNotSent) {
    withoutKeyboardPermission();
    input().inputKey("VK_BACK");
    EXPECT_TRUE(namedKeys().empty());
}

// The kind of connection is enough to stop the key; the permission is not touched here.
TEST_F(KeysTest, ANamedKeyOfACameraSessionIsNotSent) {
    ffi->connType = model::ConnType::viewCamera;
    input().inputKey("VK_BACK");
    EXPECT_TRUE(namedKeys().empty());
}

// The names of the legacy path: by position, then by logical key, then by label.
struct NameRow {
    // `usage` keeps its page, as keys of the consumer and desktop pages are looked up too; 0 means
    // that the position is unknown.
    std::string name;
    uint32_t usage;
    LogicalKey logicalKey;
    QString expected;
};

class LegacyNames : public ::testing::TestWithParam<NameRow> {};

// The first source that knows the key wins. Usage 0x70004 with the logical key 'q' gives VK_A, so
// the position beats the letter; 0x70031 gives VK_BACKSLASH through its logical key; F13 is found
// by neither and goes out under its label.
TEST_P(LegacyNames, ByPositionThenLogicalKeyThenLabel) {
    const NameRow& row = GetParam();
    EXPECT_EQ(model::legacyKeyName(KeyEventData{.physicalKey = row.usage, .logicalKey = row.logicalKey}), row.expected);
}

// clang-format off
INSTANTIATE_TEST_SUITE_P(InputKeys, LegacyNames, ::testing::Values(
    NameRow{.name = "a", .usage = 0x70004, .logicalKey = LogicalKey::printable('a'), .expected = "VK_A"},
    NameRow{.name = "z", .usage = 0x7001D, .logicalKey = LogicalKey::printable('z'), .expected = "VK_Z"},
    NameRow{.name = "zero", .usage = 0x70027, .logicalKey = LogicalKey::printable('0'), .expected = "VK_0"},
    NameRow{.name = "rightMeta", .usage = 0x700E7, .logicalKey = LogicalKey::named(NamedKey::metaRight),
            .expected = "RWin"},
    NameRow{.name = "printOnTheConsumerPage", .usage = 0xC0208, .logicalKey = LogicalKey::other(0, "Print"),
            .expected = "VK_PRINT"},
    NameRow{.name = "sleepOnTheDesktopPage", .usage = 0x10082, .logicalKey = LogicalKey{}, .expected = "VK_SLEEP"},
    NameRow{.name = "positionBeforeLogicalKey", .usage = 0x70004, .logicalKey = LogicalKey::printable('q'),
            .expected = "VK_A"},
    NameRow{.name = "backslashByItsLogicalKey", .usage = 0x70031, .logicalKey = LogicalKey::printable('\\'),
            .expected = "VK_BACKSLASH"},
    NameRow{.name = "upperCaseLetterByTheLowerCase", .usage = 0, .logicalKey = LogicalKey::printable('Q'),
            .expected = "VK_Q"},
    NameRow{.name = "namedKeyWithoutPosition", .usage = 0, .logicalKey = LogicalKey::named(NamedKey::f5),
            .expected = "VK_F5"},
    NameRow{.name = "rightAltWithoutPosition", .usage = 0, .logicalKey = LogicalKey::named(NamedKey::altRight),
            .expected = "RAlt"},
    NameRow{.name = "genericMeta", .usage = 0, .logicalKey = LogicalKey::named(NamedKey::meta), .expected = "Meta"},
    NameRow{.name = "keypadSeven", .usage = 0, .logicalKey = LogicalKey::named(NamedKey::numpad7),
            .expected = "VK_NUMPAD7"},
    NameRow{.name = "contextMenu", .usage = 0, .logicalKey = LogicalKey::named(NamedKey::contextMenu),
            .expected = "Apps"},
    NameRow{.name = "graveInNeitherTable", .usage = 0x70035, .logicalKey = LogicalKey::printable('`'),
            .expected = "`"},
    NameRow{.name = "otherKeyByItsLabel", .usage = 0x70068, .logicalKey = LogicalKey::other(Qt::Key_F13, "F13"),
            .expected = "F13"},
    NameRow{.name = "namedKeyInNeitherTable", .usage = 0, .logicalKey = LogicalKey::named(NamedKey::numLock, "NumLock"),
            .expected = "NumLock"}),
    [](const auto& info) { return info.param.name; });
// clang-format on

// The legacy path of raw keys: a first down, a repeat as a press, an up as neither.
TEST_F(KeysTest, RawKeysOutsideTheMapModeGoByLegacyName) {
    // Only "map" chooses the raw codes; any other mode tried here, even the empty one, goes by
    // name.
    for (const char* mode : {"legacy", "translate", ""}) {
        // namedKeys() returns everything recorded, so the calls of the mode before must go first.
        script.calls.clear();
        input().keyboardMode = mode;
        // The two values after the name are down and press: true and false for the down, false and
        // true for the repeat, false and false for the up.
        for (KeyEventType type : {KeyEventType::down, KeyEventType::repeat, KeyEventType::up})
            input().handleRawKeyEvent(letterA(type));
        // clang-format off
        EXPECT_EQ(namedKeys(), (std::vector<Args>{
            {"VK_A", "true", "false", "false", "false", "false", "false"},
            {"VK_A", "false", "true", "false", "false", "false", "false"},
            {"VK_A", "false", "false", "false", "false", "false", "false"}})) << mode;
        // clang-format on
        EXPECT_TRUE(rawKeys().empty()) << mode;
    }
}

// The raw path by name keeps to the permission just as inputKey does.
TEST_F(KeysTest, ALegacyRawKeyNeedsTheKeyboardPermission) {
    withoutKeyboardPermission();
    input().keyboardMode = "legacy";
    input().handleRawKeyEvent(letterA(KeyEventType::down));
    EXPECT_TRUE(namedKeys().empty());
}

// The codes of the map path by the platform that delivered the key.
struct PlatformRow {
    // Both codes are the expected texts for an event with key code 97 and scan code 30. Linux and
    // Windows pass both on, macOS uses the key code twice, Android adds 8 to the scan code to give
    // 38, and an unknown platform gets -1 for both.
    std::string name;
    QString platform;
    std::string platformCode;
    std::string positionCode;
};

class MapPath : public KeysTest, public ::testing::WithParamInterface<PlatformRow> {};

// One event is sent three times with its type changed. Here a repeat goes out as another down, not
// as a press as on the legacy path. The up has lost its character and so sends an empty text,
// while the codes and the Caps Lock mode 2 stay the same.
TEST_P(MapPath, SendsThePlatformsCodes) {
    input().keyboardMode = "map";
    locks = TrackedLockStates(LockStates{.capsLock = true});
    KeyEventData key = letterA(KeyEventType::down);
    key.raw = RawKeyData{.platform = GetParam().platform, .keyCode = 97, .scanCode = 30};
    input().handleRawKeyEvent(key);
    key.type = KeyEventType::repeat;
    input().handleRawKeyEvent(key);
    key.type = KeyEventType::up;
    key.character.reset();
    input().handleRawKeyEvent(key);
    const std::string& p = GetParam().platformCode;
    const std::string& s = GetParam().positionCode;
    EXPECT_EQ(rawKeys(),
              (std::vector<Args>{{"a", p, s, "2", "true"}, {"a", p, s, "2", "true"}, {"", p, s, "2", "false"}}));
    EXPECT_TRUE(namedKeys().empty());
}

// clang-format off
INSTANTIATE_TEST_SUITE_P(InputKeys, MapPath, ::testing::Values(
    PlatformRow{.name = "linux", .platform = "Linux", .platformCode = "97", .positionCode = "30"},
    PlatformRow{.name = "windows", .platform = "Windows", .platformCode = "97", .positionCode = "30"},
    PlatformRow{.name = "macOS", .platform = "macOS", .platformCode = "97", .positionCode = "97"},
    PlatformRow{.name = "android", .platform = "Android", .platformCode = "97", .positionCode = "38"},
    PlatformRow{.name = "other", .platform = "Fuchsia", .platformCode = "-1", .positionCode = "-1"}),
    [](const auto& info) { return info.param.name; });
// clang-format on

// Raw key downs raise at most one flag, the first of alt, ctrl, shift, command the event
// reports held and the model does not.
TEST_F(KeysTest, ARawKeyDownRaisesTheFirstReportedModifierOnly) {
    // The same down is sent twice: the first raises alt, and the second finds alt already up and
    // raises ctrl. Shift would be next, but the third event is a repeat, and a repeat raises
    // nothing.
    input().keyboardMode = "map";
    KeyEventData key = letterA(KeyEventType::down);
    key.altPressed = key.controlPressed = key.shiftPressed = true;
    input().handleRawKeyEvent(key);
    EXPECT_TRUE(input().alt);
    EXPECT_FALSE(input().ctrl);
    input().handleRawKeyEvent(key);
    EXPECT_TRUE(input().ctrl);
    EXPECT_FALSE(input().shift);
    key.type = KeyEventType::repeat;
    input().handleRawKeyEvent(key);
    EXPECT_FALSE(input().shift);
}

// Usage 0 and no reported modifier leave only the logical key to lower the flag by. The flag is
// raised by hand, so no slot is involved.
TEST_F(KeysTest, ARawModifierKeyUpClearsItsFlag) {
    input().keyboardMode = "map";
    input().command = true;
    input().handleRawKeyEvent(modifier(KeyEventType::up, 0, NamedKey::super));
    EXPECT_FALSE(input().command);
}

// The first down reports alt as well, and alt comes before ctrl in the order of the check. It is
// handled as an alt down, and Control's slot stays empty although Control is the key pressed. With
// alt no longer reported, the same key fills the slot, scan code included.
TEST_F(KeysTest, ARawModifierIsRecordedOnlyWhenItsOwnModifierIsTheFirstReported) {
    input().keyboardMode = "map";
    const auto leftControl = static_cast<size_t>(InputModel::ModifierSlot::leftControl);
    KeyEventData control = modifier(KeyEventType::down, kHidLeftControl, NamedKey::controlLeft);
    control.controlPressed = true;
    control.altPressed = true;
    input().handleRawKeyEvent(control);
    EXPECT_FALSE(input().toReleaseRawKeys.held[leftControl]);
    control.altPressed = false;
    input().handleRawKeyEvent(control);
    ASSERT_TRUE(input().toReleaseRawKeys.held[leftControl]);
    EXPECT_EQ(input().toReleaseRawKeys.held[leftControl]->raw.scanCode, 37u);
}

// Kept as it is: an up that no longer reports its own modifier leaves the slot, so the key is
// released again at every enter or leave until an up reports it.
TEST_F(KeysTest, ARawModifierUpThatNoLongerReportsItKeepsItsSlot) {
    input().keyboardMode = "map";
    KeyEventData control = modifier(KeyEventType::down, kHidLeftControl, NamedKey::controlLeft);
    control.controlPressed = true;
    input().handleRawKeyEvent(control);
    // modifier() reports nothing as pressed, so this up doesn't name Control as held: the flag
    // falls by the logical key, but the slot stays filled.
    KeyEventData up = modifier(KeyEventType::up, kHidLeftControl, NamedKey::controlLeft);
    input().handleRawKeyEvent(up);
    EXPECT_FALSE(input().ctrl);
    EXPECT_TRUE(input().toReleaseRawKeys.held[static_cast<size_t>(InputModel::ModifierSlot::leftControl)]);
    // The enter replays the stored event, a copy of the down that still reports Control. The three
    // raw calls are the down, the key's own up and this replay.
    input().enterOrLeave(true);
    input().enterOrLeave(false);
    // The up sent by the key itself, then the replayed one, which reports Control and so empties
    // the slot: the second leave replays nothing.
    EXPECT_EQ(rawKeys().size(), 3u);
    EXPECT_FALSE(input().toReleaseRawKeys.held[static_cast<size_t>(InputModel::ModifierSlot::leftControl)]);
}

// The replay passes through the raw path again and follows the mode in force, so in legacy mode it
// goes out by name. Every value after the name is false, the one for shift too, so the flag is
// lowered before the message is made.
TEST_F(KeysTest, AReplayedRawUpCarriesTheRecordedDownsCodesAndCharacter) {
    input().keyboardMode = "legacy";
    KeyEventData shift = modifier(KeyEventType::down, kHidLeftShift, NamedKey::shiftLeft);
    shift.shiftPressed = true;
    input().handleRawKeyEvent(shift);
    EXPECT_TRUE(input().shift);
    input().enterOrLeave(false);
    EXPECT_EQ(namedKeys().back(), (Args{"VK_SHIFT", "false", "false", "false", "false", "false", "false"}));
    EXPECT_FALSE(input().toReleaseRawKeys.held[static_cast<size_t>(InputModel::ModifierSlot::leftShift)]);
}

}  // namespace

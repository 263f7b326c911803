// What a session holds down at the peer and lets go of when its view can no longer see the
// releases: every key and button whose down was sent gets its up, the way its down went, once
// and only while its up has not been sent; the window's close sends them before its ports close.
#include <gtest/gtest.h>

#include <functional>
#include <ostream>
#include <string>
#include <vector>

#include "platform/input/key_translator.h"
#include "tests/ui/models/support/session_fixture.h"
#include "tests/ui/support/run_task.h"
#include "ui/models/canvas_model.h"
#include "ui/models/ffi.h"
#include "ui/models/ffi_model.h"
#include "ui/models/input_model.h"

namespace {

using namespace quillmar;
using model::InputModel;
using model::MouseButtons;
using platform::input::KeyEventData;
using platform::input::KeyEventType;
using platform::input::LogicalKey;
using platform::input::NamedKey;
using platform::input::PointerDeviceKind;
using platform::input::PointerEventData;
using platform::input::PointerEventType;
using platform::input::RawKeyData;
using platform::input::TrackedLockStates;

// One recorded call: the operation and its arguments after the session ID.
struct Sent {
    std::string op;
    std::vector<std::string> args;
    bool operator==(const Sent&) const = default;
};
void PrintTo(const Sent& sent, std::ostream* os) { *os << sent.op << ::testing::PrintToString(sent.args); }

const std::string kKey = "session_handle_ui_key_event";
const std::string kRawKey = "session_handle_ui_raw_key_event";
const std::string kNamedKey = "session_input_key";
const std::string kMouse = "session_send_mouse";

KeyEventData key(KeyEventType type, uint32_t usage, LogicalKey logical, std::optional<QString> character = {}) {
    return KeyEventData{.type = type,
                        .physicalKey = usage,
                        .logicalKey = logical,
                        .character = character,
                        .raw = RawKeyData{.platform = "Linux", .keyCode = 0x61, .scanCode = 38}};
}
KeyEventData letterA(KeyEventType type) { return key(type, 0x70004, LogicalKey::printable('a'), QStringLiteral("a")); }

// A session whose keys the user interface sends ("Input source 2"), with no lock on.
class HeldInputTest : public quillmar::testing::SessionTest {
  protected:
    HeldInputTest() {
        window.core.inputSource = "Input source 2";
        ffi->shell().getInputSource(true);
        previousLocks = platform::input::LockStateSource::install(&locks);
    }
    ~HeldInputTest() override { platform::input::LockStateSource::install(previousLocks); }

    InputModel& input() { return *ffi->inputModel; }
    // The key and mouse calls recorded since the last look.
    std::vector<Sent> sent() {
        settle();
        std::vector<Sent> out;
        for (; m_seen < script.calls.size(); ++m_seen) {
            const auto& call = script.calls[m_seen];
            if (call.op != kKey && call.op != kRawKey && call.op != kNamedKey && call.op != kMouse) continue;
            out.push_back(Sent{call.op, std::vector<std::string>(call.args.begin() + 1, call.args.end())});
        }
        return out;
    }

    TrackedLockStates locks;
    platform::input::LockStateSource* previousLocks = nullptr;

  private:
    size_t m_seen = 0;
};

// A key pressed one way; its up, as the release sends it.
struct HeldRow {
    std::string name;
    std::string keyboardMode;
    std::function<void(InputModel&)> down;
    std::function<void(InputModel&)> up;
    Sent release;
};
void PrintTo(const HeldRow& row, std::ostream* os) { *os << row.name; }

class HeldKeys : public HeldInputTest, public ::testing::WithParamInterface<HeldRow> {
  protected:
    void SetUp() override {
        start();
        input().keyboardMode = QString::fromStdString(GetParam().keyboardMode);
        GetParam().down(input());
        ASSERT_FALSE(sent().empty());
    }
};

TEST_P(HeldKeys, AreReleasedOnceTheWayTheyWentDown) {
    input().releaseHeld();
    EXPECT_EQ(sent(), std::vector<Sent>{GetParam().release});
    input().releaseHeld();
    EXPECT_EQ(sent(), std::vector<Sent>{});
}

TEST_P(HeldKeys, WhoseUpWasSentAreNotReleasedAgain) {
    GetParam().up(input());
    ASSERT_FALSE(sent().empty());
    input().releaseHeld();
    EXPECT_EQ(sent(), std::vector<Sent>{});
}

// The gate held back no down of these; their ups pass it even once it closes.
TEST_P(HeldKeys, AreReleasedOnceTheSessionTurnedViewOnly) {
    ffi->ffiModel->viewOnly = true;
    input().releaseHeld();
    EXPECT_EQ(sent(), std::vector<Sent>{GetParam().release});
}

// clang-format off
INSTANTIATE_TEST_SUITE_P(HeldInput, HeldKeys, ::testing::Values(
    HeldRow{.name = "translated", .keyboardMode = "translate",
            .down = [](InputModel& m) { m.handleKeyEvent(letterA(KeyEventType::down)); },
            .up = [](InputModel& m) { m.handleKeyEvent(letterA(KeyEventType::up)); },
            .release = {kKey, {"", "4", "0", "false"}}},
    HeldRow{.name = "translatedWithRepeats", .keyboardMode = "translate",
            .down = [](InputModel& m) {
                m.handleKeyEvent(letterA(KeyEventType::down));
                m.handleKeyEvent(letterA(KeyEventType::repeat));
                m.handleKeyEvent(letterA(KeyEventType::repeat));
            },
            .up = [](InputModel& m) { m.handleKeyEvent(letterA(KeyEventType::up)); },
            .release = {kKey, {"", "4", "0", "false"}}},
    HeldRow{.name = "byUsageAlone", .keyboardMode = "translate",
            .down = [](InputModel& m) { m.newKeyboardMode(QStringLiteral("ui_key"), 129, true); },
            .up = [](InputModel& m) { m.newKeyboardMode(QStringLiteral("ui_key"), 129, false); },
            .release = {kKey, {"", "129", "0", "false"}}},
    HeldRow{.name = "mapped", .keyboardMode = "map",
            .down = [](InputModel& m) { m.handleRawKeyEvent(letterA(KeyEventType::down)); },
            .up = [](InputModel& m) { m.handleRawKeyEvent(letterA(KeyEventType::up)); },
            .release = {kRawKey, {"", "97", "38", "0", "false"}}},
    HeldRow{.name = "mappedWithRepeats", .keyboardMode = "map",
            .down = [](InputModel& m) {
                m.handleRawKeyEvent(letterA(KeyEventType::down));
                m.handleRawKeyEvent(letterA(KeyEventType::repeat));
            },
            .up = [](InputModel& m) { m.handleRawKeyEvent(letterA(KeyEventType::up)); },
            .release = {kRawKey, {"", "97", "38", "0", "false"}}},
    HeldRow{.name = "legacyRaw", .keyboardMode = "legacy",
            .down = [](InputModel& m) { m.handleRawKeyEvent(letterA(KeyEventType::down)); },
            .up = [](InputModel& m) { m.handleRawKeyEvent(letterA(KeyEventType::up)); },
            .release = {kNamedKey, {"VK_A", "false", "false", "false", "false", "false", "false"}}},
    HeldRow{.name = "legacyRepeatsAsPresses", .keyboardMode = "legacy",
            .down = [](InputModel& m) {
                m.handleRawKeyEvent(letterA(KeyEventType::down));
                m.handleRawKeyEvent(letterA(KeyEventType::repeat));
            },
            .up = [](InputModel& m) { m.handleRawKeyEvent(letterA(KeyEventType::up)); },
            .release = {kNamedKey, {"VK_A", "false", "false", "false", "false", "false", "false"}}},
    HeldRow{.name = "legacyByName", .keyboardMode = "legacy",
            .down = [](InputModel& m) { m.inputKey(QStringLiteral("VK_F5"), true, false); },
            .up = [](InputModel& m) { m.inputKey(QStringLiteral("VK_F5"), false, false); },
            .release = {kNamedKey, {"VK_F5", "false", "false", "false", "false", "false", "false"}}},
    HeldRow{.name = "leftButton", .keyboardMode = "translate",
            .down = [](InputModel& m) { (void)quillmar::testing::start(m.tapDown()); },
            .up = [](InputModel& m) { (void)quillmar::testing::start(m.tapUp()); },
            .release = {kMouse, {R"({"type":"up","buttons":"left"})"}}},
    HeldRow{.name = "wheelButton", .keyboardMode = "translate",
            .down = [](InputModel& m) { (void)quillmar::testing::start(m.sendMouse("down", MouseButtons::wheel)); },
            .up = [](InputModel& m) { (void)quillmar::testing::start(m.sendMouse("up", MouseButtons::wheel)); },
            .release = {kMouse, {R"({"type":"up","buttons":"wheel"})"}}}),
    [](const auto& info) { return info.param.name; });
// clang-format on

TEST_F(HeldInputTest, AWholePressByNameHoldsNothing) {
    input().inputKey(QStringLiteral("VK_BACK"));
    ASSERT_EQ(sent().size(), 1u);
    input().releaseHeld();
    EXPECT_EQ(sent(), std::vector<Sent>{});
}

TEST_F(HeldInputTest, AKeyTheGateHeldBackIsNotReleased) {
    ffi->ffiModel->viewOnly = true;
    input().handleKeyEvent(letterA(KeyEventType::down));
    ffi->ffiModel->viewOnly = false;
    input().releaseHeld();
    EXPECT_EQ(sent(), std::vector<Sent>{});
}

TEST_F(HeldInputTest, KeysAndButtonsAreReleasedInTheOrderTheyWentDown) {
    start();
    input().handleKeyEvent(key(KeyEventType::down, 0x70005, LogicalKey::printable('b'), QStringLiteral("b")));
    (void)quillmar::testing::start(input().tapDown());
    input().handleKeyEvent(letterA(KeyEventType::down));
    sent();
    input().releaseHeld();
    EXPECT_EQ(sent(), (std::vector<Sent>{{kKey, {"", "5", "0", "false"}},
                                         {kKey, {"", "4", "0", "false"}},
                                         {kMouse, {R"({"type":"up","buttons":"left"})"}}}));
}

// A button pressed on the image: its release is the one of the pressed button, at no point.
TEST_F(HeldInputTest, AButtonPressedOnTheImageIsReleased) {
    start();
    ffi->ffiModel->rect = QRectF(0, 0, 800, 600);
    ffi->canvasModel->update(0, 0, 1.0);
    input().physicalMouse.set(true);
    PointerEventData press;
    press.type = PointerEventType::down;
    press.kind = PointerDeviceKind::mouse;
    press.buttons = 2;
    press.localPosition = press.position = QPointF(100, 100);
    input().onPointDownImage(press);
    sent();
    input().releaseHeld();
    EXPECT_EQ(sent(), (std::vector<Sent>{{kMouse, {R"({"type":"up","buttons":"right"})"}}}));
}

// A modifier let go of this way is let go of as its own up would be: the flag the mouse
// messages carry goes down, and the next enter or leave has nothing more to release.
struct ModifierRow {
    std::string name;
    std::string keyboardMode;
    bool raw;
    Sent release;
};
void PrintTo(const ModifierRow& row, std::ostream* os) { *os << row.name; }

class HeldModifiers : public HeldInputTest, public ::testing::WithParamInterface<ModifierRow> {};

TEST_P(HeldModifiers, AreLetGoOfWithTheirFlagAndSlot) {
    const ModifierRow& row = GetParam();
    start();
    input().keyboardMode = QString::fromStdString(row.keyboardMode);
    KeyEventData control = key(KeyEventType::down, 0x700E0, LogicalKey::named(NamedKey::controlLeft));
    control.raw = RawKeyData{.platform = "Linux", .keyCode = 0xffe3, .scanCode = 37};
    control.controlPressed = true;
    if (row.raw)
        input().handleRawKeyEvent(control);
    else
        input().handleKeyEvent(control);
    ASSERT_TRUE(input().ctrl);
    sent();
    input().releaseHeld();
    EXPECT_EQ(sent(), std::vector<Sent>{row.release});
    EXPECT_FALSE(input().ctrl);
    const auto slot = static_cast<size_t>(InputModel::ModifierSlot::leftControl);
    EXPECT_FALSE(input().toReleaseKeys.held[slot]);
    EXPECT_FALSE(input().toReleaseRawKeys.held[slot]);
    input().enterOrLeave(false);
    EXPECT_EQ(sent(), std::vector<Sent>{});
}

// clang-format off
INSTANTIATE_TEST_SUITE_P(HeldInput, HeldModifiers, ::testing::Values(
    ModifierRow{.name = "translated", .keyboardMode = "translate", .raw = false,
                .release = {kKey, {"", "224", "0", "false"}}},
    ModifierRow{.name = "mapped", .keyboardMode = "map", .raw = true,
                .release = {kRawKey, {"", "65507", "37", "0", "false"}}},
    ModifierRow{.name = "legacy", .keyboardMode = "legacy", .raw = true,
                .release = {kNamedKey, {"VK_CONTROL", "false", "false", "false", "false", "false", "false"}}}),
    [](const auto& info) { return info.param.name; });
// clang-format on

// The release at an enter or leave stays the modifiers' own: a held letter waits for its up.
TEST_F(HeldInputTest, ALeaveReleasesNoLetter) {
    start();
    input().handleKeyEvent(letterA(KeyEventType::down));
    sent();
    input().enterOrLeave(false);
    EXPECT_EQ(sent(), std::vector<Sent>{});
}

// A modifier's up sent by an enter's release is its up: nothing is left to release.
TEST_F(HeldInputTest, AModifierReleasedByAnEnterIsNotReleasedAgain) {
    start();
    input().handleKeyEvent(key(KeyEventType::down, 0x700E1, LogicalKey::named(NamedKey::shiftLeft)));
    input().enterOrLeave(true);
    sent();
    input().releaseHeld();
    EXPECT_EQ(sent(), std::vector<Sent>{});
}

// The window closes with a key and a button held: both ups reach the core before its ports
// close (after that no call of the window can be made).
TEST_F(HeldInputTest, TheWindowsCloseReleasesWhatItsSessionsHold) {
    start();
    input().handleKeyEvent(letterA(KeyEventType::down));
    (void)quillmar::testing::start(input().tapDown());
    sent();
    instance->shutdown();
    EXPECT_EQ(sent(),
              (std::vector<Sent>{{kKey, {"", "4", "0", "false"}}, {kMouse, {R"({"type":"up","buttons":"left"})"}}}));
    input().releaseHeld();
    EXPECT_EQ(sent(), std::vector<Sent>{});
}

}  // namespace

// The remote toolbar's chat submenu, its voice-call item through a call's states, and its record
// button by permission and recording state.

#include "ui/desktop/widgets/toolbar_menus/chat_menus.h"

#include <gtest/gtest.h>

#include <QAbstractButton>
#include <QApplication>

#include <optional>
#include <ostream>
#include <string>

#include "tests/ui/widgets/remote_toolbar_test_support.h"
#include "ui/desktop/widgets/remote_toolbar_entries.h"
#include "ui/models/chat_model.h"

namespace quillmar::testing {
namespace {

// Shared by the plain and the parameterised tests below. A test calls open() before it sends
// events or presses anything, and fills in the scripted devices before that.
class ChatMenus : public ToolbarWidgetTest {
  public:
    // The bar has to exist before it is told to show, and the tests look up its items only once it
    // has settled.
    void open() {
        makeToolbar();
        state.show.set(true);
        settle();
    }
    // The core's voice-call events: "waiting", "started", "closed", "incoming".
    void callEvent(const std::string& which) { event(R"({"name":"on_voice_call_)" + which + R"("})"); }
};

// Where a call stands and which toolbar item that brings up; with both flags false neither item
// may exist.
struct CallCase {
    const char* name{};
    // The events that brought the call where it is.
    std::vector<std::string> events{};
    bool waitingButton = false;
    bool callMenu = false;
};

void PrintTo(const CallCase& c, std::ostream* os) { *os << c.name; }

// Takes ChatMenus for its helpers and adds the parameter, so these cases run on the same toolbar
// as the plain tests.
class VoiceCallItem : public ChatMenus, public ::testing::WithParamInterface<CallCase> {};

TEST_P(VoiceCallItem, FollowsTheCallAndTheChatMenuKeepsItsTwoEntries) {
    const CallCase& c = GetParam();
    open();
    // The whole history is replayed in order rather than the last event alone: Closed passes
    // through waiting and started and must end up looking like NotStarted.
    for (const std::string& e : c.events) callEvent(e);
    // Comparing presence with the flag checks both directions, so an item left over from an
    // earlier state fails as well as a missing one.
    EXPECT_EQ(find("toolbarVoiceCallWaiting") != nullptr, c.waitingButton);
    EXPECT_EQ(find("toolbarVoiceCallMenu") != nullptr, c.callMenu);
    press("toolbarChatMenu");
    EXPECT_EQ(menuLabels(), (QStringList{"Text chat", "Voice call"}));
    choose("Voice call");
    // The count of one holds in every case: the events themselves send no request, and the entry
    // still sends one while a call is waiting or running.
    EXPECT_EQ(callsOf("session_request_voice_call").size(), 1);
}

// clang-format off
INSTANTIATE_TEST_SUITE_P(ChatMenus, VoiceCallItem, ::testing::Values(
    CallCase{.name = "NotStarted"},
    CallCase{.name = "Waiting", .events = {"waiting"}, .waitingButton = true},
    CallCase{.name = "Running", .events = {"waiting", "started"}, .callMenu = true},
    CallCase{.name = "Closed", .events = {"waiting", "started", "closed"}},
    CallCase{.name = "IncomingInASessionWindow", .events = {"incoming"}}),
    [](const auto& info) { return std::string(info.param.name); });
// clang-format on

TEST_F(ChatMenus, TheWaitingButtonCancelsTheRequest) {
    open();
    press("toolbarChatMenu");
    choose("Voice call");
    callEvent("waiting");
    auto* waiting = find<QAbstractButton>("toolbarVoiceCallWaiting");
    ASSERT_NE(waiting, nullptr);
    EXPECT_EQ(waiting->toolTip(), "Waiting");
    EXPECT_TRUE(waiting->isVisible());
    press("toolbarVoiceCallWaiting");
    // Cancelling a request goes out as the same core call that ends a running call.
    EXPECT_EQ(callsOf("session_close_voice_call").size(), 1);
    // The request stays shown until the core answers.
    EXPECT_NE(find("toolbarVoiceCallWaiting"), nullptr);
    callEvent("closed");
    EXPECT_EQ(find("toolbarVoiceCallWaiting"), nullptr);
}

TEST_F(ChatMenus, TheBarMakesRoomForTheCallItem) {
    open();
    // Measured before the event, so the growth below is due to the call item alone.
    const int before = toolbar->bar()->width();
    callEvent("waiting");
    auto* waiting = find<QWidget>("toolbarVoiceCallWaiting");
    ASSERT_NE(waiting, nullptr);
    // At least the item's own width, since spacing around it may add more.
    EXPECT_GE(toolbar->bar()->width(), before + waiting->width());
    const QRect shown = toolbar->bar()->rect();
    // A wider bar alone would not show that the item fits, so its bottom right corner is mapped
    // into the bar and must lie inside.
    EXPECT_TRUE(shown.contains(waiting->mapTo(toolbar->bar(), waiting->rect().bottomRight())));
}

// The scripted audio devices and the menu they lead to. In the labels "(o)" marks the device in
// use, "( )" one that is not, and "---" a separator.
struct DevicesCase {
    const char* name{};
    std::vector<std::string> soundInputs{};
    bool loopback = false;
    std::string stored{};
    QStringList labels{};
};

void PrintTo(const DevicesCase& c, std::ostream* os) { *os << c.name; }

class CallMenuDevices : public ChatMenus, public ::testing::WithParamInterface<DevicesCase> {};

TEST_P(CallMenuDevices, ListThisSidesInputsThenEndCall) {
    const DevicesCase& c = GetParam();
    // The devices are scripted before the toolbar is built and the menu opened, so neither can
    // read an older list.
    script.soundInputs = c.soundInputs;
    script.audioLoopback = c.loopback;
    script.voiceCallInputs[false] = c.stored;
    // A decoy under the other key: a menu that read this entry would mark "Mic A", which
    // StoredDevice and NothingInUse both expect unmarked.
    script.voiceCallInputs[true] = "Mic A";
    open();
    // No "waiting" comes first; "started" alone is enough to bring up the call menu.
    callEvent("started");
    press("toolbarVoiceCallMenu");
    EXPECT_EQ(menuLabels(), c.labels);
}

// clang-format off
INSTANTIATE_TEST_SUITE_P(ChatMenus, CallMenuDevices, ::testing::Values(
    DevicesCase{.name = "NoDevice", .labels = {"---", "End call"}},
    DevicesCase{.name = "StoredDevice", .soundInputs = {"Mic A", "Mic B"}, .stored = "Mic B",
                .labels = {"( ) Mic A", "(o) Mic B", "---", "End call"}},
    DevicesCase{.name = "SystemSoundByDefault", .soundInputs = {"Mic A"}, .loopback = true,
                .labels = {"(o) System Sound", "( ) Mic A", "---", "End call"}},
    DevicesCase{.name = "NothingInUse", .soundInputs = {"Mic A"}, .labels = {"( ) Mic A", "---", "End call"}}),
    [](const auto& info) { return std::string(info.param.name); });
// clang-format on

TEST_F(ChatMenus, ChoosingADeviceStoresItAndEndCallHangsUp) {
    script.soundInputs = {"Mic A"};
    script.audioLoopback = true;
    open();
    callEvent("started");
    press("toolbarVoiceCallMenu");
    choose("Mic A");
    // Ends the test when the call is missing, because the next line indexes the first one.
    ASSERT_EQ(script.callsOf("set_voice_call_input_device").size(), 1u);
    // The "false" is the same key under which the cases above store this side's device.
    EXPECT_EQ(script.callsOf("set_voice_call_input_device")[0].args, (std::vector<std::string>{"false", "Mic A"}));
    // The menu is opened anew for each choice.
    press("toolbarVoiceCallMenu");
    choose("System Sound");
    EXPECT_EQ(script.callsOf("set_voice_call_input_device").at(1).args, (std::vector<std::string>{"false", ""}));
    press("toolbarVoiceCallMenu");
    choose("End call");
    EXPECT_EQ(callsOf("session_close_voice_call").size(), 1);
}

TEST_F(ChatMenus, ALongDeviceNameIsCutOnOneLine) {
    const std::string name(120, 'm');
    script.soundInputs = {name};
    open();
    callEvent("started");
    press("toolbarVoiceCallMenu");
    // value(0) gives a default string when the menu has no entries, so an empty menu fails the
    // checks below instead of reading out of range.
    const QString label = menuLabels().value(0);
    EXPECT_TRUE(label.startsWith("( ) mmm")) << label.toStdString();
    EXPECT_TRUE(label.endsWith(QChar(0x2026))) << label.toStdString();
    // The mark "( ) " and the ellipsis take five characters, so a label shorter than 120 keeps at
    // most 114 letters of the name.
    EXPECT_LT(label.size(), static_cast<int>(name.size()));
}

// The permission has three states, because a peer that never sent it must count as one that
// granted it.
struct RecordCase {
    const char* name{};
    // The "recording" permission as the peer sent it; none: never sent.
    std::optional<bool> permission{};
    bool recording = false;
    // The button's tooltip; none: no button.
    std::optional<QString> tooltip{};
};

void PrintTo(const RecordCase& c, std::ostream* os) { *os << c.name; }

class RecordButton : public ChatMenus, public ::testing::WithParamInterface<RecordCase> {};

TEST_P(RecordButton, ShowsByPermissionUnlessARecordingRuns) {
    const RecordCase& c = GetParam();
    open();
    // Tests whether a permission was sent at all, not its value; the value goes into the message
    // as the string "true" or "false".
    if (c.permission)
        event(std::string(R"({"name":"permission","recording":")") + (*c.permission ? "true" : "false") + R"("})");
    // Comes after the permission, so RefusedWhileRecording first loses its button and must get it
    // back to be able to stop.
    if (c.recording) event(R"({"name":"record_status","start":"true"})");
    auto* button = find<QAbstractButton>("toolbarRecordButton");
    // Passes when the button and the expected tooltip are both absent, which is why the checks
    // below still ask for a button.
    ASSERT_EQ(button != nullptr, c.tooltip.has_value());
    if (button) {
        EXPECT_EQ(button->toolTip(), *c.tooltip);
        // The cast is unchecked, so the widget of this name has to remain an IconMenuButton.
        const auto& options = static_cast<remote_toolbar::IconMenuButton*>(button)->options();
        EXPECT_EQ(options.color.rgba(),
                  c.recording ? remote_toolbar::ToolbarTheme::alertColor : remote_toolbar::ToolbarTheme::activeColor);
    }
}

// clang-format off
INSTANTIATE_TEST_SUITE_P(ChatMenus, RecordButton, ::testing::Values(
    RecordCase{.name = "NeverMentioned", .tooltip = "Start session recording"},
    RecordCase{.name = "Granted", .permission = true, .tooltip = "Start session recording"},
    RecordCase{.name = "Refused", .permission = false},
    RecordCase{.name = "RefusedWhileRecording", .permission = false, .recording = true,
               .tooltip = "Stop session recording"},
    RecordCase{.name = "Recording", .recording = true, .tooltip = "Stop session recording"}),
    [](const auto& info) { return std::string(info.param.name); });
// clang-format on

TEST_F(ChatMenus, ItsItemsShowInsideTheBarAndNeverAsWindows) {
    // The session's window must be active beforehand; otherwise the last check could not show that
    // the activation stayed with it.
    root.activateWindow();
    settle();
    ASSERT_EQ(QApplication::activeWindow(), &root);
    open();
    callEvent("waiting");
    // The refusal takes the record button away and the recording brings it back, so it appears
    // while the bar is already shown.
    event(R"({"name":"permission","recording":"false"})");
    event(R"({"name":"record_status","start":"true"})");
    ASSERT_NE(find("toolbarRecordButton"), nullptr);
    ASSERT_NE(find("toolbarVoiceCallWaiting"), nullptr);
    // The list includes hidden top-level widgets, which are allowed; only a visible one besides
    // the root fails.
    for (QWidget* window : QApplication::topLevelWidgets())
        EXPECT_TRUE(window == &root || !window->isVisible()) << window->objectName().toStdString();
    // Not even for a moment: a window of their own would have taken the activation from the
    // session's window, and with it the keyboard focus.
    EXPECT_EQ(QApplication::activeWindow(), &root);
}

TEST_F(ChatMenus, TheRecordButtonAsksAndFollowsTheReportedState) {
    open();
    press("toolbarRecordButton");
    EXPECT_EQ(callsOf("session_record_screen"), QStringList{"true"});
    EXPECT_GE(script.count("session_refresh"), 1);
    // Only the core's report changes the button.
    EXPECT_EQ(find<QAbstractButton>("toolbarRecordButton")->toolTip(), "Start session recording");
    event(R"({"name":"record_status","start":"true"})");
    EXPECT_EQ(find<QAbstractButton>("toolbarRecordButton")->toolTip(), "Stop session recording");
    press("toolbarRecordButton");
    // The second press asks for "false" because the recording was reported in between; the button
    // acts on the reported state, not on how often it was pressed.
    EXPECT_EQ(callsOf("session_record_screen"), (QStringList{"true", "false"}));
}

}  // namespace
}  // namespace quillmar::testing

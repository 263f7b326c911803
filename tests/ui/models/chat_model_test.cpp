// The chat model: conversations by key, sending and receiving in a session window and in the
// connection manager, the chat input's Enter key, the floating window, the side page, the voice
// call; and the sound-input choice.

#include "ui/models/chat_model.h"

#include <gtest/gtest.h>

#include "tests/ui/models/support/cm_session.h"
#include "tests/ui/support/bridge_harness.h"
#include "tests/ui/support/run_task.h"
#include "ui/common/shared_state.h"
#include "ui/generated_bridge/quillmar_impl.h"
#include "ui/models/audio_input_model.h"
#include "ui/models/native_model/platform_ffi.h"

namespace {

using namespace quillmar;
using model::MessageKey;
using quillmar::testing::CmSessionTest;
using quillmar::testing::SessionTest;

model::ChatMessage message(const QString& text, model::ChatUser user = {}) {
    return {.text = text, .user = std::move(user), .createdAt = QDateTime::currentDateTime()};
}

// Only whether the connection id is the client mode's -1 tells the directions apart: ids 1 and 2
// of peer "5" are one key, and -1 is another. Equal keys must also hash alike for lookups to find
// them. A default key has -2, which is not the client mode's id.
TEST(ChatModel, KeysAreEqualByPeerAndDirectionOnly) {
    const MessageKey in1{.peerId = "5", .connId = 1};
    const MessageKey in2{.peerId = "5", .connId = 2};
    const MessageKey out{.peerId = "5", .connId = model::ChatModel::clientModeID()};
    EXPECT_EQ(model::ChatModel::clientModeID(), -1);
    EXPECT_EQ(MessageKey{}.connId, -2);
    EXPECT_TRUE(in1 == in2);
    EXPECT_EQ(model::MessageKeyHash{}(in1), model::MessageKeyHash{}(in2));
    EXPECT_FALSE(in1 == out);
    EXPECT_FALSE(in1 == (MessageKey{.peerId = "6", .connId = 1}));
}

struct LayoutRow {
    double width;
    double card;
    double side;
};

// Below 650 the card keeps 300 and the side page takes the rest, as in 649 = 300 + 349. From 650
// the side page has 400 and the card takes the rest, starting at 250. At 700 the card is back at
// 300.
TEST(ChatModel, TheSideLayoutSplitsTheWidth) {
    // clang-format off
    const LayoutRow rows[] = {
        {300, 300, 0}, {600, 300, 300}, {649, 300, 349}, {650, 250, 400}, {680, 280, 400}, {700, 300, 400},
    };
    // clang-format on
    for (const LayoutRow& row : rows) {
        const model::CmSideLayout layout = model::cmSideLayout(row.width);
        EXPECT_EQ(layout.card, row.card) << row.width;
        EXPECT_EQ(layout.side, row.side) << row.width;
    }
}

TEST(ChatModel, AMessageTimeShowsTheHourUnpadded) {
    EXPECT_EQ(model::chatTimeText(QDateTime(QDate(2024, 3, 5), QTime(9, 5))), "9:05");
    EXPECT_EQ(model::chatTimeText(QDateTime(QDate(2024, 3, 5), QTime(23, 40))), "23:40");
}

// An empty result means that the event does not change the status, so a caller has to keep the one
// it has. Only the incoming event is shown to depend on the connection manager flag.
TEST(ChatModel, TheVoiceCallTableAllowsIncomingOnlyInTheConnectionManager) {
    using model::VoiceCallEvent;
    using model::VoiceCallStatus;
    EXPECT_EQ(model::nextVoiceCallStatus(VoiceCallEvent::waiting, false), VoiceCallStatus::waitingForResponse);
    EXPECT_EQ(model::nextVoiceCallStatus(VoiceCallEvent::started, false), VoiceCallStatus::connected);
    EXPECT_EQ(model::nextVoiceCallStatus(VoiceCallEvent::closed, true), VoiceCallStatus::notStarted);
    EXPECT_EQ(model::nextVoiceCallStatus(VoiceCallEvent::peerInfo, false), VoiceCallStatus::notStarted);
    EXPECT_EQ(model::nextVoiceCallStatus(VoiceCallEvent::incoming, true), VoiceCallStatus::incoming);
    EXPECT_EQ(model::nextVoiceCallStatus(VoiceCallEvent::incoming, false), std::nullopt);
}

// The session window's chat with the controlled peer "123".
class ChatModelSession : public SessionTest {
  protected:
    model::ChatModel& chat() { return *ffi->chatModel; }
    // Receives as the client side of a session, then lets the queued work finish so that the
    // checks see the final state.
    void receive(const QString& text) {
        quillmar::testing::runTask(chat().receive(model::ChatModel::clientModeID(), text));
        settle();
    }
};

// An overlay that records what the chat model asks of it.
struct RecordingOverlay : model::ChatOverlay {
    void setMiddleBlocked(bool blocked) override { middleBlocked = blocked; }
    // Notes the start point even when it reports that no window was attached, so attempts can be
    // counted as well as successes.
    bool insertChatWindow(QPointF start) override {
        starts.push_back(start);
        return attached;
    }
    void removeChatWindow() override { ++removed; }
    bool attached = true;
    bool middleBlocked = false;
    std::vector<QPointF> starts;
    int removed = 0;
};

// The same peer id with -1 and with 3 differs in direction, so the keys are not equal and each
// message gets a conversation of its own.
TEST_F(ChatModelSession, OutgoingAndIncomingWithOnePeerAreTwoConversations) {
    chat().insertMessage({.peerId = "5", .connId = -1}, message("out"));
    chat().insertMessage({.peerId = "5", .connId = 3}, message("in"));
    EXPECT_EQ(chat().messages.size(), 2u);
}

TEST_F(ChatModelSession, AReconnectUnderANewIdKeepsOneConversationMovedToTheEnd) {
    chat().insertMessage({.peerId = "5", .connId = 1}, message("a"));
    chat().insertMessage({.peerId = "6", .connId = 2}, message("b"));
    chat().insertMessage({.peerId = "5", .connId = 7}, message("c"));
    ASSERT_EQ(chat().messages.size(), 2u);
    // The third message matches the first key although its connection id is 7. The entry takes
    // over the new id and moves behind peer "6", keeping its earlier message: the list is then
    // "c", "a".
    const auto& last = chat().messages.entries().back();
    EXPECT_EQ(last.first.peerId, "5");
    EXPECT_EQ(last.first.connId, 7);
    ASSERT_EQ(last.second.messageList.size(), 2);
    EXPECT_EQ(last.second.messageList.at(0).text, "c") << "newest first";
}

TEST_F(ChatModelSession, BlanksSendNothing) {
    start();
    // The text is empty once trimmed, so it is neither sent nor added to a conversation.
    chat().send(message("  \t "));
    EXPECT_EQ(script.count("session_send_chat"), 0);
    EXPECT_EQ(chat().messages.size(), 0u);
}

TEST_F(ChatModelSession, ASessionsTextGoesToItsPeerTrimmed) {
    start();
    // send() works on the current conversation, so the key has to be chosen first; -1 marks it as
    // the outgoing one.
    chat().changeCurrentKey({.peerId = peerId, .connId = -1});
    chat().send(message("  hi "));
    settle();
    const auto calls = script.callsOf("session_send_chat");
    ASSERT_EQ(calls.size(), 1u);
    EXPECT_EQ(calls[0].args.at(1), "hi");
    // The conversation keeps the trimmed text too, the same as was sent.
    EXPECT_EQ(chat().currentConversation()->messageList.at(0).text, "hi");
}

// One key press in the chat input: the keys held, the text typed so far, what the handler answers,
// and how many messages leave.
struct EnterRow {
    std::string label;
    model::ChatInputKeys keys;
    QString input;
    model::ChatKeyResult result;
    int sent;
};

// GoogleTest finds this by argument-dependent lookup, so it must stay in the namespace of
// EnterRow. Without it a failing row would be printed as raw bytes.
void PrintTo(const EnterRow& row, std::ostream* os) { *os << row.label; }

class ChatModelEnter : public ChatModelSession, public ::testing::WithParamInterface<EnterRow> {};

TEST_P(ChatModelEnter, SendsOrPassesTheKeyOn) {
    start();
    chat().changeCurrentKey({.peerId = peerId, .connId = -1});
    chat().inputText = GetParam().input;
    EXPECT_EQ(chat().handleInputKey(GetParam().keys), GetParam().result);
    settle();
    EXPECT_EQ(script.count("session_send_chat"), GetParam().sent);
    // The input is empty afterwards only if its text was sent or there was none to begin with. A
    // key that is passed on leaves "hi" in place.
    EXPECT_EQ(chat().inputText.isEmpty(), GetParam().sent == 1 || GetParam().input.isEmpty());
}

// clang-format off
INSTANTIATE_TEST_SUITE_P(Rows, ChatModelEnter, ::testing::Values(
    EnterRow{"Enter sends",              {.enter = true},                    "hi", model::ChatKeyResult::consumed, 1},
    EnterRow{"right Shift and Enter send", {.enter = true, .rightShift = true}, "hi", model::ChatKeyResult::consumed, 1},
    EnterRow{"left Shift and Enter are a new line", {.enter = true, .leftShift = true}, "hi", model::ChatKeyResult::passOn, 0},
    EnterRow{"Enter in an empty input",  {.enter = true},                    "",   model::ChatKeyResult::consumed, 0},
    EnterRow{"another key",              {},                                 "hi", model::ChatKeyResult::passOn, 0}),
    quillmar::testing::ByLabel());
// clang-format on

TEST_F(ChatModelSession, AMessageOpensTheFloatingWindowInTheOverlay) {
    start();
    // The overlay lives on this test's stack while the chat model keeps a pointer to it, so it is
    // taken away again before the test ends.
    RecordingOverlay overlay;
    chat().setOverlayState(&overlay);
    receive("hello");
    ASSERT_EQ(overlay.starts.size(), 1u);
    // No start point was given by the message, so the window opens at its default place.
    EXPECT_EQ(overlay.starts[0], QPointF(20, 80));
    EXPECT_TRUE(overlay.middleBlocked);
    EXPECT_FALSE(chat().isChatOverlayHidden());
    EXPECT_EQ(chat().shownKey.connId, -1);
    receive("again");
    EXPECT_EQ(overlay.starts.size(), 1u) << "shown already";
    // The window is showing, so the toggle closes it: it leaves the overlay and the middle layer
    // is released.
    chat().toggleChatOverlay();
    EXPECT_TRUE(chat().isChatOverlayHidden());
    EXPECT_FALSE(overlay.middleBlocked);
    EXPECT_EQ(overlay.removed, 1);
    chat().setOverlayState(nullptr);
}

TEST_F(ChatModelSession, WithoutAnOverlayNoWindowShowsButTheFocusIsTaken) {
    // Cleared first, so that the true expected below can only come from the call.
    chat().windowHasFocus.set(false);
    // No overlay was set, so there is nothing to put the window into and it still counts as
    // hidden.
    chat().showChatWindowOverlay(QPointF(1, 2));
    EXPECT_TRUE(chat().isChatOverlayHidden());
    EXPECT_TRUE(chat().windowHasFocus.value());
}

TEST_F(ChatModelSession, TheInputAsksForTheFocusAHundredMillisecondsAfterTheWindowOpens) {
    RecordingOverlay overlay;
    chat().setOverlayState(&overlay);
    chat().showChatWindowOverlay();
    // Stops one millisecond short of the delay. The request is a counter, so the second check also
    // shows that it was made once.
    timers.advance(99);
    EXPECT_EQ(chat().inputFocusRequests.value(), 0);
    timers.advance(1);
    EXPECT_EQ(chat().inputFocusRequests.value(), 1);
    chat().setOverlayState(nullptr);
}

TEST_F(ChatModelSession, ABackgroundTabOfAMinimisedWindowIsSelectedAndRaised) {
    start();
    desktop::DesktopTabController tabs(desktop::DesktopTabType::remoteScreen, false, timers);
    tabs.add({.key = "other",
              .label = "o",
              .selectedIcon = {},
              .unselectedIcon = {},
              .closable = true,
              .onTabCloseButton = {},
              .onTap = {},
              .page = nullptr});
    // The peer's tab is found by its key, the peer id. It sits at index 1, and the jump to 0 below
    // puts it in the background.
    tabs.add({.key = peerId,
              .label = "p",
              .selectedIcon = {},
              .unselectedIcon = {},
              .closable = true,
              .onTabCloseButton = {},
              .onTap = {},
              .page = nullptr});
    tabs.jumpTo(0, false);
    // The fake window keeps a plain pointer to this local controller; it is cleared at the end,
    // before the controller goes out of scope.
    window.tabs = &tabs;
    window.minimized = true;
    receive("hi");
    EXPECT_EQ(tabs.state.value().selected, 1);
    ASSERT_NE(window.last("bringWindowToFront"), nullptr);
    // The recorded request carries the window id in its display field.
    EXPECT_EQ(window.last("bringWindowToFront")->display, static_cast<int>(instance->windowId()));
    // The tab is now the selected one, so its message does not count as unread.
    EXPECT_EQ(shared_state::UnreadChatCountState::find(*instance, peerId).value(), 0);
    window.tabs = nullptr;
}

TEST_F(ChatModelSession, ABackgroundTabOfAVisibleWindowOnlyCountsTheMessage) {
    start();
    desktop::DesktopTabController tabs(desktop::DesktopTabType::remoteScreen, false, timers);
    tabs.add({.key = "other",
              .label = "o",
              .selectedIcon = {},
              .unselectedIcon = {},
              .closable = true,
              .onTabCloseButton = {},
              .onTap = {},
              .page = nullptr});
    tabs.add({.key = peerId,
              .label = "p",
              .selectedIcon = {},
              .unselectedIcon = {},
              .closable = true,
              .onTabCloseButton = {},
              .onTap = {},
              .page = nullptr});
    tabs.jumpTo(0, false);
    // Same tabs as in the test before, but the window is not minimised. The user may be looking at
    // the other tab, so the selection stays at 0, the window is not raised, and the message only
    // adds 1 to the peer's unread count.
    window.tabs = &tabs;
    receive("hi");
    EXPECT_EQ(tabs.state.value().selected, 0);
    EXPECT_EQ(shared_state::UnreadChatCountState::find(*instance, peerId).value(), 1);
    EXPECT_EQ(window.last("bringWindowToFront"), nullptr);
    window.tabs = nullptr;
}

TEST_F(ChatModelSession, AnEmptyTextIsDropped) {
    start();
    // An empty text does not even create a conversation, so the list of conversations stays empty.
    receive("");
    EXPECT_EQ(chat().messages.size(), 0u);
}

TEST_F(ChatModelSession, ResetClientModeEmptiesOnlyTheOutgoingConversations) {
    chat().insertMessage({.peerId = "5", .connId = -1}, message("out"));
    chat().insertMessage({.peerId = "5", .connId = 3}, message("in"));
    chat().resetClientMode();
    // The outgoing conversation itself is still found; only its messages are gone. The incoming
    // one of the same peer keeps its message.
    EXPECT_TRUE(chat().messages.find({.peerId = "5", .connId = -1})->messageList.isEmpty());
    EXPECT_EQ(chat().messages.find({.peerId = "5", .connId = 3})->messageList.size(), 1);
}

TEST_F(ChatModelSession, AnIncomingCallInASessionWindowChangesNothing) {
    // Gives the call a status other than the initial one, so the test can tell an ignored event
    // from one that resets the status.
    chat().onVoiceCallWaiting();
    chat().onVoiceCallIncoming();
    EXPECT_EQ(chat().voiceCallStatus.value(), model::VoiceCallStatus::waitingForResponse);
}

TEST_F(ChatModelSession, MeIsARandomVersionFourUuid) {
    // The id is parsed back from text; a malformed text would give a null id, which has no such
    // version.
    const QUuid id(chat().me.id);
    EXPECT_EQ(id.version(), QUuid::Random);
    EXPECT_EQ(chat().me.name, "Me");
}

class ChatModelCm : public CmSessionTest {
  protected:
    void receive(int connId, const QString& text) {
        quillmar::testing::runTask(chat().receive(connId, text));
        settle();
    }
};

// The second client's tab is selected, the chat is on that client and the input has the focus.
// Switching tabs now would pull the user away in the middle of typing, so the first client's
// message only raises that client's count.
TEST_F(ChatModelCm, AMessageWhileTypingToAnotherClientRaisesItsCount) {
    addConnection({.id = 1, .peerId = "555", .authorized = true});
    addConnection({.id = 2, .peerId = "666", .name = "bob", .authorized = true});
    server().tabController.jumpTo(1, false);
    // This is what keeps the tab in place; the next test leaves the input unfocused and the
    // selection moves.
    chat().inputFocused = true;
    chat().changeCurrentKey({.peerId = "666", .connId = 2});
    // The test is passed as a parameter and not captured, because a coroutine lambda's captures
    // would live in a temporary closure.
    quillmar::testing::runTask(
        [](CmSessionTest& t) -> QCoro::Task<> { (void)co_await t.chat().toggleCMSidePage(); }(*this));
    receive(1, "hi");
    EXPECT_EQ(server().clients()[0]->unreadChatMessageCount.value(), 1);
    EXPECT_EQ(server().tabController.state.value().selected, 1);
    EXPECT_GE(requests("showCmWindow"), 1) << "a message brings a hidden window back";
}

TEST_F(ChatModelCm, AMessageWithTheInputUnfocusedSwitchesToTheSendersTab) {
    addConnection({.id = 1, .peerId = "555", .authorized = true});
    addConnection({.id = 2, .peerId = "666", .name = "bob", .authorized = true});
    QStringList selected;
    // Records the selections as they happen. The tab's key is the connection id as text, hence
    // "1".
    server().tabController.onSelected = [&](const QString& key) { selected << key; };
    receive(1, "hi");
    EXPECT_EQ(selected, QStringList{"1"});
    // The sender's tab was brought up, so the message counts as read.
    EXPECT_EQ(server().clients()[0]->unreadChatMessageCount.value(), 0);
    const model::MessageBody* body = chat().messages.find({.peerId = "555", .connId = 1});
    ASSERT_NE(body, nullptr);
    EXPECT_EQ(body->chatUser.name, "ann");
    EXPECT_TRUE(chat().isShowCMSidePage()) << "the side page opened for it";
}

TEST_F(ChatModelCm, AMessageOfAnUnknownConnectionIsDropped) {
    // No connection 9 was added, so there is no peer id to form a key from. The message is logged
    // and dropped before any conversation is created.
    receive(9, "hi");
    EXPECT_TRUE(logged("Failed to receive msg, peerId is null"));
    EXPECT_EQ(chat().messages.size(), 0u);
}

TEST_F(ChatModelCm, TextsToAClientGoThroughTheConnectionManager) {
    addConnection({.id = 4, .peerId = "555", .authorized = true});
    chat().changeCurrentKey({.peerId = "555", .connId = 4});
    chat().send(message("yo", chat().me));
    settle();
    const auto calls = script.callsOf("cm_send_chat");
    ASSERT_EQ(calls.size(), 1u);
    // The connection id says which client the text goes to, and it goes out as the connection
    // manager's call, not as the session's.
    EXPECT_EQ(calls[0].args, (std::vector<std::string>{"4", "yo"}));
    EXPECT_EQ(script.count("session_send_chat"), 0);
}

TEST_F(ChatModelCm, OpeningTheSidePageClearsTheSelectedCountAndWidensTheWindow) {
    addConnection({.id = 1, .authorized = true});
    // Starts above zero so that opening the page has something to clear.
    server().clients()[0]->unreadChatMessageCount.set(3);
    auto opened = quillmar::testing::start(chat().toggleCMSidePage());
    settle();
    ASSERT_TRUE(opened->done);
    EXPECT_TRUE(*opened->value);
    EXPECT_TRUE(chat().isShowCMSidePage());
    EXPECT_EQ(server().clients()[0]->unreadChatMessageCount.value(), 0);
    // 700 is the card's 300 plus the side page's 400, the split that the side layout gives at that
    // width. Closing the page returns the window to 300, with the height unchanged.
    EXPECT_EQ(window.last("showAtTopRight")->screen->size(), QSizeF(700, 490));
    timers.advance(model::ChatModel::kInputFocusDelayMs);
    EXPECT_EQ(chat().inputFocusRequests.value(), 1);
    auto closed = quillmar::testing::start(chat().toggleCMSidePage());
    settle();
    EXPECT_FALSE(chat().isShowCMSidePage());
    EXPECT_EQ(window.last("showAtTopRight")->screen->size(), QSizeF(300, 490));
}

// The counterpart of the session window's test: the same event is taken up here, because the
// connection manager is the side that is being called.
TEST_F(ChatModelCm, AnIncomingCallIsKeptInTheConnectionManager) {
    chat().onVoiceCallIncoming();
    EXPECT_EQ(chat().voiceCallStatus.value(), model::VoiceCallStatus::incoming);
}

class AudioInput : public SessionTest {
  protected:
    model::audio_input::Context context() {
        // No translation function is given, so the device names come out in their plain form and
        // can be compared as such.
        return {.core = native_model::PlatformFFI::of(*instance).ffiBind(), .translate = {}};
    }
    model::audio_input::DevicesInfo devices(model::audio_input::Choice choice) {
        auto outcome = quillmar::testing::start(model::audio_input::getDevicesInfo(context(), choice));
        settle();
        EXPECT_TRUE(outcome->done);
        // Falls back to an empty result if the task gave no value, so the test fails on its checks
        // instead of reading an empty optional.
        return outcome->value.value_or(model::audio_input::DevicesInfo{});
    }
};

TEST_F(AudioInput, SystemSoundComesFirstWithLoopbackAndIsStoredAsEmpty) {
    script.audioLoopback = true;
    script.soundInputs = {"Mic"};
    const auto info = devices({.isCm = true, .forVoiceCall = true});
    EXPECT_EQ(info.devices, (QStringList{"System Sound", "Mic"}));
    // Nothing was chosen beforehand, so with loopback available the system sound is the device in
    // use.
    EXPECT_EQ(info.current, "System Sound");
    quillmar::testing::runTask(
        model::audio_input::setDevice(context(), "System Sound", {.isCm = true, .forVoiceCall = true}));
    EXPECT_EQ(script.callsOf("set_voice_call_input_device").at(0).args, (std::vector<std::string>{"true", ""}));
    // A choice that is not for a voice call goes to the main options instead of the voice call's
    // own setter.
    quillmar::testing::runTask(model::audio_input::setDevice(context(), "Mic", {.isCm = false, .forVoiceCall = false}));
    EXPECT_EQ(script.mainOptions["audio-input"], "Mic");
}

// The system sound is offered only with loopback. Without it the list holds just the real input,
// and that input is not picked on its own.
TEST_F(AudioInput, WithoutLoopbackAndNothingStoredNoDeviceIsInUse) {
    script.soundInputs = {"Mic"};
    const auto info = devices({.isCm = false, .forVoiceCall = false});
    EXPECT_EQ(info.devices, QStringList{"Mic"});
    EXPECT_EQ(info.current, "");
}

}  // namespace

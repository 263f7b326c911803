// Chat and voice calls of a remote session with the peer's user: what the session sends reaches
// the peer, which answers as its fixture says, in the peers' virtual time.

#include <gtest/gtest.h>

#include <chrono>
#include <string>
#include <vector>

#include "tests/host/core/session/session_harness.h"

namespace quillmar::core::testing {
namespace {

using nlohmann::json;
using std::chrono::milliseconds;

constexpr const char* kPeer = "123456789";

// connect() must come first in each test: it builds the core, adds the session and points `heard`
// at the stream's events. A failed ASSERT inside it ends only connect() and not the test, and may
// leave `heard` null.
class SessionChatTest : public SessionTest {
  protected:
    // A connected remote session to a peer of `entry`.
    void connect(const std::string& entry) {
        // With manual time the peer's clock moves only when a test advances it, so a delay can be
        // checked to the millisecond.
        make(R"({"peer_time": "manual", "peers": {")" + std::string(kPeer) + R"(": )" + entry + "}}");
        ASSERT_EQ(add(session, kPeer), QString());
        heard = &start(session, kPeer);
        ASSERT_EQ(heard->named("connection_ready").size(), 1u);
    }
    // Settles first, so that events under way are counted, then keeps the call events in the order
    // they were heard. The list runs from the start of the stream, so later checks in a test
    // repeat the earlier events.
    std::vector<std::string> callEvents() {
        settle();
        std::vector<std::string> names;
        for (const auto& name : heard->names())
            if (name.starts_with("on_voice_call_")) names.push_back(name);
        return names;
    }
    // The peer's state names sessions without braces, so comparisons with it need this form.
    std::string sessionText() const { return session.toString(QUuid::WithoutBraces).toStdString(); }

    QUuid session = QUuid::createUuid();
    Heard* heard = nullptr;
};

TEST_F(SessionChatTest, AChatTextReachesThePeerAndItsUserEchoesIt) {
    connect(R"({"chat_echo": true})");
    EXPECT_EQ(errorOf(impl->sessionSendChat(session, QStringLiteral("hello <i>you</i>"))), "");
    settle();
    // The markup arrives as plain text, neither escaped nor stripped, and the echo below brings it
    // back the same way.
    EXPECT_EQ(control.state(kPeer)["chat"], json::array({{{"session", sessionText()}, {"text", "hello <i>you</i>"}}}));
    EXPECT_EQ(control.countCalls(kPeer, "session_send_chat"), 1);
    EXPECT_EQ(heard->named("chat_client_mode"),
              std::vector<json>{json::parse(R"({"name": "chat_client_mode", "text": "hello <i>you</i>"})")});
}

TEST_F(SessionChatTest, WithoutAnEchoThePeerWritesOnlyWhenItsUserDoes) {
    connect("{}");
    EXPECT_EQ(errorOf(impl->sessionSendChat(session, QStringLiteral("hi"))), "");
    settle();
    EXPECT_TRUE(heard->named("chat_client_mode").empty());
    // Here the peer's user writes unprompted; the message is heard as the same event that an echo
    // would cause.
    control.act(kPeer, {{"chat", {{"text", "are you there?"}}}});
    settle();
    ASSERT_EQ(heard->named("chat_client_mode").size(), 1u);
    EXPECT_EQ(heard->named("chat_client_mode")[0]["text"], "are you there?");
}

// One row per way the peer's user can treat a call. `entry` is the peer's fixture, and both event
// lists are complete, counted from the start of the stream.
struct CallCase {
    const char* label;
    const char* entry;
    std::vector<std::string> before;  // the call events just before the answer is due
    std::vector<std::string> after;   // and once it is
    const char* reason;               // of the closing event, when it closes
};

class SessionVoiceCall : public SessionChatTest, public ::testing::WithParamInterface<CallCase> {};

TEST_P(SessionVoiceCall, WaitsThenIsAnsweredAsThePeersUserDecides) {
    connect(GetParam().entry);
    EXPECT_EQ(errorOf(impl->sessionRequestVoiceCall(session)), "");
    // The answer is due at 500 ms. At 499 ms the call must still be waiting, and the one
    // millisecond more below brings the answer, so an early answer fails as surely as a late one.
    advance(milliseconds(499));
    EXPECT_EQ(callEvents(), GetParam().before);
    advance(milliseconds(1));
    EXPECT_EQ(callEvents(), GetParam().after);
    // Only the refused call closes; the other rows have no reason to compare.
    if (!heard->named("on_voice_call_closed").empty()) {
        EXPECT_EQ(heard->named("on_voice_call_closed").back()["reason"], GetParam().reason);
    }
}

// clang-format off
INSTANTIATE_TEST_SUITE_P(Table, SessionVoiceCall, ::testing::Values(
    CallCase{"Accepted", R"({"voice_call": {"answer_after_ms": 500}})",
             {"on_voice_call_waiting"}, {"on_voice_call_waiting", "on_voice_call_started"}, ""},
    CallCase{"Refused", R"({"voice_call": {"answer_after_ms": 500, "accept": false, "reason": "busy"}})",
             {"on_voice_call_waiting"}, {"on_voice_call_waiting", "on_voice_call_closed"}, "busy"},
    CallCase{"NeverAnswered", "{}", {"on_voice_call_waiting"}, {"on_voice_call_waiting"}, ""}),
    [](const ::testing::TestParamInfo<CallCase>& info) { return std::string(info.param.label); });
// clang-format on

TEST_F(SessionChatTest, ACallWithdrawnBeforeTheAnswerIsClosedAndANewOneWaitsItsOwnTime) {
    connect(R"({"voice_call": {"answer_after_ms": 500}})");
    EXPECT_EQ(errorOf(impl->sessionRequestVoiceCall(session)), "");
    advance(milliseconds(100));
    // The nested braces build an object with the session as its key and the call's state as its
    // value.
    EXPECT_EQ(control.state(kPeer)["voice_calls"], json({{sessionText(), "waiting"}}));
    EXPECT_EQ(errorOf(impl->sessionCloseVoiceCall(session)), "");
    advance(milliseconds(100));
    // Withdrawing removes the entry altogether and leaves no closed state behind.
    EXPECT_EQ(control.state(kPeer)["voice_calls"], json::object());
    // Asked again at 200 ms: the answer to the first call (due at 500 ms) never comes.
    EXPECT_EQ(errorOf(impl->sessionRequestVoiceCall(session)), "");
    // Runs to 200 + 499 = 699 ms, past the 500 ms of the withdrawn call and one short of the new
    // call's 700 ms. A leftover answer would show up as a started event in the list below.
    advance(milliseconds(499));
    EXPECT_EQ(callEvents(),
              (std::vector<std::string>{"on_voice_call_waiting", "on_voice_call_closed", "on_voice_call_waiting"}));
    advance(milliseconds(1));
    EXPECT_EQ(callEvents().back(), "on_voice_call_started");
}

TEST_F(SessionChatTest, ARunningCallEndsWhenThisSideHangsUp) {
    // With no delay the answer needs only a settle, without any advance of the clock.
    connect(R"({"voice_call": {"answer_after_ms": 0}})");
    EXPECT_EQ(errorOf(impl->sessionRequestVoiceCall(session)), "");
    settle();
    EXPECT_EQ(control.state(kPeer)["voice_calls"], json({{sessionText(), "running"}}));
    EXPECT_EQ(errorOf(impl->sessionCloseVoiceCall(session)), "");
    EXPECT_EQ(callEvents(),
              (std::vector<std::string>{"on_voice_call_waiting", "on_voice_call_started", "on_voice_call_closed"}));
    EXPECT_EQ(control.countCalls(kPeer, "session_close_voice_call"), 1);
}

TEST_F(SessionChatTest, AnUnknownSessionIsAnError) {
    connect("{}");
    // This id was never added. The peer is connected, so the error can only come from the id.
    const QUuid other = QUuid::createUuid();
    EXPECT_NE(errorOf(impl->sessionSendChat(other, QStringLiteral("x"))).find("no such session"), std::string::npos);
    EXPECT_NE(errorOf(impl->sessionRequestVoiceCall(other)).find("no such session"), std::string::npos);
}

}  // namespace
}  // namespace quillmar::core::testing

// The scripted steps' hold on each kind of request: a step that ends the connection keeps the
// request from the peer (the requests that carry an answer answer that the connection ended),
// except where a kind says otherwise.

#include <gtest/gtest.h>

#include <functional>
#include <string>

#include "tests/host/core/peer/sim_peer_test_support.h"

namespace quillmar::core::peer::testing {
namespace {

using nlohmann::json;
using std::chrono::milliseconds;

// Checks, one kind of request at a time, what happens when a scripted step ends the connection.
// failingOn() writes a peer with one such step, Connected opens and starts session "s" on it, and
// the tests send a request and look at its answer or at the peer's state. Each parameterised row
// runs twice: on a peer whose step is on the row's operation, and on one whose step is on
// "session_other", which the request does not trigger. The second run shows that the request does
// have an outcome to hold back. Time is virtual, so the second between trigger and end passes only
// when a test calls advance().
constexpr const char* kEnded = "the connection to the peer ended";

// A peer whose step on `op` ends the connection a second later: the request that triggers it is
// held at once, while the connection stays up until then.
std::string failingOn(const std::string& op) {
    // The peer allows blocked input and has a privacy mode and a virtual display driver entry, so
    // that it has something to act on in the runs without a matching step. Its second resolution,
    // 32 by 18, is the one that the ChangeResolution row asks for. The one-element lists are
    // spelled json::array because bare nested braces could be read as the object inside them.
    return json{{"permissions", {{"block_input", true}}},
                {"privacy_mode", true},
                {"idd_impl", "counted_idd"},
                {"displays",
                 json::array({{{"width", 64},
                               {"height", 36},
                               {"resolutions", {{{"width", 64}, {"height", 36}}, {{"width", 32}, {"height", 18}}}}}})},
                {"steps", json::array({{{"on", op}, {"after_ms", 1000}, {"fail", {{"text", "scripted"}}}}})}}
        .dump();
}

// A peer with a step on `op` and a session "s" already started on it. How far the start gets
// depends on `op`: with "connect" the step holds the attempt, and the session is still connecting
// when the constructor returns.
struct Connected {
    PeerRig rig;
    std::shared_ptr<PeerConnection> conn;
    explicit Connected(const std::string& op) : rig(failingOn(op)) {
        conn = rig.connect("s");
        rig.send(conn, request::Start{});
    }
    // Needs the session to be listed in the state: connection() gives null otherwise, and value()
    // throws on a null json. An ended connection stays listed, which is how the tests can read
    // "ended" here.
    std::string phase() { return rig.connection("s").value("phase", ""); }
};

// `op` is the operation that the step listens for, and kinds may share one, as TogglePrivacy and
// BlockInput share "session_toggle_option". `make` builds a new request around the Done it is
// given, so each of the two runs reports into an Answer of its own.
struct Answered {
    const char* name;
    const char* op;
    std::function<PeerRequest(Done)> make;
};

class AnsweredRequests : public ::testing::TestWithParam<Answered> {};

TEST_P(AnsweredRequests, AnswerThatTheConnectionEndedWhenAStepEndsItAndAreCarriedOutOtherwise) {
    const auto& row = GetParam();
    {
        Connected held(row.op);
        ASSERT_EQ(held.phase(), "connected");
        Answer answer;
        held.rig.send(held.conn, row.make(answer.done()));
        // The answer is already there with no virtual time passed: the request is refused when the
        // step is triggered, not when the connection goes down 1000 ms later.
        EXPECT_EQ(*answer.text, kEnded);
        EXPECT_EQ(held.phase(), "connected");
        held.rig.advance(milliseconds(1000));
        EXPECT_EQ(held.phase(), "ended");
    }
    Connected free("session_other");
    Answer answer;
    free.rig.send(free.conn, row.make(answer.done()));
    // A success or a refusal of another kind would both do here. "unanswered" is ruled out
    // separately, since it would mean that Done was never called.
    EXPECT_NE(*answer.text, kEnded);
    EXPECT_NE(*answer.text, "unanswered");
}

// clang-format off
INSTANTIATE_TEST_SUITE_P(Kinds, AnsweredRequests, ::testing::Values(
    Answered{"Command", "session_lock_screen",
             [](Done d) { return PeerRequest(request::Command{"session_lock_screen", d}); }},
    Answered{"SwitchDisplay", "session_switch_display",
             [](Done d) { return PeerRequest(request::SwitchDisplay{{0}, d}); }},
    Answered{"ChangeResolution", "session_change_resolution",
             [](Done d) { return PeerRequest(request::ChangeResolution{0, 32, 18, d}); }},
    Answered{"ToggleVirtualDisplay", "session_toggle_virtual_display",
             [](Done d) { return PeerRequest(request::ToggleVirtualDisplay{0, true, d}); }},
    Answered{"TogglePrivacy", "session_toggle_option",
             [](Done d) { return PeerRequest(request::TogglePrivacy{"", true, d}); }},
    Answered{"BlockInput", "session_toggle_option",
             [](Done d) { return PeerRequest(request::BlockInput{true, d}); }},
    Answered{"Refresh", "session_refresh",
             [](Done d) { return PeerRequest(request::Refresh{0, d}); }},
    Answered{"SetViewSize", "session_set_size",
             [](Done d) { return PeerRequest(request::SetViewSize{0, 10, 20, d}); }},
    Answered{"RequestDisplayInit", "session_request_new_display_init_msgs",
             [](Done d) { return PeerRequest(request::RequestDisplayInit{0, d}); }}),
    [](const auto& info) { return std::string(info.param.name); });
// clang-format on

struct Held {
    // These rows have no answer to look at, so `effect` picks out the part of the state that the
    // request would change, and the test compares that part before and after. A new kind needs an
    // `effect` whose value differs once its request is carried out, or the run without a matching
    // step fails.
    const char* name;
    const char* op;
    PeerRequest (*make)();
    // What the request changes at the peer, read from its state.
    std::function<json(const json& state)> effect;
};

class HeldRequests : public ::testing::TestWithParam<Held> {};

TEST_P(HeldRequests, AreNotCarriedOutWhenAStepEndsTheConnection) {
    const auto& row = GetParam();
    json before;
    {
        Connected held(row.op);
        // Read before sending, as the value that a held request must leave alone.
        before = row.effect(held.rig.state());
        held.rig.send(held.conn, row.make());
        EXPECT_EQ(row.effect(held.rig.state()), before);
        EXPECT_EQ(held.phase(), "connected");
        held.rig.advance(milliseconds(1000));
        EXPECT_EQ(held.phase(), "ended");
    }
    Connected free("session_other");
    free.rig.send(free.conn, row.make());
    // `before` comes from the other peer. The comparison holds because both peers are built from
    // the same description, apart from the operation their step is on, and so start with the same
    // state.
    EXPECT_NE(row.effect(free.rig.state()), before);
}

// Takes the first connection, which is the only one that a Connected opens.
json fpsOf(const json& state) { return state["connections"][0]["fps"]; }

// clang-format off
INSTANTIATE_TEST_SUITE_P(Kinds, HeldRequests, ::testing::Values(
    Held{"SendNote", "session_send_note",
         [] { return PeerRequest(request::SendNote{"hello"}); },
         [](const json& s) { return s["notes"]; }},
    Held{"SetViewSize", "session_set_size",
         [] { return PeerRequest(request::SetViewSize{0, 10, 20, {}}); },
         [](const json& s) { return s["view_sizes"]; }},
    Held{"SetCodec", "session_change_prefer_codec",
         [] { return PeerRequest(request::SetCodec{"av1", true}); },
         [](const json& s) { return json{s["codec"], s["chroma"]}; }},
    Held{"SetImageQuality", "session_set_image_quality",
         [] { return PeerRequest(request::SetImageQuality{"best", std::nullopt}); },
         [](const json& s) { return s["quality"]; }},
    Held{"SetFps", "session_set_custom_fps",
         [] { return PeerRequest(request::SetFps{7}); }, fpsOf},
    Held{"TypeOsPassword", "session_input_os_password",
         [] { return PeerRequest(request::TypeOsPassword{"secret"}); },
         [](const json& s) { return s["os_passwords_typed"]; }},
    Held{"ElevateWithLogon", "session_elevate_with_logon",
         [] { return PeerRequest(request::ElevateWithLogon{"u", "p"}); },
         [](const json& s) { return s["elevated"]; }},
    Held{"InputString", "session_input_string",
         [] { return PeerRequest(request::InputString{"typed"}); },
         [](const json& s) { return s["typed"]; }},
    Held{"KeyEvent", "session_handle_ui_key_event",
         [] { return PeerRequest(request::KeyEvent{.character = "k", .usbHid = 14, .down = true}); },
         [](const json& s) { return s["typed"]; }},
    Held{"RawKeyEvent", "session_handle_ui_raw_key_event",
         [] { return PeerRequest(request::RawKeyEvent{.name = "r", .platformCode = 'r', .positionCode = 27, .down = true}); },
         [](const json& s) { return s["typed"]; }},
    Held{"InputKey", "session_input_key",
         [] { return PeerRequest(request::InputKey{.name = "VK_Q", .down = true}); },
         [](const json& s) { return s["typed"]; }},
    Held{"Mouse", "session_send_mouse",
         [] { return PeerRequest(request::Mouse{R"({"buttons":"left","type":"down","x":"0","y":"0"})"}); },
         [](const json& s) { return s["buttons"]; }},
    Held{"Pointer", "session_send_pointer",
         [] { return PeerRequest(request::Pointer{R"({"k":"touch","v":{"t":"pan_start","v":{"x":20,"y":10}}})"}); },
         [](const json& s) { return s["cursor"]; }}),
    [](const auto& info) { return std::string(info.param.name); });
// clang-format on

TEST(PeerSteps, TheFirstStartIsNotHeldButItsConnectStepIsAndALaterStartIs) {
    {
        // A step on the start itself never holds the first one: its attempt runs.
        Connected first("session_start");
        EXPECT_EQ(first.phase(), "connected");
        auto& heard = first.rig.heard(first.conn);
        // `heard` is a reference that goes on counting, so the number so far is copied before the
        // second start.
        int frames = heard.frames;
        first.rig.send(first.conn, request::Start{.again = true});
        // Held: a live session's new stream gets no fresh picture.
        EXPECT_EQ(heard.frames, frames);
        first.rig.advance(milliseconds(1000));
        EXPECT_EQ(first.phase(), "ended");
    }
    {
        Connected other("session_other");
        int frames = other.rig.heard(other.conn).frames;
        other.rig.send(other.conn, request::Start{.again = true});
        // The same later start with no matching step brings exactly one more frame. Without this,
        // the unchanged count above could also come from a peer that never sends a picture on a
        // later start.
        EXPECT_EQ(other.rig.heard(other.conn).frames, frames + 1);
    }
    Connected connect("connect");
    // Here the step holds the connection attempt itself, so the first start has been dealt with
    // and the session has still not connected.
    EXPECT_EQ(connect.phase(), "connecting");
}

TEST(PeerSteps, ATriggeredCloseStillRemovesTheConnection) {
    Connected closing("session_close");
    closing.conn->close();
    closing.rig.drain();
    // The connection is gone from the state at once, without waiting for the step's 1000 ms, so a
    // close is not held as other requests are.
    EXPECT_TRUE(closing.rig.connection("s").is_null());
    // Lets the step's own end come due after the close, which must not bring the connection back
    // into the list.
    closing.rig.advance(milliseconds(1000));
    EXPECT_TRUE(closing.rig.state()["connections"].empty());
}

TEST(PeerSteps, TheKindsOnlyRecordedStillFireTheirSteps) {
    const std::pair<const char*, PeerRequest (*)()> kRecorded[] = {
        {"session_enter_or_leave", [] { return PeerRequest(request::EnterOrLeave{true}); }},
        {"set_cur_session_id", [] { return PeerRequest(request::CurrentSession{}); }},
        {"session_printer_response",
         [] {
             return PeerRequest(request::PrinterResponse{1, "", ""});
         }},
    };
    for (const auto& [op, make] : kRecorded) {
        SCOPED_TRACE(op);
        Connected recorded(op);
        // No effect of these requests is read here. The connection ending a second later is the
        // proof that the step was triggered, and the "connected" before it shows that the delay
        // was kept.
        recorded.rig.send(recorded.conn, make());
        EXPECT_EQ(recorded.phase(), "connected");
        recorded.rig.advance(milliseconds(1000));
        EXPECT_EQ(recorded.phase(), "ended");
    }
}

}  // namespace
}  // namespace quillmar::core::peer::testing

// The peer's test control refuses what it cannot carry out, and keeps its records small.

#include <gtest/gtest.h>

#include <string>

#include "tests/host/core/peer/sim_peer_test_support.h"

namespace quillmar::core::peer::testing {
namespace {

using nlohmann::json;

// Sends JSON commands to a simulated peer's test control and checks both the answer and the state
// read back afterwards. A refused command answers with an "error" text, an accepted one with "ok"
// true. Each test builds its own PeerRig from the same two-display peer, so nothing carries over
// between tests. The tests about a session's frame rate and typed text first connect and start
// one.
constexpr const char* kTwoDisplays =
    R"({"displays": [{"width": 64, "height": 36}, {"x": 64, "width": 32, "height": 18}]})";

TEST(PeerControl, RefusesAFrameRateGivenAsTextAndAFlagThatIsNot) {
    PeerRig rig(kTwoDisplays);
    auto conn = rig.connect("s");
    rig.send(conn, request::Start{});
    // clang-format off
    const std::pair<json, std::string> kCommands[] = {
        {{{"cmd", "frames"}, {"fps", "10"}},          "\"fps\" is a whole number of frames a second"},
        {{{"cmd", "frames"}, {"unthrottled", "yes"}}, "\"unthrottled\" is true or false"},
        {{{"cmd", "frames"}, {"fps", 7}},             ""},
    };
    // clang-format on
    for (const auto& [command, error] : kCommands) {
        SCOPED_TRACE(command.dump());
        auto answer = rig.peer->control(command);
        // A missing "error" reads as "", and a missing "ok" as false, so a refusal may leave "ok"
        // out.
        EXPECT_EQ(answer.value("error", ""), error);
        EXPECT_EQ(answer.value("ok", false), error.empty());
    }
    EXPECT_EQ(rig.connection("s")["fps"], 7);
}

TEST(PeerControl, RefusesToFollowADisplayThePeerLacks) {
    PeerRig rig(kTwoDisplays);
    auto answer = rig.peer->control(json{{"cmd", "act"}, {"actions", {{"follow_display", 2}}}});
    EXPECT_EQ(answer.value("error", ""), "the peer has no display 2");
    EXPECT_EQ(rig.state()["current_display"], 0);
    answer = rig.peer->control(json{{"cmd", "act"}, {"actions", {{"follow_display", 1}}}});
    EXPECT_TRUE(answer.value("ok", false));
    EXPECT_EQ(rig.state()["current_display"], 1);
}

TEST(PeerControl, ALongTypedTextIsRecordedAsItsStartAndItsLength) {
    PeerRig rig(kTwoDisplays);
    auto conn = rig.connect("s");
    rig.send(conn, request::Start{});
    // "é" is two bytes: the start ends on a whole character.
    std::string pasted = "a" + std::string(2 << 20, '\0');
    // Gives "a" and then 1,048,576 two-byte characters, 2,097,153 bytes in all. The single leading
    // byte puts every character boundary at an odd offset: 255 = 1 + 127 * 2 is one, while a cut
    // at 256 would split a character.
    for (size_t i = 1; i < pasted.size(); i += 2) pasted.replace(i, 2, "é");
    rig.send(conn, request::InputString{"short"});
    rig.send(conn, request::InputString{pasted});
    auto rows = rig.peer->control(json{{"cmd", "input"}})["input"];
    ASSERT_EQ(rows.size(), 2u);
    EXPECT_EQ(rows[0]["args"], json({{"value", "short"}}));
    const auto& args = rows[1]["args"];
    // The length is that of the whole text in bytes, not of the start that was kept.
    EXPECT_EQ(args["length"], pasted.size());
    std::string start = args["value"];
    EXPECT_EQ(start.size(), 255u);
    EXPECT_EQ(start, pasted.substr(0, 255));
}

}  // namespace
}  // namespace quillmar::core::peer::testing

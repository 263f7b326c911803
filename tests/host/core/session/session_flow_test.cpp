// Sessions with the simulated peers: the login flows of the fixture, what follows the login, the
// frames of a display one at a time, a second start, reconnecting, closing, the connection token
// and further views of a connection.

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "tests/host/core/session/session_harness.h"

namespace quillmar::core::testing {
namespace {

using nlohmann::json;

constexpr const char* kPeer = "123456789";

// The centre pixel of a BGRA frame of `width` x `height`, as 0xRRGGBB.
uint32_t centreOf(const std::vector<uint8_t>& frame, int64_t width, int64_t height) {
    size_t at = (size_t(height / 2) * size_t(width) + size_t(width / 2)) * 4;
    if (frame.size() < at + 4) return 0xffffffff;
    return uint32_t(frame[at + 2]) << 16 | uint32_t(frame[at + 1]) << 8 | frame[at];
}

TEST_F(SessionTest, AnUnknownPeerIdAddsTheSessionAndItsStartReportsThatTheIdDoesNotExist) {
    make(onePeer(kPeer, "{}"));
    QUuid session = QUuid::createUuid();
    EXPECT_EQ(add(session, "987654321"), QString());
    auto& heard = start(session, "987654321");
    ASSERT_EQ(heard.events().size(), 1u);
    EXPECT_EQ(heard.events()[0], json::parse(R"({"name":"msgbox","type":"error","title":"Connection Error",
                                                 "text":"ID does not exist","link":"","hasRetry":"false"})"));
    advance(std::chrono::seconds(2));
    EXPECT_EQ(heard.frames(0), 0);
    EXPECT_TRUE(heard.errors.empty());
}

TEST_F(SessionTest, AFixturePeerConnectsAndSendsItsDescriptionThenFrames) {
    make(onePeer(kPeer, R"({"password": "pw", "colour": "#204080", "platform": "Mac OS", "version": "1.2.4",
                            "displays": [{"width": 320, "height": 200}, {"x": 320, "width": 100, "height": 50}]})"));
    QUuid session = QUuid::createUuid();
    EXPECT_EQ(add(session, kPeer, "pw"), QString());
    auto& heard = start(session, kPeer);
    auto names = heard.names();
    std::vector<std::string> expected{"connection_ready", "permission",  "peer_info",
                                      "msgbox",           "cursor_data", "cursor_id"};
    ASSERT_GE(names.size(), expected.size());
    EXPECT_EQ(std::vector<std::string>(names.begin(), names.begin() + 6), expected);
    auto info = heard.named("peer_info").at(0);
    EXPECT_EQ(info["platform"], "Mac OS");
    EXPECT_EQ(info["version"], "1.2.4");
    EXPECT_EQ(info["current_display"], "0");
    auto displays = json::parse(info["displays"].get<std::string>());
    ASSERT_EQ(displays.size(), 2u);
    EXPECT_EQ(displays[1]["x"], 320);
    EXPECT_EQ(displays[1]["width"], 100);
    EXPECT_EQ(heard.named("msgbox").at(0)["text"], "Connected, waiting for image...");
    EXPECT_EQ(heard.named("permission").at(0)["keyboard"], "true");
    // One frame of the display in view, in the fixture's colour, and nothing more before it is released.
    EXPECT_EQ(heard.frames(0), 1);
    EXPECT_EQ(heard.frames(1), 0);
    advance(std::chrono::milliseconds(500));
    EXPECT_EQ(heard.frames(0), 1);
    auto frame = readFrame(session, 0);
    ASSERT_EQ(frame.size(), 320u * 200u * 4u);
    EXPECT_EQ(centreOf(frame, 320, 200), 0x204080u);
    advance(std::chrono::milliseconds(100));
    EXPECT_EQ(heard.frames(0), 2);
}

}  // namespace
}  // namespace quillmar::core::testing

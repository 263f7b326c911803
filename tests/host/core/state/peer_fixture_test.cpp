// The "peers" member of the core fixture.

#include "host/core/state/fixtures/peer_fixture.h"

#include <gtest/gtest.h>

#include <cctype>
#include <ostream>
#include <string>

#include "host/core/state/fixtures/core_fixture.h"

namespace quillmar::core::state {
namespace {

// A fixture can declare a peer by its ID alone: each member checked here must be filled in by the
// parser, and the ID itself goes into the host name.
TEST(PeerFixture, AnEmptyPeerHasTheDefaults) {
    auto fixture = parseFixture(R"({"peers": {"123": {}}})");
    ASSERT_TRUE(fixture.ok()) << fixture.error().text;
    ASSERT_TRUE(fixture.value().peers);
    const auto& peer = fixture.value().peers->peers.at("123");
    EXPECT_EQ(peer.password, std::nullopt);
    EXPECT_EQ(peer.hostname, "peer-123");
    EXPECT_EQ(peer.platform, "Linux");
    ASSERT_EQ(peer.displays.size(), 1u);
    EXPECT_EQ(peer.displays[0].width, 640);
    EXPECT_EQ(peer.displays[0].height, 360);
    // The default list of resolutions holds the display's own size, 640 by 360, and nothing else.
    EXPECT_EQ(peer.displays[0].resolutions, (std::vector<std::pair<int64_t, int64_t>>{{640, 360}}));
    EXPECT_EQ(peer.colour, 0x3366ccu);
    EXPECT_EQ(peer.fps, 30);
    ASSERT_EQ(peer.cursors.size(), 1u);
    EXPECT_EQ(peer.cursorId, "1");
    EXPECT_FALSE(fixture.value().peers->manualTime);
}

// A missing "peers" leaves the optional unset, while an empty object sets it with an empty map.
// Code that asks whether peers are simulated at all depends on this difference.
TEST(PeerFixture, AFixtureWithoutPeersDeclaresNone) {
    auto fixture = parseFixture(R"({"installed": true})");
    ASSERT_TRUE(fixture.ok());
    EXPECT_FALSE(fixture.value().peers);
    auto empty = parseFixture(R"({"peers": {}, "peer_time": "manual"})");
    ASSERT_TRUE(empty.ok());
    ASSERT_TRUE(empty.value().peers);
    EXPECT_TRUE(empty.value().peers->peers.empty());
    EXPECT_TRUE(empty.value().peers->manualTime);
}

// The values differ from the defaults where they can, so that a member the parser skipped would
// show up as a default.
TEST(PeerFixture, EveryMemberIsRead) {
    auto fixture = parseFixture(R"({"peers": {"9": {
        "password": "pw", "os_login": {"username": "u", "password": "p"}, "two_factor": "123456",
        "windows_sessions": [{"sid": "1", "name": "Console"}], "accept_after_ms": 50,
        "displays": [{"x": -10.5, "y": 2, "width": 100, "height": 80, "scale": 150, "cursor_embedded": true,
                      "original_width": 200, "colour": "#00FF00"}],
        "permissions": {"keyboard": false}, "keyboard_modes": ["map"], "privacy_mode_impls": [["k", "n"]],
        "idd_impl": "quillmar_idd", "virtual_displays": [1, 3], "codecs": {"h264": true},
        "screenshot": {"delay_ms": 5, "never": true}, "elevation": {"ok": false, "error": "no"},
        "fps": 60, "unthrottled": true, "texture_mode": true, "port_forwards": [[8080, "localhost", 80]],
        "cursors": [{"id": "a", "width": 2, "height": 1, "colors": [1, 2, 3]}, {"hotx": 1.5, "colour": "#11223344"}],
        "steps": [{"on": "session_login", "after_ms": 10, "times": 0, "fail": {"text": "x"}}]}}})");
    ASSERT_TRUE(fixture.ok()) << fixture.error().text;
    const auto& peer = fixture.value().peers->peers.at("9");
    EXPECT_EQ(peer.password, "pw");
    EXPECT_EQ(peer.osLogin, (std::pair<std::string, std::string>{"u", "p"}));
    EXPECT_EQ(peer.twoFactor, "123456");
    EXPECT_EQ(peer.acceptAfterMs, 50);
    EXPECT_EQ(peer.displays[0].x, -10.5);
    EXPECT_EQ(peer.displays[0].scale, 150);
    EXPECT_TRUE(peer.displays[0].cursorEmbedded);
    EXPECT_EQ(peer.displays[0].originalWidth, 200);
    // Giving one original dimension does not fill in the other: the height stays unset and is not
    // copied from the display's 80.
    EXPECT_EQ(peer.displays[0].originalHeight, std::nullopt);
    EXPECT_EQ(peer.displays[0].colour, 0x00ff00u);
    EXPECT_FALSE(peer.permissions.at("keyboard"));
    EXPECT_EQ(peer.virtualDisplays, (std::vector<int64_t>{1, 3}));
    EXPECT_TRUE(peer.codecs.at("h264"));
    // The fixture names h264 alone, yet vp8 is present and true, so the given codecs are laid over
    // a default table and do not replace it.
    EXPECT_TRUE(peer.codecs.at("vp8"));
    EXPECT_TRUE(peer.screenshotNever);
    EXPECT_FALSE(peer.elevationOk);
    EXPECT_EQ(peer.cursors[0].colors, (std::vector<int64_t>{1, 2, 3}));
    // The second cursor has no "id" and gets its position counted from 1, as text. This matches
    // the "1" of the single default cursor above.
    EXPECT_EQ(peer.cursors[1].id, "2");
    // Cursor colours have eight hex digits, display colours six.
    EXPECT_EQ(peer.cursors[1].colour, 0x11223344u);
    // No current cursor is named, so the first in the list is taken, here the one with the ID "a".
    EXPECT_EQ(peer.cursorId, "a");
    EXPECT_EQ(peer.portForwards, (std::vector<PortForward>{{8080, "localhost", 80}}));
    ASSERT_EQ(peer.steps.size(), 1u);
    EXPECT_EQ(peer.steps[0].on, "session_login");
    // A zero that was written down must survive and not be mistaken for a missing value.
    EXPECT_EQ(peer.steps[0].times, 0);
    // Trigger, delay and count go into fields of their own; what is left of the step's object is
    // kept as JSON under `actions`.
    EXPECT_EQ(peer.steps[0].actions, nlohmann::json::parse(R"({"fail": {"text": "x"}})"));
}

// One fixture that parsing must refuse. `peers` is raw JSON text, so a case can also give a value
// of the wrong type, such as "[]".
struct BadCase {
    std::string label;
    std::string peers;   // the value of "peers"
    std::string member;  // the member the error names
};

// GoogleTest finds this by argument-dependent lookup, so it must stay in the namespace of BadCase.
// Failures then show the label in place of a dump of the struct.
void PrintTo(const BadCase& c, std::ostream* os) { *os << c.label; }

class BadPeerFixture : public ::testing::TestWithParam<BadCase> {};

// Each case is wrapped as the "peers" value of an otherwise empty fixture, so the case itself is
// the sole reason for the refusal.
TEST_P(BadPeerFixture, IsRefusedNamingTheMember) {
    auto fixture = parseFixture(R"({"peers": )" + GetParam().peers + "}");
    ASSERT_FALSE(fixture.ok());
    // A substring is enough: some cases give a full path such as "steps[0].emit", others just the
    // last name, such as "width".
    EXPECT_NE(fixture.error().text.find(GetParam().member), std::string::npos) << fixture.error().text;
}

// clang-format off
INSTANTIATE_TEST_SUITE_P(Members, BadPeerFixture, ::testing::Values(
    BadCase{.label = "peers not an object", .peers = "[]", .member = "peers"},
    BadCase{.label = "password a number", .peers = R"({"1": {"password": 5}})", .member = "peers.1.password"},
    BadCase{.label = "OS login without password", .peers = R"({"1": {"os_login": {"username": "u"}}})", .member = "os_login"},
    BadCase{.label = "display of zero width", .peers = R"({"1": {"displays": [{"width": 0}]}})", .member = "width"},
    BadCase{.label = "display too high", .peers = R"({"1": {"displays": [{"height": 16385}]}})", .member = "height"},
    BadCase{.label = "colour without hash", .peers = R"({"1": {"colour": "336699"}})", .member = "colour"},
    BadCase{.label = "fps above 120", .peers = R"({"1": {"fps": 121}})", .member = "fps"},
    BadCase{.label = "current display out of range", .peers = R"({"1": {"current_display": 1}})", .member = "current_display"},
    BadCase{.label = "unknown codec", .peers = R"({"1": {"codecs": {"mpeg2": true}}})", .member = "codecs"},
    BadCase{.label = "unknown driver", .peers = R"({"1": {"idd_impl": "other"}})", .member = "idd_impl"},
    BadCase{.label = "virtual display 5", .peers = R"({"1": {"virtual_displays": [5]}})", .member = "virtual_displays"},
    BadCase{.label = "permission not a bool", .peers = R"({"1": {"permissions": {"keyboard": "yes"}}})", .member = "permissions"},
    BadCase{.label = "unknown step action", .peers = R"({"1": {"steps": [{"explode": true}]}})", .member = "steps[0].explode"},
    BadCase{.label = "emit without a name", .peers = R"({"1": {"steps": [{"emit": {"text": "x"}}]}})", .member = "steps[0].emit"},
    BadCase{.label = "step display invalid", .peers = R"({"1": {"steps": [{"displays": [{"width": -1}]}]}})", .member = "width"},
    BadCase{.label = "negative delay", .peers = R"({"1": {"steps": [{"after_ms": -5}]}})", .member = "after_ms"},
    BadCase{.label = "forward to port 0", .peers = R"({"1": {"port_forwards": [[8080, "localhost", 0]]}})", .member = "port_forwards"},
    BadCase{.label = "forward without its host", .peers = R"({"1": {"port_forwards": [[8080, 80]]}})", .member = "port_forwards"},
    BadCase{.label = "resolution not integers", .peers = R"({"1": {"displays": [{"resolutions": [{"width": "1"}]}]}})", .member = "resolutions"}),
    [](const auto& info) {
        // GoogleTest accepts letters, digits and underscores in these names, so "fps above 120"
        // becomes "fps_above_120". Labels must still differ after the replacement, because
        // duplicate test names are rejected.
        std::string name = info.param.label;
        // The cast below is needed because std::isalnum is undefined for negative values, which a
        // plain char can hold.
        for (char& c : name)
            if (!std::isalnum(static_cast<unsigned char>(c))) c = '_';
        return name;
    });
// clang-format on

TEST(PeerFixture, ClientsAreReadWithTheirDefaultsAndAWrongMemberIsNamed) {
    // Client "7" is empty to show the defaults, and client "8" sets all three members to show that
    // they are read.
    auto fixture = parseFixture(R"({"clients": {"7": {},
        "8": {"name": "bo", "platform": "Windows", "password": "pw"}}})");
    ASSERT_TRUE(fixture.ok()) << fixture.error().text;
    ASSERT_TRUE(fixture.value().peers);  // clients alone declare the simulated machines
    const auto& clients = fixture.value().peers->clients;
    ASSERT_EQ(clients.size(), 2u);
    EXPECT_EQ(clients.at("7").name, "client-7");
    EXPECT_EQ(clients.at("7").platform, "Linux");
    // A client without a password has an empty string, unlike a peer, whose password is then
    // unset.
    EXPECT_EQ(clients.at("7").password, "");
    EXPECT_EQ(clients.at("8").name, "bo");
    EXPECT_EQ(clients.at("8").platform, "Windows");
    EXPECT_EQ(clients.at("8").password, "pw");
    EXPECT_TRUE(fixture.value().peers->peers.empty());
    // The first text has the wrong type for the whole member, the second for one nested value,
    // where the error must give the path down to it.
    for (auto [text, member] : {std::pair{R"({"clients": []})", "clients"},
                                std::pair{R"({"clients": {"7": {"password": 5}}})", "clients.7.password"}}) {
        auto bad = parseFixture(text);
        ASSERT_FALSE(bad.ok()) << text;
        EXPECT_NE(bad.error().text.find(member), std::string::npos) << bad.error().text;
    }
}

// The second argument asks for the long form: with true, eight digits are needed and six are
// refused; with false, six are read. Upper and lower case may be mixed.
TEST(PeerFixture, ColoursAreHexWithAHash) {
    EXPECT_EQ(parseColour("#1a2B3c", false), 0x1a2b3cu);
    EXPECT_EQ(parseColour("#1a2b3c4d", true), 0x1a2b3c4du);
    EXPECT_EQ(parseColour("#1a2b3c", true), std::nullopt);
    // The length is right but "g" is no hex digit, so the whole text is refused and not read up to
    // that point.
    EXPECT_EQ(parseColour("#1a2b3g", false), std::nullopt);
    EXPECT_EQ(parseColour("", false), std::nullopt);
}

}  // namespace
}  // namespace quillmar::core::state

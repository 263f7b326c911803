#include "libs/vorn_common/src/socket_client/address_text.h"

#include <string>

#include <gtest/gtest.h>

#include "libs/vorn_common/src/config/options.h"
#include "libs/vorn_common/src/socket_client/socket_client.h"
#include "tests/support/temp_home.h"

namespace {

using vorn_common::socket_client::HostPort;
using vorn_common::socket_client::is_ip_literal;
using vorn_common::socket_client::offset_port;
using vorn_common::socket_client::split_host_port;
using vorn_common::socket_client::with_default_port;

struct SplitCase {
    std::string_view address;
    std::optional<HostPort> expected;
};

class SplitHostPort : public ::testing::TestWithParam<SplitCase> {};

TEST_P(SplitHostPort, Table) { EXPECT_EQ(split_host_port(GetParam().address), GetParam().expected); }

INSTANTIATE_TEST_SUITE_P(
    Addresses, SplitHostPort,
    ::testing::Values(SplitCase{"host:80", HostPort{"host", 80}}, SplitCase{"host:+80", HostPort{"host", 80}},
                      SplitCase{"host:-80", std::nullopt}, SplitCase{"host:0", std::nullopt},
                      SplitCase{"a:b:80", std::nullopt}, SplitCase{"host", std::nullopt},
                      SplitCase{"host:", std::nullopt}, SplitCase{"host:8x", std::nullopt},
                      SplitCase{"host:+-8", std::nullopt}, SplitCase{"host:2147483648", std::nullopt},
                      SplitCase{"host:2147483647", HostPort{"host", 2147483647}},
                      SplitCase{"192.0.2.7:21116", HostPort{"192.0.2.7", 21116}},
                      SplitCase{"[2001:db8::5]:21116", HostPort{"[2001:db8::5]", 21116}},
                      SplitCase{"2001:db8::5", std::nullopt}, SplitCase{"fe80::1", std::nullopt},
                      // [::1] does not match the IPv6 rule and holds several colons.
                      SplitCase{"[::1]:80", std::nullopt},
                      // Hex-looking host names: host and port, not IPv6 (decided fault).
                      SplitCase{"cafe:8080", HostPort{"cafe", 8080}}, SplitCase{"abc:1234", HostPort{"abc", 1234}}));

struct RewriteCase {
    std::string_view address;
    std::string_view expected;
};

class WithDefaultPort : public ::testing::TestWithParam<RewriteCase> {};

TEST_P(WithDefaultPort, Table) { EXPECT_EQ(with_default_port(GetParam().address), GetParam().expected); }

INSTANTIATE_TEST_SUITE_P(Addresses, WithDefaultPort,
                         ::testing::Values(RewriteCase{"fe80::1", "[fe80::1]:21116"}, RewriteCase{"host", "host:21116"},
                                           RewriteCase{"[fe80::1]:9", "[fe80::1]:9"}, RewriteCase{"host:9", "host:9"},
                                           RewriteCase{"192.0.2.7", "192.0.2.7:21116"},
                                           RewriteCase{"2001:db8::5", "[2001:db8::5]:21116"}, RewriteCase{"::1", "::1"},
                                           // Decided fault: a hex-looking host keeps its port.
                                           RewriteCase{"cafe:8080", "cafe:8080"}, RewriteCase{"db", "db:21116"}));

struct OffsetCase {
    std::string_view address;
    int32_t offset;
    std::string_view expected;
};

class OffsetPort : public ::testing::TestWithParam<OffsetCase> {};

TEST_P(OffsetPort, Table) { EXPECT_EQ(offset_port(GetParam().address, GetParam().offset), GetParam().expected); }

INSTANTIATE_TEST_SUITE_P(
    Addresses, OffsetPort,
    ::testing::Values(OffsetCase{"host:21116", -1, "host:21115"},
                      OffsetCase{"[2001:db8::5]:21116", -1, "[2001:db8::5]:21115"}, OffsetCase{"host", -1, "host"},
                      OffsetCase{"host:0", -1, "host:0"}, OffsetCase{"fe80::1", -1, "fe80::1"},
                      OffsetCase{"127.0.0.1:9", 3, "127.0.0.1:12"}, OffsetCase{"host:1", -1, "host:0"},
                      OffsetCase{"a:b:80", -1, "a:b:80"},
                      // No bound on the new port, and no overflow of 32 bits.
                      OffsetCase{"host:2147483647", 1, "host:2147483648"},
                      // Decided fault: the NAT test must reach the port below a hex-looking host's port.
                      OffsetCase{"cafe:8080", -1, "cafe:8079"}));

TEST(AddressText, IpLiteralsAreIpv4WithOptionalPortBareIpv6OrBracketedIpv6WithPort) {
    for (std::string_view literal : {"192.0.2.7", "192.0.2.7:21116", "2001:db8::5", "[2001:db8::5]:21116", "fe80::1"}) {
        EXPECT_TRUE(is_ip_literal(literal)) << literal;
    }
    for (std::string_view name : {"host:21116", "cafe:8080", "256.0.0.1:80", "[::1]:80", "::1", "host"}) {
        EXPECT_FALSE(is_ip_literal(name)) << name;
    }
}

std::string repeat(std::string_view piece, size_t times) {
    std::string text;
    text.reserve(piece.size() * times);
    for (size_t i = 0; i < times; ++i) text += piece;
    return text;
}

// Texts of about 100 KB, stored options among them: every helper answers as for a short text, in
// one pass over it (no recursion, so no stack to run out of, and no cut at some length).
struct LongTextCase {
    const char* name;
    std::string text;
    std::optional<HostPort> split;
    std::string with_default_port;
    std::string offset_port;  // by -1
    bool ip_literal;
};

void PrintTo(const LongTextCase& c, std::ostream* os) { *os << c.name; }

class LongText : public ::testing::TestWithParam<LongTextCase> {};

TEST_P(LongText, EveryHelperAnswersByTheRule) {
    const LongTextCase& c = GetParam();
    EXPECT_EQ(split_host_port(c.text), c.split);
    EXPECT_EQ(with_default_port(c.text), c.with_default_port);
    EXPECT_EQ(offset_port(c.text, -1), c.offset_port);
    EXPECT_EQ(is_ip_literal(c.text), c.ip_literal);
}

const std::string kColonPairs = repeat("ab:", 34000);
const std::string kBareIpv6 = repeat("a:", 50000) + "a";
const std::string kBracketedHost = "[" + repeat("ab::", 25000) + "1]";
const std::string kHostName = repeat("h", 100000);
const std::string kDotted = repeat("1.", 50000);
const std::string kLongGroup = repeat("a", 100000) + "::1";
const std::string kUnclosed = "[" + kBareIpv6 + "]";
const std::string kLongDigits = repeat("9", 100000);

INSTANTIATE_TEST_SUITE_P(Helpers, LongText,
                         ::testing::Values(
                             // The text that crashed the NAT test when stored as "custom-rendezvous-server".
                             LongTextCase{.name = "colon_pairs",
                                          .text = kColonPairs,
                                          .split = std::nullopt,
                                          .with_default_port = kColonPairs,
                                          .offset_port = kColonPairs,
                                          .ip_literal = false},
                             LongTextCase{.name = "bare_ipv6",
                                          .text = kBareIpv6,
                                          .split = std::nullopt,
                                          .with_default_port = "[" + kBareIpv6 + "]:21116",
                                          .offset_port = kBareIpv6,
                                          .ip_literal = true},
                             LongTextCase{.name = "bracketed_ipv6",
                                          .text = kBracketedHost + ":21116",
                                          .split = HostPort{kBracketedHost, 21116},
                                          .with_default_port = kBracketedHost + ":21116",
                                          .offset_port = kBracketedHost + ":21115",
                                          .ip_literal = true},
                             LongTextCase{.name = "bracketed_without_port",
                                          .text = kUnclosed,
                                          .split = std::nullopt,
                                          .with_default_port = kUnclosed,
                                          .offset_port = kUnclosed,
                                          .ip_literal = false},
                             LongTextCase{.name = "host_name",
                                          .text = kHostName,
                                          .split = std::nullopt,
                                          .with_default_port = kHostName + ":21116",
                                          .offset_port = kHostName,
                                          .ip_literal = false},
                             LongTextCase{.name = "host_name_and_port",
                                          .text = kHostName + ":21116",
                                          .split = HostPort{kHostName, 21116},
                                          .with_default_port = kHostName + ":21116",
                                          .offset_port = kHostName + ":21115",
                                          .ip_literal = false},
                             LongTextCase{.name = "long_port",
                                          .text = "host:" + kLongDigits,
                                          .split = std::nullopt,
                                          .with_default_port = "host:" + kLongDigits,
                                          .offset_port = "host:" + kLongDigits,
                                          .ip_literal = false},
                             // The pattern takes any number of port digits; the port itself is out of range.
                             LongTextCase{.name = "ipv4_with_long_port",
                                          .text = "192.0.2.7:" + kLongDigits,
                                          .split = std::nullopt,
                                          .with_default_port = "192.0.2.7:" + kLongDigits,
                                          .offset_port = "192.0.2.7:" + kLongDigits,
                                          .ip_literal = true},
                             LongTextCase{.name = "dotted",
                                          .text = kDotted,
                                          .split = std::nullopt,
                                          .with_default_port = kDotted + ":21116",
                                          .offset_port = kDotted,
                                          .ip_literal = false},
                             LongTextCase{.name = "long_hex_group",
                                          .text = kLongGroup,
                                          .split = std::nullopt,
                                          .with_default_port = kLongGroup,
                                          .offset_port = kLongGroup,
                                          .ip_literal = false}),
                         [](const ::testing::TestParamInfo<LongTextCase>& info) {
                             return std::string(info.param.name);
                         });

// The WebSocket endpoint rule reads the stored rendezvous server too, which may be just as long.
TEST(LongText, TheWebsocketEndpointFollowsTheRule) {
    quillmar::testing::TempHome home;
    namespace config = vorn_common::config;
    using vorn_common::socket_client::websocket_url_for;
    config::config_set_option("allow-websocket", "Y");
    EXPECT_EQ(websocket_url_for(kColonPairs), kColonPairs);
    EXPECT_EQ(websocket_url_for(kBareIpv6), kBareIpv6);
    EXPECT_EQ(websocket_url_for(kBracketedHost + ":21116"), "ws://" + kBracketedHost + ":21118");
    EXPECT_EQ(websocket_url_for(kHostName + ":21117"), "ws://" + kHostName + "/ws/relay");
    EXPECT_EQ(websocket_url_for("192.0.2.7:" + kLongDigits), "192.0.2.7:" + kLongDigits);
    // A stored server without a usable port leaves the rendezvous port at 21116.
    config::config_set_option("custom-rendezvous-server", kColonPairs);
    EXPECT_EQ(websocket_url_for("192.0.2.7:21115"), "ws://192.0.2.7:21118");
    EXPECT_EQ(websocket_url_for("host:21116"), "ws://host/ws/id");
}

}  // namespace

/*
 * Checks how websocket_url_for turns a target into a WebSocket URL, or leaves it as it is. One
 * parameterized test sets three options from a table row and compares the result with the expected
 * text. The rows cover the switch itself, the scheme, IP addresses against host names, and the
 * rendezvous port that separates the two paths.
 */
#include "libs/vorn_common/src/socket_client/socket_client.h"

#include <gtest/gtest.h>

#include "libs/vorn_common/src/config/options.h"
#include "tests/support/temp_home.h"

namespace {

using vorn_common::config::config_set_option;
using vorn_common::socket_client::websocket_url_for;

struct UrlCase {
    std::string_view allow;       // the value of "allow-websocket"
    std::string_view api_server;  // the value of "api-server"
    std::string_view rendezvous;  // "custom-rendezvous-server", empty for the built-in one (port 21116)
    std::string_view target;
    std::string_view expected;
};

// GoogleTest finds this overload by argument-dependent lookup and uses it to show the row in its
// messages.
void PrintTo(const UrlCase& row, std::ostream* out) { *out << row.allow << " " << row.target; }

class WebsocketUrlFor : public ::testing::TestWithParam<UrlCase> {
  protected:
    quillmar::testing::TempHome home;
};

TEST_P(WebsocketUrlFor, Table) {
    const UrlCase& c = GetParam();
    // All three options are written for every row, empty ones too, so a row depends on nothing but
    // its own values.
    config_set_option("allow-websocket", c.allow);
    config_set_option("api-server", c.api_server);
    config_set_option("custom-rendezvous-server", c.rendezvous);
    EXPECT_EQ(websocket_url_for(c.target), c.expected);
}

// Only an exact "Y" turns the rewrite on. Take R as the rendezvous port, 21116 by default. An IP
// address on R or R-1 goes to R+2, so 21115 gives 21118, while 21117 gives its own port plus 2,
// 21119. A host name loses its port: R and R-1 give /ws/id, the other ports here /ws/relay. With R
// at 30000, 21116 therefore becomes a relay port. An https api-server selects wss for host names
// but not for IP addresses.
INSTANTIATE_TEST_SUITE_P(
    Targets, WebsocketUrlFor,
    ::testing::Values(UrlCase{"", "", "", "192.0.2.7:21116", "192.0.2.7:21116"},
                      UrlCase{"y", "", "", "host:21116", "host:21116"},
                      UrlCase{"Yes", "", "", "host:21116", "host:21116"},
                      UrlCase{"Y", "", "", "192.0.2.7:21116", "ws://192.0.2.7:21118"},
                      UrlCase{"Y", "", "", "192.0.2.7:21115", "ws://192.0.2.7:21118"},
                      UrlCase{"Y", "", "", "192.0.2.7:21117", "ws://192.0.2.7:21119"},
                      UrlCase{"Y", "https://api.example", "", "192.0.2.7:21116", "ws://192.0.2.7:21118"},
                      UrlCase{"Y", "", "", "[2001:db8::5]:21116", "ws://[2001:db8::5]:21118"},
                      UrlCase{"Y", "https://api.example", "", "host:21116", "wss://host/ws/id"},
                      UrlCase{"Y", "http://api.example", "", "host:21116", "ws://host/ws/id"},
                      UrlCase{"Y", "https", "", "host:21116", "wss://host/ws/id"},
                      UrlCase{"Y", "", "", "host:21115", "ws://host/ws/id"},
                      UrlCase{"Y", "", "", "host:21117", "ws://host/ws/relay"}, UrlCase{"Y", "", "", "host", "host"},
                      UrlCase{"Y", "", "", "fe80::1", "fe80::1"}, UrlCase{"Y", "", "", "[::1]:21116", "[::1]:21116"},
                      UrlCase{"Y", "", "", "", ""},
                      UrlCase{"Y", "", "", "wss://rs.example/ws/id", "wss://rs.example/ws/id"},
                      // Decided fault: a hex-looking host name is a host name, not an IPv6 address.
                      UrlCase{"Y", "", "", "cafe:21116", "ws://cafe/ws/id"},
                      // The thresholds follow the rendezvous server's port.
                      UrlCase{"Y", "", "rs.example:30000", "host:29999", "ws://host/ws/id"},
                      UrlCase{"Y", "", "rs.example:30000", "host:21116", "ws://host/ws/relay"},
                      UrlCase{"Y", "", "rs.example:30000", "192.0.2.7:29999", "ws://192.0.2.7:30002"}));

}  // namespace

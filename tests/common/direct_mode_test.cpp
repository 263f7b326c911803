/*
 * Checks by table that is_direct_mode holds only without a SOCKS proxy and with "allow-websocket"
 * set to something other than exactly "Y".
 */
#include "src/common/direct_mode.h"

#include <gtest/gtest.h>

#include "libs/vorn_common/src/config/options.h"
#include "libs/vorn_common/src/config/socks.h"
#include "tests/support/temp_home.h"

namespace {

namespace config = vorn_common::config;

struct Case {
    bool proxy;
    const char* allow_websocket;
    bool direct;
    friend void PrintTo(const Case& c, std::ostream* os) {
        *os << (c.proxy ? "proxy" : "no proxy") << ", allow-websocket \"" << c.allow_websocket << '"';
    }
};

class DirectMode : public testing::TestWithParam<Case> {};

TEST_P(DirectMode, NeedsNoProxyAndNoWebSocket) {
    // Must come before the config calls, which write settings. Cases without a proxy do not clear
    // one, so they rely on a fresh home.
    quillmar::testing::TempHome home;
    if (GetParam().proxy) config::set_socks(config::Socks5Server{"socks5://127.0.0.1:1080", "", ""});
    config::config_set_option("allow-websocket", GetParam().allow_websocket);
    EXPECT_EQ(quillmar::common::is_direct_mode(), GetParam().direct);
}

// The option is compared exactly: "y" and "Y " do not switch WebSocket on, so the mode stays
// direct.
INSTANTIATE_TEST_SUITE_P(Table, DirectMode,
                         testing::Values(Case{true, "N", false}, Case{true, "", false}, Case{false, "Y", false},
                                         Case{false, "", true}, Case{false, "N", true}, Case{false, "y", true},
                                         Case{false, "Y ", true}));

}  // namespace

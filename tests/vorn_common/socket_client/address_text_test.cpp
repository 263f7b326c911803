#include "libs/vorn_common/src/socket_client/address_text.h"

#include <gtest/gtest.h>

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

}  // namespace
